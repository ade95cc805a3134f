// ddhost against careless or hostile input: texts that are not UTF-8, JSON
// documents without bounds, endless answer lines, names that try to forge a
// message line, and the same answer (exit 2, "did you mean") for every
// command that is given a name that is no item.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/ddhost/ddhost_process.h"

namespace fs = std::filesystem;
using nlohmann::json;
using zeb::test::Ddhost;
using zeb::test::Result;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts newline characters, so a last line without one is not counted. A count of 1 therefore
// asks for a complete, ended line.
std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct Case {
    std::vector<std::string> args;
    int exit;
    std::string part;  // in the one line on stderr
    // What the command reads on standard input.
    std::string input = "";
};

class Hostile : public Ddhost {
protected:
    // For commands that must be refused: nothing on standard output, and a single line on standard
    // error that contains the expected part.
    void expectOneLine(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            // Names the arguments in each failure message, since all cases share the same checks.
            SCOPED_TRACE(::testing::PrintToString(c.args));
            Result r = run(c.args, c.input);
            EXPECT_EQ(r.exit, c.exit) << r.err;
            EXPECT_EQ(r.out, "");
            // This also catches forged lines: a newline from the input that was printed as it is
            // would make the count 2.
            EXPECT_EQ(lines(r.err), 1u) << r.err;
            EXPECT_TRUE(has(r.err, c.part)) << r.err;
        }
    }
};

TEST_F(Hostile, TextsThatAreNotUtf8AreRefusedNamingTheVariable) {
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8.
    const std::string bad = "\xff\xfe";
    expectOneLine({
        {{"export", "--set", "tag=" + bad}, 2, "--set tag: the value is not valid UTF-8 text"},
        {{"show", "tag", "--set", "tag=" + bad, "--format", "json"}, 2, "--set tag: the value is not valid UTF-8"},
        {{"edit", "tag", bad}, 2, "tag: the value is not valid UTF-8 text"},
        {{"run", "TrimmCurrOutp1", "--answer", bad}, 2, "not valid UTF-8 text"},
    });
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
    // The file system lists entries in no fixed order. The three names expected are the streams of
    // the runs themselves, so any other name is something that ddhost wrote.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"stderr", "stdin", "stdout"})) << "nothing written";
}

