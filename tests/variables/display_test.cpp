// The display, measured value, system parameter and totalizer variables as the
// kernel sees them: rows that follow the configuration and the access state,
// unit texts that follow unit variables and the totalizer assignment,
// writability by access state, ranges, and the order of the method lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "variables/blocks.h"

using namespace zeb;
using nlohmann::json;
using zeb::test::Loaded;

namespace {

using Values = std::vector<std::pair<const char*, Var>>;

// Loads a fresh kernel, sets the given variables and returns the exported attributes of one
// variable. Since nothing survives the call, a case built with it cannot inherit values from an
// earlier one. Tests that reuse a single Loaded must set every variable that matters in each
// round.
json attrsWith(const Values& values, const char* name) {
    Loaded d;
    for (const auto& [n, v] : values) d.set(n, v);
    return d.attrs(kKindVariable, name);
}

// Keeps the exported order, so comparing the result checks which rows are there and how they are
// arranged. A row without a value makes at() throw instead of being skipped.
std::vector<int> rowValues(const json& type) {
    std::vector<int> out;
    for (const json& r : type["enum"]) out.push_back(r.at("value").get<int>());
    return out;
}

Var i2(std::int16_t v) { return Var::i2(v); }

}  // namespace

// Two independent conditions shape the row list. CURROUTPASSIGN adds rows 2 and 11 for the value
// 2, or 4 and 12 for the value 5, and HMISTATELOCKING at 3 adds row 14 at the end. Other
// assignments, such as 0 and 7, add neither pair.
TEST(DisplayVariables, SecondLineOffersTheFlowOfTheMeasuredQuantityAndTestPointsToTheAdministrator) {
    struct Case {
        std::int16_t assign;
        std::int16_t lock;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {2, 0, {0, 2, 7, 8, 9, 10, 11}},     {5, 1, {0, 4, 7, 8, 9, 10, 12}},     {0, 2, {0, 7, 8, 9, 10}},
        {2, 3, {0, 2, 7, 8, 9, 10, 11, 14}}, {5, 3, {0, 4, 7, 8, 9, 10, 12, 14}}, {7, 3, {0, 7, 8, 9, 10, 14}},
    };
    // One kernel serves the whole loop. That works because each round sets both variables the rows
    // depend on.
    Loaded d;
    for (const Case& c : cases) {
        d.set("CURROUTPASSIGN", i2(c.assign));
        d.set("HMISTATELOCKING", i2(c.lock));
        json t = d.attrs(kKindVariable, "HMIASSIGNLINE2")["type"];
        EXPECT_EQ(rowValues(t), c.rows) << "assign " << c.assign << " lock " << c.lock;
        // The upper value stays at 43 whichever rows are left out; it is not derived from the last
        // row present.
        EXPECT_EQ(t["max_enum_value"], 43);
    }
}

TEST(DisplayVariables, ConditionalRowsKeepTheirValuesAndTheUpperValue) {
    struct Case {
        const char* name;
        Values values;
        std::vector<int> rows;
        int max_enum;
    };
    // Where is_RelSymmetry is not set the result is the same as for 0: row 1 is missing and row 2
    // keeps its value. The maximum of 3 stays although no row of SYSPARAMEASURINGMODE reaches it.
    const Case cases[] = {
        {"SYSPARAMEASURINGMODE", {{"is_RelSymmetry", Var::ui1(1)}}, {0, 1, 2}, 3},
        {"SYSPARAMEASURINGMODE", {{"is_RelSymmetry", Var::ui1(0)}}, {0, 2}, 3},
        {"SYSPARAMEASURINGMODE", {}, {0, 2}, 3},
        {"TOTFAILSAFEMODE", {{"HMISTATELOCKING", i2(3)}}, {0, 1, 2, 3}, 3},
        {"TOTFAILSAFEMODE", {{"HMISTATELOCKING", i2(2)}}, {0, 1, 2}, 3},
    };
    for (const Case& c : cases) {
        json t = attrsWith(c.values, c.name)["type"];
        EXPECT_EQ(rowValues(t), c.rows) << c.name;
        EXPECT_EQ(t["max_enum_value"], c.max_enum) << c.name;
    }
    // The row after the symmetry row is a single blank, kept as it is.
    json rows = attrsWith({}, "SYSPARAMEASURINGMODE")["type"]["enum"];
    EXPECT_EQ(rows.back()["description"], "|en| ");
}

