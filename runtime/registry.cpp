// The file-backed registry of in-process servers, and the loading of servers.
//
// File format: one JSON object, member names are keys, each member an object
// of value names to texts; written sorted and indented so that it diffs well.
//
// Writers hold an exclusive flock on `<file>.lock` for read-modify-write and
// replace the file by rename of a fsynced temporary in the same folder, so a
// crash leaves the old or the new file whole and concurrent writers queue up.
// A file that exists but cannot be read or parsed is reported and never
// written over. Readers create nothing (they lock only where a writer left a
// lock file). The folder, the lock file and a new registry file are private
// to the user, and a registry file or a registered server library that
// another user can write is refused: every host of the user loads and runs
// what the registry names.
#include "runtime/registry.h"
#include "runtime/library_check.h"
#include "runtime/library_open.h"

#include "runtime/guard.h"
#include "runtime/guid.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

using namespace zeb;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kSource = "zebrt.registry";

// A failure inside this file; every entry point turns it into a result code
// and the thread's error information.
struct Failure : ComError {
    Failure(HRESULT code, std::string text) : ComError{code, std::string(kSource), std::move(text)} {}
};

[[noreturn]] void fail(HRESULT code, std::string text) { throw Failure{code, std::move(text)}; }

std::string errnoText(int e) { return std::error_code(e, std::generic_category()).message(); }

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string_view textOf(Str s, std::string_view what) {
    if (auto t = zeb::textOf(s)) return *t;
    fail(E_INVALIDARG, std::string(what) + " is a null pointer with a length");
}

BStr allocOut(std::string_view s) {
    BStr out = RtStrAlloc(s.data(), static_cast<std::uint32_t>(s.size()));
    if (!out) throw std::bad_alloc();
    return out;
}

bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t n;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// Empty when the key is well formed, else what is wrong with it.
std::string keyProblem(std::string_view key) {
    if (key.empty()) return "the key is empty";
    if (!validUtf8(key)) return "the key " + inQuotes(key) + " is not UTF-8";
    std::size_t start = 0;
    for (;;) {
        std::size_t end = key.find('\\', start);
        if (end == start || (end == std::string_view::npos && start == key.size()))
            return "the key " + inQuotes(key) + " has an empty part";
        if (end == std::string_view::npos) return {};
        start = end + 1;
    }
}

void checkKey(std::string_view key) {
    if (auto problem = keyProblem(key); !problem.empty()) fail(E_INVALIDARG, problem);
}

// ---------------------------------------------------------------------------
// Location

std::mutex gLocationLock;
std::string gLocation;  // absolute; empty: the environment decides

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

fs::path location() {
    {
        std::lock_guard lock(gLocationLock);
        if (!gLocation.empty()) return gLocation;
    }
    if (auto v = env("ZEB_REGISTRY"); !v.empty()) return fs::absolute(v);
    if (auto v = env("XDG_CONFIG_HOME"); !v.empty() && fs::path(v).is_absolute())
        return fs::path(v) / "zeb" / "registry.json";
    std::string home = env("HOME");
    if (home.empty()) {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty()) fail(E_FAIL, "no registry location: none of ZEB_REGISTRY, XDG_CONFIG_HOME and HOME is set");
    return fs::path(home) / ".config" / "zeb" / "registry.json";
}

// The registry file as configured (named in messages) and the file that is
// actually read and replaced (a symbolic link is followed, not replaced).
struct Place {
    fs::path shown;
    fs::path file;
    fs::path folder;
    fs::path lock;
};

Place place() {
    Place p;
    p.shown = location();
    std::error_code ec;
    p.file = fs::weakly_canonical(p.shown, ec);
    if (ec) p.file = p.shown;
    p.folder = p.file.parent_path();
    p.lock = p.file;
    p.lock += ".lock";
    return p;
}

// ---------------------------------------------------------------------------
// Locking, reading and writing the file

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd_, o.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

void flockOrFail(int fd, int how, const Place& p) {
    while (::flock(fd, how) != 0) {
        if (errno != EINTR) fail(E_FAIL, "cannot lock registry file " + p.shown.string() + ": " + errnoText(errno));
    }
}

// Why a file that names code for every host of the user to run may not be
// trusted, or empty: as careful tools refuse a key file that others can
// write, so a registry file or a server library that another user can write
// (through group or world permissions, or as its owner) is refused.
std::string untrusted(const struct stat& st) { return rt::untrustedMode(st.st_mode, st.st_uid, false); }

