// The variables of the outputs and the status input, requested through the
// kernel: unit texts that follow gate, assignment and system unit, rows
// offered by access state and configuration, the read-back actual values,
// and the one variable that sets its method list right after the label.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"

using namespace zeb;
using nlohmann::json;
using zeb::test::Loaded;

namespace {

using Values = std::vector<std::pair<const char*, std::int16_t>>;

// A fresh kernel holding `values` (besides the system units below), and the
// exported attributes of `name`.
struct Request {
    // Has to outlive the request itself, because unitTexts() and the order test read its record
    // after the constructor is done.
    Loaded d;
    json j;
    Request(const std::string& name, const Values& values) {
        // The defaults go in first, so a case can replace one by naming it again: SYSUNITMASSFLOW
        // starts as 6 (kg/h), and the case that passes 24 expects no unit text.
        for (auto [var, v] : kSystemUnits) d.set(var, Var::i2(v));
        for (auto [var, v] : values) d.set(var, Var::i2(v));
        // Drops whatever loading and setting recorded. The counts and positions checked later are
        // then those of the one attribute request below.
        d.kernel.recorder().clear();
        j = d.attrs(kKindVariable, name);
    }
    // The texts handed to UnitText, in order.
    std::vector<std::string> unitTexts() {
        std::vector<std::string> out;
        const std::string call = ".put_UnitText(";
        // The cut starts at the opening parenthesis, hence the minus one: a line ending in
        // .put_UnitText("") yields (""). The find must succeed, so this relies on lines(call)
        // returning only lines that contain the call.
        for (const std::string& l : d.lines(call)) out.push_back(l.substr(l.find(call) + call.size() - 1));
        return out;
    }
    // kg/h, m³/h, SD4°C, °F, kg/P, US gal/P.
    static constexpr std::pair<const char*, std::int16_t> kSystemUnits[] = {
        {"SYSUNITMASSFLOW", 6},    {"SYSUNITVOLFLOW", 10}, {"SYSUNITDENSITY", 5},
        {"SYSUNITTEMPERATURE", 2}, {"SYSUNITMASS", 1},     {"SYSUNITVOL", 11},
    };
};

// Keeps the rows in exported order, so comparing the result with a list checks the order as well
// as the selection.
std::vector<int> rowValues(const json& type) {
    std::vector<int> out;
    for (const json& row : type["enum"]) out.push_back(row["value"].get<int>());
    return out;
}

struct UnitCase {
    const char* variable;
    Values values;
    const char* unit;  // the text the kernel holds afterwards
    int writes;        // UnitText calls: the empty text first, then a text or the empty text again
};

// Text and write count are checked together because an empty text alone is ambiguous. For
// CURROUTPASSIGNEDVAL04MA, assignment 3 leaves the initial empty text alone (1 write), while
// assignment 11 sets it again (2 writes). In the first case, gate 68 is open and assignment 2
// selects the mass flow, whose system unit 6 gives kg/h.
TEST(OutputsUnitText, FollowsGateAssignmentAndSystemUnit) {
    const UnitCase cases[] = {
        // Frequency scaling: gate HWBLOCKTABLEENTRY2 = 68, selector FREQOUTPASSIGN.
        {"FREQOUTPSTARTVAL", {{"HWBLOCKTABLEENTRY2", 68}, {"FREQOUTPASSIGN", 2}}, "|en|kg/h", 2},
        {"FREQOUTPENDVAL", {{"HWBLOCKTABLEENTRY2", 68}, {"FREQOUTPASSIGN", 2}}, "|en|kg/h", 2},
        {"FREQOUTPENDVAL", {{"HWBLOCKTABLEENTRY2", 0}, {"FREQOUTPASSIGN", 2}}, "", 1},
        {"FREQOUTPSTARTVAL", {{"HWBLOCKTABLEENTRY2", 68}, {"FREQOUTPASSIGN", 0}}, "", 1},
        {"FREQOUTPSTARTVAL", {{"HWBLOCKTABLEENTRY2", 68}, {"FREQOUTPASSIGN", 2}, {"SYSUNITMASSFLOW", 24}}, "", 1},
        {"FREQOUTPENDVAL", {{"HWBLOCKTABLEENTRY2", 68}, {"FREQOUTPASSIGN", 5}}, "|en|m³/h", 2},
        {"FREQOUTPSTARTVAL", {{"HWBLOCKTABLEENTRY2", 68}, {"FREQOUTPASSIGN", 7}}, "|en|SD4°C", 2},
        {"FREQOUTPSTARTVAL", {{"HWBLOCKTABLEENTRY2", 68}, {"FREQOUTPASSIGN", 9}}, "|en|°F", 2},
        // Pulse value: mass or volume per pulse.
        {"PULSEOUTPVAL", {{"HWBLOCKTABLEENTRY2", 68}, {"PULSEOUTPASSIGN", 5}}, "|en|US gal/P", 2},
        {"PULSEOUTPVAL", {{"HWBLOCKTABLEENTRY2", 68}, {"PULSEOUTPASSIGN", 2}}, "|en|kg/P", 2},
        {"PULSEOUTPVAL", {{"HWBLOCKTABLEENTRY2", 72}, {"PULSEOUTPASSIGN", 5}}, "", 1},
        // Switch points: gate HWBLOCKTABLEENTRY3 = 72; flow direction (6) only for the on-value.
        {"STATERELOUTPVALON", {{"HWBLOCKTABLEENTRY3", 72}, {"STATERELOUTPASSIGN", 6}}, "|en|kg/h", 2},
        {"STATERELOUTPVALOFF", {{"HWBLOCKTABLEENTRY3", 72}, {"STATERELOUTPASSIGN", 6}}, "", 1},
        {"STATERELOUTPVALOFF", {{"HWBLOCKTABLEENTRY3", 72}, {"STATERELOUTPASSIGN", 7}}, "|en|kg/h", 2},
        {"STATERELOUTPVALON", {{"HWBLOCKTABLEENTRY3", 72}, {"STATERELOUTPASSIGN", 8}}, "|en|m³/h", 2},
        {"STATERELOUTPVALOFF", {{"HWBLOCKTABLEENTRY3", 72}, {"STATERELOUTPASSIGN", 15}}, "|en|SD4°C", 2},
        {"STATERELOUTPVALON", {{"HWBLOCKTABLEENTRY3", 72}, {"STATERELOUTPASSIGN", 17}}, "|en|°F", 2},
        {"STATERELOUTPVALON", {{"HWBLOCKTABLEENTRY3", 68}, {"STATERELOUTPASSIGN", 7}}, "", 1},
        // Current range values: no gate; off and test points set the empty text again.
        {"CURROUTPASSIGNEDVAL20MA", {{"CURROUTPASSIGN", 2}}, "|en|kg/h", 2},
        {"CURROUTPASSIGNEDVAL04MA", {{"CURROUTPASSIGN", 5}}, "|en|m³/h", 2},
        {"CURROUTPASSIGNEDVAL04MA", {{"CURROUTPASSIGN", 7}}, "|en|SD4°C", 2},
        {"CURROUTPASSIGNEDVAL20MA", {{"CURROUTPASSIGN", 9}}, "|en|°F", 2},
        {"CURROUTPASSIGNEDVAL20MA", {{"CURROUTPASSIGN", 11}}, "", 2},
        {"CURROUTPASSIGNEDVAL04MA", {{"CURROUTPASSIGN", 11}}, "", 2},
        {"CURROUTPASSIGNEDVAL04MA", {{"CURROUTPASSIGN", 0}}, "", 2},
        {"CURROUTPASSIGNEDVAL04MA", {{"CURROUTPASSIGN", 3}}, "", 1},
    };
    for (const UnitCase& c : cases) {
        // Each case gets its own kernel, so a gate or assignment set by an earlier case cannot
        // open a later one.
        Request r(c.variable, c.values);
        SCOPED_TRACE(std::string(c.variable) + " " + r.j.dump());
        EXPECT_EQ(r.j["unit_text"], c.unit);
        std::vector<std::string> texts = r.unitTexts();
        // Must stop the test on a mismatch: front() below is undefined on an empty vector.
        ASSERT_EQ(texts.size(), static_cast<std::size_t>(c.writes));
        EXPECT_EQ(texts.front(), "(\"\")");
    }
}

struct RowCase {
    const char* variable;
    Values values;
    std::vector<int> rows;
    // Does not follow from the rows offered: STATEINPASSIGN ends at row 4 in both states and still
    // reports 7.
    int max_enum;
};

// Each group of cases changes the inputs that add rows. For STATERELOUTPASSIGN, PROCPARAEPD 1 adds
// row 5, CURROUTPASSIGN 2 adds row 7 and CURROUTPASSIGN 5 adds row 8, while CURROUTPASSIGN 11 adds
// neither 7 nor 8.
TEST(OutputsRows, OfferedByAccessStateAndConfigurationWithMaxEnumValueFixed) {
    const RowCase cases[] = {
        {"STATEINPASSIGN", {{"HMISTATELOCKING", 2}}, {0, 1, 2, 4}, 7},
        {"STATEINPASSIGN", {{"HMISTATELOCKING", 3}}, {0, 1, 2, 3, 4}, 7},
        {"CURROUTPASSIGN", {{"HMISTATELOCKING", 2}}, {2, 5}, 11},
        {"CURROUTPASSIGN", {{"HMISTATELOCKING", 3}}, {2, 5, 11}, 11},
        {"STATERELOUTPASSIGN", {{"PROCPARAEPD", 0}, {"CURROUTPASSIGN", 11}}, {0, 1, 2, 3, 4, 6}, 20},
        {"STATERELOUTPASSIGN", {{"PROCPARAEPD", 1}, {"CURROUTPASSIGN", 2}}, {0, 1, 2, 3, 4, 5, 6, 7}, 20},
        {"STATERELOUTPASSIGN", {{"PROCPARAEPD", 0}, {"CURROUTPASSIGN", 5}}, {0, 1, 2, 3, 4, 6, 8}, 20},
        {"FREQOUTPMEASURINGMODE", {{"is_FreqSymmetry", 0}}, {0}, 1},
        {"FREQOUTPMEASURINGMODE", {{"is_FreqSymmetry", 1}}, {0, 1}, 1},
        {"PULSEOUTPFAILSAFEMODE", {}, {0, 2, 3}, 3},
    };
    for (const RowCase& c : cases) {
        Request r(c.variable, c.values);
        SCOPED_TRACE(std::string(c.variable) + " " + r.j["type"].dump());
        EXPECT_EQ(rowValues(r.j["type"]), c.rows);
        EXPECT_EQ(r.j["type"]["max_enum_value"], c.max_enum);
    }
}

// The simulation values are the counterpart: they stay writable and carry class 2 alone, which
// shows that the read-only flag and class 9 belong to the actual values and not to the whole
// block.
TEST(OutputsHandling, ActualValuesAreReadOnlyAndDynamic) {
    const std::pair<const char*, bool> cases[] = {
        {"FREQOUTPNOMINALVAL", true}, {"STATERELOUTPNOMINALSTATE", true}, {"CURROUTPNOMINALCURR", true},
        {"FREQOUTPSIMVAL", false},    {"STATERELOUTPSIMVAL", false},      {"CURROUTPSIMVAL", false},
    };
    for (auto [name, actual] : cases) {
        Request r(name, {});
        SCOPED_TRACE(name);
        // The inner pairs start with strings, so the JSON library builds an object here; the
        // number lists on the next line become arrays.
        EXPECT_EQ(r.j["handling"], json({{"read", true}, {"write", !actual}}));
        EXPECT_EQ(r.j["classes"], actual ? json({2, 9}) : json({2}));
    }
}

TEST(OutputsTexts, LabelWithGermanFirstAndTextsKeptAsTheyAre) {
    Request sim("CURROUTPSIMVAL", {});
    EXPECT_EQ(sim.j["label"], "|de|WERT SIMUL.STROM|fr|VALEUR.COUR.SIM.|it|VALORE SIM.CORR.|en|VALUE SIM.CURR.");
    Request assign("STATERELOUTPASSIGN", {});
    // The index is a position among the offered rows, not a row value. Both agree here because the
    // list starts with 0, 1, 2 in each configuration tested above.
    EXPECT_EQ(assign.j["type"]["enum"][2]["description"],
              "|en|FAULT MESSAGE|de|STöRMELDUNG|fr|MESSAGE DEFAUT|it|MESSAGGIO GUASTO");
}

// The expected lists are in run order. The send method stands first, so it is the one added last.
TEST(OutputsActions, MethodsRunInTheOppositeOrderOfAdding) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"CURROUTPASSIGN", {"send_CURROUTPASSIGN", "SetOpMode"}},
        {"CURROUTPADJSEL", {"send_CURROUTPADJSEL", "TrimmCurrOutp1"}},
    };
    for (const auto& [name, run] : cases) {
        Request r(name, {});
        std::vector<std::string> got;
        for (const json& m : r.j["post_edit_actions"]) got.push_back(m["name"]);
        EXPECT_EQ(got, run) << name;
    }
}

