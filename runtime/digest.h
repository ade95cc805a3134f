// SHA-256 of a file's contents, as lowercase hexadecimal: what registration
// records of a server library, and what a load checks the file against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zeb::rt {

class Sha256 {
public:
    Sha256();
    void add(const void* data, std::size_t size);
    // The digest of everything added (once).
    std::string hex();

private:
    void block(const std::uint8_t* p);
    std::uint32_t h_[8];
    std::uint8_t buffer_[64];
    std::size_t used_ = 0;
    std::uint64_t bytes_ = 0;
};

// The digest of the open file `fd` from its start, or nothing when it cannot
// be read whole (errno says why).
std::optional<std::string> fileDigest(int fd);

}  // namespace zeb::rt