// Covers the three ways a unit text comes about: from a single unit variable, from the unit
// variable that TOTASSIGN selects, and from a constant. Each case runs on its own kernel through
// attrsWith.
TEST(DisplayVariables, UnitTextsFollowUnitVariablesAndTheTotalizerAssignment) {
    struct Case {
        const char* name;
        Values values;
        std::string unit;
    };
    // A code one past the end of a table gives an empty text: mass flow has the codes 0 to 23, so
    // 24 yields "", and 21 does the same for TOTUNITVOL. TOTASSIGN at 0 also yields "", even with
    // a unit variable set.
    const Case cases[] = {
        // Row texts and unit texts differ for density and temperature.
        {"MEASVARDENSITY", {{"SYSUNITDENSITY", i2(5)}}, "|en|SD4°C"},
        {"MEASVARTEMPERATURE", {{"SYSUNITTEMPERATURE", i2(0)}}, "|en|°C"},
        {"MEASVARMASSFLOW", {{"SYSUNITMASSFLOW", i2(23)}}, "|en|ton/d"},
        {"MEASVARMASSFLOW", {{"SYSUNITMASSFLOW", i2(24)}}, ""},
        {"MEASVARVOLFLOW", {{"SYSUNITVOLFLOW", i2(83)}}, "|en|imp.bbl/d PETR."},
        {"HMIHUNDREDPERCENTMASSFLOW", {{"SYSUNITMASSFLOW", i2(6)}}, "|en|kg/h"},
        {"HMIHUNDREDPERCENTVOLFLOW", {{"SYSUNITVOLFLOW", i2(17)}}, "|en|l/m"},
        // The totalizer's unit variable is the one of the quantity it counts.
        {"TOTSUM", {{"TOTASSIGN", i2(1)}, {"TOTUNITMASS", i2(1)}, {"TOTUNITVOL", i2(4)}}, "|en|kg"},
        {"TOTSUM", {{"TOTASSIGN", i2(2)}, {"TOTUNITMASS", i2(1)}, {"TOTUNITVOL", i2(4)}}, "|en|l"},
        {"TOTSUMTOT", {{"TOTASSIGN", i2(2)}, {"TOTUNITVOL", i2(20)}}, "|en|imp.bbl PETROCH."},
        {"TOTOVERFLOW", {{"TOTASSIGN", i2(1)}, {"TOTUNITMASS", i2(1)}}, "|en|E7 kg"},
        {"TOTOVERFLOW", {{"TOTASSIGN", i2(2)}, {"TOTUNITVOL", i2(0)}}, "|en|E7 cm³"},
        {"TOTSUM", {{"TOTASSIGN", i2(0)}, {"TOTUNITMASS", i2(1)}}, ""},
        {"TOTSUMTOT", {{"TOTASSIGN", i2(0)}, {"TOTUNITMASS", i2(1)}}, ""},
        {"TOTOVERFLOW", {{"TOTASSIGN", i2(0)}, {"TOTUNITMASS", i2(1)}}, ""},
        {"TOTOVERFLOW", {{"TOTASSIGN", i2(2)}, {"TOTUNITVOL", i2(21)}}, ""},
        // Fixed texts, whatever the assignment.
        {"TOTSUMINVENT", {{"TOTASSIGN", i2(2)}}, "|en|kg"},
        {"TOTOVERFLOWINVENT", {{"TOTASSIGN", i2(2)}}, "|en|E7 kg"},
        {"HMIACCESSCODE", {}, "|en|"},
    };
    // The index goes into the failure message because several cases share a name.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(attrsWith(cases[i].values, cases[i].name)["unit_text"], cases[i].unit) << "case " << i;

    // Variables without a unit leave the kernel's unit text untouched.
    EXPECT_FALSE(attrsWith({}, "MEASVARDISPTESTPOINT").contains("unit_text"));
}

