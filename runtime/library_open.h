// Opening a server library for loading: once, without following a symbolic
// link anywhere on its path, with every check made on what was opened.
#pragma once

#include <sys/types.h>

#include <string>

namespace zeb::rt {

struct OpenedLibrary {
    OpenedLibrary() = default;
    OpenedLibrary(const OpenedLibrary&) = delete;
    OpenedLibrary& operator=(const OpenedLibrary&) = delete;
    ~OpenedLibrary();
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string digest;  // SHA-256 of the contents, hexadecimal
};

// Why a file or folder that names code for this user to run may not be
// trusted, or empty: writable by group or others (a folder may be, when it is
// sticky), or owned by a user who is neither this user nor root.
std::string untrustedMode(mode_t mode, uid_t owner, bool folder);

// Opens the library at `path` (absolute, with no symbolic link in it: a
// canonical path) from the root folder down, each folder opened without
// following links and checked (untrustedMode), then the file itself: a
// regular file it may trust, a whole ELF shared library for this machine
// (sharedLibraryProblem), whose digest is computed. Empty when it may be
// loaded, else why not as a phrase; `denied` tells whether the reason is
// trust rather than damage.
std::string openLibrary(const std::string& path, OpenedLibrary& out, bool& denied);

}  // namespace zeb::rt
