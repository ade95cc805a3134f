// Writing a file so that it is either complete or unchanged, and so that no
// one else sharing its folder can turn the write against another file.
//
// The new contents go to a temporary file created exclusively beside the
// target (no existing name and no link is ever opened), are flushed to disk,
// and the temporary file is renamed over the target; on every failure it is
// removed. A target that is not a regular file (a device, a FIFO, a folder)
// is refused, never replaced; "-" writes to standard output where the caller
// allows it. An existing target keeps its mode; one with further hard links,
// or owned by another user whose ownership could not be kept, is rewritten in
// place (its space reserved first) so that its links and owner stay. A
// symbolic link is written through, to the file it names, unless another
// user owns it. Temporary files left by a run that was killed are removed by
// the next write beside them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zeb::host {

// What failed, as "cannot write <what> <file>: <reason>".
struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct WriteOptions {
    std::string what = "file";    // how messages name the file ("device image")
    mode_t mode = 0666;           // a new file's mode, less the umask
    bool standardOutput = false;  // "-" writes to standard output
};

// A file's new contents, written and flushed beside it, not yet in place.
// Destroying it before commit() leaves the target as it was.
class StagedFile {
public:
    StagedFile(const std::filesystem::path& target, std::string_view contents, const WriteOptions& options);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Puts the new contents in place. Throws WriteError.
    void commit();

private:
    [[noreturn]] void fail(const std::string& why);
    void stageInPlace();

    std::filesystem::path shown_, target_, temp_;
    std::string contents_;
    WriteOptions options_;
    int tempFd_ = -1;
    bool inPlace_ = false, toStdout_ = false, done_ = false;
};

// Writes contents to target at once (StagedFile, then commit). Throws
// WriteError.
void writeFile(const std::filesystem::path& target, std::string_view contents, const WriteOptions& options);

}  // namespace zeb::host