// Valid and Write are separate results and have to be read together. TOTSUMTOT keeps its Write
// flag at lock 2 while it is not valid, whereas TOTSUM stays valid at lock 2 and loses Write
// instead.
TEST(DisplayVariables, WritabilityAndValidityByAccessState) {
    struct Case {
        const char* name;
        std::int16_t lock;
        bool valid, write;
    };
    const Case cases[] = {
        // Sums and overflows: readable always, writable by the administrator.
        {"TOTSUM", 2, true, false},
        {"TOTSUM", 3, true, true},
        {"TOTOVERFLOW", 1, true, false},
        {"TOTOVERFLOW", 3, true, true},
        // The inventory: seen by service and administrator, written by the latter.
        {"TOTSUMINVENT", 0, false, false},
        {"TOTSUMINVENT", 1, false, false},
        {"TOTSUMINVENT", 2, true, false},
        {"TOTSUMINVENT", 3, true, true},
        {"TOTOVERFLOWINVENT", 2, true, false},
        {"TOTOVERFLOWINVENT", 3, true, true},
        // Seen by the administrator only, then writable.
        {"TOTSUMTOT", 2, false, true},
        {"TOTSUMTOT", 3, true, true},
        {"MEASVARDISPTESTPOINT", 3, true, true},
        {"HMIDISPLAYTYPE", 1, false, true},
        // The access state itself and the measured values are never written here.
        {"HMISTATELOCKING", 3, true, false},
        {"MEASVARDENSITY", 3, true, false},
    };
    // The lock state is the only input of these cases and is set again in each round, so a shared
    // kernel is enough.
    Loaded d;
    for (const Case& c : cases) {
        d.set("HMISTATELOCKING", i2(c.lock));
        json j = d.attrs(kKindVariable, c.name);
        EXPECT_EQ(j["valid"], c.valid) << c.name << " lock " << c.lock;
        EXPECT_EQ(j["handling"], (json{{"read", true}, {"write", c.write}})) << c.name << " lock " << c.lock;
    }
}

TEST(DisplayVariables, AssignmentSwitchesComeInPairsForTheAdministrator) {
    std::vector<std::string> names;
    const vars::BlockView measured = vars::measuredVariables();
    // The names come from the packed rows themselves, so a new switch with this ending is picked
    // up here and changes the count checked below.
    for (const vars::PackedVariable& v : measured.rows) {
        std::string n = measured.text(v.name);
        // "CYCASSIGN" has nine characters, so the length test leaves out a variable whose whole
        // name is that ending.
        if (n.size() > 9 && n.ends_with("CYCASSIGN")) names.push_back(n);
    }
    // Without this check an empty list would let the loop pass without testing anything.
    ASSERT_EQ(names.size(), 9u);
    Loaded d;
    for (const std::string& n : names) {
        for (std::int16_t lock : {2, 3}) {
            d.set("HMISTATELOCKING", i2(lock));
            json first = d.attrs(kKindVariable, n);
            // The twin's name is the first name with "ESS" appended, so it ends in "CYCASSIGNESS".
            json twin = d.attrs(kKindVariable, n + "ESS");
            EXPECT_EQ(first["valid"], lock == 3) << n;
            // The messages are taken out of both exports so that the comparison covers the
            // remaining attributes. The twin's validity is checked only through that equality.
            first.erase("messages");
            twin.erase("messages");
            EXPECT_EQ(first, twin) << n;  // name apart, the twin is the same
            EXPECT_EQ(rowValues(first["type"]), (std::vector<int>{0, 1})) << n;
        }
    }
}

