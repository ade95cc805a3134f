// The file-backed registry and loading servers through it.
#include "runtime/registry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/com.h"
#include "tests/support/environment.h"

using namespace zeb;
namespace fs = std::filesystem;

namespace {

// The component library, when the build names it: a real server of
// CLSID_KernelInformation for the loading tests.
constexpr const char* kComponent =
#ifdef ZEB_COMPONENT_PATH
    ZEB_COMPONENT_PATH;
#else
    // Null makes the tests that need a real server skip themselves instead of failing.
    nullptr;
#endif

// An empty name stands for the key's unnamed value. The file stores it under "", and the tests put
// a server's path or a ProgID's class text there.
RtRegOp setOp(std::string_view key, std::string_view name, std::string_view value) {
    return RtRegOp{RT_REG_SET_VALUE, str(key), str(name), str(value)};
}
// Name and value stay empty because the operation concerns the whole key and what lies below it.
RtRegOp deleteOp(std::string_view key) { return RtRegOp{RT_REG_DELETE_TREE, str(key), {}, {}}; }

// The list goes to RtRegApply in one call and is therefore one batch. Split into several calls,
// its operations could be separated by another writer or a kill, which the concurrency and kill
// tests would see.
HRESULT apply(std::initializer_list<RtRegOp> ops) {
    return RtRegApply(ops.begin(), static_cast<std::uint32_t>(ops.size()));
}

// S_FALSE is the plain answer for a missing key or value and becomes nullopt, so an absent value
// stays distinct from a stored empty text. Any other code marks the test as failed and also gives
// nullopt.
std::optional<std::string> get(std::string_view key, std::string_view name = "") {
    Text out;
    HRESULT hr = RtRegGetValue(str(key), str(name), out.put());
    EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
    if (hr != S_OK) {
        // Without a value the out parameter must stay null, so a caller is not left with a text to
        // free.
        EXPECT_EQ(out.get(), nullptr);
        return std::nullopt;
    }
    return out.str();
}

// Asks for index 0, 1, 2 and so on until the answer is not S_OK; S_FALSE marks the end. Names come
// back as the last part of direct children: "CLSID" lists "X", not "X\InprocServer32". The tests
// compare the result as a vector, so they rely on the order too.
std::vector<std::string> subKeys(std::string_view key) {
    std::vector<std::string> names;
    for (std::uint32_t i = 0;; ++i) {
        Text out;
        HRESULT hr = RtRegEnumSubKeys(str(key), i, out.put());
        EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
        if (hr != S_OK) break;
        names.push_back(out.str());
    }
    return names;
}

// Gives an empty string when no error detail is pending. The tests use that to check that a
// failing call explained itself.
std::string takeDescription() {
    ErrorDetail d{};
    if (RtTakeErrorInfo(&d) != S_OK) return {};
    // The text is copied by its stored length before it is freed. Both source and description
    // belong to the caller once taken, so both are released here.
    std::string text(d.description ? d.description : "", RtStrLen(d.description));
    RtStrFree(d.source);
    RtStrFree(d.description);
    return text;
}

std::string guidText(const Guid& g) {
    Text out;
    EXPECT_EQ(RtGuidToString(g, out.put()), S_OK);
    return out.str();
}

// A file that cannot be opened reads as an empty string. Comparing with earlier bytes then fails,
// and parsing the result as JSON throws.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates and rewrites the file in place, so an existing file keeps its inode, unlike a file
// moved over it. The stream is a temporary: it is closed, and the bytes written out, before the
// function returns.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Files in the folder other than the registry and its lock file.
std::vector<std::string> strayFiles(const fs::path& folder) {
    // The lock file may stay beside the registry. Another name in the result is a file that some
    // write left behind.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        auto name = e.path().filename().string();
        if (name != "registry.json" && name != "registry.json.lock") out.push_back(name);
    }
    return out;
}

// RtStrAlloc serves as an address inside the runtime library. That gives the tests a library which
// loads but has neither DllGetClassObject nor DllRegisterServer.
std::string libraryOfRuntime() {
    Text out;
    EXPECT_EQ(RtModulePath(reinterpret_cast<const void*>(&RtStrAlloc), out.put()), S_OK);
    return out.str();
}

// Whether the process has the library mapped, without loading it.
bool isLoaded(const std::string& path) {
    // RTLD_NOLOAD still adds a reference when the library is mapped. Without the dlclose the check
    // itself would keep the library loaded, and the unloading test could not pass.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

// Gives each test a new temporary folder and points the runtime at a registry file in it. The
// location is a setting of the runtime that outlives a test, so it is set before each test and
// cleared after it; otherwise a later test could work on a removed folder or on the user's own
// registry.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zebreg-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in the buffer, so the pattern has to be a
        // modifiable string, and dir_ is taken from it afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "registry.json";
        ASSERT_EQ(RtRegSetLocation(str(file_.string())), S_OK);
        // An error detail left by an earlier test would otherwise be taken for one raised in this
        // test.
        RtClearErrorInfo();
    }
    void TearDown() override {
        // A null text drops the chosen location, and the runtime goes back to the environment to
        // find its registry.
        RtRegSetLocation(Str{nullptr, 0});
        std::error_code ec;
        // Some tests take permissions away. A folder without owner rights could not be emptied, so
        // the rights are given back before the removal.
        for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    // The path is chosen in SetUp but the file is not created there: a test starts without one,
    // and its first batch writes it.
    fs::path file_;
};

