// The registry file named by any path that leads to it (the file itself, a
// link to it, a linked folder above it, a path through ".."): a look-up reads
// that file and waits for a writer's lock beside it, as a writer takes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "kernel/com.h"
#include "runtime/registry.h"

using namespace zeb;
namespace fs = std::filesystem;

namespace {

std::string lookUp(const std::string& key) {
    Text out;
    const HRESULT hr = RtRegGetValue(str(key), str(""), out.put());
    return hr == S_OK ? out.str() : "result " + std::to_string(hr);
}

class RegistryPaths : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zebpaths-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directory(dir_ / "real");
        fs::create_directory(dir_ / "other");
        fs::create_directory_symlink("real", dir_ / "linked");
        fs::create_symlink("../real/registry.json", dir_ / "other" / "link.json");
    }
    void TearDown() override {
        RtRegSetLocation(Str{nullptr, 0});
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(RegistryPaths, EveryPathToTheFileReadsItUnderTheLockBesideIt) {
    const fs::path real = dir_ / "real" / "registry.json";
    const RtRegOp op{RT_REG_SET_VALUE, str("A"), str(""), str("1")};
    ASSERT_EQ(RtRegSetLocation(str(real.string())), S_OK);
    ASSERT_EQ(RtRegApply(&op, 1), S_OK);

    for (const fs::path& named : {real, dir_ / "other" / "link.json", dir_ / "linked" / "registry.json",
                                  dir_ / "other" / ".." / "real" / "registry.json"}) {
        SCOPED_TRACE(named.string());
        ASSERT_EQ(RtRegSetLocation(str(named.string())), S_OK);
        EXPECT_EQ(lookUp("A"), "1");

        // A writer holds the lock: the next look-up (the runtime forgets
        // what it read when the location is set) waits for it.
        ASSERT_EQ(RtRegSetLocation(str(named.string())), S_OK);
        const int lock = ::open((real.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        auto reader = std::async(std::launch::async, [] { return lookUp("A"); });
        EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        std::ofstream(real, std::ios::trunc) << R"({"A": {"": "2"}})";
        ::close(lock);
        ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(reader.get(), "2");

        std::ofstream(real, std::ios::trunc) << R"({"A": {"": "1"}})";
    }
}

}  // namespace