std::string fileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// The registry file, when it exists, must be a regular file that only its
// owner, this user or root, can write.
void checkRegistryFile(const struct stat& st, const Place& p) {
    if (!S_ISREG(st.st_mode))
        fail(E_FAIL, "cannot read registry file " + p.shown.string() + ": it is " + fileKind(st.st_mode) +
                         ", not a regular file");
    if (auto why = untrusted(st); !why.empty())
        fail(ZEB_E_ACCESSDENIED, "refusing registry file " + p.shown.string() + ": " + why +
                                     " (make it writable by its owner only, e.g. chmod go-w)");
}

// Creates the folder and its missing parents, private to the user.
void makeFolder(const fs::path& folder, const Place& p) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return;
    if (errno != ENOENT)
        fail(E_FAIL, "cannot create the folder of registry file " + p.shown.string() + ": " + folder.string() + ": " +
                         errnoText(errno));
    if (folder.has_parent_path() && folder.parent_path() != folder) makeFolder(folder.parent_path(), p);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fail(E_FAIL, "cannot create the folder of registry file " + p.shown.string() + ": " + folder.string() + ": " +
                         errnoText(errno));
}

// Exclusive: creates the folder and the lock file as needed, both private to
// the user. An existing registry file is checked first, so that nothing is
// created beside a file that would be refused anyway.
Fd lockExclusive(const Place& p) {
    struct stat st {};
    if (::stat(p.file.c_str(), &st) == 0)
        checkRegistryFile(st, p);
    else if (errno != ENOENT)
        fail(E_FAIL, "cannot read registry file " + p.shown.string() + ": " + errnoText(errno));
    makeFolder(p.folder, p);
    Fd fd(::open(p.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0)
        fail(E_FAIL, "cannot open lock file " + p.lock.string() + " of registry file " + p.shown.string() + ": " +
                         errnoText(errno));
    flockOrFail(fd.get(), LOCK_EX, p);
    return fd;
}

// Shared: readers create nothing. Without a lock file (no writer has run, or
// the caller may not open it) the read goes ahead unlocked; writers replace
// the file by rename, so it still sees one whole version.
Fd lockShared(const Place& p) {
    Fd fd(::open(p.lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) return Fd();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Fd();
    flockOrFail(fd.get(), LOCK_SH, p);
    return fd;
}

// nullopt when the file does not exist.
std::optional<std::string> readFile(const Place& p) {
    // Not blocking: a pipe in the file's place is refused, not waited on.
    Fd fd(::open(p.file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        fail(E_FAIL, "cannot read registry file " + p.shown.string() + ": " + errnoText(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        fail(E_FAIL, "cannot read registry file " + p.shown.string() + ": " + errnoText(errno));
    checkRegistryFile(st, p);
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(E_FAIL, "cannot read registry file " + p.shown.string() + ": " + errnoText(errno));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

Json parse(const std::string& text, const Place& p) {
    auto malformed = [&](const std::string& what) -> Failure {
        return Failure{E_FAIL, "registry file " + p.shown.string() + " cannot be parsed: " + what};
    };
    Json doc;
    try {
        doc = Json::parse(text);
    } catch (const Json::exception& e) {
        // Drop the library's "[json.exception.parse_error.101] " tag.
        std::string what = e.what();
        if (auto close = what.find("] "); what.rfind("[json.", 0) == 0 && close != std::string::npos)
            what.erase(0, close + 2);
        throw malformed(what);
    }
    if (!doc.is_object()) throw malformed("the top level is not an object of keys");
    for (const auto& [key, values] : doc.items()) {
        if (auto problem = keyProblem(key); !problem.empty()) throw malformed(problem);
        if (!values.is_object()) throw malformed("the key " + inQuotes(key) + " does not hold an object of values");
        for (const auto& [name, value] : values.items())
            if (!value.is_string())
                throw malformed("the value " + inQuotes(name) + " of key " + inQuotes(key) + " is not a text");
    }
    return doc;
}

Json load(const Place& p) {
    auto text = readFile(p);
    return text ? parse(*text, p) : Json::object();
}

std::string tempPrefix(const Place& p) { return "." + p.file.filename().string() + ".tmp-"; }

// Temporaries are made only under the exclusive lock, so any found while it
// is held were left by a writer that died.
void removeStaleTemporaries(const Place& p) {
    std::error_code ec;
    const std::string prefix = tempPrefix(p);
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(p.folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(prefix, 0) == 0) stale.push_back(it->path());
    for (const auto& f : stale) fs::remove(f, ec);
}

void writeAll(int fd, const std::string& text, const Place& p, const fs::path& temp) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(E_FAIL, "cannot write registry file " + p.shown.string() + " (temporary " + temp.string() +
                             "): " + errnoText(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

void store(const Json& doc, const Place& p) {
    const std::string text = doc.dump(2) + "\n";
    static std::atomic<std::uint64_t> counter{0};
    fs::path temp;
    Fd fd;
    for (int attempt = 0; fd.get() < 0; ++attempt) {
        temp = p.folder / (tempPrefix(p) + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fd = Fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.get() < 0 && (errno != EEXIST || attempt > 100))
            fail(E_FAIL,
                 "cannot create a temporary file for registry file " + p.shown.string() + ": " + errnoText(errno));
    }
    struct RemoveUnlessRenamed {
        const fs::path& path;
        bool renamed = false;
        ~RemoveUnlessRenamed() {
            if (!renamed) ::unlink(path.c_str());
        }
    } guard{temp};

    // A new file is private to the user; a replacement keeps the permissions
    // of the file it replaces (which were checked when it was read).
    struct stat old {};
    if (::stat(p.file.c_str(), &old) == 0) (void)::fchmod(fd.get(), old.st_mode & 07777);

    writeAll(fd.get(), text, p, temp);
    if (::fsync(fd.get()) != 0)
        fail(E_FAIL, "cannot flush registry file " + p.shown.string() + " to disk: " + errnoText(errno));
    if (::close(fd.release()) != 0)
        fail(E_FAIL, "cannot write registry file " + p.shown.string() + ": " + errnoText(errno));
    if (::rename(temp.c_str(), p.file.c_str()) != 0)
        fail(E_FAIL, "cannot replace registry file " + p.shown.string() + ": " + errnoText(errno));
    guard.renamed = true;

    // The new file is in place; making the rename durable is best effort,
    // a failure here does not undo the change.
    Fd dir(::open(p.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) (void)::fsync(dir.get());
}

// ---------------------------------------------------------------------------
// Operations on the parsed registry

Json::object_t& keysOf(Json& doc) { return doc.get_ref<Json::object_t&>(); }
const Json::object_t& keysOf(const Json& doc) { return doc.get_ref<const Json::object_t&>(); }

void setValue(Json& doc, const std::string& key, const std::string& name, const std::string& value) {
    auto& keys = keysOf(doc);
    for (std::size_t i = key.find('\\'); i != std::string::npos; i = key.find('\\', i + 1))
        keys.try_emplace(key.substr(0, i), Json::object());
    auto& values = keys.try_emplace(key, Json::object()).first->second;
    values[name] = value;
}

void deleteTree(Json& doc, const std::string& key) {
    auto& keys = keysOf(doc);
    keys.erase(key);
    const std::string prefix = key + '\\';
    auto it = keys.lower_bound(prefix);
    while (it != keys.end() && it->first.compare(0, prefix.size(), prefix) == 0) it = keys.erase(it);
}

std::optional<std::string> valueOf(const Json& doc, const std::string& key, const std::string& name) {
    const auto& keys = keysOf(doc);
    auto k = keys.find(key);
    if (k == keys.end()) return std::nullopt;
    auto v = k->second.find(name);
    if (v == k->second.end()) return std::nullopt;
    return v->get<std::string>();
}

Json readRegistry(const Place& p) {
    std::error_code ec;
    if (fs::status(p.folder, ec).type() == fs::file_type::not_found) return Json::object();
    Fd lock = lockShared(p);
    return load(p);
}

std::optional<std::string> readValue(const std::string& key, const std::string& name, Place* where = nullptr) {
    Place p = place();
    Json doc = readRegistry(p);
    if (where) *where = p;
    return valueOf(doc, key, name);
}

// ---------------------------------------------------------------------------
// Identifiers

std::string guidText(const Guid& g) {
    auto t = res::guidText(g);
    return std::string(t.data(), t.size());
}

using res::parseGuid;

// ---------------------------------------------------------------------------
// Loaded server libraries

struct Library {
    void* handle;
    std::uint32_t busy;         // calls in progress; a busy library is not unloaded
    std::uint64_t uses;         // acquisitions so far
    std::string digest;         // of the file it was loaded from
    rt::FileIdentity identity;  // of that file when it was opened
    bool settled;               // whether the identity vouches for the digest (rt::settledBy)
};

// The values that registration records beside a class's server library: the
// SHA-256 of the file as it was registered, and the file's identity when that
// digest was taken (rt::identityText), where its last change had settled. A
// load that finds the file with that identity has the contents that were
// digested and does not read them again; any other file is digested and
// compared. An entry without the identity (written before it was recorded,
// or of a file registered right after it changed) is always digested.
constexpr const char* kDigestValue = "Sha256";
constexpr const char* kIdentityValue = "Sha256FileIdentity";

// What the registry recorded of a class's library; an empty digest checks
// nothing.
struct Expected {
    std::string digest;
    std::optional<rt::FileIdentity> identity;
};

// The entry point, if the library itself (not one it depends on) exports it.
void* ownSymbol(void* handle, const char* name) {
    void* sym = ::dlsym(handle, name);
    if (!sym) return nullptr;
    link_map* own = nullptr;
    link_map* found = nullptr;
    Dl_info info{};
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        !::dladdr1(sym, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) || own != found)
        return nullptr;
    return sym;
}

std::mutex gLibrariesLock;
std::map<std::string, Library>& libraries() {
    static auto* table = new std::map<std::string, Library>();  // outlives static destructors
    return *table;
}

// A loaded library held busy for the duration of a call into it.
class Held {
public:
    Held(std::map<std::string, Library>::iterator it, std::string shown) : it_(it), shown_(std::move(shown)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        std::lock_guard lock(gLibrariesLock);
        --it_->second.busy;
    }
    const std::string& shown() const { return shown_; }
    const std::string& key() const { return it_->first; }
    const std::string& digest() const { return it_->second.digest; }
    const rt::FileIdentity& identity() const { return it_->second.identity; }
    bool settled() const {
        std::lock_guard lock(gLibrariesLock);
        return it_->second.settled;
    }
    void markSettled() const {
        std::lock_guard lock(gLibrariesLock);
        it_->second.settled = true;
    }

    void* entry(const std::string& name) const { return ownSymbol(it_->second.handle, name.c_str()); }

private:
    std::map<std::string, Library>::iterator it_;
    std::string shown_;
};

// The library at path, loaded once per process and held for a call. With
// `expected` (what registration recorded), a file whose contents are not the
// registered ones is refused.
std::unique_ptr<Held> acquire(std::string_view path, const Expected& expected = {}) {
    if (path.empty()) fail(E_INVALIDARG, "the library path is empty");
    if (path.find('\0') != std::string_view::npos) fail(E_INVALIDARG, "the library path contains a zero byte");
    const std::string shown(path);
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(shown), ec);
    if (ec) fail(E_FAIL, "cannot resolve library path " + shown + ": " + ec.message());
    fs::path canonical = fs::canonical(absolute, ec);
    const std::string key = (ec ? absolute : canonical).string();

    const auto changed = [&] {
        fail(ZEB_E_ACCESSDENIED,
             "refusing server library " + shown + ": it changed since it was registered; register it again");
    };
    auto hold = [&](std::map<std::string, Library>::iterator it) {
        if (!expected.digest.empty() && it->second.digest != expected.digest) changed();
        ++it->second.busy;
        ++it->second.uses;
        return std::make_unique<Held>(it, shown);
    };
    {
        std::lock_guard lock(gLibrariesLock);
        auto it = libraries().find(key);
        if (it != libraries().end()) return hold(it);
    }
    // Opened once, without following links, and checked on what was opened:
    // every folder above it and the file may be changed by no one but this
    // user or root (so no one else can put another file in its place before
    // it is loaded), its contents are whole (a damaged file would fault
    // inside the system loader) and, when registered, as registered: the
    // file registration digested (its recorded identity) or one with the
    // same digest.
    rt::OpenedLibrary file;
    bool denied = false;
    const auto known = expected.digest.empty() ? std::nullopt : expected.identity;
    if (auto problem = rt::openLibrary(key, file, denied, known); !problem.empty()) {
        if (denied)
            fail(ZEB_E_ACCESSDENIED, "refusing server library " + shown + ": " + problem +
                                         " (make it writable by its owner only, e.g. chmod go-w)");
        fail(ZEB_E_DLLNOTFOUND, "cannot load server library " + shown + ": " + problem);
    }
    if (!file.hashed) file.digest = expected.digest;  // the identity registration recorded with it
    if (!expected.digest.empty() && file.digest != expected.digest) changed();
    // Loading runs the library's initialisers: not under the table's lock.
    ::dlerror();
    void* handle = ::dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        fail(ZEB_E_DLLNOTFOUND, "cannot load server library " + shown + ": " + (why ? why : "unknown error"));
    }
    // What the loader mapped is the file that was checked, as it was checked
    // (a write since changes its times).
    struct stat now {
    }, opened{};
    if (::stat(key.c_str(), &now) != 0 || now.st_dev != file.identity.dev || now.st_ino != file.identity.ino) {
        ::dlclose(handle);
        fail(ZEB_E_ACCESSDENIED, "refusing server library " + shown + ": it was replaced while it was loaded");
    }
    if (::fstat(file.fd, &opened) != 0 || rt::identityOf(opened) != file.identity) {
        ::dlclose(handle);
        fail(ZEB_E_ACCESSDENIED, "refusing server library " + shown + ": it changed while it was loaded");
    }
    // An identity found as recorded was settled when it was recorded.
    const bool settled = !file.hashed || rt::settledBy(file.identity, file.hashedFrom);
    std::unique_ptr<Held> held;
    bool raced = false;
    {
        std::lock_guard lock(gLibrariesLock);
        auto [it, inserted] = libraries().try_emplace(key, Library{handle, 0, 0, file.digest, file.identity, settled});
        raced = !inserted;
        held = hold(it);
    }
    if (raced) ::dlclose(handle);  // another thread loaded it first; drop the extra reference
    return held;
}

// Records the digest of a library and its identity (empty: none) in the
// values of a class's server key, dropping an identity left by an earlier
// registration. Whether anything changed.
bool recordIn(Json& values, const std::string& digest, const std::string& identity) {
    Json wanted = values;
    wanted[kDigestValue] = digest;
    if (identity.empty())
        wanted.erase(kIdentityValue);
    else
        wanted[kIdentityValue] = identity;
    if (wanted == values) return false;
    values = std::move(wanted);
    return true;
}

// Beside each class registered to the library at `key` (a canonical path),
// the digest of the file it was registered from and its identity.
void recordDigest(const std::string& key, const std::string& digest, const std::string& identity) {
    const Place p = place();
    Fd lock = lockExclusive(p);
    Json doc = load(p);
    bool changed = false;
    for (auto& [k, values] : keysOf(doc)) {
        if (k.rfind("CLSID\\", 0) != 0 || !k.ends_with("\\InprocServer32")) continue;
        auto server = values.find("");
        if (server == values.end() || !server->is_string()) continue;
        std::error_code ec;
        const fs::path named = fs::canonical(server->get<std::string>(), ec);
        if (ec || named.string() != key) continue;
        changed = recordIn(values, digest, identity) || changed;
    }
    if (!changed) return;
    removeStaleTemporaries(p);
    store(doc, p);
}

// The registration this thread is running (DllRegisterServer called through
// the runtime). Each batch it applies records the library's digest beside
// every class it registers to the library, in the same write under the same
// lock, and notes the path it registered the library under: what this
// registration wrote, whatever other processes write after it.
struct Registering {
    std::string key, digest;  // the library's canonical path and its digest
    std::string identity;     // the file's identity for that digest (rt::identityText), or empty
    std::string writtenAs;    // the first path a stored batch registered it under
};
thread_local Registering* tRegistering = nullptr;

bool isServerKey(const std::string& key) { return key.rfind("CLSID\\", 0) == 0 && key.ends_with("\\InprocServer32"); }

template <class Fn>
Fn entryOrFail(const Held& lib, const std::string& name) {
    void* sym = lib.entry(name);
    if (!sym) fail(ZEB_E_ERRORINDLL, "server library " + lib.shown() + " exports no " + name);
    return reinterpret_cast<Fn>(sym);
}

using GetClassObjectFn = HRESULT (*)(const Guid&, const Guid&, void**);
using EntryFn = HRESULT (*)();

// Keeps the error information the failing side left, or adds one.
void ensureErrorInfo(HRESULT hr, const std::string& text) {
    ErrorDetail d{};
    if (RtTakeErrorInfo(&d) == S_OK) {
        RtSetErrorInfo(d.code, Str{d.source, RtStrLen(d.source)}, Str{d.description, RtStrLen(d.description)});
        RtStrFree(d.source);
        RtStrFree(d.description);
    } else {
        zeb::publish(Failure{hr, text});
    }
}

HRESULT classObjectFrom(std::string_view path, const Guid& clsid, const Guid& iid, void** out,
                        const Expected& expected = {}) {
    auto lib = acquire(path, expected);
    auto get = entryOrFail<GetClassObjectFn>(*lib, "DllGetClassObject");
    RtClearErrorInfo();
    HRESULT hr = get(clsid, iid, out);
    if (failed(hr))
        ensureErrorInfo(hr,
                        "DllGetClassObject of server library " + lib->shown() + " failed for class " + guidText(clsid));
    return hr;
}

}  // namespace

extern "C" {

HRESULT RtRegLocation(BStr* out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtRegLocation: no place for the result");
        *out = nullptr;
        *out = allocOut(location().string());
        return S_OK;
    });
}

HRESULT RtRegSetLocation(Str path) {
    return guarded(kSource, [&] {
        auto text = textOf(path, "the registry path");
        if (text.find('\0') != std::string_view::npos) fail(E_INVALIDARG, "the registry path contains a zero byte");
        std::string chosen = text.empty() ? std::string() : fs::absolute(fs::path(text)).string();
        std::lock_guard lock(gLocationLock);
        gLocation = std::move(chosen);
        return S_OK;
    });
}

HRESULT RtRegApply(const RtRegOp* ops, std::uint32_t count) {
    return guarded(kSource, [&] {
        if (count == 0) return S_OK;
        if (!ops) fail(E_POINTER, "RtRegApply: no operations given");
        struct Op {
            RtRegOpKind kind;
            std::string key, name, value;
        };
        std::vector<Op> batch;
        batch.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const RtRegOp& op = ops[i];
            const std::string where = "registry operation " + std::to_string(i + 1) + " of " + std::to_string(count);
            if (op.kind != RT_REG_SET_VALUE && op.kind != RT_REG_DELETE_TREE)
                fail(E_INVALIDARG, where + ": unknown kind " + std::to_string(static_cast<std::uint32_t>(op.kind)));
            Op o{op.kind, std::string(textOf(op.key, where + ": key")), {}, {}};
            if (auto problem = keyProblem(o.key); !problem.empty()) fail(E_INVALIDARG, where + ": " + problem);
            if (op.kind == RT_REG_SET_VALUE) {
                o.name = textOf(op.name, where + ": value name");
                o.value = textOf(op.value, where + ": value");
                if (!validUtf8(o.name)) fail(E_INVALIDARG, where + ": the value name is not UTF-8");
                if (!validUtf8(o.value)) fail(E_INVALIDARG, where + ": the value is not UTF-8");
            }
            batch.push_back(std::move(o));
        }

        const Place p = place();
        Fd lock = lockExclusive(p);
        const Json before = load(p);
        Json after = before;
        for (const auto& o : batch) {
            if (o.kind == RT_REG_SET_VALUE)
                setValue(after, o.key, o.name, o.value);
            else
                deleteTree(after, o.key);
        }
        std::string writtenAs;
        if (tRegistering)
            for (const auto& o : batch) {
                if (o.kind != RT_REG_SET_VALUE || !o.name.empty() || !isServerKey(o.key)) continue;
                std::error_code ec;
                const fs::path named = fs::canonical(o.value, ec);
                if (ec || named.string() != tRegistering->key) continue;
                recordIn(keysOf(after)[o.key], tRegistering->digest, tRegistering->identity);
                if (writtenAs.empty()) writtenAs = o.value;
            }
        if (after != before) {
            removeStaleTemporaries(p);
            store(after, p);
        }
        if (tRegistering && tRegistering->writtenAs.empty()) tRegistering->writtenAs = writtenAs;
        return S_OK;
    });
}

HRESULT RtRegGetValue(Str key, Str name, BStr* out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtRegGetValue: no place for the result");
        *out = nullptr;
        std::string k(textOf(key, "the key"));
        std::string n(textOf(name, "the value name"));
        checkKey(k);
        auto value = readValue(k, n);
        if (!value) return S_FALSE;
        *out = allocOut(*value);
        return S_OK;
    });
}

HRESULT RtRegEnumSubKeys(Str key, std::uint32_t index, BStr* out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtRegEnumSubKeys: no place for the result");
        *out = nullptr;
        std::string k(textOf(key, "the key"));
        if (!k.empty()) checkKey(k);
        const Json doc = readRegistry(place());
        const std::string prefix = k.empty() ? std::string() : k + '\\';
        const auto& keys = keysOf(doc);
        std::set<std::string> children;
        for (auto it = keys.lower_bound(prefix); it != keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;
             ++it) {
            std::string_view rest = std::string_view(it->first).substr(prefix.size());
            children.emplace(rest.substr(0, rest.find('\\')));
        }
        if (index >= children.size()) return S_FALSE;
        *out = allocOut(*std::next(children.begin(), index));
        return S_OK;
    });
}