// The position of the first record line of `name` that contains `part`.
std::ptrdiff_t position(const std::vector<std::string>& lines, const std::string& name, const std::string& part) {
    std::string needle = "Variable(" + name + ")." + part;
    // Matching from the start of the line ties the call to this variable as the receiver; a line
    // that merely mentions it in an argument does not count. The needle has no closing part, so a
    // method name is matched as a prefix.
    auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(needle); });
    // A fatal assertion cannot be used in a function that returns a value. On a miss the test is
    // marked failed and the result equals the number of lines, a position past every real one.
    EXPECT_NE(it, lines.end()) << needle;
    return it - lines.begin();
}

TEST(OutputsOrder, MeasuringModeSetsItsPreEditListRightAfterItsLabel) {
    Request r("FREQOUTPMEASURINGMODE", {{"is_FreqSymmetry", 1}});
    // One copy serves all three searches and the loop below, so positions and iterators refer to
    // the same vector.
    std::vector<std::string> lines = r.d.lines();
    std::ptrdiff_t label = position(lines, "FREQOUTPMEASURINGMODE", "put_Label");
    std::ptrdiff_t list = position(lines, "FREQOUTPMEASURINGMODE", "putref_PreEditActions");
    std::ptrdiff_t handling = position(lines, "FREQOUTPMEASURINGMODE", "put_Handling");
    // Fatal because the loop below counts up from the label until it meets the list; with the list
    // in front it would run past the end.
    ASSERT_LT(label, list);
    EXPECT_LT(list, handling);
    // Between label and list only the list's own reference and its adding.
    for (auto l = lines.begin() + label + 1; l != lines.begin() + list; ++l)
        EXPECT_TRUE(l->starts_with("ItemRef")) << *l;
}

}  // namespace