TEST_F(RegistryTest, SetsReadsAndDeletesTrees) {
    // The key XY is there to catch code that compares keys as plain text prefixes: "CLSID\XY"
    // starts with "CLSID\X" but does not lie below it.
    ASSERT_EQ(apply({
                  setOp("CLSID\\X\\InprocServer32", "", "/lib/x.so"),
                  setOp("CLSID\\X\\InprocServer32", "ThreadingModel", "Apartment"),
                  setOp("CLSID\\X\\ProgID", "", "Lib.X"),
                  setOp("CLSID\\XY\\InprocServer32", "", "/lib/xy.so"),
                  setOp("Lib.X\\CLSID", "", "X"),
              }),
              S_OK);
    EXPECT_EQ(get("CLSID\\X\\InprocServer32"), "/lib/x.so");
    EXPECT_EQ(get("CLSID\\X\\InprocServer32", "ThreadingModel"), "Apartment");
    // Absence comes in three forms, each answered with nullopt: a name missing from a key that
    // exists, a key that does not exist, and, further down, a parent key that holds no values.
    EXPECT_EQ(get("CLSID\\X\\InprocServer32", "Missing"), std::nullopt);
    EXPECT_EQ(get("CLSID\\Z\\InprocServer32"), std::nullopt);
    // Parents are made; they hold no values.
    EXPECT_EQ(subKeys(""), (std::vector<std::string>{"CLSID", "Lib.X"}));
    EXPECT_EQ(subKeys("CLSID"), (std::vector<std::string>{"X", "XY"}));
    EXPECT_EQ(subKeys("CLSID\\X"), (std::vector<std::string>{"InprocServer32", "ProgID"}));
    EXPECT_EQ(get("CLSID\\X"), std::nullopt);

    // Setting a value that exists replaces it.
    ASSERT_EQ(apply({setOp("CLSID\\X\\InprocServer32", "", "/lib/x2.so")}), S_OK);
    EXPECT_EQ(get("CLSID\\X\\InprocServer32"), "/lib/x2.so");

    // A tree goes with everything below it, not with a sibling sharing its prefix.
    ASSERT_EQ(apply({deleteOp("CLSID\\X"), deleteOp("No\\Such\\Key")}), S_OK);
    EXPECT_EQ(get("CLSID\\X\\InprocServer32"), std::nullopt);
    EXPECT_EQ(get("CLSID\\X\\ProgID"), std::nullopt);
    EXPECT_EQ(subKeys("CLSID"), (std::vector<std::string>{"XY"}));
    EXPECT_EQ(get("CLSID\\XY\\InprocServer32"), "/lib/xy.so");
    EXPECT_EQ(get("Lib.X\\CLSID"), "X");

    // The file is one flat object: each key appears under its full path, and a parent has an entry
    // of its own, empty if it holds no values. "CLSID" therefore stays after "CLSID\X" is gone.
    auto doc = nlohmann::json::parse(readBytes(file_));
    EXPECT_EQ(doc, nlohmann::json::parse(R"({"CLSID": {}, "CLSID\\XY": {},
        "CLSID\\XY\\InprocServer32": {"": "/lib/xy.so"}, "Lib.X": {}, "Lib.X\\CLSID": {"": "X"}})"));

    // Deleting the last keys leaves a file holding an empty object; the file itself is not
    // removed.
    ASSERT_EQ(apply({deleteOp("CLSID"), deleteOp("Lib.X")}), S_OK);
    EXPECT_EQ(subKeys(""), std::vector<std::string>{});
    EXPECT_EQ(nlohmann::json::parse(readBytes(file_)), nlohmann::json::object());
}

TEST_F(RegistryTest, KeepsTextsExactly) {
    // The last value is built with an explicit length of 3 to keep its zero byte. Code that
    // measured texts up to a terminator would give back "a" alone. Backslashes separate parts in a
    // key, but in a name or value they are ordinary characters.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"", ""},
        {"quote\"and\\backslash", "line\nbreak\ttab"},
        {"Grüße", "価格 €"},
        {"zero", std::string("a\0b", 3)},
    };
    for (const auto& [name, value] : values) ASSERT_EQ(apply({setOp("K\\ey", name, value)}), S_OK) << name;
    for (const auto& [name, value] : values) EXPECT_EQ(get("K\\ey", name), value) << name;
    std::vector<std::pair<std::string, std::string>> listed;
    // Lists names and values together by index until the answer is not S_OK.
    for (std::uint32_t i = 0;; ++i) {
        Text n, v;
        if (RtRegEnumValues(str("K\\ey"), i, n.put(), v.put()) != S_OK) break;
        listed.emplace_back(n.str(), v.str());
    }
    // Compared as sets, so the order of enumeration does not matter here.
    EXPECT_EQ(std::set(listed.begin(), listed.end()), std::set(values.begin(), values.end()));
}

