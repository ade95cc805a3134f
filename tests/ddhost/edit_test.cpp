// ddhost run and ddhost edit in-process: the component of this build, the
// kernel with the default device, the simulated device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "ddhost/methods.h"
#include "refkernel/transcript.h"

using namespace zeb;
using namespace zeb::ddhost;
namespace fs = std::filesystem;

namespace {

// Runs edits and methods inside the test's own process and judges them by the transcript they
// write to a string stream. Each Road loads one session with its settings first, then a command
// takes that session and writes to `out`, and the test searches the text for exact parts or
// compares their positions to prove an order. The session keeps its values afterwards, so a test
// can also ask the kernel directly or read the device image a command saved. A second command on
// the same Road starts from what the first one left.
struct Road {
    Session session{Source{ZEB_COMPONENT_PATH}};
    std::ostringstream out;
    // Each entry is NAME=value text such as "CURROUTPADJSEL=2". The list is taken by value so that
    // its strings can be moved into the state, which has to be complete before load.
    explicit Road(std::vector<std::string> sets = {}) {
        StateOptions state;
        for (auto& s : sets) state.set(std::move(s));
        session.load(state);
    }
    bool has(const std::string& part) const { return out.str().find(part) != std::string::npos; }
    // Position of a part in the transcript (npos when missing).
    std::size_t at(const std::string& part) const { return out.str().find(part); }
};

// The full trace: every call of the methods, every field of the commands.
DialogOptions verbose() {
    DialogOptions d;
    d.verbose = true;
    return d;
}

// Tells whether the kernel lists post-edit actions for the variable. It looks for the key alone,
// so an empty list would count as present too.
bool outputTablesPresent(Road& r) {
    ref::Outcome o = r.session.kernel().computeAttrs(kKindVariable, "CURROUTPASSIGN");
    return ref::jsonOf(o.object.get()).contains("post_edit_actions");
}

// Proves the sequence write, refresh, then three reads. A refresh ahead of the write would read
// ranges that belong to the assignment being replaced.
TEST(EditRoad, CurrOutpAssignWritesItsParameterAndRefreshesTheRangeValues) {
    Road r;
    editCommand(r.session, "CURROUTPASSIGN", "5", {}, verbose(), r.out);
    EXPECT_TRUE(r.has("value CURROUTPASSIGN: 2 -> 5")) << r.out.str();
    // The part names the command, its number and one varIdx11 value, so the position found is that
    // of a single exchange and not just of some write.
    const std::size_t write = r.at("write_member_of_array 175/1 -> varIdx11=2916 1");
    const std::size_t refresh = r.at("refresh CURROUTPASSIGN_Refresh:");
    const std::size_t low = r.at("read_member_of_array 174/1 -> varIdx11=2918 1");
    const std::size_t high = r.at("read_member_of_array 174/1 -> varIdx11=2919 1");
    const std::size_t sim = r.at("read_member_of_array 174/1 -> varIdx11=2924 1");
    // A missing part is npos, the largest size_t, so a missing write could not pass the comparison
    // below. The assertion stops here first and prints the transcript.
    ASSERT_NE(write, std::string::npos) << r.out.str();
    EXPECT_LT(write, refresh);
    EXPECT_LT(refresh, low);
    EXPECT_LT(low, high);
    EXPECT_LT(high, sim);
    EXPECT_TRUE(r.has("CURROUTPASSIGNEDVAL20MA=3000.0"));
    // The lines above test what the transcript says; this one asks the kernel for the value it
    // really holds.
    EXPECT_EQ(ref::showValue(r.session.kernel().values().get("CURROUTPASSIGN")), "5");
    EXPECT_TRUE(r.has("attributes that changed:"));
}

TEST(EditRoad, CurrOutpAssignRunsItsPostEditActionsAndShowsTheNewUnits) {
    Road r;
    // Without the actions there is nothing to order, so the test is reported as skipped and not as
    // failed.
    if (!outputTablesPresent(r)) GTEST_SKIP() << "the current output's variables answer nothing in this build";
    editCommand(r.session, "CURROUTPASSIGN", "5", {}, verbose(), r.out);
    const std::size_t send = r.at("method send_CURROUTPASSIGN");
    const std::size_t opMode = r.at("method SetOpMode");
    const std::size_t refresh = r.at("refresh CURROUTPASSIGN_Refresh:");
    ASSERT_NE(send, std::string::npos) << r.out.str();
    // The heading of the send method comes before the write it leads to, and SetOpMode follows the
    // send but still runs before the refresh.
    EXPECT_LT(send, r.at("write_member_of_array 175/1 -> varIdx11=2916 1"));
    EXPECT_LT(send, opMode);
    EXPECT_LT(opMode, refresh);
    EXPECT_TRUE(r.has("written by a post-edit action: CURROUTPASSIGN"));
    // Each of these has to be the target of a write of its own; their order is left open.
    for (const char* w :
         {"varIdx11=1666 1", "varIdx11=1667 1", "varIdx11=1892 1", "varIdx11=3941 1", "varIdx11=9838 1"})
        EXPECT_TRUE(r.has(std::string("write_member_of_array 175/1 -> ") + w)) << w;
    EXPECT_TRUE(r.has("varIdx11=1667 1 dummy_unit=250 HMIASSIGNLINE2=12")) << "mass flow bar graph becomes volume";
    EXPECT_FALSE(r.has("not saved:")) << "the device accepted every write";
    // The refreshed range values and their volume-flow units (default
    // device: volume flow unit code 6).
    EXPECT_LT(refresh, r.at("varIdx11=2918 1"));
    // The refresh has to come before both range reads, since the new unit texts checked next
    // describe the refreshed values.
    EXPECT_LT(refresh, r.at("varIdx11=2919 1"));
    EXPECT_TRUE(r.has("CURROUTPASSIGNEDVAL04MA unit text: \"kg/h\" -> \"dm³/h\"")) << r.out.str();
    EXPECT_TRUE(r.has("CURROUTPASSIGNEDVAL20MA unit text: \"kg/h\" -> \"dm³/h\""));
}

// Counts line ends, so a last line without one is not counted. The cast is needed because
// std::count returns a signed number.
std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// By default an edit shows the commands sent with their values in words and
// a summary; the trace of every call stays for --verbose.
TEST(EditRoad, BriefByDefaultWithValuesInWordsAndASummary) {
    // Two sessions, because an edit changes the stored value: a second edit on the same one would
    // start from 5 and show no change from 2.
    Road brief, full;
    editCommand(brief.session, "CURROUTPASSIGN", "5", {}, {}, brief.out);
    editCommand(full.session, "CURROUTPASSIGN", "5", {}, verbose(), full.out);
    const std::string& text = brief.out.str();
    // The brief text must be under a quarter of the full trace: 50 brief lines would need at least
    // 201 full ones.
    EXPECT_LT(lineCount(text) * 4, lineCount(full.out.str())) << text;
    for (const char* part : {
             "value: 2 \"MASS FLOW\" -> 5 \"VOLUME FLOW\"",
             "  send write_member_of_array (175): CURROUTPASSIGN (MASS/VOLUME) = 5 \"VOLUME FLOW\"\n",
             "send read_member_of_array (174) -> SYSUNITMASS (UNIT MASS) = 1 \"kg\"",
             "CURROUTPASSIGNEDVAL04MA unit text: \"kg/h\" -> \"dm³/h\"",
             "MEASVARVOLFLOW valid: false -> true",
             "values changed:\n",
             "  FREQOUTPASSIGN (ASSIGN FREQUENCY): 2 \"MASS FLOW\" -> 5 \"VOLUME FLOW\"\n",
         })
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // Words of the call trace. The brief form puts the variable's name and text in place of the
    // raw varIdx11 field, so even that must be absent.
    for (const char* trace : {"header_status_update", "SetStatusMask", "varIdx11=", "AssignInteger"})
        EXPECT_EQ(text.find(trace), std::string::npos) << trace;
    EXPECT_LT(text.find("send write_member_of_array"), text.find("attributes that changed:"));
    EXPECT_LT(text.find("attributes that changed:"), text.find("values changed:"));
}

TEST(EditRoad, JsonDocumentOfAnEdit) {
    Road r;
    RunMode json;
    json.format = "json";
    // The whole output is parsed as one document, so a stray line of text before or after it would
    // fail the test.
    editCommand(r.session, "CURROUTPASSIGN", "5", {}, {}, r.out, json);
    const auto doc = nlohmann::json::parse(r.out.str());
    EXPECT_EQ(doc["format"], "ddhost-edit/1");
    EXPECT_EQ(doc["before"], nlohmann::json::parse(R"({"value": 2, "text": "2 \"MASS FLOW\""})"));
    EXPECT_EQ(doc["after"]["text"], "5 \"VOLUME FLOW\"");
    EXPECT_TRUE(doc["completed"].get<bool>());
    // Only CURROUTPASSIGN was edited; this variable follows it and is listed with its new value as
    // a plain number.
    EXPECT_EQ(doc["values"]["FREQOUTPASSIGN"], 5);
    const auto& first = doc["exchanges"].at(0);
    EXPECT_EQ(first["number"], 175);
    // The full list is compared, so the request must show this one entry and no raw index fields
    // beside it.
    EXPECT_EQ(first["request"], nlohmann::json::parse(R"([{"variable": "CURROUTPASSIGN", "value": 5,
        "text": "CURROUTPASSIGN (MASS/VOLUME) = 5 \"VOLUME FLOW\""}])"));
    EXPECT_EQ(first["response"]["code"], 0);
    const nlohmann::json unit = {
        {"variable", "CURROUTPASSIGNEDVAL04MA"}, {"attribute", "unit text"}, {"before", "kg/h"}, {"after", "dm³/h"}};
    // Searched for anywhere in the list, so the order of the changed attributes is free, but all
    // four fields must match.
    EXPECT_NE(std::find(doc["attributes"].begin(), doc["attributes"].end(), unit), doc["attributes"].end());
    // A missing key would read as null, which is not equal to an empty array, so the key has to be
    // there even with no answers given.
    EXPECT_EQ(doc["unused_answers"], nlohmann::json::array());
}

