// The sensor, amplifier, service and filter parameters as the kernel sees
// them: who may write them in which access state, the nominal diameters that
// each access state offers, the temperature limits' unit, ranges, and the
// values that stand out from their neighbours.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kernel/calls.h"
#include "refkernel/objects.h"
#include "shell/names.h"
#include "tests/support/fixture.h"

using namespace zeb;
using nlohmann::json;
using zeb::test::Loaded;

namespace {

// One request; the record holds its calls only.
json attrs(Loaded& d, const std::string& name) {
    d.kernel.recorder().clear();
    return d.attrs(kKindVariable, name);
}

int countOf(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& l : lines) n += l.find(part) != std::string::npos;
    return n;
}

// How often the last request resolved the access state.
int lockReads(Loaded& d) { return countOf(d.lines(), "ResolveVariable(ItemRef(HMISTATELOCKING,"); }

// Every registered variable of the four blocks, by the registration list.
std::vector<std::string> blockNames() {
    std::vector<std::string> out;
    for (std::string_view n : shell::variableNames())
        for (std::string_view prefix : {"SENSCORIOLISPARA", "AMPCORIOLISPARA", "SERVICECORIOLIS", "FILTERCORIOLISPARA"})
            if (n.starts_with(prefix)) out.emplace_back(n);
    return out;
}

// Calibration data: written in the service and administrator states.
const std::set<std::string> kServiceOrAdministrator = {
    "SENSCORIOLISPARACALFACTOR",
    "SENSCORIOLISPARANOMINALDIAMETERMM",
    "SENSCORIOLISPARANOMINALDIAMETERINCH",
    "SENSCORIOLISPARAC0",
    "SENSCORIOLISPARAC1",
    "SENSCORIOLISPARAC2",
    "SENSCORIOLISPARAC3",
    "SENSCORIOLISPARAC4",
    "SENSCORIOLISPARAC5",
};
// Written in the administrator state only.
const std::set<std::string> kAdministrator = {
    "SENSCORIOLISPARAKM",          "SENSCORIOLISPARAKM2",           "SENSCORIOLISPARAKT",
    "SENSCORIOLISPARAKD1",         "SENSCORIOLISPARAKD2",           "SENSCORIOLISPARAMINTEMPMEAS",
    "SENSCORIOLISPARAMAXTEMPMEAS", "SENSCORIOLISPARAMINTEMPCARR",   "SENSCORIOLISPARAMAXTEMPCARR",
    "SENSCORIOLISPARAC0ORIG",      "SENSCORIOLISPARAC1ORIG",        "SENSCORIOLISPARAC2ORIG",
    "SENSCORIOLISPARAC3ORIG",      "SENSCORIOLISPARAC4ORIG",        "SENSCORIOLISPARAC5ORIG",
    "SERVICECORIOLISOSCFREQUENCY", "SERVICECORIOLISEXCITERCURRENT",
};

TEST(SensorServiceVariables, WritabilityFollowsTheAccessState) {
    const std::vector<std::string> names = blockNames();
    ASSERT_EQ(names.size(), 128u);
    struct Case {
        Var state;
        bool service, administrator;  // which ruled variables are writable
    };
    const Case cases[] = {{Var::i2(0), false, false}, {Var::i2(1), false, false}, {Var::i2(2), true, false},
                          {Var::i2(3), true, true},   {Var::r8(3.0), true, true}, {Var(), false, false}};
    for (const Case& c : cases) {
        Loaded d{{"HMISTATELOCKING", c.state}};
        for (const std::string& name : names) {
            bool write = kServiceOrAdministrator.contains(name) ? c.service
                         : kAdministrator.contains(name)        ? c.administrator
                                                                : true;
            EXPECT_EQ(attrs(d, name)["handling"], (json{{"read", true}, {"write", write}}))
                << name << " in state " << ref::fmtArg(c.state.raw());
        }
    }
}