TEST_F(RegistryTest, FailingBatchChangesNothing) {
    // Gives the batches below something to destroy: each of them deletes "Old" before it reaches
    // its bad operation.
    ASSERT_EQ(apply({setOp("Old", "", "1")}), S_OK);
    const std::string before = readBytes(file_);
    struct Case {
        const char* what;
        RtRegOp bad;
        HRESULT code;
    };
    const Case cases[] = {
        {"unknown kind", RtRegOp{static_cast<RtRegOpKind>(99), str("A"), str(""), str("")}, E_INVALIDARG},
        {"empty key", setOp("", "", "v"), E_INVALIDARG},
        {"empty middle part", setOp("A\\\\B", "", "v"), E_INVALIDARG},
        {"trailing backslash", deleteOp("A\\"), E_INVALIDARG},
        {"leading backslash", setOp("\\A", "", "v"), E_INVALIDARG},
        {"value not UTF-8", setOp("A", "", "\xff\xfe"), E_INVALIDARG},
        {"name not UTF-8", setOp("A", "\xc3", "v"), E_INVALIDARG},
        {"key not UTF-8", setOp("A\\\xed\xa0\x80", "", "v"), E_INVALIDARG},
        {"null text with a length", RtRegOp{RT_REG_SET_VALUE, str("A"), str(""), Str{nullptr, 3}}, E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad operation comes last, after two good ones. Code that wrote operations as it went
        // would have created "New\Key" and removed "Old" by the time it found the error.
        const RtRegOp batch[] = {setOp("New\\Key", "", "v"), deleteOp("Old"), c.bad};
        EXPECT_EQ(RtRegApply(batch, 3), c.code);
        EXPECT_NE(takeDescription(), "");
        // Comparing bytes also rules out a rewrite that keeps the content but changes the layout.
        // The two look-ups after it check that the runtime's own view did not take in the batch
        // either.
        EXPECT_EQ(readBytes(file_), before);
        EXPECT_EQ(get("New\\Key"), std::nullopt);
        EXPECT_EQ(get("Old"), "1");
    }
}

// How many rounds each writer of the stress tests makes: a few by default,
// as many as ZEB_STRESS_ROUNDS asks for a long run.
int stressRounds(int fallback) {
    return static_cast<int>(test::positiveFromEnvironment("ZEB_STRESS_ROUNDS", fallback));
}

// Writers in several processes register servers at the same time; every
// entry of every one of them must survive.
TEST_F(RegistryTest, ConcurrentProcessesLoseNothing) {
    constexpr int kProcesses = 4;
    const int kRounds = stressRounds(40);
    // Process and round are both part of the key, for example "CLSID\{P1-R2}", so no two writers
    // touch the same server. A missing entry therefore means that one writer overwrote the file
    // with a state that lacked another's batch.
    auto key = [](int p, int r) { return "CLSID\\{P" + std::to_string(p) + "-R" + std::to_string(r) + "}"; };
    auto path = [](int p, int r) { return "/lib/p" + std::to_string(p) + "/r" + std::to_string(r) + ".so"; };

    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Test failures recorded in the child do not reach the parent, so the outcome travels
            // in the exit status: 1 for a batch that failed, 2 for a value read back wrong.
            // Leaving through _exit keeps the child from running the rest of the test and from
            // removing the folder in TearDown.
            int status = 0;
            for (int r = 0; r < kRounds && status == 0; ++r) {
                const std::string server = key(p, r) + "\\InprocServer32", lib = path(p, r);
                const std::string progId = "P" + std::to_string(p) + ".R" + std::to_string(r) + "\\CLSID";
                if (apply({setOp(server, "", lib), setOp(server, "ThreadingModel", "Apartment"),
                           setOp(progId, "", key(p, r))}) != S_OK)
                    status = 1;
                else if (get(server) != lib)  // each writer reads between writes too
                    status = 2;
            }
            ::_exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }

    // With the default of 40 rounds the file must hold 1 + 4 * 4 * 40 = 641 keys. The count
    // catches surplus entries, which the look-ups below would miss.
    auto doc = nlohmann::json::parse(readBytes(file_));
    // "CLSID", and per server its class key, InprocServer32, ProgID and ProgID\CLSID.
    EXPECT_EQ(doc.size(), 1u + 4u * kProcesses * kRounds);
    for (int p = 0; p < kProcesses; ++p)
        for (int r = 0; r < kRounds; ++r) {
            EXPECT_EQ(get(key(p, r) + "\\InprocServer32"), path(p, r));
            EXPECT_EQ(get("P" + std::to_string(p) + ".R" + std::to_string(r) + "\\CLSID"), key(p, r));
        }
    // The writers' temporary files must all be gone; the registry and its lock file may remain.
    EXPECT_EQ(strayFiles(dir_), std::vector<std::string>{});
}