TEST(EditRoad, UniversalVariableWrittenByItsOwnCommand) {
    Road r;
    // The process id in the name keeps test processes running at the same time from sharing the
    // file.
    fs::path saved = fs::temp_directory_path() / ("edit-test-" + std::to_string(::getpid()) + ".json");
    // In the braces the first path is the device image to start from and the second is where to
    // save it afterwards; here the start is the default device.
    editCommand(r.session, "polling_address", "3", {std::nullopt, saved, {}}, verbose(), r.out);
    EXPECT_TRUE(r.has("write_polling_address 6/0 -> polling_address=3")) << r.out.str();
    std::ifstream in(saved);
    auto image = nlohmann::json::parse(in);
    EXPECT_EQ(image.at("polling_address"), 3);
    EXPECT_EQ(image.at("device_status"), 64) << "the write set the configuration-changed bit";
    fs::remove(saved);
}

TEST(EditRoad, BadInputIsRefusedBeforeAnythingRuns) {
    Road r;
    EXPECT_THROW(editCommand(r.session, "no_such_variable", "1", {}, {}, r.out), Failure);
    EXPECT_THROW(editCommand(r.session, "polling_address", "three", {}, {}, r.out), Failure);
    EXPECT_THROW(editCommand(r.session, "polling_address", "1.5", {}, {}, r.out), Failure);
    DialogOptions german;
    // A language code that is not accepted. The value beside it is a whole number, unlike the two
    // refused above, so the language is what fails.
    german.language = "xx";
    EXPECT_THROW(editCommand(r.session, "polling_address", "1", {}, german, r.out), Failure);
    // The five calls share one stream, so this single check covers them together: none wrote
    // anything before it threw.
    EXPECT_EQ(r.out.str(), "");
}

