// ddhost's state files: any bytes as the file given with --state. The load
// either applies the values or ends with one message (ddhost::Failure); it
// must not crash or throw anything else.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ddhost/host.h"

using namespace zeb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ddhost::Session session(ddhost::Source{ZEB_COMPONENT_PATH});
    static const std::filesystem::path file = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zeb-fuzz-state-XXXXXX").string();
        int fd = ::mkstemp(pattern.data());
        if (fd < 0) std::abort();
        ::close(fd);
        return std::filesystem::path(pattern);
    }();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ddhost::StateOptions state;
    state.empty = size % 2 == 0;
    state.state_file = file;
    try {
        session.load(state);
    } catch (const ddhost::Failure&) {
    }
    return 0;
}
