// Loading server libraries: the table of loaded libraries, each opened,
// checked and loaded once per process, and the entry points that find a
// class's library through the registry or by its path and call into it.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "runtime/library_open.h"
#include "runtime/registry.h"
#include "runtime/registry_file.h"

using namespace zeb;
using namespace zeb::rt;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSource = kRegistrySource;

struct Library {
    void* handle;
    std::uint32_t busy;                  // calls in progress; a busy library is not unloaded
    std::uint64_t uses;                  // acquisitions so far
    std::string digest;                  // of the file it was loaded from; empty until asked, where deferred
    rt::FileIdentity identity;           // of that file when it was opened
    bool settled;                        // whether the identity vouches for the digest (rt::settledBy)
    std::vector<std::string> reachedBy;  // the absolute paths, as given, that led to it
    int file = -1;                       // the file opened and loaded, kept while its digest is deferred
};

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

// The path with every link resolved, as fs::canonical makes it, in three
// system calls in place of one or two per folder: the system resolves it as
// it opens it and tells the path of what it opened.
fs::path canonicalPath(const fs::path& path, std::error_code& ec) {
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        char resolved[PATH_MAX];
        const ssize_t n = ::readlink(self.c_str(), resolved, sizeof resolved);
        ::close(fd);
        if (n > 0 && static_cast<std::size_t>(n) < sizeof resolved && resolved[0] == '/') {
            ec.clear();
            return fs::path(std::string(resolved, static_cast<std::size_t>(n)));
        }
    }
    return fs::canonical(path, ec);  // without /proc, or what it tells is no path here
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
    const rt::FileIdentity& identity() const { return it_->second.identity; }
    // The digest of the file as it was loaded. A library loaded with nothing
    // to compare it with (by its path, or by an entry without a digest) is
    // digested only when this is first asked (registration, or a registered
    // load of the same library): from the file it was loaded from, still
    // open, while that file is unchanged since.
    std::string digest() const {
        int file = -1;
        {
            std::lock_guard lock(gLibrariesLock);
            if (!it_->second.digest.empty()) return it_->second.digest;
            file = it_->second.file;
        }
        std::string digest;
        if (auto problem = rt::digestOpen(file, it_->second.identity, digest); !problem.empty())
            fail(ZEB_E_ACCESSDENIED, "refusing server library " + shown_ + ": " + problem);
        std::lock_guard lock(gLibrariesLock);
        if (it_->second.digest.empty()) it_->second.digest = std::move(digest);
        return it_->second.digest;
    }
    // Whether the file loaded is the one registration recorded: its digest,
    // or a deferred one's identity as recorded with the digest.
    bool matches(const Expected& expected) const {
        {
            std::lock_guard lock(gLibrariesLock);
            Library& lib = it_->second;
            if (lib.digest.empty() && expected.identity && *expected.identity == lib.identity)
                lib.digest = expected.digest;
        }
        return digest() == expected.digest;
    }
    void reachedBy(const std::string& absolute) const {
        std::lock_guard lock(gLibrariesLock);
        auto& paths = it_->second.reachedBy;
        if (std::find(paths.begin(), paths.end(), absolute) == paths.end()) paths.push_back(absolute);
    }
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
// registered ones is refused. `seen`: what stat told of the path just now,
// when the caller asked already.
std::unique_ptr<Held> acquire(std::string_view path, const Expected& expected = {}, const struct stat* seen = nullptr) {
    if (path.empty()) fail(E_INVALIDARG, "the library path is empty");
    if (path.find('\0') != std::string_view::npos) fail(E_INVALIDARG, "the library path contains a zero byte");
    const std::string shown(path);
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(shown), ec);
    if (ec) fail(E_FAIL, "cannot resolve library path " + shown + ": " + ec.message());

    const auto changed = [&] {
        fail(ZEB_E_ACCESSDENIED,
             "refusing server library " + shown + ": it changed since it was registered; register it again");
    };
    // Under the table's lock; then, outside it, accept.
    auto hold = [&](std::map<std::string, Library>::iterator it) {
        ++it->second.busy;
        ++it->second.uses;
        return std::make_unique<Held>(it, shown);
    };
    auto accept = [&](std::unique_ptr<Held> held) {
        if (!expected.digest.empty() && !held->matches(expected)) changed();
        held->reachedBy(absolute.native());
        return held;
    };
    // A path that led to a loaded library before, where the file it names now
    // is that library's file unchanged since it was opened (the same inode,
    // size and times), leads to it again without being resolved anew.
    struct stat st {};
    if (!seen && ::stat(absolute.c_str(), &st) == 0) seen = &st;
    if (seen) {
        const rt::FileIdentity now = rt::identityOf(*seen);
        std::unique_ptr<Held> held;
        {
            std::lock_guard lock(gLibrariesLock);
            for (auto it = libraries().begin(); it != libraries().end() && !held; ++it) {
                const auto& paths = it->second.reachedBy;
                if (it->second.identity == now &&
                    std::find(paths.begin(), paths.end(), absolute.native()) != paths.end())
                    held = hold(it);
            }
        }
        if (held) return accept(std::move(held));
    }
    fs::path canonical = canonicalPath(absolute, ec);
    const std::string key = (ec ? absolute : canonical).string();
    {
        std::unique_ptr<Held> held;
        {
            std::lock_guard lock(gLibrariesLock);
            auto it = libraries().find(key);
            if (it != libraries().end()) held = hold(it);
        }
        if (held) return accept(std::move(held));
    }
    // Opened once, without following links, and checked on what was opened:
    // every folder above it and the file may be changed by no one but this
    // user or root (so no one else can put another file in its place before
    // it is loaded), its contents are whole (a damaged file would fault
    // inside the system loader) and, when registered, as registered: the
    // file registration digested (its recorded identity) or one with the
    // same digest. With nothing to compare, the digest waits until it is
    // asked for (Held::digest), the file kept open for it.
    rt::OpenedLibrary file;
    bool denied = false;
    const auto known = expected.digest.empty() ? std::nullopt : expected.identity;
    if (auto problem = rt::openLibrary(key, file, denied, known, expected.digest.empty()); !problem.empty()) {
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
        auto [it, inserted] =
            libraries().try_emplace(key, Library{handle, 0, 0, file.digest, file.identity, settled, {}});
        raced = !inserted;
        if (inserted && file.deferred) it->second.file = std::exchange(file.fd, -1);
        held = hold(it);
    }
    if (raced) ::dlclose(handle);  // another thread loaded it first; drop the extra reference
    return accept(std::move(held));
}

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
                        const Expected& expected = {}, const struct stat* seen = nullptr) {
    auto lib = acquire(path, expected, seen);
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

HRESULT RtGetClassObject(const Guid& clsid, const Guid& iid, void** out) {
    return guarded(kSource, [&] {
        if (!out) fail(E_POINTER, "RtGetClassObject: no place for the result");
        *out = nullptr;
        const std::string key = "CLSID\\" + guidText(clsid) + "\\InprocServer32";
        const Registry r = readRegistry();
        const Json& doc = *r.doc;
        auto path = valueOf(doc, key, "");
        if (!path || path->empty())
            fail(REGDB_E_CLASSNOTREG, "class " + guidText(clsid) + " is not registered: " + r.shown.string() +
                                          " names no server library under " + key);
        if (path->find('\0') != std::string::npos || !fs::path(*path).is_absolute())
            fail(REGDB_E_CLASSNOTREG, "class " + guidText(clsid) + " is registered in " + r.shown.string() +
                                          " with a server library path that is not absolute: " + inQuotes(*path));
        struct stat st {};
        const bool found = ::stat(path->c_str(), &st) == 0;
        if (found) {
            if (auto why = untrusted(st); !why.empty())
                fail(ZEB_E_ACCESSDENIED, "refusing server library " + *path + " of class " + guidText(clsid) +
                                             " registered in " + r.shown.string() + ": " + why +
                                             " (make it writable by its owner only, e.g. chmod go-w)");
        }
        // An entry written before registration recorded digests has none:
        // it is loaded with every other check.
        Expected expected{valueOf(doc, key, kDigestValue).value_or(""), std::nullopt};
        if (auto identity = valueOf(doc, key, kIdentityValue)) expected.identity = rt::parseIdentity(*identity);
        return classObjectFrom(*path, clsid, iid, out, expected, found ? &st : nullptr);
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
    Registering reg{lib->key(), {}, {}, {}};
    if (registering) {
        reg.digest = lib->digest();
        // The identity is recorded only where it stands for the digest: a
        // library digested right after it was changed (just built or
        // copied) is digested again once that change has settled.
        if (!lib->settled() && rt::settle(lib->key(), lib->identity(), reg.digest)) lib->markSettled();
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
    if (registering && succeeded(*result) && reg.writtenAs.empty()) recordDigest(lib->key(), reg.digest, reg.identity);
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
                if (lib.file >= 0) ::close(lib.file);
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