HRESULT RtRegEnumValues(Str key, std::uint32_t index, BStr* name, BStr* value) {
    return guarded(kSource, [&] {
        if (!name || !value) fail(E_POINTER, "RtRegEnumValues: no place for the result");
        *name = nullptr;
        *value = nullptr;
        std::string k(textOf(key, "the key"));
        checkKey(k);
        const Json doc = readRegistry(place());
        const auto& keys = keysOf(doc);
        auto it = keys.find(k);
        if (it == keys.end() || index >= it->second.size()) return S_FALSE;
        const auto& values = it->second.get_ref<const Json::object_t&>();
        auto v = std::next(values.begin(), index);
        BStr n = allocOut(v->first);
        try {
            *value = allocOut(v->second.get<std::string>());
        } catch (...) {
            RtStrFree(n);
            throw;
        }
        *name = n;
        return S_OK;
    });
}

HRESULT RtGuidToString(const Guid& guid, BStr* out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtGuidToString: no place for the result");
        *out = nullptr;
        *out = allocOut(guidText(guid));
        return S_OK;
    });
}

HRESULT RtGuidFromString(Str text, Guid* out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtGuidFromString: no place for the result");
        auto s = textOf(text, "the identifier text");
        auto g = parseGuid(s);
        if (!g)
            fail(E_INVALIDARG,
                 "malformed identifier " + inQuotes(s) + ": expected {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
        *out = *g;
        return S_OK;
    });
}