TEST(DisplayVariables, FormatsAndRanges) {
    struct Case {
        const char* name;
        const char* format;
        // Kept as json so that a literal carries its number type along: 0 is an integer and 1e21
        // is a real. The checks at the end of the loop depend on that difference.
        json min, max;
    };
    const Case cases[] = {
        {"HMIACCESSCODE", "4.0f", 0, 9999},
        {"HMILCDCONTRAST", "4.0f", 10, 100},
        {"HMIHUNDREDPERCENTMASSFLOW", "7.6f", -1e21, 1e21},
        {"MEASVARDENSITY", "7.6f", 0, 1e21},
        {"SYSPARAFLOWDAMPING", "7.6f", 0, 100},
        {"TOTSUMINVENT", "7.6f", -1e21, 1e21},
        {"TOTOVERFLOWINVENT", "7.0f", -1e21, 1e21},
    };
    Loaded d{{"HMISTATELOCKING", i2(3)}};
    for (const Case& c : cases) {
        json t = d.attrs(kKindVariable, c.name)["type"];
        EXPECT_EQ(t["display_format"], c.format) << c.name;
        EXPECT_EQ(t["edit_format"], c.format) << c.name;
        // Whole bounds go to the kernel as integers, the others as reals.
        EXPECT_EQ(t["min"], c.min) << c.name;
        EXPECT_EQ(t["max"], c.max) << c.name;
        // Needed beside the comparison of values because json treats 0 and 0.0 as equal. This line
        // tells an integer bound from a real one.
        EXPECT_EQ(t["min"].is_number_integer(), c.min.is_number_integer()) << c.name;
        EXPECT_EQ(t["max"].is_number_integer(), c.max.is_number_integer()) << c.name;
    }
}

TEST(DisplayVariables, MethodListsAreSetPreEditPostReadPostEditPostWrite) {
    Loaded d;
    d.attrs(kKindVariable, "HMIPRIVATECODE");
    std::vector<std::string> order;
    for (const std::string& l : d.lines("Actions(")) {
        // Steps over the eight characters of ".putref_". The search for '(' then starts behind the
        // parenthesis of "Variable(", so a line with ".putref_PostReadActions(" yields
        // "PostReadActions".
        std::size_t at = l.find(".putref_") + 8;
        order.push_back(l.substr(at, l.find('(', at) - at));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"PostReadActions", "PostEditActions", "PostWriteActions"}));

    // The code is sent first, then the access state and the code are read back.
    json j = d.attrs(kKindVariable, "HMIACCESSCODE");
    EXPECT_EQ(j["post_edit_actions"], json::parse(R"([{"name":"send_HMIACCESSCODE","kind":4},
                                                      {"name":"rd_HMISTATELOCKING","kind":4},
                                                      {"name":"rd_HMIACCESSCODE","kind":4}])"));
    EXPECT_EQ(j["post_write_actions"], json::parse(R"([{"name":"SetFloatValToZero","kind":4}])"));
    // HMIPRIVATECODE has no pre-edit list, so that kind is checked on this variable instead.
    EXPECT_EQ(attrsWith({}, "SYSPARAMEASURINGMODE")["pre_edit_actions"],
              json::parse(R"([{"name":"IsRelSymmetry","kind":4}])"));
}

// The record is reduced to value reads, handling and unit text, and the order of what is left is
// compared exactly. Other calls may move between these lines without failing the test.
TEST(DisplayVariables, LockStateIsReadAfterClearingHandlingAndTheAssignmentBeforeTheUnit) {
    Loaded d{{"HMISTATELOCKING", i2(3)}, {"TOTASSIGN", i2(2)}, {"TOTUNITVOL", i2(4)}};
    d.attrs(kKindVariable, "TOTSUM");
    std::vector<std::string> seen;
    for (const std::string& l : d.lines())
        if (l.find(".get_Value") != std::string::npos || l.find("put_Handling") != std::string::npos ||
            l.find("put_UnitText") != std::string::npos)
            seen.push_back(l);
    // The unit text is emptied before TOTASSIGN is read, so an assignment without a unit ends with
    // an empty text and not with an old one. TOTASSIGN comes before TOTUNITVOL because its value
    // decides which unit variable is read at all: 2 leads to TOTUNITVOL, whose code 4 gives
    // "|en|l".
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Variable(TOTSUM).put_Handling(0, false)",
                        "Variable(TOTSUM).put_Handling(1, false)",
                        "Variable(HMISTATELOCKING).get_Value -> I2:3",
                        "Variable(TOTSUM).put_Handling(1, true)",
                        "Variable(TOTSUM).put_Handling(0, true)",
                        "Variable(TOTSUM).put_UnitText(\"\")",
                        "Variable(TOTASSIGN).get_Value -> I2:2",
                        "Variable(TOTUNITVOL).get_Value -> I2:4",
                        "Variable(TOTSUM).put_UnitText(\"|en|l\")",
                    }));
}
