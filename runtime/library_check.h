// Whether a file is a complete shared library, checked before the system
// loader maps it: a truncated or damaged file would otherwise fault inside
// the loader (SIGBUS on pages past the end of the file).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace zeb::rt {

// Empty when the open file `fd` is a whole ELF shared object for this
// machine: a sane ELF header, every loadable segment and the program and
// section header tables inside the file. Else what is wrong, as a phrase
// ("it is truncated: ...").
std::string sharedLibraryProblem(int fd);
// The same where the caller examined the open file already (`st`: its fstat).
std::string sharedLibraryProblem(int fd, const struct stat& st);

// The same for bytes in memory (the first `size` bytes of a file).
std::string sharedLibraryProblem(const std::uint8_t* data, std::uint64_t size);

}  // namespace zeb::rt
