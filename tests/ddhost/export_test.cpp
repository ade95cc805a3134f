// ddhost export, run as a program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/ddhost/ddhost_process.h"

using namespace zeb;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using zeb::test::Ddhost;
using zeb::test::Result;

// Runs ddhost as a child process and checks its exit code, its JSON on stdout and its messages on
// stderr. The fixture's `exported` takes runs that must succeed and returns the parsed document,
// while `run` takes those whose failure or plain text is examined. Nothing carries over between
// runs except files a test writes into its own folder, so each state is given anew through options
// or a state file. This map links an item's kind number to its section in the export; a kind it
// lacks fails the first test.
const std::map<std::int32_t, std::string> kSections = {
    {0, "variables"}, {1, "commands"}, {2, "menus"},       {4, "methods"},
    {5, "relations"}, {8, "arrays"},   {9, "collections"},
};

}  // namespace

// Adds nothing to the fixture but gives the suite its name. GoogleTest requires tests of one suite
// to share one fixture class, so the tests below must keep using this one.
class DdhostExport : public zeb::test::Ddhost {};

// Checks registration and sections against each other: each registered item has an entry without
// an error, and no section holds more than was registered.
TEST_F(DdhostExport, EmptyExportHoldsEveryItem) {
    json d = exported({"export", "--empty"});
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["format"], "ddhost-export/1");
    EXPECT_EQ(d["state"], json::object());

    const json& reg = d["registration"];
    // The sum of the counts by kind further down: 363 + 17 + 45 + 21 + 29 + 8 + 8 = 491. A new
    // item changes this number and one of those.
    ASSERT_EQ(reg["items"].size(), 491u);
    std::map<std::int32_t, std::size_t> counts;
    for (const json& item : reg["items"]) {
        std::int32_t kind = item["kind"];
        std::string name = item["name"];
        ++counts[kind];
        // Must stop the test here, because `at` on the next line would throw for a kind that is
        // not in the map.
        ASSERT_TRUE(kSections.count(kind)) << name << " kind " << kind;
        const json& section = d[kSections.at(kind)];
        // Also has to stop the test: reading a missing key from a const json object is undefined.
        ASSERT_TRUE(section.contains(name)) << kSections.at(kind) << " lacks " << name;
        EXPECT_TRUE(section[name]["messages"].is_array()) << name;
        EXPECT_FALSE(section[name].contains("error")) << name << ": " << section[name].value("error", json()).dump();
    }
    EXPECT_EQ(counts,
              (std::map<std::int32_t, std::size_t>{{0, 363}, {1, 17}, {2, 45}, {4, 21}, {5, 29}, {8, 8}, {9, 8}}));
    // The loop above found each registered name in its section, so equal sizes mean that the
    // section holds nothing else.
    for (auto& [kind, key] : kSections) EXPECT_EQ(d[key].size(), counts[kind]) << key;

    // Fails before element 12 is read from a list that is too short. The first, a middle and the
    // last name then pin the order of the list.
    ASSERT_EQ(reg["command_list"].size(), 17u);
    EXPECT_EQ(reg["command_list"].front(), "read_unique_identifier");
    EXPECT_EQ(reg["command_list"][12], "read_additional_transmitter_status");
    EXPECT_EQ(reg["command_list"].back(), "write_member_of_array_2");
    // As many as the items of kind 5. Its order is pinned in the same way, at positions 0, 10 and
    // 28.
    ASSERT_EQ(reg["relation_list"].size(), 29u);
    EXPECT_EQ(reg["relation_list"].front(), "SYSUNITVOLFLOW_Refresh");
    EXPECT_EQ(reg["relation_list"][10], "CURROUTPASSIGN_Refresh");
    EXPECT_EQ(reg["relation_list"].back(), "SERVICECORIOLISGASTYPE_Refresh");
}

