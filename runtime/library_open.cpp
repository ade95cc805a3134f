#include "runtime/library_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "runtime/digest.h"
#include "runtime/library_check.h"

namespace zeb::rt {

namespace {

std::string errnoText(int e) { return std::error_code(e, std::generic_category()).message(); }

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

OpenedLibrary::~OpenedLibrary() {
    if (fd >= 0) ::close(fd);
}

std::string untrustedMode(mode_t mode, uid_t owner, bool folder) {
    const bool sticky = folder && (mode & S_ISVTX);
    if ((mode & S_IWOTH) && !sticky) return "it is writable by every user";
    if ((mode & S_IWGRP) && !sticky) return "it is writable by its group";
    if (owner != ::geteuid() && owner != 0)
        return "it belongs to user " + std::to_string(owner) + ", neither to you nor to root";
    return {};
}

std::string openLibrary(const std::string& path, OpenedLibrary& out, bool& denied) {
    denied = false;
    if (path.empty() || path.front() != '/') return "its path is not absolute";
    Fd dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return "the root folder cannot be opened: " + errnoText(errno);
    std::string walked;
    std::size_t at = 1;
    for (;;) {
        struct stat st {};
        if (::fstat(dir.get(), &st) != 0) return "folder " + walked + "/ cannot be examined: " + errnoText(errno);
        if (auto why = untrustedMode(st.st_mode, st.st_uid, true); !why.empty()) {
            denied = true;
            return "its folder " + (walked.empty() ? std::string("/") : walked) + " cannot be trusted: " + why;
        }
        const std::size_t slash = path.find('/', at);
        const std::string name = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (slash == std::string::npos) {
            if (name.empty()) return "it names a folder";
            const int fd = ::openat(dir.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0)
                return errno == ELOOP ? "it is a symbolic link now (it was replaced while it was loaded)"
                                      : errnoText(errno);
            out.fd = fd;
            break;
        }
        walked += "/" + name;
        at = slash + 1;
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
    if (auto why = untrustedMode(st.st_mode, st.st_uid, false); !why.empty()) {
        denied = true;
        return why;
    }
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    if (auto problem = sharedLibraryProblem(out.fd); !problem.empty()) return problem;
    auto digest = fileDigest(out.fd);
    if (!digest) return "it cannot be read whole: " + errnoText(errno);
    out.digest = std::move(*digest);
    return {};
}

}  // namespace zeb::rt
