// ddhost run and ddhost edit in-process: the component of this build, the
// kernel with the default device, the simulated device.
#include <gtest/gtest.h>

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

// One prepared command run: a session on the built component plus the stream that receives its
// transcript. Each test builds its own, so a value changed by one edit cannot reach another test.
struct Road {
    Session session{Source{ZEB_COMPONENT_PATH}};
    std::ostringstream out;
    // The settings are "NAME=value" texts. They are taken by value so that each can be moved into
    // the state, and all of them are gathered before the single load.
    explicit Road(std::vector<std::string> sets = {}) {
        StateOptions state;
        for (auto& s : sets) state.set(std::move(s));
        session.load(state);
    }
    // Plain substring search over everything written so far, so a part matches anywhere in a line
    // and line breaks play no role.
    bool has(const std::string& part) const { return out.str().find(part) != std::string::npos; }
    // Position of a part in the transcript (npos when missing).
    std::size_t at(const std::string& part) const { return out.str().find(part); }
};

// Computes the variable's attributes on the road's own kernel and looks for the key of the
// post-edit actions. The caller uses it to skip a test whose actions this build does not supply.
bool outputTablesPresent(Road& r) {
    ref::Outcome o = r.session.kernel().computeAttrs(kKindVariable, "CURROUTPASSIGN");
    return ref::jsonOf(o.object.get()).contains("post_edit_actions");
}

// Order matters here: the new value must reach the device before the range values are read back,
// or the refresh would fetch those of the old assignment. A missing left-hand part gives npos, the
// largest position, and fails its comparison.
TEST(EditRoad, CurrOutpAssignWritesItsParameterAndRefreshesTheRangeValues) {
    Road r;
    editCommand(r.session, "CURROUTPASSIGN", "5", {}, {}, r.out);
    EXPECT_TRUE(r.has("value CURROUTPASSIGN: 2 -> 5")) << r.out.str();
    const std::size_t write = r.at("write_member_of_array 175/1 -> varIdx11=2916 1");
    const std::size_t refresh = r.at("refresh CURROUTPASSIGN_Refresh:");
    const std::size_t low = r.at("read_member_of_array 174/1 -> varIdx11=2918 1");
    const std::size_t high = r.at("read_member_of_array 174/1 -> varIdx11=2919 1");
    const std::size_t sim = r.at("read_member_of_array 174/1 -> varIdx11=2924 1");
    ASSERT_NE(write, std::string::npos) << r.out.str();
    EXPECT_LT(write, refresh);
    EXPECT_LT(refresh, low);
    EXPECT_LT(low, high);
    EXPECT_LT(high, sim);
    EXPECT_TRUE(r.has("CURROUTPASSIGNEDVAL20MA=3000.0"));
    EXPECT_EQ(ref::showValue(r.session.kernel().values().get("CURROUTPASSIGN")), "5");
    EXPECT_TRUE(r.has("attributes that changed:"));
}

// The write has to come from inside the send method, so the method's heading precedes the write
// line; SetOpMode follows, and the refresh comes last.
TEST(EditRoad, CurrOutpAssignRunsItsPostEditActionsAndShowsTheNewUnits) {
    Road r;
    if (!outputTablesPresent(r)) GTEST_SKIP() << "the current output's variables answer nothing in this build";
    editCommand(r.session, "CURROUTPASSIGN", "5", {}, {}, r.out);
    const std::size_t send = r.at("method send_CURROUTPASSIGN");
    const std::size_t opMode = r.at("method SetOpMode");
    const std::size_t refresh = r.at("refresh CURROUTPASSIGN_Refresh:");
    ASSERT_NE(send, std::string::npos) << r.out.str();
    EXPECT_LT(send, r.at("write_member_of_array 175/1 -> varIdx11=2916 1"));
    EXPECT_LT(send, opMode);
    EXPECT_LT(opMode, refresh);
    EXPECT_TRUE(r.has("written by a post-edit action: CURROUTPASSIGN"));
    for (const char* w :
         {"varIdx11=1666 1", "varIdx11=1667 1", "varIdx11=1892 1", "varIdx11=3941 1", "varIdx11=9838 1"})
        EXPECT_TRUE(r.has(std::string("write_member_of_array 175/1 -> ") + w)) << w;
    EXPECT_TRUE(r.has("varIdx11=1667 1 dummy_unit=250 HMIASSIGNLINE2=12")) << "mass flow bar graph becomes volume";
    EXPECT_FALSE(r.has("not saved:")) << "the device accepted every write";
    // The refreshed range values and their volume-flow units (default
    // device: volume flow unit code 6).
    EXPECT_LT(refresh, r.at("varIdx11=2918 1"));
    EXPECT_LT(refresh, r.at("varIdx11=2919 1"));
    EXPECT_TRUE(r.has("CURROUTPASSIGNEDVAL04MA unit text: \"kg/h\" -> \"dm³/h\"")) << r.out.str();
    EXPECT_TRUE(r.has("CURROUTPASSIGNEDVAL20MA unit text: \"kg/h\" -> \"dm³/h\""));
}

