// The registry document inside the runtime: where it is, reading it under a
// shared lock, changing it under an exclusive one, and the digests that
// registration records in it. Used by the registry's entry points
// (registry.cpp) and the library loader (library_load.cpp); not for other code.
//
// File format: one JSON object, member names are keys, each member an object
// of value names to texts; written sorted and indented so that it diffs well.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "runtime/guard.h"
#include "runtime/rt.h"

namespace zeb::rt {

using Json = nlohmann::json;

inline constexpr std::string_view kRegistrySource = "zebrt.registry";

// A failure inside the registry or the loader; every entry point turns it
// into a result code and the thread's error information.
struct Failure : ComError {
    Failure(HRESULT code, std::string text) : ComError{code, std::string(kRegistrySource), std::move(text)} {}
};

[[noreturn]] inline void fail(HRESULT code, std::string text) { throw Failure{code, std::move(text)}; }

std::string errnoText(int e);
std::string inQuotes(std::string_view s);
// The text of an argument; E_INVALIDARG naming `what` for a null pointer
// with a length.
std::string_view textOf(Str s, std::string_view what);
// A text for the caller; std::bad_alloc when it cannot be made.
BStr allocOut(std::string_view s);
bool validUtf8(std::string_view s);
// Empty when the key is well formed, else what is wrong with it.
std::string keyProblem(std::string_view key);
void checkKey(std::string_view key);
std::string guidText(const Guid& g);

// Why a file that names code for every host of the user to run may not be
// trusted, or empty: as careful tools refuse a key file that others can
// write, so a registry file or a server library that another user can write
// (through group or world permissions, or as its owner) is refused.
std::string untrusted(const struct stat& st);

// The registry file in use (RtRegLocation), and setting it.
std::filesystem::path location();
void setLocation(std::string absolute);

// The registry file as configured (named in messages) and the file that is
// actually read and replaced (a symbolic link is followed, not replaced).
struct Place {
    std::filesystem::path shown;
    std::filesystem::path file;
    std::filesystem::path folder;
    std::filesystem::path lock;
};
// The place of the configured file `shown` read through `file`: its folder
// is the file's and its lock is the file's path with ".lock" added.
Place placeOf(std::filesystem::path shown, std::filesystem::path file);
// The configured file through its canonical path.
Place place();

// The document as it is now, read under a shared lock (or as read before,
// while the file is unchanged since); an empty object when there is no
// registry file. A file that cannot be read or parsed fails.
struct Registry {
    std::filesystem::path shown;  // the registry file as configured
    std::shared_ptr<const Json> doc;
};
Registry readRegistry();
std::optional<std::string> readValue(const std::string& key, const std::string& name,
                                     std::filesystem::path* where = nullptr);
// Drops the document read before: the next look-up reads the file.
void forgetRegistry();

// Reads the document under an exclusive lock, lets `change` change it, and
// replaces the file when it changed: the whole read-modify-write is one step
// for every other writer.
void changeRegistry(const Place& p, const std::function<void(Json&)>& change);

Json::object_t& keysOf(Json& doc);
const Json::object_t& keysOf(const Json& doc);
void setValue(Json& doc, const std::string& key, const std::string& name, const std::string& value);
void deleteTree(Json& doc, const std::string& key);
std::optional<std::string> valueOf(const Json& doc, const std::string& key, const std::string& name);

// The values that registration records beside a class's server library: the
// SHA-256 of the file as it was registered, and the file's identity when that
// digest was taken (identityText), where its last change had settled. A load
// that finds the file with that identity has the contents that were digested
// and does not read them again; any other file is digested and compared. An
// entry without the identity (written before it was recorded, or of a file
// registered right after it changed) is always digested.
inline constexpr const char* kDigestValue = "Sha256";
inline constexpr const char* kIdentityValue = "Sha256FileIdentity";

bool isServerKey(const std::string& key);

// Records the digest of a library and its identity (empty: none) in the
// values of a class's server key, dropping an identity left by an earlier
// registration. Whether anything changed.
bool recordIn(Json& values, const std::string& digest, const std::string& identity);

// Beside each class registered to the library at `key` (a canonical path),
// the digest of the file it was registered from and its identity.
void recordDigest(const std::string& key, const std::string& digest, const std::string& identity);

// The registration this thread is running (DllRegisterServer called through
// the runtime). Each batch it applies records the library's digest beside
// every class it registers to the library, in the same write under the same
// lock, and notes the path it registered the library under: what this
// registration wrote, whatever other processes write after it.
struct Registering {
    std::string key, digest;  // the library's canonical path and its digest
    std::string identity;     // the file's identity for that digest (identityText), or empty
    std::string writtenAs;    // the first path a stored batch registered it under
};
extern thread_local Registering* tRegistering;

}  // namespace zeb::rt