HRESULT RtCLSIDFromProgID(Str progId, Guid* out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtCLSIDFromProgID: no place for the result");
        std::string id(textOf(progId, "the programmatic identifier"));
        if (id.empty() || id.find('\\') != std::string::npos || !validUtf8(id))
            fail(E_INVALIDARG, "malformed programmatic identifier " + inQuotes(id));
        Place p;
        auto value = readValue(id + "\\CLSID", "", &p);
        if (!value)
            fail(REGDB_E_CLASSNOTREG,
                 "programmatic identifier " + inQuotes(id) + " is not registered in " + p.shown.string());
        auto g = parseGuid(*value);
        if (!g)
            fail(REGDB_E_CLASSNOTREG, "programmatic identifier " + inQuotes(id) + " is registered in " +
                                          p.shown.string() + " with a malformed class identifier " + inQuotes(*value));
        *out = *g;
        return S_OK;
    });
}

HRESULT RtGetClassObject(const Guid& clsid, const Guid& iid, void** out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtGetClassObject: no place for the result");
        *out = nullptr;
        const std::string key = "CLSID\\" + guidText(clsid) + "\\InprocServer32";
        const Place p = place();
        const Json doc = readRegistry(p);
        auto path = valueOf(doc, key, "");
        if (!path || path->empty())
            fail(REGDB_E_CLASSNOTREG, "class " + guidText(clsid) + " is not registered: " + p.shown.string() +
                                          " names no server library under " + key);
        if (path->find('\0') != std::string::npos || !fs::path(*path).is_absolute())
            fail(REGDB_E_CLASSNOTREG, "class " + guidText(clsid) + " is registered in " + p.shown.string() +
                                          " with a server library path that is not absolute: " + inQuotes(*path));
        struct stat st {};
        if (::stat(path->c_str(), &st) == 0) {
            if (auto why = untrusted(st); !why.empty())
                fail(ZEB_E_ACCESSDENIED, "refusing server library " + *path + " of class " + guidText(clsid) +
                                             " registered in " + p.shown.string() + ": " + why +
                                             " (make it writable by its owner only, e.g. chmod go-w)");
        }
        // An entry written before registration recorded digests has none:
        // it is loaded with every other check.
        Expected expected{valueOf(doc, key, kDigestValue).value_or(""), std::nullopt};
        if (auto identity = valueOf(doc, key, kIdentityValue)) expected.identity = rt::parseIdentity(*identity);
        return classObjectFrom(*path, clsid, iid, out, expected);
    });
}

