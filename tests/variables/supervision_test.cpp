// Supervision, process parameters, version information and HART
// communication, seen through the reference kernel: units that follow an
// assignment, the density window, what the access state and the fitted I/O
// blocks offer, the operating hours' scaling and the identification texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/show.h"
#include "tests/support/trace.h"
#include "variables/blocks.h"

using namespace zeb;
using nlohmann::json;
using zeb::test::Loaded;
using zeb::test::show;

namespace {

// The whole multilingual label that row 1 of PROCPARAMEASUREFLUID must carry. The window test
// compares it as one string, so a change to any of the four translations fails that test.
constexpr const char* kStart = "|en|START|de|START|fr|DEPART|it|AVVIO";

// Keeps the rows in reply order, so comparing the result with a list also pins the order of the
// rows. The reply must hold type.enum: a missing key in a const json is undefined behaviour, not
// an empty list.
std::vector<int> rowValues(const json& j) {
    std::vector<int> out;
    for (const json& r : j["type"]["enum"]) out.push_back(r["value"].get<int>());
    return out;
}

// The variables resolved while the variable's type was filled (after the
// validity rule and handling), in reading order.
std::vector<std::string> readsForType(Loaded& d, const std::string& variable) {
    // The second argument names the call that marks where the type begins. Repeated names stay in
    // the result, which lets the tests below tell a fresh read from a remembered value.
    return zeb::test::resolvedVariables(zeb::test::recorded(d.kernel, [&] { d.attrs(kKindVariable, variable); }),
                                        "put_TypeCode");
}

// Every variable of the four blocks.
std::vector<const char*> blockNames() {
    // Collects plain pointers, not copies of the names, so the texts must outlive both the loop's
    // own copy of each block and this function. The braced list compiles only while the four
    // functions return the same type.
    std::vector<const char*> out;
    for (auto block :
         {vars::supervisionVariables(), vars::processVariables(), vars::versionVariables(), vars::hartCommVariables()})
        for (const vars::PackedVariable& v : block.rows) out.push_back(block.text(v.name));
    return out;
}

}  // namespace