TEST(EditRoad, AccessCodesStayHidden) {
    // Gives the old code a known value, so that both the old and the new one can be searched for
    // in the whole transcript.
    Road r({"HMIACCESSCODE=1234"});
    editCommand(r.session, "HMIACCESSCODE", "4711", {}, verbose(), r.out);
    EXPECT_EQ(r.out.str().find("4711"), std::string::npos) << r.out.str();
    EXPECT_EQ(r.out.str().find("1234"), std::string::npos);
    EXPECT_TRUE(r.has("value HMIACCESSCODE: **** -> ****"));
    // The write still takes place and its index is shown; just the code is masked.
    EXPECT_TRUE(r.has("varIdx11=1646"));
}

TEST(RunMethod, TranscriptAnswersAbortsAndTheSavedDevice) {
    fs::path saved = fs::temp_directory_path() / ("run-test-" + std::to_string(::getpid()) + ".json");
    {
        Road r({"CURROUTPADJSEL=2"});
        DialogOptions d = verbose();
        // Answers the prompt. The method first assigns 20.0, so finding 19.5 in the write proves
        // that the answer replaced it.
        d.answers = {"19.5"};
        d.language = "fr";
        runMethodCommand(r.session, "TrimmCurrOutp1", {std::nullopt, saved, {}}, d, r.out);
        EXPECT_TRUE(r.has("Acknowledge(\"ATTENTION- Sortir la boucle du mode automatique\") -> acknowledged"));
        EXPECT_TRUE(r.has("AssignFloat(\"CURROUTPADJVAL\", 20.0)"));
        EXPECT_TRUE(r.has("PromptValue(\"Saisir la valeur de l'indicateur\", \"CURROUTPADJVAL\") -> 19.5"));
        EXPECT_TRUE(r.has("write_member_of_array 175/1 -> varIdx11=2927 1 dummy_unit=250 CURROUTPADJVAL=19.5"));
    }
    {
        // From the saved image: the trim's value is read back; an abort at
        // the third abort query, after the CONNECT dialog, runs
        // return_to_normal.
        Road r({"CURROUTPADJSEL=1"});
        DialogOptions d = verbose();
        // No answer is given in this block, so the 19.5 expected below can come only from the
        // image saved by the first one.
        d.abort_at = 3;
        runMethodCommand(r.session, "TrimmCurrOutp1", {saved, std::nullopt, {}}, d, r.out);
        EXPECT_TRUE(r.has("CURROUTPADJVAL=19.5")) << r.out.str();
        EXPECT_LT(r.at("Acknowledge(\"Connect reference meter\") -> acknowledged"),
                  r.at("QueryAbort -> true (the user aborts here)"));
        EXPECT_LT(r.at("QueryAbort -> true (the user aborts here)"), r.at("AbortMethods -> [return_to_normal]"));
        EXPECT_TRUE(r.has("Acknowledge(\"NOTE-Loop may be returned to automatic control\") -> acknowledged"));
        EXPECT_TRUE(r.has("end TrimmCurrOutp1 (aborted)"));
        // The abort comes before the method has written anything to the device.
        EXPECT_FALSE(r.has("write_member_of_array"));
    }
    fs::remove(saved);
    Road r;
    // Method names are matched with their case: "setopmode" is refused although SetOpMode exists.
    EXPECT_THROW(runMethodCommand(r.session, "setopmode", {}, {}, r.out), Failure);
    EXPECT_THROW(
        runMethodCommand(r.session, "SetOpMode", {fs::path("/nonexistent/image.json"), std::nullopt, {}}, {}, r.out),
        Failure);
    EXPECT_EQ(r.out.str(), "");
}

