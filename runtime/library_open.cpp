/*
 * Opens a library by walking its absolute path folder by folder from the root, testing owners and
 * modes on the way, then checks its ELF structure and digests its contents. An identity made of
 * stat fields can stand in for the digest, and is written as text and parsed back for recording.
 * It does so only once the file's last change lies far enough back for a further write to show in
 * its times, which settledBy tests and settle waits for. A digest put off at opening is made later
 * from the same descriptor by digestOpen.
 */
#include "runtime/library_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <system_error>
#include <type_traits>
#include <utility>

#include "runtime/digest.h"
#include "runtime/library_check.h"

namespace zeb::rt {

namespace {

std::string errnoText(int e) { return std::error_code(e, std::generic_category()).message(); }

// Owns one descriptor, with -1 for none, so that the early returns of openLibrary close the folder
// they stand in. Copying is barred because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

}  // namespace

// ctime is compared as well as mtime: a program can set mtime back after a write, but doing so
// moves ctime.
bool FileIdentity::operator==(const FileIdentity& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
}

FileIdentity identityOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

namespace {

std::string timeText(const timespec& t) {
    std::string fraction = std::to_string(t.tv_nsec);
    // Pads to nine digits, the width that timeField requires: 5000000 ns becomes 005000000.
    return std::to_string(t.tv_sec) + "." + std::string(9 - std::min<std::size_t>(9, fraction.size()), '0') + fraction;
}

// The unsigned number at the start of `text`, which it consumes.
template <class T>
bool number(std::string_view& text, T& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end == text.data()) return false;
    if constexpr (std::is_signed_v<T>)
        if (out < 0) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool field(std::string_view& text, std::string_view name) {
    if (!text.starts_with(name)) return false;
    text.remove_prefix(name.size());
    return true;
}

bool timeField(std::string_view& text, std::string_view name, timespec& out) {
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    if (!field(text, name) || !number(text, seconds) || !field(text, ".") || text.size() < 9) return false;
    std::string_view digits = text.substr(0, 9);
    // A non-digit among the nine leaves a rest and fails: "12345 cti" stops at the space. A short
    // fraction such as ".5" is thus refused, not misread as 5 ns.
    if (!number(digits, nanoseconds) || !digits.empty()) return false;
    text.remove_prefix(9);
    out = {static_cast<time_t>(seconds), nanoseconds};
    return true;
}

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

// parseIdentity expects these names, spaces and this order exactly, so the two must change
// together.
std::string identityText(const FileIdentity& id) {
    return "dev=" + std::to_string(id.dev) + " ino=" + std::to_string(id.ino) + " size=" + std::to_string(id.size) +
           " mtime=" + timeText(id.mtime) + " ctime=" + timeText(id.ctime);
}

std::optional<FileIdentity> parseIdentity(std::string_view text) {
    FileIdentity id;
    if (field(text, "dev=") && number(text, id.dev) && field(text, " ino=") && number(text, id.ino) &&
        field(text, " size=") && number(text, id.size) && timeField(text, " mtime=", id.mtime) &&
        timeField(text, " ctime=", id.ctime) && text.empty())
        return id;
    return std::nullopt;
}

timespec settleTime(const FileIdentity& id) {
    // Whole seconds (ext4 with small inodes; FAT keeps two): two seconds.
    // Otherwise a tenth of a second, well past the kernel's coarse clock.
    const bool wholeSeconds = id.mtime.tv_nsec == 0 && id.ctime.tv_nsec == 0;
    // Counted from ctime, the time of the last change to contents or attributes, since mtime can
    // be set at will.
    timespec t = id.ctime;
    if (wholeSeconds) {
        t.tv_sec += 2;
    } else if ((t.tv_nsec += 100'000'000) >= 1'000'000'000) {
        // Carries into the seconds: 100.950000000 plus a tenth is 101.050000000.
        t.tv_nsec -= 1'000'000'000;
        ++t.tv_sec;
    }
    return t;
}

// Strictly later: a write within the same clock tick as the digest could leave the times equal
// while the contents differ.
bool settledBy(const FileIdentity& id, const timespec& at) { return before(settleTime(id), at); }

// May block for about two seconds, then opens and digests the file anew. True means that identity
// and digest both still hold and that this digest began after the settling time; a failure to open
// gives false.
bool settle(const std::string& path, const FileIdentity& id, const std::string& digest) {
    const timespec until = settleTime(id);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (before(now, until)) {
        const std::int64_t wait = (until.tv_sec - now.tv_sec) * 1'000'000'000 + (until.tv_nsec - now.tv_nsec);
        // Further off than the longest settling time: the file's times come
        // from a clock ahead of this one (another machine's), not waited for.
        if (wait > 2'100'000'000) return false;
        // The extra millisecond carries the clock past the settling time, as settledBy wants it
        // strictly later. It can overflow the nanoseconds, hence the carry below.
        timespec pause{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000) + 1'000'000};
        if (pause.tv_nsec >= 1'000'000'000) pause.tv_nsec -= 1'000'000'000, ++pause.tv_sec;
        // An interrupted nanosleep stores the time left in pause, so the loop sleeps on for the
        // rest.
        while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    OpenedLibrary again;
    bool denied = false;
    return openLibrary(path, again, denied).empty() && again.identity == id && again.digest == digest &&
           settledBy(id, again.hashedFrom);
}

// A caller that keeps the descriptor sets fd to -1 first, as acquire does for a deferred digest.
OpenedLibrary::~OpenedLibrary() {
    if (fd >= 0) ::close(fd);
}

std::string untrustedMode(mode_t mode, uid_t owner, bool folder) {
    return untrustedMode(mode, owner, folder, ::geteuid());
}

std::string untrustedMode(mode_t mode, uid_t owner, bool folder, uid_t user) {
    // In a sticky folder users cannot rename or delete files that others own, so mode 1777 passes
    // here where 0777 and 0775 fail. The owner is tested in both cases.
    const bool sticky = folder && (mode & S_ISVTX);
    if ((mode & S_IWOTH) && !sticky) return "it is writable by every user";
    if ((mode & S_IWGRP) && !sticky) return "it is writable by its group";
    if (owner != user && owner != 0)
        return "it belongs to user " + std::to_string(owner) + ", neither to you nor to root";
    return {};
}

// An empty result means success; denied is set only for a refused owner or mode. The new
// descriptor belongs to out even when a later check fails. On success the digest is either made,
// deferred, or left to the caller because the identity equals known.
std::string openLibrary(const std::string& path, OpenedLibrary& out, bool& denied,
                        const std::optional<FileIdentity>& known, bool digestLater) {
    denied = false;
    if (path.empty() || path.front() != '/') return "its path is not absolute";
    Fd dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return "the root folder cannot be opened: " + errnoText(errno);
    const uid_t user = ::geteuid();
    std::string walked;
    std::size_t at = 1;
    // For /usr/lib/a.so the loop examines /, /usr and /usr/lib through their descriptors, each
    // before opening the next name relative to it. A folder renamed meanwhile therefore cannot
    // redirect the walk.
    for (;;) {
        struct stat st {};
        if (::fstat(dir.get(), &st) != 0) return "folder " + walked + "/ cannot be examined: " + errnoText(errno);
        if (auto why = untrustedMode(st.st_mode, st.st_uid, true, user); !why.empty()) {
            denied = true;
            return "its folder " + (walked.empty() ? std::string("/") : walked) + " cannot be trusted: " + why;
        }
        const std::size_t slash = path.find('/', at);
        const std::string name = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (slash == std::string::npos) {
            if (name.empty()) return "it names a folder";
            // O_NONBLOCK keeps the open from hanging on a pipe without a writer; the regular file
            // test below then refuses it.
            const int fd = ::openat(dir.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0)
                return errno == ELOOP ? "it is a symbolic link now (it was replaced while it was loaded)"
                                      : errnoText(errno);
            out.fd = fd;
            break;
        }
        walked += "/" + name;
        at = slash + 1;
        // A doubled slash gives an empty name and stays in the same folder.
        if (name.empty()) continue;
        const int next = ::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (next < 0)
            return "folder " + walked + " cannot be opened: " +
                   (errno == ELOOP || errno == ENOTDIR ? std::string("it is not a folder (a link was put in its place)")
                                                       : errnoText(errno));
        dir.reset(next);
    }
    struct stat st {};
    if (::fstat(out.fd, &st) != 0) return "it cannot be examined: " + errnoText(errno);
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (auto why = untrustedMode(st.st_mode, st.st_uid, false, user); !why.empty()) {
        denied = true;
        return why;
    }
    out.identity = identityOf(st);
    // The structure check reads the headers, the program headers and the
    // dynamic section only (a few kilobytes, some microseconds); it is made
    // on every load, known identity or not, so that no path to the loader
    // skips it.
    if (auto problem = sharedLibraryProblem(out.fd, st); !problem.empty()) return problem;
    if (known && *known == out.identity) return {};
    ::clock_gettime(CLOCK_REALTIME, &out.hashedFrom);
    // Deferring needs a settled identity, or digestOpen could miss a write made after this point.
    if (digestLater && settledBy(out.identity, out.hashedFrom)) {
        out.deferred = true;
        return {};
    }
    auto digest = fileDigest(out.fd);
    if (!digest) return "it cannot be read whole: " + errnoText(errno);
    out.digest = std::move(*digest);
    out.hashed = true;
    return {};
}

std::string digestOpen(int fd, const FileIdentity& id, std::string& digest) {
    auto read = fileDigest(fd);
    if (!read) return "it cannot be read whole: " + errnoText(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return "it cannot be examined: " + errnoText(errno);
    // Compared after reading, so that a write during the digest shows too; digest is left
    // untouched on failure.
    if (identityOf(st) != id) return "it changed since it was loaded";
    digest = std::move(*read);
    return {};
}

}  // namespace zeb::rt