// Each case sets all four system units and one selector, then asks for the unit of the dependent
// variable. The expected text shows which system unit was followed, or that none was.
TEST(SupervisionUnits, FollowWhatIsSimulatedOrCutOff) {
    struct Case {
        const char* variable;
        const char* selector;
        Var value;
        // An empty string here means that unit_text is present and empty. A missing key would not
        // compare equal to it.
        const char* unit;
    };
    // The 6.0 case also shows that a double selects a unit as an integer does. Zero, null and, for
    // the cutoff, an empty selector give no unit.
    const Case cases[] = {
        {"SUPERVISIONSIMVAL", "SUPERVISIONSIMMEASVAR", Var::i2(1), "|en|kg/h"},
        {"SUPERVISIONSIMVAL", "SUPERVISIONSIMMEASVAR", Var::i2(2), "|en|m³/h"},
        // Density and temperature, although the selector offers neither.
        {"SUPERVISIONSIMVAL", "SUPERVISIONSIMMEASVAR", Var::i2(4), "|en|lb/ft³"},
        {"SUPERVISIONSIMVAL", "SUPERVISIONSIMMEASVAR", Var::r8(6.0), "|en|°F"},
        {"SUPERVISIONSIMVAL", "SUPERVISIONSIMMEASVAR", Var::i2(0), ""},
        {"SUPERVISIONSIMVAL", "SUPERVISIONSIMMEASVAR", Var::i2(3), ""},
        {"SUPERVISIONSIMVAL", "SUPERVISIONSIMMEASVAR", Var::null(), ""},
        {"PROCPARALOWFLOWCUTONVAL", "PROCPARAASSIGNLOWFLOW", Var::i2(1), "|en|kg/h"},
        {"PROCPARALOWFLOWCUTONVAL", "PROCPARAASSIGNLOWFLOW", Var::i2(2), "|en|m³/h"},
        {"PROCPARALOWFLOWCUTONVAL", "PROCPARAASSIGNLOWFLOW", Var::i2(0), ""},
        {"PROCPARALOWFLOWCUTONVAL", "PROCPARAASSIGNLOWFLOW", Var::i2(4), ""},  // no density for the cutoff
        {"PROCPARALOWFLOWCUTONVAL", "PROCPARAASSIGNLOWFLOW", Var(), ""},
    };
    for (const Case& c : cases) {
        // The four units have different texts, so following the wrong one shows. With selector 2
        // the unit must come from SYSUNITVOLFLOW and read m³/h; kg/h would mean that
        // SYSUNITMASSFLOW was used. A new fixture per case keeps the previous selector out.
        Loaded d{{"SYSUNITMASSFLOW", Var::i2(6)},
                 {"SYSUNITVOLFLOW", Var::i2(10)},
                 {"SYSUNITDENSITY", Var::i2(11)},
                 {"SYSUNITTEMPERATURE", Var::i2(2)},
                 {c.selector, c.value}};
        EXPECT_EQ(d.attrs(kKindVariable, c.variable)["unit_text"], c.unit) << c.variable << " " << c.selector;
    }

    // The adjustment values and the set value are densities, whatever is assigned.
    for (const char* name : {"PROCPARAEPDEMPTYADJUST", "PROCPARAEPDFULLADJUST", "PROCPARADENSITYSETVAL"}) {
        // An assignment of 1 gives the cutoff kg/h in the cases above, so it would show here if
        // one of these variables followed it by mistake.
        Loaded d{{"SYSUNITDENSITY", Var::i2(11)}, {"PROCPARAASSIGNLOWFLOW", Var::i2(1)}};
        EXPECT_EQ(d.attrs(kKindVariable, name)["unit_text"], "|en|lb/ft³") << name;
        // The same fixture is asked again after the change. Code 99 yields no text, so the lb/ft³
        // of the first request must not linger.
        d.set("SYSUNITDENSITY", Var::i2(99));
        EXPECT_EQ(d.attrs(kKindVariable, name)["unit_text"], "") << name;
    }
}

// A measured density of 1000 gives 900 to 1100. Zero narrows the range to the single point 0, and
// an empty density does the same because it counts as 0.
TEST(SupervisionDensityWindow, SetValueRangeIsTheMeasuredDensityPlusMinusTenPercent) {
    struct Case {
        Var density;
        double min, max;
    };
    for (const Case& c : {Case{Var::i2(1000), 900.0, 1100.0}, Case{Var::r8(0.0), 0.0, 0.0}, Case{Var(), 0.0, 0.0}}) {
        Loaded d{{"MEASVARDENSITY", c.density}};
        json t = d.attrs(kKindVariable, "PROCPARADENSITYSETVAL")["type"];
        // The comparison allows a few units in the last place, so rounding in the ten percent
        // arithmetic does not fail the test.
        EXPECT_DOUBLE_EQ(t["min"].get<double>(), c.min);
        EXPECT_DOUBLE_EQ(t["max"].get<double>(), c.max);
    }
}