TEST(SensorServiceVariables, RuledHandlingReadsTheAccessStateForEachComparison) {
    struct Case {
        const char* name;
        int reads;
    };
    const Case cases[] = {
        {"SENSCORIOLISPARAC3", 2},          // service, then administrator
        {"SENSCORIOLISPARAKM", 1},          // administrator
        {"SENSCORIOLISPARAC3ORIG", 2 + 1},  // its validity reads 2 and 3 first
        {"SENSCORIOLISPARAZEROPOINT", 0},   // writable by everyone
        {"SERVICECORIOLISEXCITERCURRENT", 2 + 1},
        {"SERVICECORIOLISTUBEDAMPING", 1},  // its validity only
    };
    Loaded d{{"HMISTATELOCKING", Var::i2(1)}};
    for (const Case& c : cases) {
        attrs(d, c.name);
        EXPECT_EQ(lockReads(d), c.reads) << c.name;
    }
}

TEST(SensorServiceVariables, NominalDiameterRowsByAccessState) {
    const std::vector<int> common = {0, 1, 4, 6, 8, 9, 11, 12, 14, 15, 16, 17, 19, 20, 22};
    std::vector<int> all(26);
    for (int i = 0; i < 26; ++i) all[static_cast<std::size_t>(i)] = i;
    struct Case {
        Var state;
        const std::vector<int>& rows;
    };
    const Case cases[] = {{Var::i2(0), common}, {Var::i2(1), common}, {Var::i2(2), common}, {Var::i2(3), all}};
    for (const char* name : {"SENSCORIOLISPARANOMINALDIAMETERMM", "SENSCORIOLISPARANOMINALDIAMETERINCH"}) {
        for (const Case& c : cases) {
            Loaded d{{"HMISTATELOCKING", c.state}};
            json t = attrs(d, name)["type"];
            SCOPED_TRACE(std::string(name) + " in state " + ref::fmtArg(c.state.raw()));
            std::vector<int> values;
            for (const json& r : t["enum"]) values.push_back(r["value"].get<int>());
            EXPECT_EQ(values, c.rows);
            EXPECT_EQ(t["max_enum_value"], 151);
            // twice for writability, then again before each of the 11 administrator rows
            EXPECT_EQ(lockReads(d), 2 + 11);
        }
    }
    // Both variables hold the same code for the same diameter.
    Loaded d{{"HMISTATELOCKING", Var::i2(3)}};
    EXPECT_EQ(attrs(d, "SENSCORIOLISPARANOMINALDIAMETERMM")["type"]["enum"][25]["description"], "|en|DN300");
    EXPECT_EQ(attrs(d, "SENSCORIOLISPARANOMINALDIAMETERINCH")["type"]["enum"][25]["description"], "|en|12");
}

TEST(SensorServiceVariables, TemperatureLimitsFollowTheTemperatureUnit) {
    struct Case {
        Var unit;
        const char* text;
    };
    const Case cases[] = {{Var::i2(0), "|en|°C"}, {Var::i2(1), "|en|K"}, {Var::i2(2), "|en|°F"}, {Var::i2(3), "|en|R"},
                          {Var::i2(4), ""},       {Var::i2(-1), ""},     {Var(), "|en|°C"}};
    for (const Case& c : cases) {
        Loaded d{{"SYSUNITTEMPERATURE", c.unit}};
        for (const char* name : {"SENSCORIOLISPARAMINTEMPMEAS", "SENSCORIOLISPARAMAXTEMPMEAS",
                                 "SENSCORIOLISPARAMINTEMPCARR", "SENSCORIOLISPARAMAXTEMPCARR"})
            EXPECT_EQ(attrs(d, name)["unit_text"], c.text) << name << " with " << ref::fmtArg(c.unit.raw());
    }
    // A constant unit does not follow it.
    Loaded d{{"SYSUNITTEMPERATURE", Var::i2(2)}};
    EXPECT_EQ(attrs(d, "SENSCORIOLISPARAC4ORIG")["unit_text"], "|en|e15");
}

