// Writing files on Windows: not available (ddhost.exe prints its output and
// writes no file; the safe replacement of a file is Linux's, file_write.cpp).
// Every write fails with one line.
#include "ddhost/file_write.h"

namespace zeb::host {

namespace {

[[noreturn]] void refuse(const std::filesystem::path& target, const WriteOptions& options) {
    throw WriteError("cannot write " + options.what + " " + target.string() +
                     ": writing files is not available on Windows");
}

}  // namespace

StagedFile::StagedFile(const std::filesystem::path& target, std::string_view, const WriteOptions& options)
    : shown_(target), options_(options) {
    refuse(shown_, options_);
}

StagedFile::~StagedFile() = default;

void StagedFile::commit() { refuse(shown_, options_); }

void writeFile(const std::filesystem::path& target, std::string_view, const WriteOptions& options) {
    refuse(target, options);
}

}  // namespace zeb::host