// Row 1, the start command, is offered while the set value lies within ten percent of the measured
// density, bounds included. Row 0 is offered in every case.
TEST(SupervisionDensityWindow, FluidMeasurementStartsOnlyInsideTheWindow) {
    struct Case {
        Var density, set;
        bool start;
    };
    // For 1000 the bounds 900 and 1100 still start, while 899.5 and 1100.5 do not. A float 2.0
    // against a double 2.2 meets the upper bound across two number types. An empty set value
    // against 1000 fails because 0 is below 900, and null on either side fails the comparison.
    const Case cases[] = {
        {Var::i2(1000), Var::i2(900), true},
        {Var::i2(1000), Var::i2(1100), true},
        {Var::i2(1000), Var::r8(1000.5), true},
        {Var::i2(1000), Var::r8(1100.5), false},
        {Var::i2(1000), Var::r8(899.5), false},
        {Var::r4(2.0f), Var::r8(2.2), true},
        {Var::i2(0), Var::i2(0), true},
        {Var::i2(0), Var::r8(0.001), false},
        {Var(), Var(), true},
        {Var::i2(1000), Var(), false},  // empty counts as 0
        {Var::null(), Var::i2(1000), false},
        {Var::i2(1000), Var::null(), false},
    };
    for (const Case& c : cases) {
        Loaded d{{"MEASVARDENSITY", c.density}, {"PROCPARADENSITYSETVAL", c.set}};
        json j = d.attrs(kKindVariable, "PROCPARAMEASUREFLUID");
        std::vector<int> expected = c.start ? std::vector<int>{0, 1} : std::vector<int>{0};
        EXPECT_EQ(rowValues(j), expected) << show(c.density) << " " << show(c.set);
        // Row 1 exists only when starting is allowed, so its label may be looked up only then.
        if (c.start) {
            EXPECT_EQ(j["type"]["enum"][1]["description"], kStart);
        }
        // The declared maximum stays 1 even when row 1 is left out; it does not shrink to the
        // highest row on offer.
        EXPECT_EQ(j["type"]["max_enum_value"], 1);
    }

    // Each bound compares freshly read operands.
    Loaded d{{"MEASVARDENSITY", Var::i2(1000)}, {"PROCPARADENSITYSETVAL", Var::i2(1000)}};
    // Two bounds with two operands each make four reads, the set value first each time. Keeping an
    // operand from the first comparison for the second would shorten this list.
    EXPECT_EQ(readsForType(d, "PROCPARAMEASUREFLUID"),
              (std::vector<std::string>{"PROCPARADENSITYSETVAL", "MEASVARDENSITY", "PROCPARADENSITYSETVAL",
                                        "MEASVARDENSITY"}));

    // Adjusting the density follows the measurement.
    for (auto [measured, expected] : {std::pair{1, std::vector<int>{0, 1}}, std::pair{0, std::vector<int>{0}}}) {
        // Nothing else is set, so the difference between the two results comes from
        // PROCPARAMEASUREFLUID alone.
        Loaded e{{"PROCPARAMEASUREFLUID", Var::i2(static_cast<std::int16_t>(measured))}};
        EXPECT_EQ(rowValues(e.attrs(kKindVariable, "PROCPARADENSITYADJ")), expected);
    }
}

// State 2 opens the service rows but not writing; state 3 opens both. Empty and null states behave
// like state 1, the most restricted one in the table.
TEST(SupervisionAccess, RowsAndWritabilityFollowTheAccessState) {
    const std::vector<int> serviceErrors = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    const std::vector<int> customerErrors = {0, 19, 43, 44, 45, 46, 47, 48, 49, 56, 60, 88, 89};
    // Puts the service rows between 0 and 19, giving 0, 1 to 17, 19, 43 and so on. The leading 0
    // of the customer list is skipped the second time, since the order and number of rows are
    // compared exactly.
    auto withService = [&] {
        std::vector<int> v = {0};
        v.insert(v.end(), serviceErrors.begin(), serviceErrors.end());
        v.insert(v.end(), customerErrors.begin() + 1, customerErrors.end());
        return v;
    }();
    struct Case {
        Var lock;
        std::vector<int> reset;
        bool service;
        bool write;
    };
    // State 2 offers reset rows 0, 1 and 3 but not 2, so a higher state does not simply extend the
    // list at its end.
    const Case cases[] = {
        {Var::i2(1), {0, 1}, false, false},     {Var::i2(2), {0, 1, 3}, true, false},
        {Var::i2(3), {0, 1, 2, 3}, true, true}, {Var::r8(3.0), {0, 1, 2, 3}, true, true},
        {Var(), {0, 1}, false, false},          {Var::null(), {0, 1}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.lock));
        Loaded d{{"HMISTATELOCKING", c.lock}};
        EXPECT_EQ(rowValues(d.attrs(kKindVariable, "SUPERVISIONRST")), c.reset);
        json errors = d.attrs(kKindVariable, "SUPERVISIONASSIGNSYSERROR");
        EXPECT_EQ(rowValues(errors), c.service ? withService : customerErrors);
        // The maximum is the same in every state and lies far above 89, the highest row listed
        // here.
        EXPECT_EQ(errors["type"]["max_enum_value"], 380);
        // The whole handling object is compared, so reading must stay allowed in every state while
        // writing needs state 3.
        for (const char* name : {"SUPERVISIONOPERATIONHOURS", "PROCPARAZEROPOINT"})
            EXPECT_EQ(d.attrs(kKindVariable, name)["handling"], (json{{"read", true}, {"write", c.write}})) << name;
    }
}