TEST_F(RegistryTest, ConcurrentThreadsLoseNothing) {
    constexpr int kThreads = 4;
    const int kRounds = stressRounds(25);
    std::vector<std::thread> threads;
    // Each thread changes its own element, so the counters need no lock. They are read after the
    // joins, which make the threads' changes visible here.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures, kRounds] {
            for (int r = 0; r < kRounds; ++r) {
                // The value is the key itself, so a value stored under the wrong key would show as
                // well as a lost one.
                const std::string k = "T" + std::to_string(t) + "\\R" + std::to_string(r);
                const RtRegOp op = setOp(k, "", k);
                if (RtRegApply(&op, 1) != S_OK) ++failures[t];
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    for (int t = 0; t < kThreads; ++t)
        for (int r = 0; r < kRounds; ++r) {
            const std::string k = "T" + std::to_string(t) + "\\R" + std::to_string(r);
            EXPECT_EQ(get(k), k);
        }
}

// A writer killed at arbitrary points never leaves a file that a reader
// cannot parse, and each of its batches is there whole or not at all.
TEST_F(RegistryTest, KilledWriterLeavesWholeFile) {
    // The default of 40 gives 40 / 8 = 5 kills. A setting below 8 divides to 0, and the loop is
    // then not entered.
    const int kills = stressRounds(40) / 8;
    for (int kill = 0; kill < kills; ++kill) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child writes without end until it is killed and exits by itself only when a
            // batch fails. Each batch puts two values under one new key, so a key with a single
            // value would betray a batch written in part.
            for (int r = 0;; ++r) {
                const std::string k = "Kill" + std::to_string(kill) + "\\R" + std::to_string(r);
                if (apply({setOp(k, "a", "1"), setOp(k, "b", std::string(200, 'x'))}) != S_OK) ::_exit(1);
            }
        }
        // Read while it writes; stop it once it has written a few batches.
        const std::string probe = "Kill" + std::to_string(kill) + "\\R" + std::to_string(10 + (kill % 8) * 7);
        // Waits for a round that depends on the kill: 10 for kill 0, 17 for kill 1, up to 59 for
        // kill 7, then 10 again. The writer is thus stopped at different sizes of the file.
        for (;;) {
            Text out;
            HRESULT hr = RtRegGetValue(str(probe), str("a"), out.put());
            // The assertion below leaves the test at once, and the endless writer would go on
            // running, so it is killed first.
            if (hr != S_OK && hr != S_FALSE) ::kill(pid, SIGKILL);
            ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << takeDescription();
            if (hr == S_OK) break;
            int status = 0;
            // With WNOHANG the answer is 0 while the child runs. A writer that had ended early
            // would otherwise leave this loop waiting for a key that does not come.
            ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "writer ended by itself with status " << status;
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The end must come from the signal. A normal exit would mean that a batch had failed in
        // the child.
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself with status " << status;

        // The file is read directly, without the runtime, and parse throws if the kill left it cut
        // short.
        auto doc = nlohmann::json::parse(readBytes(file_));
        for (const auto& [key, values] : doc.items()) {
            if (key.find('\\') == std::string::npos) continue;  // a parent: no values
            EXPECT_EQ(values.size(), 2u) << key << " holds half a batch";
        }
    }
    // What a killed writer left behind does not stay.
    ASSERT_EQ(apply({setOp("After", "", "x")}), S_OK);
    EXPECT_EQ(strayFiles(dir_), std::vector<std::string>{});
}

TEST_F(RegistryTest, CorruptFileIsReportedAndKept) {
    // The list runs from no JSON at all, through an object cut short, to valid JSON of the wrong
    // shape: an array, numbers in place of an object or a text, and a key with an empty part. The
    // last entry is not UTF-8. An empty file counts as corrupt, whereas a missing file reads as an
    // empty registry.
    const std::string contents[] = {
        "",
        "not json",
        R"({"A": {"": "x"})",
        R"(["A"])",
        R"({"A": 5})",
        R"({"A": {"v": 5}})",
        R"({"A\\\\B": {}})",
        "{\"A\": {\"\": \"\xff\"}}",
    };
    for (const auto& bytes : contents) {
        SCOPED_TRACE(bytes);
        writeBytes(file_, bytes);
        Text out;
        EXPECT_TRUE(failed(RtRegGetValue(str("A"), str(""), out.put())));
        // The message has to name the file, since the user must know which one to repair.
        EXPECT_NE(takeDescription().find(file_.string()), std::string::npos);

        // A batch starts from what the file holds. Going on after a failed read would replace the
        // damaged content with just the new value and destroy what could still be rescued.
        EXPECT_TRUE(failed(apply({setOp("A", "", "y")})));
        EXPECT_NE(takeDescription().find(file_.string()), std::string::npos);

        // Resolving a ProgID reads the same file, so the file's error has to come through with its
        // path.
        Guid g{};
        EXPECT_TRUE(failed(RtCLSIDFromProgID(str("A"), &g)));
        EXPECT_NE(takeDescription().find(file_.string()), std::string::npos);

        EXPECT_EQ(readBytes(file_), bytes);
        EXPECT_EQ(strayFiles(dir_), std::vector<std::string>{});
    }
}

TEST_F(RegistryTest, UnreadableFileIsReportedAndKept) {
    // A folder where the file should be cannot be read, even by root.
    fs::create_directory(file_);
    writeBytes(file_ / "inside", "kept");
    Text out;
    EXPECT_TRUE(failed(RtRegGetValue(str("A"), str(""), out.put())));
    EXPECT_NE(takeDescription().find(file_.string()), std::string::npos);
    EXPECT_TRUE(failed(apply({setOp("A", "", "y")})));
    EXPECT_NE(takeDescription().find(file_.string()), std::string::npos);
    // Neither call may have removed the folder or put a file in its place.
    EXPECT_TRUE(fs::is_directory(file_));
    EXPECT_EQ(readBytes(file_ / "inside"), "kept");
}

TEST_F(RegistryTest, FileWithoutReadPermissionIsReportedAndKept) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from reading";
    writeBytes(file_, "{}\n");
    // Replacing a file takes rights on its folder, not on the file, so the file system would let a
    // writer move a new file over this one. The batch must fail because the old content could not
    // be read.
    fs::permissions(file_, fs::perms::none);
    Text out;
    EXPECT_TRUE(failed(RtRegGetValue(str("A"), str(""), out.put())));
    EXPECT_NE(takeDescription().find(file_.string()), std::string::npos);
    EXPECT_TRUE(failed(apply({setOp("A", "", "y")})));
    EXPECT_NE(takeDescription().find(file_.string()), std::string::npos);
    // Read permission is given back so that the test itself can look at the bytes.
    fs::permissions(file_, fs::perms::owner_read);
    EXPECT_EQ(readBytes(file_), "{}\n");
}

// Waits until the registry file's last change lies further back than a tick
// of the file system's clock: a look-up from then on may keep what it read.
void letSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