// A text from elsewhere (the library's own folder, named by the file system)
// reaches the JSON documents written validly.
TEST_F(Hostile, TextsFromElsewhereAreWrittenAsValidJson) {
    const fs::path folder = dir_ / "odd\xff-folder";
    fs::create_directories(folder);
    const fs::path lib = folder / fs::path(ZEB_COMPONENT_PATH).filename();
    // The library is loaded from a copy in this folder, so the odd byte is part of its own path
    // without being given as a value to store.
    fs::copy_file(ZEB_COMPONENT_PATH, lib);
    Result r = run({"export", "--only", "menu", "--component", lib.string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    // The parser rejects invalid UTF-8, so a raw 0xff in the output would already fail here. The
    // byte must arrive as U+FFFD, which is the three bytes ef bf bd.
    json doc = json::parse(r.out);
    EXPECT_TRUE(has(doc["component"]["server_path"].get<std::string>(), "odd\xef\xbf\xbd-folder"))
        << doc["component"].dump();
}

TEST_F(Hostile, EveryJsonInputHasTheSameLimitsAndNumberRules) {
    // Nesting this deep could exhaust the stack of a parser that recurses. The expected message
    // refuses the array as such.
    std::string deep(200000, '[');
    const fs::path big = dir_ / "big.json";
    {
        std::ofstream out(big);
        // 17 << 20 is 17 MiB of text, one more than the limit of 16 MiB. The stream closes at the
        // end of its block, so the file is complete before ddhost reads it.
        out << "{\"tag\": \"" << std::string(17u << 20, 'x') << "\"}";
    }
    expectOneLine({
        {{"run", "SetOpMode", "--device", file("real.json", R"({"tag": 1e400})").string()},
         1,
         "real.json: tag: 1e400 is beyond the range of a real number"},
        {{"run", "SetOpMode", "--device", file("wide.json", R"({"varIdx11": 12345678901234567890123456789})").string()},
         1,
         "wide.json: varIdx11: 12345678901234567890123456789 does not fit a 32-bit integer"},
        {{"run", "SetOpMode", "--device", file("deep.json", "{\"tag\": " + deep).string()},
         1,
         "deep.json: tag: the kernel holds integers, reals, texts and null, not an array"},
        {{"run", "SetOpMode", "--device", big.string()}, 1, "big.json: larger than the limit of 16 MiB"},
        {{"run", "SetOpMode", "--device", file("twice.json", R"({"tag": "a", "tag": "b"})").string()},
         1,
         "twice.json: tag: the name appears twice"},
        {{"export", "--state", file("twice-state.json", R"({"tag": "a", "tag": "b"})").string()},
         1,
         "twice-state.json: tag: the name appears twice"},
        {{"export", "--state", file("nul.json", "{\"AB\\u0000CD\": 1}").string()}, 1, "'AB\\x00CD'"},
    });
}

TEST_F(Hostile, AnEndlessAnswerLineIsCutAndTakenAsAnAbort) {
    // 1 << 20 is 1,048,576 bytes without a newline, so the line never ends by itself and only the
    // limit of 4096 bytes stops it.
    Result r = run({"run", "TrimmCurrOutp1", "--interactive", "--set", "CURROUTPADJSEL=1"}, std::string(1u << 20, 'a'));
    // An aborted method is still a completed run, hence exit 0. The substr keeps a failure message
    // short if the long input was echoed.
    EXPECT_EQ(r.exit, 0) << r.err.substr(0, 2000);
    EXPECT_TRUE(has(r.err, "the answer is longer than 4096 bytes: taken as abort")) << r.err.substr(0, 2000);
    EXPECT_TRUE(has(r.out, "end TrimmCurrOutp1 (aborted)")) << r.out;
}

TEST_F(Hostile, EveryCommandAnswersAnUnknownNameAlike) {
    // The last two names hold a newline and a terminal escape. The message must show them as \n
    // and \x1b, so that they can neither start a line of their own nor clear the screen.
    expectOneLine({
        {{"run", "SetOpMod"}, 2, "no method named 'SetOpMod'; did you mean 'SetOpMode'?"},
        {{"menu", "root_men"}, 2, "no menu named 'root_men'; did you mean 'root_menu'?"},
        {{"edit", "CURROUTPASSIG", "1"}, 2, "no variable named 'CURROUTPASSIG'; did you mean 'CURROUTPASSIGN'"},
        {{"show", "tag\nddhost: forged line"}, 2, "no item named 'tag\\nddhost: forged line'"},
        {{"run", "Set\x1b[2JOpMode"}, 2, "no method named 'Set\\x1b[2JOpMode'"},
    });
}

TEST_F(Hostile, BadOptionValuesAreUsageErrors) {
    // 256 is one above the largest byte value. An empty list, or the empty kind after the comma in
    // "menu,", is refused instead of being taken for no filter or passed over.
    expectOneLine({
        {{"run", "SetOpMode", "--respond", "38=256"}, 2, "--respond 38=256: CODE 256 is out of range 0..255"},
        {{"run", "SetOpMode", "--abort-at", "-1"}, 2, "--abort-at"},
        {{"run", "SetOpMode", "--abort-at", ""}, 2, "--abort-at"},
        {{"export", "--only", ""}, 2, "expected item kinds separated by commas"},
        {{"export", "--only", "menu,"}, 2, "expected item kinds separated by commas"},
        {{"list", "--kind", ""}, 2, "expected item kinds separated by commas"},
    });
}

// An answer that does not fit its prompt's variable ends the run as a usage
// error before the run keeps anything: no output, no device image.
TEST_F(Hostile, AnswersThatDoNotFitTheirPromptAreRefused) {
    const std::string image = (dir_ / "after.json").string();
    const std::vector<std::string> trim = {"run", "TrimmCurrOutp1", "--set", "CURROUTPADJSEL=1", "--save-device",
                                           image};
    // Works on a copy of trim, so no case sees the answers of another.
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = trim;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // The prompt takes 4 to 25, so 30 and 3.9 both miss. In the third case the 5 would fit, but
    // the run must not pass over the bad first answer to reach it.
    expectOneLine({
        {with({"--answer", "abc"}), 2,
         "--answer \"abc\" (answer 1, to the prompt for CURROUTPADJVAL (mA, 4 to 25)): 'abc' is not a number"},
        {with({"--answer", "30"}), 2, "(answer 1, to the prompt for CURROUTPADJVAL (mA, 4 to 25)): 30.0 is above 25"},
        {with({"--answer", "3.9", "--answer", "5"}), 2, "3.9 is below 4"},
        {{"edit", "CURROUTPADJSEL", "1", "--set", "HMISTATELOCKING=2", "--answer", "abc"}, 2, "'abc' is not a number"},
    });
    EXPECT_FALSE(fs::exists(image)) << "the refused run kept nothing";

    // Answers that no prompt took are told, in the document too.
    Result r = run(with({"--answer", "4.5", "--answer", "7", "--format", "json"}));
    ASSERT_EQ(r.exit, 0) << r.err;
    // 4.5 lies within 4 to 25 and answers the one prompt, which leaves 7 over. That is a warning
    // and not an error, and it stays on standard error so that the output still parses as JSON.
    EXPECT_EQ(r.err, "ddhost: warning: 1 answer not used (no prompt asked for it): 7\n");
    EXPECT_EQ(json::parse(r.out)["unused_answers"], json::array({"7"}));
}

TEST_F(Hostile, StateFilesWarnOnTypeMisfitsAsSetDoes) {
    Result r = run({"show", "CURROUTPASSIGN", "--state", file("s.json", R"({"CURROUTPASSIGN": 999})").string()});
    // A value that does not fit its type is reported but accepted, so the exit code stays 0.
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(has(r.err, "ddhost: warning: CURROUTPASSIGN = 999 does not fit its type")) << r.err;
}

TEST_F(Hostile, HelpThatCannotBeWrittenFails) {
    for (const std::string args : {"help", "help export", "export --help"}) {
        // Each write to /dev/full fails for lack of space. Short output may sit in a buffer until
        // it is flushed, so the failure can show only at the end of the command.
        const std::string command = std::string("'") + ZEB_DDHOST_PATH + "' " + args + " > /dev/full 2> /dev/null";
        const int status = std::system(command.c_str());
        // system returns a wait status, not an exit code, and WEXITSTATUS has a meaning only after
        // a normal exit.
        ASSERT_TRUE(WIFEXITED(status)) << args;
        EXPECT_EQ(WEXITSTATUS(status), 1) << args;
    }
}

}  // namespace