HRESULT RtGetClassObjectFromLibrary(Str libraryPath, const Guid& clsid, const Guid& iid, void** out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtGetClassObjectFromLibrary: no place for the result");
        *out = nullptr;
        return classObjectFrom(textOf(libraryPath, "the library path"), clsid, iid, out);
    });
}

namespace {

// Calls the entry; for DllRegisterServer, *writtenAs (when given) receives
// the path the registration wrote for the library.
HRESULT callEntry(const char* member, Str libraryPath, const std::string& name, HRESULT* result,
                  std::string* writtenAs) {
    if (!result) fail(E_POINTER, std::string(member) + ": no place for the result");
    *result = E_UNEXPECTED;
    if (name.empty() || name.find('\0') != std::string::npos)
        fail(E_INVALIDARG, "malformed entry name " + inQuotes(name));
    auto lib = acquire(textOf(libraryPath, "the library path"));
    auto entry = entryOrFail<EntryFn>(*lib, name);
    const bool registering = name == "DllRegisterServer";
    Registering reg{lib->key(), lib->digest(), {}, {}};
    if (registering) {
        // The identity is recorded only where it stands for the digest: a
        // library digested right after it was changed (just built or
        // copied) is digested again once that change has settled.
        if (!lib->settled() && rt::settle(lib->key(), lib->identity(), lib->digest())) lib->markSettled();
        if (lib->settled()) reg.identity = rt::identityText(lib->identity());
    }
    struct Scope {
        Registering* outer;
        ~Scope() { tRegistering = outer; }
    } scope{tRegistering};
    if (registering) tRegistering = &reg;
    RtClearErrorInfo();
    *result = entry();
    tRegistering = scope.outer;
    // A registration written past RtRegApply gets its digest afterwards.
    if (registering && succeeded(*result) && reg.writtenAs.empty())
        recordDigest(lib->key(), lib->digest(), reg.identity);
    if (writtenAs) *writtenAs = reg.writtenAs;
    return S_OK;
}

}  // namespace

