// Opening a server library for loading: once, without following a symbolic
// link anywhere on its path, with every check made on what was opened.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace zeb::rt {

// A file as its metadata tells it: the file (device and inode), its size,
// when its contents changed (mtime) and when anything of it changed last
// (ctime: set by the system on every write, truncation, rename, chmod or
// utimensat, and not settable by its owner). The same identity means the
// same contents as when it was taken, once that last change is settled
// (settledBy).
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FileIdentity& o) const;
};

FileIdentity identityOf(const struct stat& st);
// "dev=… ino=… size=… mtime=S.NNNNNNNNN ctime=S.NNNNNNNNN", and back
// (nothing when the text is not of that form).
std::string identityText(const FileIdentity& id);
std::optional<FileIdentity> parseIdentity(std::string_view text);

// How long after a file's last change another change may leave its times as
// they were: the file system stamps times from a clock that advances in
// ticks (a few milliseconds), or in whole seconds on some file systems (seen
// as times without a fraction), so a write in the same tick as the one
// before it changes no time. A digest taken from `at` on, of a file whose
// last change lies further back than this, belongs to that identity alone.
timespec settleTime(const FileIdentity& id);
bool settledBy(const FileIdentity& id, const timespec& at);

struct OpenedLibrary {
    OpenedLibrary() = default;
    OpenedLibrary(const OpenedLibrary&) = delete;
    OpenedLibrary& operator=(const OpenedLibrary&) = delete;
    ~OpenedLibrary();
    int fd = -1;
    FileIdentity identity;  // of the open file, before it was read
    bool hashed = false;    // whether `digest` was computed (else the identity was known, or deferred)
    bool deferred = false;  // the digest left to digestOpen: asked for with digestLater, the file settled
    timespec hashedFrom{};  // when reading it for the digest began
    std::string digest;     // SHA-256 of the contents, hexadecimal, when hashed
};

// Why a file or folder that names code for this user to run may not be
// trusted, or empty: writable by group or others (a folder may be, when it is
// sticky), or owned by a user who is neither this user nor root.
std::string untrustedMode(mode_t mode, uid_t owner, bool folder);
// The same for the user `user` (this process's effective user).
std::string untrustedMode(mode_t mode, uid_t owner, bool folder, uid_t user);

// Opens the library at `path` (absolute, with no symbolic link in it: a
// canonical path) from the root folder down, each folder opened without
// following links and checked (untrustedMode), then the file itself: a
// regular file it may trust, a whole ELF shared library for this machine
// (sharedLibraryProblem), whose digest is computed unless the open file's
// identity is `known` (one recorded with a digest of the same file) or, with
// `digestLater`, until digestOpen is asked for it, where the file's last
// change has settled by the time it is opened (nothing to compare it with:
// a library loaded by its path, or by an entry without a digest). Empty
// when it may be loaded, else why not as a phrase; `denied` tells whether
// the reason is trust rather than damage.
std::string openLibrary(const std::string& path, OpenedLibrary& out, bool& denied,
                        const std::optional<FileIdentity>& known = std::nullopt, bool digestLater = false);

// The digest of a library opened with its digest deferred (`fd`, kept open
// since, and its identity `id` then): read now from the same open file, it
// is the digest of the contents as they were opened and loaded while the
// file is still `id` after the read, since a change after a settled one
// moves the change time. Else why not, as a phrase.
std::string digestOpen(int fd, const FileIdentity& id, std::string& digest);

// For a library whose digest was taken before its last change had settled:
// waits until it has (a tenth of a second, two seconds at most), opens it
// again and digests it once more. True when it is still the file `id` with
// `digest`, so that the identity may be recorded with the digest.
bool settle(const std::string& path, const FileIdentity& id, const std::string& digest);

}  // namespace zeb::rt
