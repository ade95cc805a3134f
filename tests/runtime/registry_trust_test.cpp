// What the registry trusts and what it leaves behind: readers create no
// files, new files are private, files that others can write are refused,
// damaged libraries are refused before the system loader sees them, and
// concurrent writers (one of them killed while it holds the lock) lose no
// entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "kernel/com.h"
#include "runtime/registry.h"

using namespace zeb;
namespace fs = std::filesystem;

namespace {

// The ops go to RtRegApply as one batch. The backing array of the list lives until the full
// expression of the caller ends, so the pointer stays valid for the call.
HRESULT apply(std::initializer_list<RtRegOp> ops) {
    return RtRegApply(ops.begin(), static_cast<std::uint32_t>(ops.size()));
}
// Built from string_views, so the source strings must outlive the call that uses the op.
// Temporaries written inside the same apply({...}) expression do.
RtRegOp setOp(std::string_view key, std::string_view name, std::string_view value) {
    return RtRegOp{RT_REG_SET_VALUE, str(key), str(name), str(value)};
}
// Names a key only. The racing writers rely on it taking the subkeys too: deleting a server's key
// must also remove its InprocServer32 key.
RtRegOp deleteOp(std::string_view key) { return RtRegOp{RT_REG_DELETE_TREE, str(key), {}, {}}; }

// Fetches the text of the last failure, or an empty string when there is none. The caller of
// RtTakeErrorInfo owns both strings, so source is freed as well although it is not used.
std::string description() {
    ErrorDetail d{};
    if (RtTakeErrorInfo(&d) != S_OK) return {};
    // A std::string must not be built from a null pointer, so "" stands in for an absent
    // description.
    std::string text(d.description ? d.description : "", RtStrLen(d.description));
    RtStrFree(d.source);
    RtStrFree(d.description);
    return text;
}

// Binary mode keeps the bytes exact for comparing and cutting. A file that cannot be opened reads
// as an empty string.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mask drops the file type bits, so a regular file with st_mode 0100600 compares equal to
// 0600. If stat fails, the zeroed struct yields 0 beside the reported failure.
unsigned modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Directory order is unspecified, so the names are sorted to be comparable with a fixed list. Lock
// files and files written aside are listed too.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Gives each test a folder of its own with the registry located inside it, so that no test touches
// the user's registry or finds entries of another test.
class RegistryTrust : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zebtrust-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern must be writable and holds the
        // real folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        use(dir_ / "registry.json");
    }
    void TearDown() override {
        // The location is moved off the folder before the folder is deleted.
        RtRegSetLocation(Str{nullptr, 0});
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(dir_, ec);
    }
    // Switches the runtime to another registry file, which need not exist yet, then clears pending
    // error information so that a later description() reports only the calls under test. A failed
    // ASSERT in here returns from this helper, not from the test.
    void use(const fs::path& file) {
        file_ = file;
        ASSERT_EQ(RtRegSetLocation(str(file_.string())), S_OK);
        RtClearErrorInfo();
    }

    fs::path dir_, file_;
};

TEST_F(RegistryTrust, ReadersCreateNothing) {
    Text out;
    // A registry that does not exist yet is not an error: the value is simply absent, which gives
    // S_FALSE.
    EXPECT_EQ(RtRegGetValue(str("A"), str(""), out.put()), S_FALSE);
    EXPECT_EQ(filesIn(dir_), std::vector<std::string>{});
    ASSERT_EQ(apply({setOp("A", "", "1")}), S_OK);
    // The write above left its lock file behind. Removing it lets the next listing show whether a
    // read makes a new one.
    ASSERT_EQ(fs::remove(dir_ / "registry.json.lock"), true);
    EXPECT_EQ(RtRegGetValue(str("A"), str(""), out.put()), S_OK);
    EXPECT_EQ(filesIn(dir_), std::vector<std::string>{"registry.json"});

    // A device in the registry's place is refused, by readers and writers,
    // and nothing is made beside it.
    use("/dev/null");
    // Something else may already have left this file on the machine, so the test compares before
    // and after instead of demanding that it is absent.
    const bool lockBefore = fs::exists("/dev/null.lock");
    EXPECT_TRUE(failed(RtRegGetValue(str("A"), str(""), out.put())));
    std::string why = description();
    EXPECT_NE(why.find("/dev/null"), std::string::npos) << why;
    EXPECT_NE(why.find("a device"), std::string::npos) << why;
    EXPECT_TRUE(failed(apply({setOp("A", "", "1")})));
    EXPECT_NE(description().find("a device"), std::string::npos);
    EXPECT_EQ(fs::exists("/dev/null.lock"), lockBefore);
}