TEST_F(DdhostExport, SetValueReachesStateAndDependentItems) {
    // Taken without the setting, for comparison: the last check would prove nothing if the
    // reference were the same in both states.
    json before = exported({"export", "--empty"});
    json after = exported({"export", "--empty", "--set", "CURROUTPASSIGN=5"});
    EXPECT_EQ(after["state"], (json{{"CURROUTPASSIGN", 5}}));
    // Array position 0 carries index 1, so an element's index is not its position.
    const json pv = after["arrays"]["dynamic_variables"]["elements"][0];
    EXPECT_EQ(pv["index"], 1);
    // Kind 9 is a collection, so the element now leads to an entry of the "collections" section.
    EXPECT_EQ(pv["ref"], (json{{"name", "volumeflow_collection"}, {"kind", 9}}));
    EXPECT_NE(before["arrays"]["dynamic_variables"]["elements"][0]["ref"], pv["ref"]);
}

TEST_F(DdhostExport, StateFileThenSetThenUnset) {
    // Holds a null and the limits of a signed 32-bit integer, which must be accepted; the values
    // one step beyond them are refused in the next test.
    fs::path state = file("state.json", R"({"CURROUTPASSIGN": 2, "tag": "FT-9", "HMIDAMPING": 1.5,
        "descriptor": null, "varIdx11": 2147483647, "varIdx12": -2147483648, "varIdx13": -32768})");
    // The sources apply in turn: the file gives CURROUTPASSIGN 2 and --set replaces it with 5,
    // while --unset takes out the tag the file brought in.
    json d = exported({"export", "--empty", "--state", state.string(), "--set", "CURROUTPASSIGN=5", "--unset", "tag"});
    // Compares the whole state. A null stays as an entry of its own, unlike the unset tag, which
    // is gone.
    EXPECT_EQ(d["state"], (json{{"CURROUTPASSIGN", 5},
                                {"HMIDAMPING", 1.5},
                                {"descriptor", nullptr},
                                {"varIdx11", 2147483647},
                                {"varIdx12", -2147483648LL},
                                {"varIdx13", -32768}}));
    // The default device starts from its own values.
    json dflt = exported({"export", "--state", state.string()});
    // Without --empty the file's values are laid over the default device, so they win but the
    // device's other variables remain. That is why the state is larger below.
    EXPECT_EQ(dflt["state"]["tag"], "FT-9");
    EXPECT_EQ(dflt["state"]["CURROUTPASSIGN"], 2);
    EXPECT_GT(dflt["state"].size(), d["state"].size());
}