TEST(SensorServiceVariables, RangesAndFormats) {
    struct Case {
        const char* name;
        json min, max;
        const char* format;
    };
    const json kHuge = 1e21;
    const Case cases[] = {
        {"SENSCORIOLISPARACALFACTOR", 0, kHuge, "7.6f"},  // not negative
        {"SENSCORIOLISPARAFSTEP", 0, kHuge, "7.6f"},
        {"SENSCORIOLISPARAC3", -1e21, kHuge, "7.6f"},
        {"AMPCORIOLISPARADSPSOFTVERSION", 0, kHuge, "7.0f"},
        {"SERVICECORIOLISTESTPOINTSELECT", 0, kHuge, "7.0f"},
        {"SERVICECORIOLISEXCITERCURRENT", -1e21, kHuge, "7.6f"},
        {"FILTERCORIOLISPARABANDWIDTHLP6", 0, kHuge, "7.6f"},
        {"FILTERCORIOLISPARACHARBP1", 0, 9999, "7.6f"},
        {"FILTERCORIOLISPARAORDERLP3", 0, 9999, "7.6f"},
    };
    Loaded d;
    for (const Case& c : cases) {
        json t = attrs(d, c.name)["type"];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t["code"], 0);
        EXPECT_EQ(t["fresh"], true);
        EXPECT_EQ(t["min"], c.min);
        EXPECT_EQ(t["max"], c.max);
        // whole bounds go to the kernel as whole numbers, the others as reals
        EXPECT_EQ(t["min"].is_number_integer(), c.min.is_number_integer());
        EXPECT_EQ(t["max"].is_number_integer(), c.max.is_number_integer());
        EXPECT_EQ(t["display_format"], c.format);
        EXPECT_EQ(t["edit_format"], c.format);
    }
}

TEST(SensorServiceVariables, ValuesThatStandOut) {
    Loaded d{{"HMISTATELOCKING", Var::i2(3)}, {"SERVICECORIOLISGASMODE", Var::i2(2)}};
    // Language orders kept as they are.
    EXPECT_EQ(attrs(d, "SENSCORIOLISPARAREGULATORAMPLGAIN")["label"],
              "|de|AMP.REG.GAIN|fr|AMP.REG.GAIN|it|AMP.REG.GAIN|en|AMP.REG.GAIN");
    EXPECT_EQ(attrs(d, "AMPCORIOLISPARAZEROADJNUM")["label"],
              "|it|ZERO ADJ. NUM.|en|ZERO ADJ. NUM.|de|ZERO ADJ. NUM.|fr|ZERO ADJ. NUM.");
    EXPECT_EQ(attrs(d, "FILTERCORIOLISPARABANDWIDTHBP1")["label"], "|en|CUTOFF BP1");
    EXPECT_EQ(attrs(d, "FILTERCORIOLISPARABANDWIDTHLP1")["label"], "|en|CUTOFF LP 1");

    // Values that change by themselves are dynamic; the tube damping of the
    // amplifier shares the service value's label but is neither dynamic nor
    // limited to positive values.
    const std::set<std::string> dynamic = {"SERVICECORIOLISOSCFREQUENCY", "SERVICECORIOLISEXCITERCURRENT",
                                           "SERVICECORIOLISTUBEDAMPING", "SERVICECORIOLISTESTPOINTVALUE",
                                           "SERVICECORIOLISOGAINAMPLIFIER"};
    for (const std::string& name : blockNames()) {
        json j = attrs(d, name);
        EXPECT_EQ(j["classes"], dynamic.contains(name) ? json::array({2, 9}) : json::array({2})) << name;
        EXPECT_FALSE(j.contains("help")) << name;
    }
    json amp = attrs(d, "AMPCORIOLISPARAAMPDAMPCAL");
    json service = attrs(d, "SERVICECORIOLISTUBEDAMPING");
    EXPECT_EQ(amp["label"], service["label"]);
    EXPECT_EQ(amp["type"]["min"], -1e21);
    EXPECT_EQ(service["type"]["min"], 0);

    // The gas mode tells the device of the change; the switches are off/on.
    json gas = attrs(d, "SERVICECORIOLISGASMODE");
    EXPECT_EQ(gas["post_edit_actions"], json::parse(R"([{"name":"give_update_notice","kind":4}])"));
    EXPECT_EQ(gas["type"]["max_enum_value"], 2);
    EXPECT_EQ(gas["type"]["enum"].size(), 3u);
    for (const char* name : {"SERVICECORIOLISMONITORINGMODE", "SERVICECORIOLISTESTPOINTVALCYCESS"}) {
        json t = attrs(d, name)["type"];
        EXPECT_EQ(t["max_enum_value"], 1) << name;
        EXPECT_EQ(t["enum"][1]["description"], "|en|ON|de|EIN|fr|MARCHE|it|ATTIVO") << name;
    }
    EXPECT_EQ(attrs(d, "SERVICECORIOLISGASTYPE")["type"]["enum"].size(), 10u);
}

}  // namespace