TEST(EditRoad, UniversalVariableWrittenByItsOwnCommand) {
    Road r;
    // The process id keeps test processes that run side by side from sharing one image file.
    fs::path saved = fs::temp_directory_path() / ("edit-test-" + std::to_string(::getpid()) + ".json");
    // In the braces the first path is the image to start from and the second is where the device
    // is saved afterwards. Here the run starts without an image.
    editCommand(r.session, "polling_address", "3", {std::nullopt, saved, {}}, {}, r.out);
    EXPECT_TRUE(r.has("write_polling_address 6/0 -> polling_address=3")) << r.out.str();
    std::ifstream in(saved);
    auto image = nlohmann::json::parse(in);
    EXPECT_EQ(image.at("polling_address"), 3);
    EXPECT_EQ(image.at("device_status"), 64) << "the write set the configuration-changed bit";
    fs::remove(saved);
}

// The four calls share one stream, so the single check for an empty transcript at the end covers
// them all. The values fail as a word and as a fraction, since the address is a whole number.
TEST(EditRoad, BadInputIsRefusedBeforeAnythingRuns) {
    Road r;
    EXPECT_THROW(editCommand(r.session, "no_such_variable", "1", {}, {}, r.out), Failure);
    EXPECT_THROW(editCommand(r.session, "polling_address", "three", {}, {}, r.out), Failure);
    EXPECT_THROW(editCommand(r.session, "polling_address", "1.5", {}, {}, r.out), Failure);
    DialogOptions german;
    german.language = "xx";
    EXPECT_THROW(editCommand(r.session, "polling_address", "1", {}, german, r.out), Failure);
    EXPECT_EQ(r.out.str(), "");
}

// Both codes must stay out: the old one comes from the loaded state, the new one from the command.
// The member index must still show, so masking hides the value and not the write.
TEST(EditRoad, AccessCodesStayHidden) {
    Road r({"HMIACCESSCODE=1234"});
    editCommand(r.session, "HMIACCESSCODE", "4711", {}, {}, r.out);
    EXPECT_EQ(r.out.str().find("4711"), std::string::npos) << r.out.str();
    EXPECT_EQ(r.out.str().find("1234"), std::string::npos);
    EXPECT_TRUE(r.has("value HMIACCESSCODE: **** -> ****"));
    EXPECT_TRUE(r.has("varIdx11=1646"));
}

// The two inner blocks depend on their order: the first saves the device image that the second
// starts from.
TEST(RunMethod, TranscriptAnswersAbortsAndTheSavedDevice) {
    fs::path saved = fs::temp_directory_path() / ("run-test-" + std::to_string(::getpid()) + ".json");
    {
        Road r({"CURROUTPADJSEL=2"});
        DialogOptions d;
        // The answer replaces the proposed value: the method assigns 20.0, the prompt returns
        // 19.5, and 19.5 is what gets written.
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
        DialogOptions d;
        d.abort_at = 3;
        runMethodCommand(r.session, "TrimmCurrOutp1", {saved, std::nullopt, {}}, d, r.out);
        // 19.5 can only come from the image, as this run is given no answers and its state sets
        // another variable.
        EXPECT_TRUE(r.has("CURROUTPADJVAL=19.5")) << r.out.str();
        EXPECT_LT(r.at("Acknowledge(\"Connect reference meter\") -> acknowledged"),
                  r.at("QueryAbort -> true (the user aborts here)"));
        EXPECT_LT(r.at("QueryAbort -> true (the user aborts here)"), r.at("AbortMethods -> [return_to_normal]"));
        EXPECT_TRUE(r.has("Acknowledge(\"NOTE-Loop may be returned to automatic control\") -> acknowledged"));
        EXPECT_TRUE(r.has("end TrimmCurrOutp1 (aborted)"));
        EXPECT_FALSE(r.has("write_member_of_array"));
    }
    // Removed only now, because the second run had to read it.
    fs::remove(saved);
    Road r;
    // Method names are case-sensitive: this one differs from SetOpMode in case alone. Both
    // refusals must come before any output.
    EXPECT_THROW(runMethodCommand(r.session, "setopmode", {}, {}, r.out), Failure);
    EXPECT_THROW(
        runMethodCommand(r.session, "SetOpMode", {fs::path("/nonexistent/image.json"), std::nullopt, {}}, {}, r.out),
        Failure);
    EXPECT_EQ(r.out.str(), "");
}

}  // namespace