TEST_F(DdhostExport, BadInputFailsWithOneLineAndNoOutput) {
    // An existing file with text in it, so the failure comes from loading it and not from finding
    // it.
    fs::path notLibrary = file("not-a-library.so", "{\"tag\": \"x\"}\n");
    fs::create_directory(dir_ / "folder");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* stateFile;  // content of a state file added as --state, or nullptr
    };
    // Each case breaks one thing. 2147483648 and -2147483649 lie one step outside 32 bits, and
    // 4294967296 is 2 to the power of 32, which would become 0 if it were merely cut to 32 bits.
    // "Tag" fails by its case alone, as "tag" is a known variable.
    const std::vector<Case> cases = {
        {"unknown variable in --set", {"--set", "NO_SUCH_VARIABLE=1"}, nullptr},
        {"name in another case in --set", {"--set", "Tag=\"x\""}, nullptr},
        {"unknown variable in --unset", {"--unset", "NO_SUCH_VARIABLE"}, nullptr},
        {"unknown variable in a state file", {}, R"({"tag": "x", "NO_SUCH_VARIABLE": 1})"},
        {"malformed JSON file", {}, R"({"tag": )"},
        {"state file not an object", {}, "[1, 2]"},
        {"array in --set", {"--set", "tag=[1]"}, nullptr},
        {"object in --set", {"--set", "tag={\"a\":1}"}, nullptr},
        {"true in --set", {"--set", "HMIDAMPING=true"}, nullptr},
        {"false in a state file", {}, R"({"HMIDAMPING": false})"},
        {"array in a state file", {}, R"({"HMIDAMPING": [1]})"},
        {"object in a state file", {}, R"({"HMIDAMPING": {}})"},
        {"integer above 32 bits in --set", {"--set", "varIdx11=2147483648"}, nullptr},
        {"integer below 32 bits in --set", {"--set", "varIdx11=-2147483649"}, nullptr},
        {"integer above 32 bits in a state file", {}, R"({"varIdx11": 4294967296})"},
        {"--set without a value", {"--set", "tag"}, nullptr},
        {"unknown option", {"--no-such-option"}, nullptr},
        {"nonexistent state file", {"--state", (dir_ / "missing.json").string()}, nullptr},
        {"state file that is a folder", {"--state", (dir_ / "folder").string()}, nullptr},
        {"component that is not a library", {"--component", notLibrary.string()}, nullptr},
        {"nonexistent component", {"--component", (dir_ / "missing.so").string()}, nullptr},
    };
    // The index goes into the name of the state file, so that cases do not overwrite one another's
    // files.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"export", "--empty"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // A null pointer means that the case brings its own arguments and needs no file; this
        // differs from a file with bad content.
        if (c.stateFile) {
            args.push_back("--state");
            args.push_back(file("state" + std::to_string(i) + ".json", c.stateFile).string());
        }
        // The two cases with --component keep their own path, because the fixture adds the one of
        // this build just when the arguments name none.
        Result r = run(args);
        EXPECT_NE(r.exit, 0);
        EXPECT_EQ(r.out, "");
        // Together with the next two checks this means exactly one line that is not blank: one
        // line end, at the very end, with some text before it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(!r.err.empty() && r.err.back() == '\n') << r.err;
        EXPECT_NE(r.err.find_first_not_of(" \n"), std::string::npos) << r.err;
    }
}

