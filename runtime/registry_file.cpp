// The registry document: where it is, locking, reading and writing it.
//
// Writers hold an exclusive flock on `<file>.lock` for read-modify-write and
// replace the file by rename of a fsynced temporary in the same folder, so a
// crash leaves the old or the new file whole and concurrent writers queue up.
// A file that exists but cannot be read or parsed is reported and never
// written over. Readers create nothing (they lock only where a writer left a
// lock file). The folder, the lock file and a new registry file are private
// to the user, and a registry file that another user can write is refused:
// every host of the user loads and runs what the registry names.
#include "runtime/registry_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "runtime/guid.h"
#include "runtime/library_open.h"
#include "runtime/registry.h"

namespace fs = std::filesystem;

namespace zeb::rt {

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

std::string guidText(const Guid& g) {
    auto t = res::guidText(g);
    return std::string(t.data(), t.size());
}

// ---------------------------------------------------------------------------
// Location

namespace {

std::mutex gLocationLock;
std::string gLocation;  // absolute; empty: the environment decides

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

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

void setLocation(std::string absolute) {
    {
        std::lock_guard lock(gLocationLock);
        gLocation = std::move(absolute);
    }
    forgetRegistry();
}

Place placeOf(fs::path shown, fs::path file) {
    Place p{std::move(shown), std::move(file), {}, {}};
    p.folder = p.file.parent_path();
    p.lock = p.file;
    p.lock += ".lock";
    return p;
}

Place place() {
    fs::path shown = location();
    std::error_code ec;
    fs::path file = fs::weakly_canonical(shown, ec);
    if (ec) file = shown;
    return placeOf(std::move(shown), std::move(file));
}

std::string untrusted(const struct stat& st) { return untrustedMode(st.st_mode, st.st_uid, false); }

// ---------------------------------------------------------------------------
// Locking, reading and writing the file

namespace {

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

// nullopt when the file does not exist. `seen` (when given) receives the
// file's identity before it was read, and when reading began.
struct Seen {
    bool found = false;
    FileIdentity identity;
    timespec from{};
};
std::optional<std::string> readFile(const Place& p, Seen* seen = nullptr) {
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
    if (seen) {
        seen->found = true;
        seen->identity = identityOf(st);
        ::clock_gettime(CLOCK_REALTIME, &seen->from);
    }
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

Json load(const Place& p, Seen* seen = nullptr) {
    auto text = readFile(p, seen);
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

}  // namespace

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

void changeRegistry(const Place& p, const std::function<void(Json&)>& change) {
    Fd lock = lockExclusive(p);
    const Json before = load(p);
    Json after = before;
    change(after);
    if (after == before) return;
    removeStaleTemporaries(p);
    store(after, p);
}

namespace {

// The document last read, kept while the file it was read from is unchanged:
// a host finds every class of its start-up with one read. It stands for the
// file only where the file's last change had settled before it was read (as
// a library's recorded identity, settledBy), since a change in the same tick
// of the file system's clock would leave every time as it was. A writer
// replaces the file (another inode) and an edit in place moves its change
// time, so either is seen at the next look-up.
struct Kept {
    std::string shown;
    FileIdentity identity;
    std::shared_ptr<const Json> doc;
};
std::mutex gKeptLock;
std::optional<Kept> gKept;

std::shared_ptr<const Json> kept(const fs::path& shown, const struct stat& st) {
    std::lock_guard lock(gKeptLock);
    if (!gKept || gKept->shown != shown.native() || !(gKept->identity == identityOf(st))) return nullptr;
    return gKept->doc;
}

}  // namespace

void forgetRegistry() {
    std::lock_guard lock(gKeptLock);
    gKept.reset();
}

Registry readRegistry() {
    Registry r{location(), nullptr};
    // The file as it is now (a symbolic link followed), checked as a read
    // checks it; unchanged since it was read, it is not read again.
    struct stat st {};
    bool found = ::lstat(r.shown.c_str(), &st) == 0;
    const bool link = found && S_ISLNK(st.st_mode);
    if (link) found = ::stat(r.shown.c_str(), &st) == 0;
    if (found) {
        checkRegistryFile(st, Place{r.shown, {}, {}, {}});
        if ((r.doc = kept(r.shown, st))) return r;
    }
    // A path whose last part is the file itself (not a link) leads to the
    // file, and its lock beside it, through the same folders as the file's
    // canonical path: nothing to resolve.
    const Place p = found && !link ? placeOf(r.shown, r.shown) : place();
    std::error_code ec;
    if (!found && fs::status(p.folder, ec).type() == fs::file_type::not_found) {
        r.doc = std::make_shared<const Json>(Json::object());
        return r;
    }
    Seen seen;
    {
        Fd lock = lockShared(p);
        r.doc = std::make_shared<const Json>(load(p, &seen));
    }
    if (seen.found && settledBy(seen.identity, seen.from)) {
        std::lock_guard lock(gKeptLock);
        gKept = Kept{r.shown.native(), seen.identity, r.doc};
    }
    return r;
}

std::optional<std::string> readValue(const std::string& key, const std::string& name, fs::path* where) {
    const Registry r = readRegistry();
    if (where) *where = r.shown;
    return valueOf(*r.doc, key, name);
}

bool isServerKey(const std::string& key) { return key.rfind("CLSID\\", 0) == 0 && key.ends_with("\\InprocServer32"); }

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

void recordDigest(const std::string& key, const std::string& digest, const std::string& identity) {
    changeRegistry(place(), [&](Json& doc) {
        for (auto& [k, values] : keysOf(doc)) {
            if (!isServerKey(k)) continue;
            auto server = values.find("");
            if (server == values.end() || !server->is_string()) continue;
            std::error_code ec;
            const fs::path named = fs::canonical(server->get<std::string>(), ec);
            if (ec || named.string() != key) continue;
            recordIn(values, digest, identity);
        }
    });
}

thread_local Registering* tRegistering = nullptr;

}  // namespace zeb::rt