HRESULT RtCallLibraryEntry(Str libraryPath, Str entryName, HRESULT* result) {
    return guarded(kSource, [&] {
        return callEntry("RtCallLibraryEntry", libraryPath, std::string(textOf(entryName, "the entry name")), result,
                         nullptr);
    });
}

HRESULT RtRegisterLibrary(Str libraryPath, HRESULT* result, BStr* registeredAs) {
    return guarded(kSource, [&] {
        if (!registeredAs) fail(E_POINTER, "RtRegisterLibrary: no place for the registered path");
        *registeredAs = nullptr;
        std::string written;
        const HRESULT hr = callEntry("RtRegisterLibrary", libraryPath, "DllRegisterServer", result, &written);
        if (!written.empty()) *registeredAs = allocOut(written);
        return hr;
    });
}

void RtFreeUnusedLibraries() {
    using Iterator = std::map<std::string, Library>::iterator;
    struct Candidate {
        Iterator it;
        std::uint64_t uses;
        bool unload;
    };
    std::vector<Candidate> candidates;
    std::vector<void*> unload;
    try {
        std::lock_guard lock(gLibrariesLock);
        candidates.reserve(libraries().size());
        unload.reserve(libraries().size());
        for (auto it = libraries().begin(); it != libraries().end(); ++it) {
            if (it->second.busy) continue;
            ++it->second.busy;  // keeps the entry in place while it is asked
            candidates.push_back({it, it->second.uses, false});
        }
    } catch (...) {
        return;  // only the reservations can throw, before anything is marked
    }
    // Asked outside the lock: the library may call back into the runtime.
    for (auto& c : candidates) {
        try {
            if (void* sym = ownSymbol(c.it->second.handle, "DllCanUnloadNow"))
                c.unload = reinterpret_cast<EntryFn>(sym)() == S_OK;
        } catch (...) {
            c.unload = false;
        }
    }
    {
        std::lock_guard lock(gLibrariesLock);
        for (auto& c : candidates) {
            Library& lib = c.it->second;
            --lib.busy;
            // Unloaded only if nobody took it since it answered.
            if (c.unload && lib.busy == 0 && lib.uses == c.uses) {
                unload.push_back(lib.handle);
                libraries().erase(c.it);
            }
        }
    }
    for (void* handle : unload) ::dlclose(handle);
}

HRESULT RtModulePath(const void* addressInModule, BStr* out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtModulePath: no place for the result");
        *out = nullptr;
        Dl_info info{};
        link_map* map = nullptr;
        if (!addressInModule || !::dladdr1(addressInModule, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
            !map)
            fail(E_INVALIDARG, "the address lies in no loaded module");
        // The program itself has no name in its link map.
        std::string name = map->l_name && map->l_name[0] ? map->l_name : "/proc/self/exe";
        char* real = ::realpath(name.c_str(), nullptr);
        if (!real) fail(E_FAIL, "cannot resolve the path of module " + name + ": " + errnoText(errno));
        std::string path(real);
        std::free(real);
        *out = allocOut(path);
        return S_OK;
    });
}

}  // extern "C"
