// ddhost's command line as a user meets it: versions, help, mistyped
// commands, global options anywhere, stable exit codes, the order and form of
// values, standard input, limits, and nothing on stdout when a command fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/ddhost/ddhost_process.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using zeb::test::Ddhost;
using zeb::test::Result;

// A case-sensitive substring search: the tests pin the telling words of a message and leave the
// rest of its wording free to change.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts newline characters, so a last line without one is not counted. Expecting 1 therefore
// demands a message that ends its line and is not broken over two.
std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// Adds nothing to the shared fixture; it gives these tests a suite name of their own, while run,
// file, exported and dir_ are inherited.
class DdhostCommandLine : public zeb::test::Ddhost {};

TEST_F(DdhostCommandLine, VersionsAndHelp) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> parts;  // all on stdout
    };
    // The newline after "ddhost 1.4.188" is part of the match, so a longer number or a suffix on
    // that line would fail. Help is asked for both as a command and as an option, and both forms
    // must succeed.
    const std::vector<Case> cases = {
        {{"--version"},
         {"ddhost 1.4.188\n", "component ZEBTVS_H7E2A0401.dll 1.4.188.39", "description Velqor / 40 / V1.05.0x"}},
        {{"version"}, {"ddhost 1.4.188\n", "(file version 1.04.0188)"}},
        {{"help"},
         {"export", "show", "list", "registry", "Exit codes: 0 success, 1 the command failed, 2 usage error"}},
        {{"help", "export"}, {"--only", "--names", "--registry"}},
        {{"export", "--help"}, {"--item"}},
    };
    for (const Case& c : cases) {
        // The rows share the same assertions, so the trace is what tells which command line
        // failed.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Result r = run(c.args);
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (const std::string& p : c.parts) EXPECT_TRUE(has(r.out, p)) << p << "\n" << r.out;
    }
}

TEST_F(DdhostCommandLine, UsageErrorsExitWithTwoAndSuggest) {
    struct Case {
        std::vector<std::string> args;
        const char* part;  // in the one line on stderr
    };
    // The numbers lie past a limit: 4294967296 is 2^32, one more than the largest unsigned 32-bit
    // integer, and 1e400 is above the largest double, about 1.8e308. "Tag" differs from "tag" only
    // in case and is still unknown, so names must match exactly. The row with empty arguments runs
    // ddhost with no command at all.
    const std::vector<Case> cases = {
        {{"exprot"}, "unknown command 'exprot'; did you mean 'export'?"},
        {{"help", "exprot"}, "did you mean 'export'?"},
        {{}, "a command is required"},
        {{"export", "--no-such-option"}, "--no-such-option"},
        {{"export", "--set", "CURROUTPASIGN=5"}, "did you mean 'CURROUTPASSIGN'"},
        {{"export", "--unset", "Tag"}, "did you mean 'tag'?"},
        {{"export", "--set", "varIdx11=99999999999999999999"}, "does not fit a 32-bit integer"},
        {{"export", "--set", "varIdx11=4294967296"}, "does not fit a 32-bit integer"},
        {{"export", "--set", "HMIDAMPING=1e400"}, "--set HMIDAMPING: 1e400 is beyond the range of a real number"},
        {{"export", "--set", "HMIDAMPING=true"}, "write '\"true\"' for the text"},
        {{"export", "--only", "variabel"}, "did you mean 'variable'?"},
        {{"export", "--item", "CURROUTPASIGN"}, "did you mean 'CURROUTPASSIGN'"},
        {{"show", "root_menux"}, "did you mean 'root_menu'?"},
        {{"show", "tag", "--lang", "es"}, "--lang"},
        {{"list", "--kind", "menue"}, "did you mean 'menu'?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Result r = run(c.args);
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.out, "");
        // One line exactly: the suggestion has to stand in the error message itself, with no usage
        // text printed after it.
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_TRUE(has(r.err, c.part)) << r.err;
    }
}

TEST_F(DdhostCommandLine, FailuresPrintNothingOnStdout) {
    // A plain file stands where the icon folder should go. The loop meets two different obstacles:
    // the path itself exists but is not a folder, and for "sub" the parent is not a folder, so it
    // cannot be created.
    fs::path notFolder = file("icons", "a file, not a folder");
    for (const fs::path& icons : {notFolder, notFolder / "sub"}) {
        Result r = run({"identity", "--icons", icons.string()});
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lines(r.err), 1u) << r.err;
    }

    // A component that does not exist has an exit code of its own, 3, apart from 1 for a failed
    // command and 2 for a usage error. Only the code and the empty stdout are pinned here, not the
    // message.
    Result missing = run({"export", "--component", (dir_ / "missing.so").string()});
    EXPECT_EQ(missing.exit, 3);
    EXPECT_EQ(missing.out, "");
}