// The variables as the export shows them, in states that turn unit rules,
// rows, writability and validity.
TEST_F(DdhostExport, ExportFollowsTheStateOfUnitsAssignmentsAndAccess) {
    // Runs one export for each state and reads many attributes from it. Several attributes recur
    // in more than one state with other expected values, so a rule that ignored the state would
    // fail.
    struct Check {
        const char* variable;
        // A JSON pointer such as "/type/enum/1/value": the value of the second row, since array
        // positions count from 0.
        const char* pointer;  // into the variable's object
        json expected;
    };
    struct State {
        std::vector<std::string> args;
        std::vector<Check> checks;
    };
    // Unit texts carry a language mark such as "|en|", and an empty text means no unit. Dependent
    // texts follow: TOTSUM goes from kg to US gal to nothing, and TOTOVERFLOW puts "E7 " before
    // the same unit. Special characters are compared as they stand: the enumeration's description
    // has "SD4øC" where the unit text has "SD4°C".
    const State states[] = {
        {{"export"},  // the default device: mass flow in kg/h, customer access, all modules fitted
         {{"MEASVARMASSFLOW", "/unit_text", "|en|kg/h"},
          {"MEASVARMASSFLOW", "/valid", true},
          {"MEASVARVOLFLOW", "/valid", false},
          {"MEASVARDENSITY", "/unit_text", "|en|g/cc"},
          {"TOTSUM", "/unit_text", "|en|kg"},
          {"TOTOVERFLOW", "/unit_text", "|en|E7 kg"},
          {"TOTSUM", "/handling/write", false},
          {"FREQOUTPENDVAL", "/unit_text", "|en|kg/h"},
          {"CURROUTPASSIGNEDVAL20MA", "/unit_text", "|en|kg/h"},
          {"HMIASSIGNLINE2", "/type/enum/1/value", 2},
          {"SENSCORIOLISPARAC3", "/handling/write", false},
          {"SENSCORIOLISPARANOMINALDIAMETERMM", "/valid", true},
          {"header_status", "/handling", {{"read", true}, {"write", false}}}}},
        {{"export", "--set", "CURROUTPASSIGN=5", "--set", "SYSUNITVOLFLOW=44", "--set", "HMISTATELOCKING=3", "--set",
          "SYSUNITDENSITY=5", "--set", "TOTASSIGN=2", "--set", "TOTUNITVOL=11", "--set", "FREQOUTPASSIGN=7", "--set",
          "SYSUNITTEMPERATURE=2"},
         {{"MEASVARVOLFLOW", "/unit_text", "|en|US gal/s"},
          {"MEASVARVOLFLOW", "/valid", true},
          {"MEASVARMASSFLOW", "/valid", false},
          {"SYSUNITVOLFLOW", "/valid", true},
          {"MEASVARDENSITY", "/unit_text", "|en|SD4°C"},
          {"SYSUNITDENSITY", "/type/enum/5/description", "|en|SD4øC"},
          {"SENSCORIOLISPARAMAXTEMPMEAS", "/unit_text", "|en|°F"},
          {"TOTSUM", "/unit_text", "|en|US gal"},
          {"TOTOVERFLOW", "/unit_text", "|en|E7 US gal"},
          {"TOTSUM", "/handling/write", true},
          {"FREQOUTPENDVAL", "/unit_text", "|en|SD4°C"},
          {"CURROUTPASSIGNEDVAL20MA", "/unit_text", "|en|US gal/s"},
          {"HMIASSIGNLINE2", "/type/enum/1/value", 4},
          {"TOTFAILSAFEMODE", "/type/enum/3/value", 3},
          {"SENSCORIOLISPARAC3", "/handling/write", true},
          {"HMIDISPLAYTYPE", "/valid", true}}},
        {{"export", "--set", "HWBLOCKTABLEENTRY2=0", "--set", "HMISTATELOCKING=2", "--set", "SYSUNITMASSFLOW=24",
          "--set", "TOTASSIGN=0", "--set", "SYSUNITNOMINALDIAMETER=1"},
         {{"MEASVARMASSFLOW", "/unit_text", ""},
          {"TOTSUM", "/unit_text", ""},
          {"FREQOUTPENDVAL", "/unit_text", ""},
          {"FREQOUTPENDVAL", "/valid", false},
          {"PULSEFREQOUTPOPERATIONMODE", "/valid", false},
          {"TOTSUMINVENT", "/valid", true},
          {"TOTSUMINVENT", "/handling/write", false},
          {"HMIDISPLAYTYPE", "/valid", false},
          {"SENSCORIOLISPARAC3", "/handling/write", true},
          {"SENSCORIOLISPARAC3ORIG", "/handling/write", false},
          {"SENSCORIOLISPARANOMINALDIAMETERMM", "/valid", false},
          {"SENSCORIOLISPARANOMINALDIAMETERINCH", "/valid", true}}},
    };
    for (const State& s : states) {
        json d = exported(s.args);
        for (const Check& c : s.checks) {
            SCOPED_TRACE(std::string(c.variable) + c.pointer);
            const json& v = d["variables"][c.variable];
            // Stops before the attributes are read, so a variable that could not be computed
            // reports its error and not a row of mismatches.
            ASSERT_FALSE(v.contains("error")) << v["error"].dump();
            // A path that does not exist gives null, which none of the expected values is, so a
            // missing attribute fails as well.
            EXPECT_EQ(v.value(json::json_pointer(c.pointer), json()), c.expected);
        }
    }
}