TEST(SupervisionAccess, GroupConditionIsReadOnceAndEachOtherRowReadsAnew) {
    Loaded d{{"HMISTATELOCKING", Var::i2(2)}};
    // Two reads of HMISTATELOCKING serve all 17 service rows. is_FreqAssign is read twice because
    // its rows 23 and 64 lie on either side of row 27, which depends on is_PulseAssign.
    EXPECT_EQ(readsForType(d, "SUPERVISIONASSIGNSYSERROR"),
              (std::vector<std::string>{"HMISTATELOCKING", "HMISTATELOCKING", "is_FreqAssign", "is_PulseAssign",
                                        "is_FreqAssign", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4"}));
    EXPECT_EQ(readsForType(d, "SUPERVISIONRST"), std::vector<std::string>(3, "HMISTATELOCKING"));

    // The pre-edit list comes after the handling, before the post-edit list.
    d.kernel.recorder().clear();
    d.attrs(kKindVariable, "SUPERVISIONASSIGNSYSERROR");
    std::vector<std::string> order;
    // Stores the matched marker instead of the full line. A call made twice would add a second
    // entry, so the comparison checks that each happens once as well as their order.
    for (const std::string& l : d.lines())
        for (const char* m : {".put_Handling(0, true)", ".putref_PreEditActions(", ".putref_PostEditActions("})
            if (l.find(m) != std::string::npos) order.push_back(m);
    EXPECT_EQ(order, (std::vector<std::string>{".put_Handling(0, true)", ".putref_PreEditActions(",
                                               ".putref_PostEditActions("}));
}

TEST(SupervisionAccess, RowsOfFittedAndAssignedBlocks) {
    struct Case {
        const char* variable;
        const char* condition;
        std::int16_t value;
        std::vector<int> added;  // rows that the condition adds
    };
    // Each case changes one variable from its unset state. An assignment of 11 adds no simulation
    // row, which shows that not every assigned quantity can be simulated.
    const Case cases[] = {
        {"SUPERVISIONASSIGNSYSERROR", "is_FreqAssign", 1, {23, 64}},
        {"SUPERVISIONASSIGNSYSERROR", "is_PulseAssign", 1, {27}},
        {"SUPERVISIONASSIGNSYSERROR", "HWBLOCKTABLEENTRY3", 72, {76}},
        {"SUPERVISIONASSIGNSYSERROR", "HWBLOCKTABLEENTRY4", 76, {84}},
        {"SUPERVISIONRSTFCTBLOCKFAILURE", "HWBLOCKTABLEENTRY2", 68, {8}},
        {"SUPERVISIONRSTFCTBLOCKFAILURE", "HWBLOCKTABLEENTRY3", 72, {9}},
        {"SUPERVISIONRSTFCTBLOCKFAILURE", "HWBLOCKTABLEENTRY4", 76, {10}},
        // Simulation offers the quantity that the output is assigned to (2 mass, 5 volume flow).
        {"SUPERVISIONSIMMEASVAR", "CURROUTPASSIGN", 2, {1}},
        {"SUPERVISIONSIMMEASVAR", "CURROUTPASSIGN", 5, {2}},
        {"SUPERVISIONSIMMEASVAR", "CURROUTPASSIGN", 11, {}},
    };
    for (const Case& c : cases) {
        Loaded off;
        std::vector<int> base = rowValues(off.attrs(kKindVariable, c.variable));
        Loaded on{{c.condition, Var::i2(c.value)}};
        std::vector<int> rows = rowValues(on.attrs(kKindVariable, c.variable));
        std::vector<int> added;
        // Both set_difference and includes need ascending input. The rows arrive in reply order,
        // so a variable belongs in this table only if it lists its rows by value.
        std::set_difference(rows.begin(), rows.end(), base.begin(), base.end(), std::back_inserter(added));
        EXPECT_EQ(added, c.added) << c.variable << " " << c.condition << "=" << c.value;
        // The difference shows only rows gained. This check catches a condition that also removes
        // a row of the unset state.
        EXPECT_TRUE(std::includes(rows.begin(), rows.end(), base.begin(), base.end())) << c.variable;
    }
}

TEST(SupervisionTypes, OperatingHoursScaledLastAndIdentificationTextsSized) {
    Loaded d;
    // Texts named here must have size 17; a text that is not listed is expected to have size 16.
    const std::set<std::string> wide = {"SUPERVISIONPRESENTSYSCONDSTRING", "SUPERVISIONPREVIOUSSYSCONDSTRING",
                                        "VERSIONINFOINPOUTPHWREV",         "VERSIONINFOINPOUTPHWID",
                                        "VERSIONINFOINPOUTPSWREV",         "VERSIONINFOINPOUTPSWID",
                                        "VERSIONINFOINPOUTPPRODID"};
    int texts = 0;
    std::vector<const char*> names = blockNames();
    // Without fixed counts, a block that lost variables would pass the loop unnoticed. Adding a
    // variable to one of the four blocks means updating this number.
    EXPECT_EQ(names.size(), 53u);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        json j = d.attrs(kKindVariable, name);
        EXPECT_FALSE(j.contains("error"));
        const json& t = j["type"];
        if (t["code"] == 0) {
            bool hours = std::string(name) == "SUPERVISIONOPERATIONHOURS";
            // The library compares json numbers by value across integer and floating types, so
            // json(1) also matches a factor stored as 1.0.
            EXPECT_EQ(t["scaling_factor"], hours ? json(0.00027778) : json(1));
        }
        if (t["code"] != 7) continue;
        ++texts;
        // Compares the complete type object, so an extra property on a text fails as well as a
        // wrong size.
        EXPECT_EQ(t, (json{{"code", 7}, {"fresh", false}, {"size", wide.count(name) ? 17 : 16}}));
        EXPECT_FALSE(j.contains("unit_text"));
        // Of the texts, only the device name may be written.
        EXPECT_EQ(j["handling"]["write"], std::string(name) == "VERSIONINFODEVICENAME");
    }
    EXPECT_EQ(texts, 21);

    // The second scaling is the last thing written.
    d.kernel.recorder().clear();
    d.attrs(kKindVariable, "SUPERVISIONOPERATIONHOURS");
    std::vector<std::string> lines = d.lines("TypeSpec#");
    // Guards the index below: with fewer than two lines, size() - 2 would wrap round to a huge
    // unsigned value.
    ASSERT_GE(lines.size(), 2u);
    // Fixing the last two lines proves the order: the maximum is written first, and the hours'
    // factor then replaces whatever scaling was set before it.
    EXPECT_NE(lines[lines.size() - 2].find(".put_MaxValue(0, R8:1e+21)"), std::string::npos);
    EXPECT_NE(lines.back().find(".put_ScalingFactor(R8:0.00027778)"), std::string::npos);
}