TEST_F(DdhostCommandLine, GlobalOptionsAnywhere) {
    // The test has put nothing at this path yet, so both runs report an unregistered state. Their
    // outputs can be equal only if the first run leaves behind nothing that the second would
    // report.
    fs::path registry = dir_ / "elsewhere.json";
    Result before = run({"--registry", registry.string(), "registry"});
    Result after = run({"registry", "--registry", registry.string()});
    ASSERT_EQ(after.exit, 0) << after.err;
    EXPECT_EQ(before.out, after.out);
    EXPECT_TRUE(has(after.out, "registry file: " + registry.string() + "\n")) << after.out;
    EXPECT_TRUE(has(after.out, "given by --registry")) << after.out;
    EXPECT_TRUE(has(after.out, "not registered")) << after.out;

    // With no library named, register takes the one beside ddhost, as the next listing confirms.
    // The file has to appear at the path given by the option.
    Result reg = run({"register", "--registry", registry.string()});
    ASSERT_EQ(reg.exit, 0) << reg.err;
    EXPECT_TRUE(fs::exists(registry));
    Result shown = run({"registry", "--registry", registry.string()});
    EXPECT_TRUE(has(shown.out, "exists, the library beside ddhost")) << shown.out;
    EXPECT_FALSE(has(shown.out, "not registered")) << shown.out;
}

TEST_F(DdhostCommandLine, SetAndUnsetApplyInTheOrderGiven) {
    // Both orders are tried because either alone could pass by luck: a program that applied every
    // --set first would lose the tag here, and one that applied every --unset first would keep it
    // in the next case.
    json unsetFirst = exported({"export", "--empty", "--only", "menu", "--unset", "tag", "--set", "tag=\"A\""});
    EXPECT_EQ(unsetFirst["state"], (json{{"tag", "A"}}));
    json setFirst = exported({"export", "--empty", "--only", "menu", "--set", "tag=\"A\"", "--unset", "tag"});
    EXPECT_EQ(setFirst["state"], json::object());
    // A repeated --set is no error; the later value replaces the earlier, so 1 and then 2 leaves
    // 2.
    json twice = exported({"export", "--empty", "--only", "menu", "--set", "HMIDAMPING=1", "--set", "HMIDAMPING=2"});
    EXPECT_EQ(twice["state"], (json{{"HMIDAMPING", 2}}));
}