TEST_F(RegistryTrust, NewFilesArePrivateToTheUser) {
    // With this umask, files created with default modes would come out as 0664 and folders as
    // 0775. The private modes below must therefore be requested by the runtime itself.
    const mode_t saved = ::umask(002);
    use(dir_ / "config" / "zeb" / "registry.json");
    // The result is kept and checked only after the umask is restored. The umask belongs to the
    // whole process, and a failing ASSERT here would leave it changed for later tests.
    const HRESULT hr = apply({setOp("A", "", "1")});
    ::umask(saved);
    ASSERT_EQ(hr, S_OK) << description();
    EXPECT_EQ(modeOf(dir_ / "config"), 0700u);
    EXPECT_EQ(modeOf(dir_ / "config" / "zeb"), 0700u);
    EXPECT_EQ(modeOf(file_), 0600u);
    EXPECT_EQ(modeOf(dir_ / "config" / "zeb" / "registry.json.lock"), 0600u);
    // A replacement keeps the permissions the user gave the file.
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(apply({setOp("A", "", "2")}), S_OK);
    // 0640 has no write bit for the group, so the file is still accepted, and the rewrite must not
    // fall back to the 0600 of a new file.
    EXPECT_EQ(modeOf(file_), 0640u);
}

TEST_F(RegistryTrust, RefusesRegistryFilesOthersCanWrite) {
    struct Case {
        unsigned mode;
        // Empty means that the file stays with the user who runs the test.
        std::optional<uid_t> owner;
        const char* reason;
    };
    // 0620 sets only the group's write bit and 0602 only that of others. 0666 sets both, and the
    // reason expected there is the wider one, "every user".
    std::vector<Case> cases = {
        {0620, std::nullopt, "writable by its group"},
        {0602, std::nullopt, "writable by every user"},
        {0666, std::nullopt, "writable by every user"},
    };
    // Only root can give a file away.
    if (::geteuid() == 0) cases.push_back({0644, 65534u, "belongs to user 65534"});
    // A valid registry that does hold the entry asked for, so a refusal can only come from mode or
    // owner. After C++ and JSON unescaping the second key is Zeb.Id\CLSID, the one read below.
    const std::string contents =
        "{\n  \"Zeb.Id\": {},\n  \"Zeb.Id\\\\CLSID\": {\"\": \"{00000000-0000-0000-0000-000000000000}\"}\n}\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Starting from a new file discards the mode and owner set by the previous case.
        fs::remove(file_);
        std::ofstream(file_, std::ios::binary) << contents;
        // chmod sets the exact mode, whereas the mode at creation depends on the umask.
        ASSERT_EQ(::chmod(file_.c_str(), c.mode), 0);
        if (c.owner) {
            // A group of -1 leaves the group unchanged.
            ASSERT_EQ(::chown(file_.c_str(), *c.owner, static_cast<gid_t>(-1)), 0);
        }

        Text out;
        EXPECT_EQ(RtRegGetValue(str("Zeb.Id\\CLSID"), str(""), out.put()), ZEB_E_ACCESSDENIED);
        std::string why = description();
        EXPECT_NE(why.find(file_.string()), std::string::npos) << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        Guid g{};
        // The lookup by name must hit the same check and pass its code on, rather than report the
        // name as unknown.
        EXPECT_EQ(RtCLSIDFromProgID(str("Zeb.Id"), &g), ZEB_E_ACCESSDENIED);
        EXPECT_NE(description().find(c.reason), std::string::npos);
        EXPECT_EQ(apply({setOp("A", "", "1")}), ZEB_E_ACCESSDENIED);
        EXPECT_NE(description().find(c.reason), std::string::npos);
        // A refused write must leave both content and permissions as they were, not repair or
        // replace the file.
        EXPECT_EQ(readBytes(file_), contents);
        EXPECT_EQ(modeOf(file_), c.mode);
    }
}