namespace {

TEST_F(DdhostExport, RunAndEditFromTheCommandLine) {
    Result edit = run({"edit", "CURROUTPASSIGN", "5", "--verbose"});
    EXPECT_EQ(edit.exit, 0) << edit.err;
    // Success must leave stderr empty, warnings included, which is stricter than what `exported`
    // accepts.
    EXPECT_EQ(edit.err, "");
    for (const char* part : {"method send_CURROUTPASSIGN", "method SetOpMode",
                             "refresh CURROUTPASSIGN_Refresh:", "CURROUTPASSIGNEDVAL04MA unit text:"})
        EXPECT_NE(edit.out.find(part), std::string::npos) << part;

    // The method runs on this image and not on the default device. Its write_protect of 1 leads to
    // the German dialog looked for below.
    fs::path image = file("device.json", R"({"write_protect": 1, "device_status": 64})");
    Result reset = run({"run", "__ZEB__ResetCCFMethod", "--device", image.string(), "--lang", "de"});
    EXPECT_EQ(reset.exit, 0) << reset.err;
    EXPECT_NE(reset.out.find("\"Schreibschutz aktiv\" -> acknowledged"), std::string::npos) << reset.out;

    // Covers unknown names, bad options, bad images and a missing value. 7 is a number, but the
    // enumeration accepts just 2 and 5 in this state.
    const std::vector<std::vector<std::string>> bad = {
        {"run", "no_such_method"},
        {"run", "SetOpMode", "--lang", "xx"},
        {"run", "SetOpMode", "--abort-at", "-1"},
        {"run", "SetOpMode", "--device", (dir_ / "missing.json").string()},
        {"run", "SetOpMode", "--device", file("bad.json", R"({"NO_SUCH": 1})").string()},
        {"edit", "CURROUTPASSIGN", "7"},
        {"edit", "CURROUTPASSIGN"},
        {"edit", "no_such_variable", "1"},
    };
    for (const auto& args : bad) {
        // One case has no third argument, so its presence is tested before it goes into the trace.
        SCOPED_TRACE(args[0] + " " + args[1] + (args.size() > 2 ? " " + args[2] : ""));
        Result r = run(args);
        EXPECT_NE(r.exit, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // rfind with position 0 looks for the prefix at the start alone, so the result is 0 if the
        // line begins with it and npos otherwise.
        EXPECT_EQ(r.err.rfind("ddhost: ", 0), 0u) << r.err;
    }
}

// An enumeration's row by its text in any language (exactly, else the one
// row that differs in case only), on the command line and in an edit; a
// name that fits no row lists the accepted ones; an edit of a variable that
// is not valid says why in one line.
TEST_F(DdhostExport, ValuesByName) {
    // The quotes around the French text reach the program as part of the argument, because it is
    // started without a shell; they are accepted around a name.
    for (const char* name : {"VOLUME FLOW", "VOLUMENFLUSS", "\"DEBIT VOLUMIQUE\"", "volume flow"}) {
        SCOPED_TRACE(name);
        Result edit = run({"edit", "CURROUTPASSIGN", name});
        EXPECT_EQ(edit.exit, 0) << edit.err;
        // Whatever language the name was given in, the output is in English, since no --lang was
        // passed.
        EXPECT_NE(edit.out.find("  value: 2 \"MASS FLOW\" -> 5 \"VOLUME FLOW\"\n"), std::string::npos)
            << edit.out.substr(0, 2000);
    }
    // "FLOW" occurs in both accepted texts, but part of a text does not count as a match.
    Result unknown = run({"edit", "CURROUTPASSIGN", "FLOW"});
    EXPECT_EQ(unknown.exit, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err,
              "ddhost: CURROUTPASSIGN: 'FLOW' is no row of the enumeration; accepted: 2 \"MASS FLOW\", 5 \"VOLUME "
              "FLOW\"\n");

    // A name is stored as its row's number, so the exported state shows 1 and not "kg".
    EXPECT_EQ(exported({"export", "--only", "menu", "--set", "SYSUNITMASS=kg"})["state"]["SYSUNITMASS"], 1);
    EXPECT_EQ(exported({"export", "--only", "menu", "--set", "SYSUNITMASSFLOW=T/H"})["state"]["SYSUNITMASSFLOW"], 10);

    // --respond names a command as well as its number.
    const json byNumber = exported({"run", "__ZEB__ResetCCFMethod", "--format", "json", "--respond", "38=7"});
    // The two documents are compared whole, so the command's name must have the same effect as its
    // number, 38.
    EXPECT_EQ(exported({"run", "__ZEB__ResetCCFMethod", "--format", "json", "--respond",
                        "reset_configuration_change_flag=7"}),
              byNumber);
    // The start of a real command name is not enough. This counts as wrong usage and exits with 2,
    // where a refused value exits with 1.
    Result noCommand = run({"run", "__ZEB__ResetCCFMethod", "--respond", "reset=7"});
    EXPECT_EQ(noCommand.exit, 2);
    // Checks just the beginning of the list of accepted names, which continues with further
    // commands.
    EXPECT_NE(noCommand.err.find("no command named 'reset'; accepted: a number or read_unique_identifier, "),
              std::string::npos)
        << noCommand.err;

    Result invalid = run({"edit", "FREQOUTPSTARTVAL", "1"});
    EXPECT_EQ(invalid.exit, 1);
    EXPECT_EQ(std::count(invalid.err.begin(), invalid.err.end(), '\n'), 1) << invalid.err;
    // A prefix test: the message must name the rule that made the variable invalid, but which
    // values that rule read is left open.
    EXPECT_EQ(invalid.err.rfind("ddhost: FREQOUTPSTARTVAL is not valid in the current state: the validity rule of "
                                "FREQOUTPSTARTVAL, which read ",
                                0),
              0u)
        << invalid.err;
}

// A bit enumeration's bits by their texts joined with '|', in any of the
// description's languages and in either case, in an edit and in --set; a
// name that is no bit lists the accepted ones.
TEST_F(DdhostExport, BitsByName) {
    struct Case {
        const char* bits;
        int value;  // -1: refused
    };
    // The value is the OR of the named bits: 2 and 16 give 18, which is 0x12, and 32, 64 and 2
    // give 98, which is 0x62. The order of the names, spaces around '|' and a mix of languages
    // make no difference.
    const Case cases[] = {
        {"Buffer overflow|Framing error", 0x12},
        {"Pufferüberlauf | Erreur trame", 0x12},  // German and French
        {"baltufwa- o-ba-huro-", 0x02},           // Japanese in Latin letters
        {"overrun error|VERTICAL PARITY ERROR|Buffer overflow", 0x62},
        {"Buffer overflow|Parity", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Result edit = run({"edit", "comm_status", c.bits, "--format", "json"});
        if (c.value < 0) {
            EXPECT_EQ(edit.exit, 1);
            EXPECT_EQ(edit.out, "");
            // Names just the part that failed, although the text before the '|' is a bit. "Parity"
            // occurs within two of the accepted texts, but a bit needs its full text.
            EXPECT_EQ(edit.err,
                      "ddhost: comm_status: 'Parity' is no bit of comm_status; accepted: bit texts joined with '|' "
                      "from 2 \"Buffer overflow\", 8 \"Longitudinal parity error\", 16 \"Framing error\", 32 \"Overrun "
                      "error\", 64 \"Vertical parity error\"\n");
            // A refused edit has no JSON to parse, and the checks that follow are for accepted
            // values.
            continue;
        }
        // Has to stop the test, since parsing the empty output of a failed run would throw.
        ASSERT_EQ(edit.exit, 0) << edit.err;
        EXPECT_EQ(json::parse(edit.out)["after"]["value"], c.value);
        // Gives the same text to --set, to prove that both ways read it alike. The state is copied
        // because the document it belongs to is a temporary that ends with this statement.
        const json state =
            exported({"export", "--only", "menu", "--set", std::string("comm_status=") + c.bits})["state"];
        EXPECT_EQ(state["comm_status"], c.value);
    }
}

}  // namespace