// A brief run shows the dialogs (a prompt with its unit and range) and the
// commands with their values in words; --abort-at names a step by what it
// shows as well as by number.
TEST(RunMethod, BriefTranscriptAndAbortsAtANamedStep) {
    const struct {
        const char* abortAt;
        const char* shows;
    } cases[] = {
        {"", "prompt \"Enter meter value\" for CURROUTPADJVAL (mA, 4 to 25) -> 4.02 mA"},
        {"CURROUTPADJVAL", "prompt \"Enter meter value\" for CURROUTPADJVAL (mA, 4 to 25) -> aborted by the user"},
        {"Connect", "dialog \"Connect reference meter\" -> aborted by the user"},
        {"no such dialog", "send write_member_of_array (175): CURROUTPADJVAL (VAL.CURR.ADJUST) = 4.02 mA"},
    };
    // The answer 4.02 lies within the prompt's 4 to 25 and is supplied in every case, even where
    // the abort comes before it is used.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.abortAt);
        Road r({"CURROUTPADJSEL=1"});
        DialogOptions d;
        d.answers = {"4.02"};
        // setAbortAt refuses an empty text, so the case without an abort passes "0", which stops
        // at no step.
        setAbortAt(d, c.abortAt[0] ? c.abortAt : "0");
        runMethodCommand(r.session, "TrimmCurrOutp1", {}, d, r.out);
        const std::string& text = r.out.str();
        EXPECT_TRUE(r.has(c.shows)) << text;
        EXPECT_TRUE(r.has("dialog \"WARN-Loop should be removed from automatic control\" -> acknowledged")) << text;
        // A name that matches no step aborts nothing, so that run must reach its end like the one
        // without an abort.
        EXPECT_EQ(r.has("end TrimmCurrOutp1 (aborted)"), c.abortAt[0] && std::string(c.abortAt) != "no such dialog");
        for (const char* trace : {"SetStatusMask", "BindLocals", "QueryAbort", "header_status_update"})
            EXPECT_FALSE(r.has(trace)) << trace;
    }
    DialogOptions d;
    // Thrown while the option is being set, before a session or a method is involved.
    EXPECT_THROW(setAbortAt(d, "-1"), UsageError);
    EXPECT_THROW(setAbortAt(d, ""), UsageError);
}

}  // namespace