TEST_F(RegistryTrust, RefusesRegisteredLibrariesOthersCanWrite) {
    const Guid clsid = makeGuid(0x03, 0x6E);
    Text text;
    ASSERT_EQ(RtGuidToString(clsid, text.put()), S_OK);
    const fs::path library = dir_ / "server.so";
    std::ofstream(library, std::ios::binary) << "not a library";
    // Registers the file as the server for clsid: the unnamed value of InprocServer32 holds the
    // library path that RtGetClassObject follows.
    ASSERT_EQ(apply({setOp("CLSID\\" + text.str() + "\\InprocServer32", "", library.string())}), S_OK);
    struct Case {
        unsigned mode;
        HRESULT code;
        const char* reason;
    };
    // The content is the same in all cases, so the codes show the order of checks: permissions
    // come first, and only 0644 gets as far as the file format.
    const Case cases[] = {
        {0644, ZEB_E_DLLNOTFOUND, "not an ELF file"},  // trusted; then found to be no library
        {0664, ZEB_E_ACCESSDENIED, "writable by its group"},
        {0646, ZEB_E_ACCESSDENIED, "writable by every user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ASSERT_EQ(::chmod(library.c_str(), c.mode), 0);
        // Starts as a non-null dummy, so the null check below proves that the call clears the
        // pointer when it fails.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(RtGetClassObject(clsid, IID_IClassFactory, &out), c.code);
        EXPECT_EQ(out, nullptr);
        std::string why = description();
        EXPECT_NE(why.find(library.string()), std::string::npos) << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

// A damaged library would fault inside the system loader (SIGBUS past the end
// of a truncated file); it is refused with the reason instead.
TEST_F(RegistryTrust, RefusesIncompleteLibrariesBeforeLoading) {
    Text runtime;
    // Uses the module that contains RtStrAlloc as a real library to cut up.
    ASSERT_EQ(RtModulePath(reinterpret_cast<const void*>(&RtStrAlloc), runtime.put()), S_OK);
    const std::string whole = readBytes(runtime.str());
    // Ensures that each fixed size below really shortens the file.
    ASSERT_GT(whole.size(), 4096u);
    struct Case {
        std::size_t size;
        const char* reason;
    };
    // An ELF64 header takes 64 bytes, so 4 has the magic but no complete header and 63 misses it
    // by one byte. 200 leaves 136 bytes after the header, room for two program headers of 56 bytes
    // and part of a third. The last case shows that a single missing byte is enough.
    const Case cases[] = {
        {0, "not an ELF file"},   {4, "shorter than the ELF header"}, {63, "shorter than the ELF header"},
        {200, "program headers"}, {whole.size() / 2, "truncated"},    {whole.size() - 1, "truncated"},
    };
    const fs::path copy = dir_ / "libcut.so";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << whole.substr(0, c.size);
        void* out = nullptr;
        EXPECT_EQ(RtGetClassObjectFromLibrary(str(copy.string()), makeGuid(0x03, 0x6F), IID_IClassFactory, &out),
                  ZEB_E_DLLNOTFOUND);
        std::string why = description();
        EXPECT_NE(why.find(copy.string()), std::string::npos) << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        HRESULT result = S_OK;
        // Calling an entry point by name is a second way to load a library, and it must refuse the
        // file for the same reason.
        EXPECT_EQ(RtCallLibraryEntry(str(copy.string()), str("DllRegisterServer"), &result), ZEB_E_DLLNOTFOUND);
        EXPECT_NE(description().find(c.reason), std::string::npos);
    }
}

// Processes register and unregister servers at the same time while another
// one dies holding the lock, with half a replacement written aside: the
// registry stays readable and no entry of anyone else is lost.
TEST_F(RegistryTrust, WritersRacingAndOneKilledHoldingTheLockLoseNothing) {
    // Three writers of 24 rounds make 72 keys. The 12 odd rounds of each stay, so 36 servers and
    // the 8 kept entries must be there at the end.
    constexpr int kKept = 8, kProcesses = 3, kRounds = 24;
    for (int i = 0; i < kKept; ++i) ASSERT_EQ(apply({setOp("Keep\\K" + std::to_string(i), "", "kept")}), S_OK);
    // The process number is part of the key, for example CLSID\{P1-R3}, so no writer touches
    // another's entries and a missing one means a lost update.
    auto server = [](int p, int r) { return "CLSID\\{P" + std::to_string(p) + "-R" + std::to_string(r) + "}"; };

    // The one that dies: takes the writers' lock, writes half a file aside,
    // says so, and waits to be killed.
    int ready[2];
    // The pipe tells the parent when the lock is held. Without it the writers might start before
    // the victim has the lock.
    ASSERT_EQ(::pipe(ready), 0);
    pid_t victim = ::fork();
    ASSERT_GE(victim, 0);
    if (victim == 0) {
        // Opened without O_CREAT because the writes above already made the lock file. It is opened
        // in the child, so no other process shares this descriptor and the kernel drops the lock
        // when the victim dies.
        int lock = ::open((dir_ / "registry.json.lock").c_str(), O_RDWR);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) ::_exit(1);
        // The temporary stream is closed at the end of this statement, so the partial text is in
        // the file before the parent is told.
        std::ofstream((dir_ / (".registry.json.tmp-" + std::to_string(::getpid()) + "-0")).string()) << "{\n  \"Ha";
        if (::write(ready[1], "x", 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);

    std::vector<pid_t> writers;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Registers every round and unregisters the even ones again.
            for (int r = 0; r < kRounds; ++r) {
                const std::string key = server(p, r);
                // Both keys go in one batch. Exit codes 2 and 3 tell a failed registration from a
                // failed removal, and _exit keeps the child from running the test program's own
                // exit handlers.
                if (apply({setOp(key + "\\InprocServer32", "", "/lib/s.so"), setOp(key, "", "S")}) != S_OK) ::_exit(2);
                if (r % 2 == 0 && apply({deleteOp(key)}) != S_OK) ::_exit(3);
            }
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    ::usleep(20000);  // the writers queue up behind the lock
    // SIGKILL cannot be caught, so the victim gets no chance to unlock or to remove its partial
    // file.
    ASSERT_EQ(::kill(victim, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(victim, &status, 0), victim);
    for (pid_t pid : writers) {
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }

    // parse throws on incomplete JSON, which fails the test, so this also proves that the file is
    // whole. Its top-level names are full key paths such as Keep\K3.
    const auto doc = nlohmann::json::parse(readBytes(file_));
    for (int i = 0; i < kKept; ++i) EXPECT_TRUE(doc.contains("Keep\\K" + std::to_string(i))) << i;
    // Looks for the subkey, although the removal named only its parent. Round 3 must still have it
    // and round 4 must not.
    for (int p = 0; p < kProcesses; ++p)
        for (int r = 0; r < kRounds; ++r)
            EXPECT_EQ(doc.contains(server(p, r) + "\\InprocServer32"), r % 2 == 1) << server(p, r);
    // What the killed writer left aside is gone after the next change.
    for (const auto& name : filesIn(dir_)) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

}  // namespace
