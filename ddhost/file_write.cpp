/*
 * Replaces a file in two steps: the StagedFile constructor does the work that can fail early, and
 * commit puts the contents in place. The constructor picks one of three routes, which commit
 * follows: standard output, rewriting the target itself, or a flushed temporary file that is
 * renamed. The members tempFd_ and temp_ record what still has to be closed or unlinked, so each
 * step that gives one up resets it at once.
 */
#include "ddhost/file_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace zeb::host {

namespace fs = std::filesystem;

namespace {

std::string tempPrefix(const fs::path& target) { return "." + target.filename().string() + ".tmp-"; }

// The umask can only be read by setting one, so it is changed for a moment and put back.
mode_t currentUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Loops because a write may take only part of the data. With positioned set, each part goes to at
// plus the bytes done, whatever the descriptor's own offset is.
bool writeAll(int fd, std::string_view data, off_t at, bool positioned) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = positioned
                              ? ::pwrite(fd, data.data() + done, data.size() - done, at + static_cast<off_t>(done))
                              : ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of nothing sets no errno, so one is supplied for the caller's message.
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Temporaries of this target whose writer no longer runs (the process id in
// the name is gone) and that belong to this user: a killed run's leftovers.
void removeLeftovers(const fs::path& folder, const std::string& prefix) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.rfind(prefix, 0) != 0) continue;
        // In ".a.txt.tmp-4711-Xy12Zq" the prefix ends after "tmp-", and the digits up to the next
        // dash are the process id 4711.
        const std::size_t dash = name.find('-', prefix.size());
        if (dash == std::string::npos) continue;
        const std::string digits = name.substr(prefix.size(), dash - prefix.size());
        // Nine digits at most keep the number within pid_t.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        // Signal 0 only asks whether the process exists. Success or a permission error means that
        // it does, so ESRCH alone marks a leftover. This process's own id is skipped, since it may
        // have another file staged for the same target.
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            stale.push_back(name);
    }
    // Removed only after the listing ends, so that the folder does not change while readdir walks
    // it.
    for (const std::string& name : stale) (void)::unlinkat(::dirfd(dir), name.c_str(), 0);
    ::closedir(dir);
}

}  // namespace

StagedFile::StagedFile(const fs::path& target, std::string_view contents, const WriteOptions& options)
    : shown_(target), target_(target), contents_(contents), options_(options) {
    if (options_.standardOutput && target == "-") {
        toStdout_ = true;
        return;
    }
    if (target.empty() || !target.has_filename()) fail("no file name");

    struct stat st {};
    bool exists = ::lstat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) fail(std::strerror(errno));
    if (exists && S_ISLNK(st.st_mode)) {
        if (st.st_uid != ::geteuid() && st.st_uid != 0) fail("it is a symbolic link that another user owns");
        std::error_code ec;
        fs::path resolved = fs::canonical(target_, ec);
        // Resolving needs an existing file at the end of the chain, so a dangling link ends here.
        if (ec) fail("it is a symbolic link to nothing that can be written (" + ec.message() + ")");
        target_ = resolved;
        // Until now st described the link; the checks below need the file it names.
        exists = ::lstat(target_.c_str(), &st) == 0;
        if (!exists && errno != ENOENT) fail(std::strerror(errno));
    }
    if (exists && S_ISDIR(st.st_mode)) fail("it is a folder");
    if (exists && !S_ISREG(st.st_mode)) fail("it is not a regular file");

    const fs::path folder = target_.parent_path();
    const std::string prefix = tempPrefix(target_);
    removeLeftovers(folder, prefix);

    if (exists && st.st_nlink > 1) {
        stageInPlace();
        return;
    }

    std::string name = (folder / (prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    tempFd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (tempFd_ < 0) fail("cannot create a temporary file in the folder: " + std::string(std::strerror(errno)));
    temp_ = name;

    // The temporary file starts out private to its owner, so the mode is set explicitly: an
    // existing file's own bits, or for a new one 0666 less a umask of 022, which gives 0644.
    const mode_t mode = exists ? (st.st_mode & 07777) : (options_.mode & 0777 & ~currentUmask());
    if (::fchmod(tempFd_, mode) != 0) fail(std::strerror(errno));
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
        ::fchown(tempFd_, st.st_uid, st.st_gid) != 0) {
        // The replacement could not keep the owner: rewrite the file itself.
        ::close(std::exchange(tempFd_, -1));
        (void)::unlink(temp_.c_str());
        // Cleared so that neither fail nor the destructor unlinks the name a second time.
        temp_.clear();
        stageInPlace();
        return;
    }
    if (!writeAll(tempFd_, contents_, 0, false)) fail(std::strerror(errno));
    // Flushed before commit can rename it, so that the new name does not come to stand for
    // contents that are not yet on disk.
    if (::fsync(tempFd_) != 0) fail(std::strerror(errno));
    // The descriptor is given up before the close, because fail would otherwise close it again.
    const int fd = std::exchange(tempFd_, -1);
    if (::close(fd) != 0) fail(std::strerror(errno));
}