TEST_F(DdhostCommandLine, ValuesAreJsonElseTextAndMisfitsWarn) {
    struct Case {
        const char* set;
        json held;
        const char* warning;  // a part of the warning, or nullptr for none
    };
    // Text that is not valid JSON is held as it stands: 007 stays a text because JSON allows no
    // leading zeros, while 123 parses as a number and so misfits a text variable. 4294967296.0 is
    // a real number, so it escapes the 32-bit check that refuses 4294967296 as a usage error, and
    // only draws a warning.
    const std::vector<Case> cases = {
        {"tag=FT-9", "FT-9", nullptr},
        {"tag=\"FT-9\"", "FT-9", nullptr},
        {"tag=", "", nullptr},
        {"tag=007", "007", nullptr},
        {"tag=123", 123, "a number where the variable holds a text"},
        {"tag=ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", "longer than 8 characters"},
        {"CURROUTPASSIGN=5", 5, nullptr},
        {"CURROUTPASSIGN=1.5", 1.5,
         "CURROUTPASSIGN = 1.5 does not fit its type (Enumerated): 1.5 is not a whole number"},
        {"CURROUTPASSIGN=99", 99, "not one of the rows offered"},
        {"CURROUTPASSIGN=five", "five", "a text where the variable holds the value of a row"},
        {"HMIDAMPING=1.5", 1.5, nullptr},
        {"HMIDAMPING=x", "x", "a text where the variable holds a number"},
        {"descriptor=null", nullptr, nullptr},
        {"varIdx11=4294967296.0", 4294967296.0, "not one of the array's indexes (617, 618, 620,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        Result r = run({"export", "--empty", "--only", "menu", "--set", c.set});
        // Fatal, because the output is parsed next and json::parse throws on text that is not
        // JSON. It also ends the loop, so later rows do not run.
        ASSERT_EQ(r.exit, 0) << r.err;
        std::string name = std::string(c.set).substr(0, std::string(c.set).find('='));
        // The name is what stands before the first '='. A json text and a json number are not
        // equal, so 123 held as "123" would fail here. A value that misfits is kept as given, not
        // converted or dropped.
        EXPECT_EQ(json::parse(r.out)["state"][name], c.held);
        if (c.warning) {
            EXPECT_EQ(lines(r.err), 1u) << r.err;
            EXPECT_TRUE(r.err.starts_with("ddhost: warning: ")) << r.err;
            EXPECT_TRUE(has(r.err, c.warning)) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST_F(DdhostCommandLine, StateFromStandardInputAndItsLimits) {
    // The dash makes ddhost read the state from standard input, which the second argument of run
    // supplies.
    Result in = run({"export", "--empty", "--only", "menu", "--state", "-"}, R"({"tag": "FT-9", "HMIDAMPING": 2.5})");
    ASSERT_EQ(in.exit, 0) << in.err;
    EXPECT_EQ(json::parse(in.out)["state"], (json{{"tag", "FT-9"}, {"HMIDAMPING", 2.5}}));

    fs::path big = file("big.json", "{}");
    // Grows the two-byte file to 16777217 bytes, one more than 16 MiB, without writing the
    // contents out. That is the smallest size over the limit.
    fs::resize_file(big, (16u << 20) + 1);
    struct Case {
        fs::path file;
        std::string input;
        std::vector<std::string> parts;  // all in the one line on stderr
    };
    // The limit holds for both sources, so the second row sends one byte too many through standard
    // input. That input is only blanks, and the message must still speak of the size, not of
    // malformed JSON. For rows that name a file the input is left empty.
    const std::vector<Case> cases = {
        {big, "", {big.string(), "16 MiB"}},
        {"-", std::string((16u << 20) + 1, ' '), {"standard input", "16 MiB"}},
        {file("huge.json", R"({"varIdx11": 99999999999999999999})"),
         "",
         {"huge.json: varIdx11: ", "does not fit a 32-bit integer"}},
        {file("wide.json", R"({"varIdx11": 4294967296})"),
         "",
         {"wide.json: varIdx11: ", "does not fit a 32-bit integer"}},
        {file("real.json", R"({"HMIDAMPING": 1e400})"), "", {"real.json: HMIDAMPING: 1e400 is beyond the range"}},
        {"-", R"({"tag": [1]})", {"standard input: tag: ", "not an array"}},
        {"-", R"({"tag": )", {"standard input: malformed JSON"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        Result r = run({"export", "--empty", "--state", c.file.string()}, c.input);
        // The same oversized integer gives 2 when it comes from --set but 1 here: bad contents of
        // a state are a failed command, not a usage error.
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.out, "");
        // Cut to 500 characters, so that a message echoing a 16 MiB input does not flood the test
        // log.
        EXPECT_EQ(lines(r.err), 1u) << r.err.substr(0, 500);
        for (const std::string& p : c.parts) EXPECT_TRUE(has(r.err, p)) << p << "\n" << r.err.substr(0, 500);
    }
}

TEST_F(DdhostCommandLine, WarnsWhenTheRegistryNamesAnotherLibrary) {
    fs::path other = dir_ / "other";
    fs::create_directories(other);
    fs::path copy = other / "libZEBTVS_H7E2A0401.so";
    // The copy has the same bytes, so only its place can tell it from the original.
    fs::copy_file(fs::canonical(ZEB_COMPONENT_PATH), copy);
    ASSERT_EQ(run({"register", copy.string()}).exit, 0);

    // Set once the copy is registered and left on to the end, so the runs below, including the
    // last one, are made in this mode.
    through_registry_ = true;
    Result shown = run({"registry"});
    EXPECT_TRUE(has(shown.out, "library: " + fs::canonical(copy).string())) << shown.out;
    EXPECT_TRUE(has(shown.out, "NOT the library beside ddhost")) << shown.out;
    EXPECT_TRUE(has(shown.out, "from $ZEB_REGISTRY")) << shown.out;

    Result exported = run({"export", "--only", "menu"});
    // The warning does not turn the export into a failure: the exit code stays 0.
    EXPECT_EQ(exported.exit, 0) << exported.err;
    EXPECT_EQ(lines(exported.err), 1u) << exported.err;  // once, though two classes were loaded
    EXPECT_TRUE(has(exported.err, "ddhost: warning: ")) << exported.err;
    EXPECT_TRUE(has(exported.err, "not from the library beside ddhost")) << exported.err;

    ASSERT_EQ(run({"register"}).exit, 0);  // the library beside ddhost again
    // Shows that the warning depends on the entry now registered: with the copy replaced, the same
    // setup is silent.
    Result quiet = run({"identity"});
    EXPECT_EQ(quiet.exit, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}
