// Files that ddhost writes: complete or unchanged, never through a name that
// someone else sharing the folder planted, never replacing what is not a
// regular file, keeping the target's mode and links, private device images,
// and every failure named with its reason.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "ddhost/file_write.h"
#include "tests/ddhost/ddhost_process.h"

namespace fs = std::filesystem;
using zeb::host::StagedFile;
using zeb::host::WriteError;
using zeb::host::WriteOptions;
using zeb::test::Result;
using zeb::test::slurp;

namespace {

class SafeWrite : public zeb::test::Ddhost {
protected:
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static mode_t modeOf(const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    // What a write raises, or "" when it succeeds.
    static std::string written(const fs::path& target, const std::string& contents, const WriteOptions& o = {}) {
        try {
            zeb::host::writeFile(target, contents, o);
            return "";
        } catch (const WriteError& e) {
            return e.what();
        }
    }
    // ddhost's device image, saved by a short method run.
    Result save(const fs::path& image) {
        return run({"run", "__ZEB__ResetCCFMethod", "--save-device", image.string()});
    }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(SafeWrite, ATargetThatIsNotARegularFileIsRefusedAndKept) {
    fs::create_directory(dir_ / "folder");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    struct Case {
        fs::path target;
        const char* why;
    };
    const Case cases[] = {
        {dir_ / "folder", "it is a folder"},
        {dir_ / "fifo", "it is not a regular file"},
        {"/dev/full", "it is not a regular file"},
        {dir_ / "missing" / "file", "cannot create a temporary file in the folder: No such file or directory"},
    };
    for (const Case& c : cases) {
        const std::string error = written(c.target, "{}\n", {"device image"});
        EXPECT_EQ(error, "cannot write device image " + c.target.string() + ": " + c.why);
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"fifo", "folder"})) << "no temporary file is left";

    // Through ddhost: one line naming the reason, exit 1, the folder kept.
    Result r = save(dir_ / "folder");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "ddhost: cannot write device image " + (dir_ / "folder").string() + ": it is a folder\n");
    EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
}

TEST_F(SafeWrite, ModeLinksAndOwnerOfTheTargetAreKept) {
    const fs::path privateFile = file("private.json", "old\n");
    fs::permissions(privateFile, fs::perms(0640));
    EXPECT_EQ(written(privateFile, "new\n"), "");
    EXPECT_EQ(slurp(privateFile), "new\n");
    EXPECT_EQ(modeOf(privateFile), 0640u);

    // A hard link stays one file with the new contents.
    const fs::path linked = file("linked.json", "old contents that are longer\n");
    fs::create_hard_link(linked, dir_ / "other-name.json");
    EXPECT_EQ(written(linked, "new\n"), "");
    EXPECT_EQ(slurp(dir_ / "other-name.json"), "new\n");
    EXPECT_EQ(fs::hard_link_count(linked), 2u);

    // A symbolic link of one's own is written through and stays a link.
    const fs::path real = file("real.json", "old\n");
    fs::create_symlink("real.json", dir_ / "link.json");
    EXPECT_EQ(written(dir_ / "link.json", "new\n"), "");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.json"));
    EXPECT_EQ(slurp(real), "new\n");

    // "-" is standard output where the caller allows it, a file name elsewhere.
    EXPECT_EQ(written(dir_ / "-", "x\n"), "");
    EXPECT_TRUE(fs::is_regular_file(dir_ / "-"));
}

TEST_F(SafeWrite, DeviceImagesAreCreatedPrivateAndKeepAnExistingMode) {
    const mode_t old = ::umask(022);
    Result r = save(dir_ / "image.json");
    ::umask(old);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(modeOf(dir_ / "image.json"), 0600u) << "the image holds the access codes";

    fs::permissions(dir_ / "image.json", fs::perms(0640));
    r = save(dir_ / "image.json");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(modeOf(dir_ / "image.json"), 0640u);
}

// Names that another user of a shared folder could plant beside the target
// (the temporary names of earlier versions, for the next process ids) are
// neither followed nor opened.
TEST_F(SafeWrite, PlantedLinksBesideTheTargetAreNotFollowed) {
    const fs::path victim = file("victim", "not yours\n");
    long last = 0;
    std::ifstream("/proc/sys/kernel/ns_last_pid") >> last;
    ASSERT_GT(last, 0);
    for (long pid = last + 1; pid <= last + 300; ++pid)
        fs::create_symlink(victim, dir_ / ("image.json.tmp." + std::to_string(pid)));
    Result r = save(dir_ / "image.json");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(slurp(victim), "not yours\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "image.json")));
}

TEST_F(SafeWrite, LeftoversOfAKilledWriterAreRemovedAndNothingFailedIsLeft) {
    // A writer that died (its process id is gone) left its temporary file.
    pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    int status = 0;
    ::waitpid(dead, &status, 0);
    const std::string leftover = ".image.json.tmp-" + std::to_string(dead) + "-AbC123";
    file(leftover, "half");
    const std::string live = ".image.json.tmp-" + std::to_string(::getppid()) + "-XyZ789";
    file(live, "another writer's, still running");
    EXPECT_EQ(written(dir_ / "image.json", "{}\n"), "");
    EXPECT_EQ(entries(), (std::vector<std::string>{live, "image.json"}));

    // A staged file that is never committed leaves the target and the folder as they were.
    {
        StagedFile staged(dir_ / "image.json", "changed\n", {});
        EXPECT_EQ(entries().size(), 3u);
    }
    EXPECT_EQ(slurp(dir_ / "image.json"), "{}\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{live, "image.json"}));
}

TEST_F(SafeWrite, IconsAreWrittenBothOrNeither) {
    const fs::path icons = dir_ / "icons";
    fs::create_directories(icons / "device-icon.png");  // the second cannot take its place
    Result r = run({"identity", "--icons", icons.string()});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(has(r.err, "device-icon.png: it is a folder")) << r.err;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(icons)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"device-icon.png"}) << "no manufacturer icon and no temporary file";

    fs::remove(icons / "device-icon.png");
    r = run({"identity", "--icons", icons.string()});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(icons / "manufacturer-icon.png"));
    EXPECT_TRUE(fs::is_regular_file(icons / "device-icon.png"));
}

}  // namespace
