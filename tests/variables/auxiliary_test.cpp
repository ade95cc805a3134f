// The unit variables with the unit texts that follow them, and the
// generator's helper variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "variables/units.h"

namespace zeb::test {
namespace {

// Flattens the exported "enum" array into (value, description) pairs in the order the kernel
// exported them. The pair type is the one textsOf returns, so a kernel variable and a unit table
// can be compared with a single EXPECT_EQ that covers codes, texts and order together. The help
// text is dropped here and has to be checked separately.
std::vector<std::pair<int, std::string>> rowsOf(const json& type) {
    std::vector<std::pair<int, std::string>> out;
    for (const json& r : type["enum"]) out.emplace_back(r["value"].get<int>(), r["description"].get<std::string>());
    return out;
}

// Gives a unit table the same shape as rowsOf gives an exported type. A code that is missing,
// doubled or out of order in the table therefore shows up as a plain inequality of the two
// vectors.
std::vector<std::pair<int, std::string>> textsOf(const vars::UnitTable& t) {
    std::vector<std::pair<int, std::string>> out;
    for (const vars::UnitCode& c : t.codes) out.emplace_back(c.code, c.text);
    return out;
}

// Cuts four characters without looking at them, so the text must start with a four-character
// marker: "|en|kg" becomes "kg". A text shorter than four characters makes substr throw.
std::string withoutMarker(const std::string& s) { return s.substr(4); }  // "|en|"

// ---- unit variables and unit texts ------------------------------------------------------

TEST(UnitVariables, RowsCountFromZeroAndFlowCodesAreFourTimesUnitPlusTime) {
    Loaded d;
    // The flow variables have four rows for each row of their quantity: 24 = 4 * 6 for mass and 84
    // = 4 * 21 for volume. The division by 4 further down stays within the quantity's rows only
    // while these counts keep that ratio.
    const std::pair<const char*, int> sizes[] = {
        {"SYSUNITMASSFLOW", 24}, {"SYSUNITMASS", 6},        {"SYSUNITVOLFLOW", 84},        {"SYSUNITVOL", 21},
        {"SYSUNITDENSITY", 20},  {"SYSUNITTEMPERATURE", 4}, {"SYSUNITNOMINALDIAMETER", 2}, {"TOTUNITMASS", 6},
        {"TOTUNITVOL", 21}};
    // Filled in the loop and kept after it, because the later checks compare the rows of different
    // variables with each other.
    std::map<std::string, std::vector<std::pair<int, std::string>>> rows;
    for (auto [name, count] : sizes) {
        json j = d.attrs(kKindVariable, name);
        rows[name] = rowsOf(j["type"]);
        SCOPED_TRACE(name);
        // Has to be an ASSERT: the next line indexes the rows up to count, which would run past
        // the end of a shorter list.
        ASSERT_EQ(rows[name].size(), static_cast<std::size_t>(count));
        // Proves that the position of a row equals its code. The lookup rows[quantity][code / 4]
        // below relies on this.
        for (int i = 0; i < count; ++i) EXPECT_EQ(rows[name][i].first, i);
        EXPECT_EQ(j["type"]["max_enum_value"], count - 1);
        EXPECT_EQ(j["type"]["size"], 1);
        EXPECT_EQ(j["handling"], (json{{"read", true}, {"write", true}}));
        for (const json& r : j["type"]["enum"]) EXPECT_EQ(r["help"], "");
    }
    EXPECT_EQ(rows["TOTUNITMASS"], rows["SYSUNITMASS"]);
    EXPECT_EQ(rows["TOTUNITVOL"], rows["SYSUNITVOL"]);

    // The time base follows the quantity's base symbol: "US bbl NORM.FL." -> "US bbl/h NORM.".
    const char* times[] = {"/s", "/m", "/h", "/d"};
    for (auto [flow, quantity] : {std::pair{"SYSUNITMASSFLOW", "SYSUNITMASS"}, {"SYSUNITVOLFLOW", "SYSUNITVOL"}}) {
        for (auto& [code, text] : rows[flow]) {
            // The flow code divided by 4 picks the unit and the remainder picks the time. Mass
            // flow code 6 gives 6 / 4 = 1, which is "kg", and 6 % 4 = 2, which is "/h", so the
            // text has to begin with "|en|kg/h".
            std::string unit = withoutMarker(rows[quantity][code / 4].second);
            // The base symbol ends at the first blank, but the blank inside "US " must not count,
            // so the search starts at 3 for those units: "US bbl NORM.FL." is cut at index 6 and
            // gives "US bbl". Without a blank, find_first_of returns npos and the whole unit is
            // the base.
            std::string base = unit.substr(0, unit.find_first_of(" ", unit.rfind("US ") == 0 ? 3 : 0));
            SCOPED_TRACE(text + " from " + unit);
            // Only the beginning is compared, since the rest of the text can be shortened in the
            // flow variable: "imp.bbl PETROCH." goes with "imp.bbl/d PETR.".
            EXPECT_EQ(text.rfind("|en|" + base + times[code % 4], 0), 0u);
        }
    }
}

// Compares the unit tables used for unit texts with the rows the kernel exports for the same
// variables. Four tables must repeat the rows exactly; six others are checked against a rule that
// turns the row text into the unit text.
TEST(UnitVariables, UnitTextTablesHaveOneTextForEveryCodeOfTheirVariable) {
    Loaded d;
    auto rows = [&](const char* v) { return rowsOf(d.attrs(kKindVariable, v)["type"]); };
    using namespace vars::units;
    // Unchanged row texts.
    EXPECT_EQ(textsOf(massFlow), rows("SYSUNITMASSFLOW"));
    EXPECT_EQ(textsOf(volumeFlow), rows("SYSUNITVOLFLOW"));
    EXPECT_EQ(textsOf(totalizerMass), rows("TOTUNITMASS"));
    EXPECT_EQ(textsOf(totalizerVolume), rows("TOTUNITVOL"));
    // Derived texts, code by code.
    struct Derived {
        const vars::UnitTable* table;
        const char* variable;
        // Turns a row text into the expected unit text. It is a plain function pointer, so the
        // lambdas in the table below cannot capture anything.
        std::string (*from)(int code, const std::string& row);
    };
    const Derived derived[] = {
        {&density, "SYSUNITDENSITY",
         [](int code, const std::string& row) {
             std::string t = row;
             // Codes 5 to 10 carry "ø" in the row and "°" in the unit text. The length is taken
             // from a string because the character takes more than one byte in UTF-8. If one of
             // these rows had no "ø", find would return npos and replace would throw.
             if (code >= 5 && code <= 10) t.replace(t.find("ø"), std::string("ø").size(), "°");
             return t;
         }},
        {&temperature, "SYSUNITTEMPERATURE", [](int, const std::string& row) { return row.substr(0, row.find(" (")); }},
        {&massPerPulse, "SYSUNITMASS", [](int, const std::string& row) { return row + "/P"; }},
        {&volumePerPulse, "SYSUNITVOL", [](int, const std::string& row) { return row + "/P"; }},
        {&totalizerMassOverflow, "TOTUNITMASS", [](int, const std::string& row) { return "|en|E7 " + row.substr(4); }},
        {&totalizerVolumeOverflow, "TOTUNITVOL", [](int, const std::string& row) { return "|en|E7 " + row.substr(4); }},
    };
    for (const Derived& t : derived) {
        SCOPED_TRACE(t.variable);
        EXPECT_EQ(t.table->variable, std::string(t.variable));
        auto expected = rows(t.variable);
        // Only the text is replaced; the code stays as the kernel exported it, so the comparison
        // after this still covers codes and order.
        for (auto& [code, text] : expected) text = t.from(code, text);
        EXPECT_EQ(textsOf(*t.table), expected);
    }
    // The loop above derives its expectation from the rows, so a few literal texts pin both sides:
    // the unit text has the degree sign where the row of the same code keeps "ø".
    EXPECT_EQ(density.codes[5].text, std::string("|en|SD4°C"));
    EXPECT_EQ(rows("SYSUNITDENSITY")[5].second, "|en|SD4øC");
    EXPECT_EQ(temperature.codes[0].text, std::string("|en|°C"));
    EXPECT_EQ(totalizerVolumeOverflow.codes[20].text, std::string("|en|E7 imp.bbl PETROCH."));
}

TEST(UnitVariables, ValidityAndPostEditMethods) {
    struct Case {
        const char* variable;
        std::vector<const char*> finished;  // the list as the kernel runs it
    };
    const Case cases[] = {{"SYSUNITMASS", {"send_SYSUNITMASS", "SetTotalizerMassUnit"}},
                          {"SYSUNITVOL", {"send_SYSUNITVOL", "SetTotalizerVolUnit"}},
                          {"SYSUNITDENSITY", {"give_update_notice"}},
                          {"TOTUNITVOL", {"give_update_notice"}}};
    // Both values decide the validity table at the end of the test: with CURROUTPASSIGN at 5 the
    // volume units are valid and the mass units are not, while TOTASSIGN at 1 makes TOTUNITMASS
    // valid and TOTUNITVOL invalid.
    Loaded d{{"CURROUTPASSIGN", Var::i2(5)}, {"TOTASSIGN", Var::i2(1)}};
    for (const Case& c : cases) {
        json list = d.attrs(kKindVariable, c.variable)["post_edit_actions"];
        std::vector<std::string> names;
        for (const json& e : list) names.push_back(e["name"]);
        // The expected names are copied into strings so that the comparison is by content and not
        // by pointer. The order of the list counts too.
        EXPECT_EQ(names, std::vector<std::string>(c.finished.begin(), c.finished.end())) << c.variable;
    }
    const std::pair<const char*, bool> valid[] = {
        {"SYSUNITMASSFLOW", false}, {"SYSUNITMASS", false}, {"SYSUNITVOLFLOW", true}, {"SYSUNITVOL", true},
        {"TOTUNITMASS", true},      {"TOTUNITVOL", false},  {"SYSUNITDENSITY", true}};
    for (auto [name, v] : valid) EXPECT_EQ(d.attrs(kKindVariable, name)["valid"], v) << name;
}

// ---- the generator's helpers -----------------------------------------------------------

TEST(AuxiliaryVariables, ReservedSettingsKeepTheirRowOrderAndTexts) {
    Loaded d;
    auto rows = [&](const char* v) { return rowsOf(d.attrs(kKindVariable, v)["type"]); };
    using R = std::vector<std::pair<int, std::string>>;
    // The rows are not in ascending order: 252 comes first, then 0 and 1. Sorting them anywhere on
    // the way to the kernel would break this.
    EXPECT_EQ(rows("__ZEB__InterfaceVersion"), (R{{252, "unknown"}, {0, "PACTware IDL"}, {1, "FDT 1.2"}}));
    // The blank after the last German word belongs to this row's text. The two time variables
    // below have the same words without it.
    EXPECT_EQ(rows("__ZEB__RefreshOnConnect"),
              (R{{1, "Refresh Data Set|de|Datensatz Aktualisieren"}, {0, "No Refresh|de|keine Aktualisierung "}}));
    EXPECT_EQ(rows("__ZEB__StaticAvailTime")[0].second, "No Refresh|de|keine Aktualisierung");
    EXPECT_EQ(rows("__ZEB__DynAvailTime")[0].second, "No Refresh|de|keine Aktualisierung");

    json connect = d.attrs(kKindVariable, "__ZEB__RefreshOnConnect");
    std::string help = connect["help"];
    std::size_t de = help.find("|de|");
    ASSERT_NE(de, std::string::npos);
    // The 22 characters are the nine before the marker, the four of "|de|" and the nine after it.
    // Comparing them in one piece shows that the two languages meet at the marker with nothing in
    // between.
    EXPECT_EQ(help.substr(de - 9, 22), "e device.|de|Legt das ");  // no line break beside the marker
    int breaks = 0;
    // Each search continues two characters on, behind the "\r\n" just found, so a break is counted
    // once.
    for (std::size_t p = help.find("\r\n"); p != std::string::npos; p = help.find("\r\n", p + 2)) ++breaks;
    EXPECT_EQ(breaks, 4);  // six lines: two breaks on each side of the marker
    EXPECT_NE(help.back(), '\n');
    // The first "\n" has to be the second half of the first "\r\n", which rules out a bare line
    // feed before it.
    EXPECT_EQ(help.find('\n'), help.find("\r\n") + 1);

    json statics = d.attrs(kKindVariable, "__ZEB__StaticAvailTime")["type"];
    EXPECT_EQ(statics["size"], 2);
    EXPECT_EQ(statics["max_enum_value"], 3600);
    EXPECT_EQ(d.attrs(kKindVariable, "__ZEB__PatchRev")["label"], "Patch Rev.");
    EXPECT_FALSE(connect.contains("valid"));  // the helpers leave Valid to the kernel
}

TEST(AuxiliaryVariables, HeaderStatusHandlingFollowsTheLastCommunication) {
    struct Case {
        Var status, state;
        bool read, write;
        // The expected number of ResolveVariable calls. It shows whether the second variable was
        // consulted at all.
        int reads;
    };
    // A status other than 0 settles the result after one read. Otherwise header_state is read as
    // well: 0 gives Read, anything else gives Write. Null equals nothing, so a null state falls on
    // the Write side, and a null status does not count as a failure.
    const Case cases[] = {
        {Var::i2(1), Var::i2(0), true, true, 1},  // communication failed: readable and writable
        {Var::i2(-3), Var::i2(1), true, true, 1},
        {Var::i2(0), Var::i2(0), true, false, 2},  // system OK: readable
        {Var::i2(0), Var::i2(1), false, true, 2},  // errors: writable
        {Var(), Var(), true, false, 2},            // empty counts as 0
        {Var::null(), Var::i2(1), false, true, 2},
        {Var::i2(0), Var::null(), false, true, 2},
    };
    for (const Case& c : cases) {
        Loaded d{{"__ZEB__LASTCOMMUNICATIONSTATUS", c.status}, {"header_state", c.state}};
        SCOPED_TRACE(ref::fmtArg(c.status.raw()) + " / " + ref::fmtArg(c.state.raw()));
        json j = d.attrs(kKindVariable, "header_status");
        EXPECT_EQ(j["handling"], (json{{"read", c.read}, {"write", c.write}}));
        int n = 0;
        for (const std::string& l : d.lines(".ResolveVariable(")) n += !l.empty();
        EXPECT_EQ(n, c.reads);
        std::vector<std::string> handling = d.lines("header_status).put_Handling(");
        // Guards the two index accesses below. Three is the least possible number: two lines that
        // clear the flags and one that sets a flag.
        ASSERT_GE(handling.size(), 3u);
        EXPECT_EQ(handling[0], "Variable(header_status).put_Handling(0, false)");
        EXPECT_EQ(handling[1], "Variable(header_status).put_Handling(1, false)");
        // The two bools add as 0 or 1, so the total is the two clearing lines plus one line for
        // each flag that is granted: 3 for a read-only case and 4 when both are set.
        EXPECT_EQ(handling.size(), 2u + c.read + c.write);
    }
}

TEST(AuxiliaryVariables, DeviceStyleHelpersAndPlainOnes) {
    Loaded d{{"HWBLOCKTABLEENTRY2", Var::i2(68)}, {"PULSEFREQOUTPOPERATIONMODE", Var::i2(0)}};
    json s = d.attrs(kKindVariable, "service1");
    EXPECT_EQ(s["valid"], true);
    EXPECT_FALSE(s.contains("label"));
    EXPECT_EQ(s["type"]["display_format"], ".4f");
    EXPECT_EQ(s["type"]["edit_format"], "%G");
    EXPECT_EQ(s["handling"], (json{{"read", true}, {"write", false}}));
    // The same kernel is used again with one value changed, which shows that validity is worked
    // out anew on each request.
    d.set("PULSEFREQOUTPOPERATIONMODE", Var::i2(1));
    EXPECT_EQ(d.attrs(kKindVariable, "service1")["valid"], false);

    json alarm = d.attrs(kKindVariable, "ALARMSELECTCODEDUMMY");
    EXPECT_EQ(alarm["valid"], true);
    // Index 2 is a position in the list, not a code: the row found there has the value 239.
    EXPECT_EQ(alarm["type"]["enum"][2], (json{{"value", 239}, {"description", "|en|HOLD LAST OUTPUT"}, {"help", ""}}));
    EXPECT_EQ(alarm["type"]["enum"][6]["description"], "|en|SPECIAL");

    struct Plain {
        const char* name;
        int code;
        bool handled;  // Read set; otherwise the kernel's default stays
    };
    for (const Plain& p :
         {Plain{"HWBLOCKTABLEENTRY3", 2, true}, Plain{"OFFVALUE", 0, true}, Plain{"is_RelSymmetry", 3, false},
          Plain{"__ZEB__LASTCOMMUNICATIONSTATUS", 2, false}, Plain{"dummy_unit", 4, false}}) {
        json j = d.attrs(kKindVariable, p.name);
        SCOPED_TRACE(p.name);
        EXPECT_EQ(j["type"]["code"], p.code);
        EXPECT_EQ(j.contains("handling"), p.handled);
        EXPECT_FALSE(j.contains("valid"));
        EXPECT_FALSE(j.contains("unit_text"));
    }
}

}  // namespace
}  // namespace zeb::test