// The registry is read once and kept while its file is unchanged; every kind
// of change is seen by the next look-up.
TEST_F(RegistryTest, LookUpsSeeEveryChange) {
    ASSERT_EQ(apply({setOp("A", "", "1"), setOp("A", "v", "x")}), S_OK);
    // After the wait the first look-up may keep what it read, and the second may be answered from
    // that. Both have to give the same value.
    letSettle();
    EXPECT_EQ(get("A"), "1");
    EXPECT_EQ(get("A"), "1");

    // A batch replaces the file.
    ASSERT_EQ(apply({setOp("A", "", "2")}), S_OK);
    // Asked straight after the write, when the change is too recent for the wait above to cover
    // it.
    EXPECT_EQ(get("A"), "2");
    letSettle();
    EXPECT_EQ(get("A"), "2");

    // An edit in place, of the same length.
    std::string text = readBytes(file_);
    // Swaps the three characters "2" with its quotes for "3", so the file's size does not give the
    // change away, and writing in place keeps its inode too.
    text.replace(text.find("\"2\""), 3, "\"3\"");
    writeBytes(file_, text);
    EXPECT_EQ(get("A"), "3");
    letSettle();
    EXPECT_EQ(get("A"), "3");

    // Another file, written before that look-up, moved into its place.
    const fs::path other = dir_ / "other.json";
    text.replace(text.find("\"3\""), 3, "\"4\"");
    writeBytes(other, text);
    // The file could be created writable by the group, depending on the umask, and the runtime
    // refuses such a registry, as the step with group_write shows.
    fs::permissions(other, fs::perms::owner_read | fs::perms::owner_write);
    letSettle();
    EXPECT_EQ(get("A"), "3");
    // The moved file was last written before the look-up that read "3". A check that looked just
    // for a newer modification time would miss it; the file's identity has changed, though.
    fs::rename(other, file_);
    EXPECT_EQ(get("A"), "4");

    // Another user made able to change it: refused at once.
    letSettle();
    EXPECT_EQ(get("A"), "4");
    // Changing the mode leaves content and modification time alone, so the look-up has to examine
    // the file's status again even when it still holds the content.
    fs::permissions(file_, fs::perms::group_write, fs::perm_options::add);
    Text out;
    EXPECT_EQ(RtRegGetValue(str("A"), str(""), out.put()), ZEB_E_ACCESSDENIED);
    fs::permissions(file_, fs::perms::group_write, fs::perm_options::remove);

    // Another registry chosen, and back.
    const fs::path second = dir_ / "second.json";
    ASSERT_EQ(RtRegSetLocation(str(second.string())), S_OK);
    // The second file does not exist and reads as an empty registry. What was kept from the first
    // must not answer for it.
    EXPECT_EQ(get("A"), std::nullopt);
    ASSERT_EQ(RtRegSetLocation(str(file_.string())), S_OK);
    EXPECT_EQ(get("A"), "4");
}