// The target stays the same file: opened now (no link followed), so that a
// file that cannot be written fails before anything is changed, with room
// for the new contents reserved.
void StagedFile::stageInPlace() {
    inPlace_ = true;
    // Opened without O_TRUNC, so the old contents remain until commit writes over them.
    tempFd_ = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (tempFd_ < 0) fail(std::strerror(errno));
    struct stat st {};
    if (::fstat(tempFd_, &st) != 0) fail(std::strerror(errno));
    // Checked again on the open descriptor, since the path may have come to name something else
    // after the first look.
    if (!S_ISREG(st.st_mode)) fail("it is not a regular file");
    if (!contents_.empty()) {
        // This call returns its error and leaves errno alone. The two codes let through mean that
        // space cannot be reserved here, and the write goes on without it.
        const int err = ::posix_fallocate(tempFd_, 0, static_cast<off_t>(contents_.size()));
        if (err != 0 && err != EOPNOTSUPP && err != EINVAL) fail(std::strerror(err));
    }
}

StagedFile::~StagedFile() {
    if (tempFd_ >= 0) ::close(tempFd_);
    if (!temp_.empty() && !done_) (void)::unlink(temp_.c_str());
}

// Cleans up by itself because the destructor does not run when the constructor throws. The reason
// arrives as finished text, so the close and unlink here cannot change the errno it came from.
void StagedFile::fail(const std::string& why) {
    if (tempFd_ >= 0) ::close(std::exchange(tempFd_, -1));
    if (!temp_.empty()) (void)::unlink(temp_.c_str());
    temp_.clear();
    const std::string file = toStdout_ ? "to standard output" : shown_.string();
    throw WriteError("cannot write " + options_.what + " " + file + ": " + why);
}

void StagedFile::commit() {
    if (done_) return;
    if (toStdout_) {
        if (!writeAll(STDOUT_FILENO, contents_, 0, false)) fail(std::strerror(errno));
    } else if (inPlace_) {
        // Truncating comes after writing: 10 new bytes over an old file of 25 would otherwise
        // leave 15 old ones behind.
        if (!writeAll(tempFd_, contents_, 0, true) || ::ftruncate(tempFd_, static_cast<off_t>(contents_.size())) != 0 ||
            ::fsync(tempFd_) != 0)
            fail(std::strerror(errno));
        const int fd = std::exchange(tempFd_, -1);
        if (::close(fd) != 0) fail(std::strerror(errno));
    } else {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) fail(std::strerror(errno));
        // The temporary name is gone after the rename, so the destructor must not unlink it.
        temp_.clear();
        // Making the rename itself durable is best effort: the file is in place.
        const fs::path folder = target_.parent_path();
        const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
    }
    done_ = true;
}

void writeFile(const fs::path& target, std::string_view contents, const WriteOptions& options) {
    StagedFile staged(target, contents, options);
    staged.commit();
}

}  // namespace zeb::host