// A library loaded with nothing to compare it with (by its path) is digested
// only when registration asks, from the file it was loaded from: the digest
// recorded is the one registration makes of a copy loaded and digested at
// once. A file changed in place since it was loaded (rewritten with the same
// bytes: its change time moved) is not digested for it, and the registration
// fails before anything is written.
TEST_F(RegistryTest, ALibraryLoadedByPathIsDigestedWhenRegistered) {
    if (!kComponent) GTEST_SKIP() << "the build names no component library (ZEB_COMPONENT_PATH)";
    const std::string bytes = readBytes(kComponent);
    const std::string key = "CLSID\\" + guidText(CLSID_KernelInformation) + "\\InprocServer32";
    // Each copy is a file of its own with the same bytes, so the copies must share one digest
    // while differing in path and inode.
    auto copy = [&](const char* name) {
        const fs::path p = dir_ / name;
        writeBytes(p, bytes);
        return p.string();
    };
    // The factory is released when the lambda returns, but the library stays loaded. The checks
    // below depend on that, because they register files loaded earlier.
    auto loadByPath = [&](const std::string& path) {
        Ptr<IClassFactory> factory;
        ASSERT_EQ(RtGetClassObjectFromLibrary(str(path), CLSID_KernelInformation, IID_IClassFactory,
                                              reinterpret_cast<void**>(factory.put())),
                  S_OK)
            << takeDescription();
    };
    // Two codes come back: that of the call and that of the registration itself. The first is
    // returned unless it is S_OK, then the second.
    auto registerLibrary = [&](const std::string& path) {
        HRESULT result = E_FAIL;
        Text as;
        const HRESULT hr = RtRegisterLibrary(str(path), &result, as.put());
        return hr == S_OK ? result : hr;
    };

    const std::string loaded = copy("libloaded.so");
    letSettle();
    loadByPath(loaded);
    const std::string fresh = copy("libfresh.so");  // loaded, digested at once and again once settled
    ASSERT_EQ(registerLibrary(fresh), S_OK) << takeDescription();
    ASSERT_EQ(get(key), fresh);
    const std::optional<std::string> digest = get(key, "Sha256");
    // A SHA-256 digest has 32 bytes, which makes 64 hexadecimal digits.
    ASSERT_TRUE(digest && digest->size() == 64);

    ASSERT_EQ(registerLibrary(loaded), S_OK) << takeDescription();
    EXPECT_EQ(get(key), loaded);
    EXPECT_EQ(get(key, "Sha256"), digest);
    struct stat st {};
    ASSERT_EQ(::stat(loaded.c_str(), &st), 0);
    // rfind with position 0 matches at the start alone, so the recorded identity must begin with
    // the device and inode of this very file. The blank at the end of the prefix stops "ino=77 "
    // from matching "ino=771".
    EXPECT_EQ(get(key, "Sha256FileIdentity")
                  .value_or("")
                  .rfind("dev=" + std::to_string(st.st_dev) + " ino=" + std::to_string(st.st_ino) + " ", 0),
              0u);

    const std::string changed = copy("libchanged.so");
    letSettle();
    loadByPath(changed);
    {
        // Opened for reading and writing without truncation, so the file keeps its inode and
        // length and the mapped code sees the same bytes. What moves is the file's change time.
        std::fstream in_place(changed, std::ios::binary | std::ios::in | std::ios::out);
        in_place.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(registerLibrary(changed), ZEB_E_ACCESSDENIED);
    const std::string why = takeDescription();
    EXPECT_NE(why.find(changed), std::string::npos) << why;
    EXPECT_NE(why.find("it changed since it was loaded"), std::string::npos) << why;
    // The registry still names the library registered before, with its digest: the refusal came
    // before any write.
    EXPECT_EQ(get(key), loaded);
    EXPECT_EQ(get(key, "Sha256"), digest);
    // Unloads the copies this test leaves unused before TearDown removes their files.
    RtFreeUnusedLibraries();
}

// Keeps the variables that decide the registry's location and puts them back on destruction, also
// when an assertion leaves the test early.
class SavedEnvironment {
public:
    SavedEnvironment() {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            // The value is copied, since a later setenv may invalidate the pointer from getenv. A
            // variable that was not set is kept as nullopt, so it is unset again and not set to an
            // empty text.
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~SavedEnvironment() {
        for (const auto& [name, value] : saved_) set(name, value);
    }
    static void set(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Variables outside this list are not restored; a test that changes another one has to add it
    // here.
    static constexpr const char* kNames[] = {"ZEB_REGISTRY", "XDG_CONFIG_HOME", "HOME"};

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(RegistryTest, LocationPrefersOptionThenEnvironmentThenConfigFolder) {
    SavedEnvironment saved;
    using Opt = std::optional<std::string>;
    struct Case {
        Opt option, registry, xdg, home;
        std::string expected;
    };
    // An empty variable counts as unset, so an empty ZEB_REGISTRY falls through to the config
    // folder and an empty XDG_CONFIG_HOME to HOME. A relative XDG_CONFIG_HOME is passed over in
    // the same way.
    const Case cases[] = {
        {"/o/r.json", "/e/r.json", "/x", "/h", "/o/r.json"},
        {{}, "/e/r.json", "/x", "/h", "/e/r.json"},
        {{}, {}, "/x", "/h", "/x/zeb/registry.json"},
        {{}, "", "/x", "/h", "/x/zeb/registry.json"},
        {{}, {}, {}, "/h", "/h/.config/zeb/registry.json"},
        {{}, {}, "", "/h", "/h/.config/zeb/registry.json"},
        {{}, {}, "relative", "/h", "/h/.config/zeb/registry.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // A case without an option passes an empty text, which clears the chosen location just as
        // a null one does.
        ASSERT_EQ(RtRegSetLocation(str(c.option.value_or(""))), S_OK);
        SavedEnvironment::set("ZEB_REGISTRY", c.registry);
        SavedEnvironment::set("XDG_CONFIG_HOME", c.xdg);
        SavedEnvironment::set("HOME", c.home);
        Text out;
        ASSERT_EQ(RtRegLocation(out.put()), S_OK);
        EXPECT_EQ(out.str(), c.expected);
    }

    // The environment's choice is the file actually written.
    const fs::path viaEnv = dir_ / "sub" / "env.json";
    // Clears the option so that the variable decides. The folder "sub" does not exist yet; the
    // write has to create it.
    ASSERT_EQ(RtRegSetLocation(Str{nullptr, 0}), S_OK);
    SavedEnvironment::set("ZEB_REGISTRY", viaEnv.string());
    ASSERT_EQ(apply({setOp("A", "", "1")}), S_OK);
    EXPECT_EQ(nlohmann::json::parse(readBytes(viaEnv))["A"][""], "1");
    // The file chosen in SetUp must not appear, since that choice was cleared above.
    EXPECT_FALSE(fs::exists(file_));
}

TEST(RegistryGuidText, RoundTrips) {
    // The last case gives each byte a different value, so a swapped one would show. The first
    // three fields print as numbers; the eight bytes follow in order, with a dash after the
    // second: "0F1E-2D3C4B5A6978".
    const std::pair<Guid, std::string> cases[] = {
        {makeGuid(0x03, 0x01), "{5A454254-4832-4A01-8E2A-0401C0110301}"},
        {Guid{}, "{00000000-0000-0000-0000-000000000000}"},
        {Guid{0xFFFFFFFFu, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
         "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
        {Guid{0x01234567u, 0x89AB, 0xCDEF, {0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78}},
         "{01234567-89AB-CDEF-0F1E-2D3C4B5A6978}"},
    };
    for (const auto& [guid, text] : cases) {
        EXPECT_EQ(guidText(guid), text);
        Guid parsed{};
        ASSERT_EQ(RtGuidFromString(str(text), &parsed), S_OK) << text;
        EXPECT_EQ(parsed, guid) << text;
        // Text is written in capitals but read in either case.
        std::string lower = text;
        // tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        Guid parsedLower{};
        ASSERT_EQ(RtGuidFromString(str(lower), &parsedLower), S_OK) << lower;
        EXPECT_EQ(parsedLower, guid) << lower;
    }
}

TEST(RegistryGuidText, RejectsMalformedText) {
    // Apart from the empty text, each entry departs from the valid form in one respect: missing or
    // wrong brackets, a digit too few or too many, a trailing blank, a wrong or shifted separator,
    // a character that is no hexadecimal digit. The sign and the blank inside the braces are there
    // because library number parsers tend to tolerate them.
    const char* cases[] = {
        "",
        "5A454254-4832-4A01-8E2A-0401C0110301",
        "{5A454254-4832-4A01-8E2A-0401C011030}",
        "{5A454254-4832-4A01-8E2A-0401C01103011}",
        "{5A454254-4832-4A01-8E2A-0401C0110301} ",
        "(5A454254-4832-4A01-8E2A-0401C0110301)",
        "{5A454254x4832-4A01-8E2A-0401C0110301}",
        "{5A454254-4832-4A01-8E2A0-401C0110301}",
        "{5A45425G-4832-4A01-8E2A-0401C0110301}",
        "{+A454254-4832-4A01-8E2A-0401C0110301}",
        "{5A454254-4832-4A01-8E2A-0401C011030 }",
    };
    for (const char* text : cases) {
        Guid g{};
        EXPECT_EQ(RtGuidFromString(str(text), &g), E_INVALIDARG) << text;
        EXPECT_NE(takeDescription(), "") << text;
    }
}

TEST_F(RegistryTest, ResolvesProgrammaticIdentifiers) {
    const Guid clsid = makeGuid(0x03, 0x01);
    // A ProgID resolves through its CLSID subkey, whose unnamed value is the class in text form.
    ASSERT_EQ(apply({setOp("Zeb.Good\\CLSID", "", guidText(clsid)), setOp("Zeb.Bad\\CLSID", "", "{nonsense}")}), S_OK);
    Guid g{};
    ASSERT_EQ(RtCLSIDFromProgID(str("Zeb.Good"), &g), S_OK);
    EXPECT_EQ(g, clsid);

    // A ProgID that is missing and one whose class text is malformed give the same code; the
    // message has to name the ProgID that was asked for.
    for (const char* id : {"Zeb.Missing", "Zeb.Bad"}) {
        EXPECT_EQ(RtCLSIDFromProgID(str(id), &g), REGDB_E_CLASSNOTREG) << id;
        EXPECT_NE(takeDescription().find(id), std::string::npos) << id;
    }
    // An empty ProgID is a mistake of the caller, reported apart from a class that is not
    // registered.
    EXPECT_EQ(RtCLSIDFromProgID(str(""), &g), E_INVALIDARG);
}

TEST_F(RegistryTest, RefusesServersThatCannotBeLoaded) {
    const Guid clsid = makeGuid(0x03, 0x7F);
    const std::string key = "CLSID\\" + guidText(clsid) + "\\InprocServer32";
    const std::string missing = (dir_ / "missing.so").string();
    struct Case {
        std::optional<std::string> registered;
        HRESULT code;
        std::string mentioned;
    };
    // An absent key, an empty path and a relative path all count as not registered. An absolute
    // path gets as far as loading, where a missing file and a library without the entry point have
    // codes of their own.
    const Case cases[] = {
        {std::nullopt, REGDB_E_CLASSNOTREG, guidText(clsid)},
        {"", REGDB_E_CLASSNOTREG, guidText(clsid)},
        {"relative/server.so", REGDB_E_CLASSNOTREG, "relative/server.so"},
        {missing, ZEB_E_DLLNOTFOUND, missing},
        // Loads, but serves nothing.
        {libraryOfRuntime(), ZEB_E_ERRORINDLL, "DllGetClassObject"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.registered.value_or("(absent)"));
        ASSERT_EQ(apply({c.registered ? setOp(key, "", *c.registered) : deleteOp(key)}), S_OK);
        // The pointer starts out non-null, so the check below proves that a failing call sets it
        // to null and does not just leave it alone.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(RtGetClassObject(clsid, IID_IClassFactory, &out), c.code);
        EXPECT_EQ(out, nullptr);
        EXPECT_NE(takeDescription().find(c.mentioned), std::string::npos);
    }

    void* out = nullptr;
    // Loading by path does not depend on a registered class, yet a missing file must give the same
    // code as through the registry.
    EXPECT_EQ(RtGetClassObjectFromLibrary(str(missing), clsid, IID_IClassFactory, &out), ZEB_E_DLLNOTFOUND);
    EXPECT_NE(takeDescription().find(missing), std::string::npos);
    HRESULT result = S_OK;
    EXPECT_EQ(RtCallLibraryEntry(str(libraryOfRuntime()), str("DllRegisterServer"), &result), ZEB_E_ERRORINDLL);
    EXPECT_NE(takeDescription().find("DllRegisterServer"), std::string::npos);
    RtFreeUnusedLibraries();  // a library without DllCanUnloadNow is left alone
}

// A class's library loaded already is handed out again only while the
// registry still names it as it was loaded.
TEST_F(RegistryTest, ActivationsSeeRegistryChanges) {
    if (!kComponent) GTEST_SKIP() << "the build names no component library (ZEB_COMPONENT_PATH)";
    const std::string server = fs::canonical(kComponent).string();
    const std::string key = "CLSID\\" + guidText(CLSID_KernelInformation) + "\\InprocServer32";
    const std::string otherDigest(64, '0');
    struct Case {
        const char* what;
        std::vector<RtRegOp> change;
        HRESULT expected;
    };
    // In the last case the path stays as it was and just the recorded digest differs, so a
    // matching path must not be enough to hand out the loaded library.
    const Case cases[] = {
        {"the class removed", {deleteOp(key)}, REGDB_E_CLASSNOTREG},
        {"a path that is not absolute", {setOp(key, "", "lib/server.so")}, REGDB_E_CLASSNOTREG},
        {"another file registered", {setOp(key, "Sha256", otherDigest)}, ZEB_E_ACCESSDENIED},
    };
    Ptr<IClassFactory> held;  // keeps the library loaded throughout
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deleting the key first removes a digest left by an earlier case; setting the path alone
        // would keep it, and the activation below would be refused.
        ASSERT_EQ(apply({deleteOp(key), setOp(key, "", server)}), S_OK);
        letSettle();
        // The second round finds the library loaded already, which is the path that must still
        // consult the registry.
        for (int i = 0; i < 2; ++i) {
            Ptr<IClassFactory> factory;
            ASSERT_EQ(
                RtGetClassObject(CLSID_KernelInformation, IID_IClassFactory, reinterpret_cast<void**>(factory.put())),
                S_OK)
                << takeDescription();
            if (!held) held = factory;
        }
        // The library is still loaded and has just served this class, so the refusal can come only
        // from looking at the registry again.
        ASSERT_EQ(RtRegApply(c.change.data(), static_cast<std::uint32_t>(c.change.size())), S_OK);
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(RtGetClassObject(CLSID_KernelInformation, IID_IClassFactory, &out), c.expected);
        EXPECT_EQ(out, nullptr);
        EXPECT_NE(takeDescription(), "");
    }
    held.reset();
    RtFreeUnusedLibraries();
}

TEST(RegistryModulePath, NamesTheLibraryOrProgramHoldingAnAddress) {
    Text out;
    ASSERT_EQ(RtModulePath(reinterpret_cast<const void*>(&RtStrAlloc), out.put()), S_OK);
    const fs::path runtime = out.str();
    EXPECT_TRUE(runtime.is_absolute());
    EXPECT_EQ(runtime, fs::canonical(runtime));
    EXPECT_EQ(runtime.filename().string().rfind("libzebrt", 0), 0u) << runtime;

    // A function of the test program itself: the answer must be the executable, which
    // /proc/self/exe names on Linux.
    ASSERT_EQ(RtModulePath(reinterpret_cast<const void*>(&takeDescription), out.put()), S_OK);
    EXPECT_EQ(fs::path(out.str()), fs::canonical("/proc/self/exe"));

    EXPECT_EQ(RtModulePath(nullptr, out.put()), E_INVALIDARG);
}

// Loading through the registry and unloading, with a real server.
TEST_F(RegistryTest, LoadsRegisteredServerAndUnloadsItWhenUnused) {
    if (!kComponent) GTEST_SKIP() << "the build names no component library (ZEB_COMPONENT_PATH)";
    const std::string server = fs::canonical(kComponent).string();
    const std::string clsidText = guidText(CLSID_KernelInformation);
    // Class and ProgID are registered in one batch, as a server would be, and the test then goes
    // the whole way from ProgID to class to library.
    ASSERT_EQ(apply({setOp("CLSID\\" + clsidText + "\\InprocServer32", "", server),
                     setOp("Zeb.Test.Server\\CLSID", "", clsidText)}),
              S_OK);
    Guid clsid{};
    ASSERT_EQ(RtCLSIDFromProgID(str("Zeb.Test.Server"), &clsid), S_OK);
    ASSERT_EQ(clsid, CLSID_KernelInformation);

    // Calls the library's own DllCanUnloadNow through the runtime. S_OK means that nothing in it
    // is in use, S_FALSE that objects or locks remain.
    auto canUnload = [&] {
        HRESULT answer = E_FAIL;
        EXPECT_EQ(RtCallLibraryEntry(str(server), str("DllCanUnloadNow"), &answer), S_OK) << takeDescription();
        return answer;
    };
    // The second round loads the library again after the first unloaded it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Ptr<IClassFactory> first, second;
        ASSERT_EQ(RtGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(first.put())), S_OK)
            << takeDescription();
        ASSERT_EQ(RtGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(second.put())), S_OK);
        ASSERT_TRUE(first && second);
        // The class object's code lives in the registered library.
        Text where;
        // The first word of a COM object points to its table of functions, which lies in the
        // library that implements it. The path found for that address therefore shows where the
        // object came from.
        ASSERT_EQ(RtModulePath(*reinterpret_cast<void* const*>(first.get()), where.put()), S_OK);
        EXPECT_EQ(where.str(), server);

        // Held objects keep the library loaded, and so does a lock.
        EXPECT_EQ(canUnload(), S_FALSE);
        RtFreeUnusedLibraries();
        ASSERT_TRUE(isLoaded(server));
        // The lock is taken before both factories are released, so from then on it alone keeps the
        // library loaded.
        EXPECT_EQ(first->LockServer(kTrue), S_OK);
        first.reset();
        second.reset();
        EXPECT_EQ(canUnload(), S_FALSE);
        RtFreeUnusedLibraries();
        ASSERT_TRUE(isLoaded(server));
        // Both factories are gone, so a new one is needed to undo the lock. Without this the
        // library would stay loaded and the round would fail.
        ASSERT_EQ(RtGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(first.put())), S_OK);
        EXPECT_EQ(first->LockServer(kFalse), S_OK);
        first.reset();
        EXPECT_EQ(canUnload(), S_OK);
        RtFreeUnusedLibraries();
        // Being unused is not enough to unload the library: it goes when RtFreeUnusedLibraries is
        // called, and the mapping must then be gone.
        EXPECT_FALSE(isLoaded(server));
    }

    void* out = reinterpret_cast<void*>(1);
    // The library loads but does not serve this class, so the refusal is its own and differs from
    // the codes for a missing file or entry point.
    EXPECT_EQ(RtGetClassObjectFromLibrary(str(server), makeGuid(0x03, 0x7F), IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(takeDescription(), "");
}

}  // namespace
