// ddhost menu: the tree read through the reference kernel, its three
// renderings, and the menus of ddhost export in states that change them.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ddhost/host.h"
#include "ddhost/menu.h"
#include "tests/ddhost/ddhost_process.h"
#include "tests/support/fixture.h"

using namespace zeb;
using nlohmann::json;
using zeb::test::Loaded;

namespace {

// Checks the menu tree that menuTree reads from a kernel, and the outline and DOT texts written
// from it. The MenuTree tests mostly build a DefaultDevice, which fills a kernel with the default
// values and a test's changes, then look nodes up with entry or render the whole document with
// text and dot. The DdhostMenu tests go through the program's arguments instead and check output,
// error lines and the exported menus. The constants are kernel messages that both groups expect
// when the output assignment has no matching element.
constexpr const char* kOnline1Nothing = "7E\\\\2A\\\\0401\\\\zb2a0401:6453, 36: reference evaluates to Nothing";
constexpr const char* kOffline1Nothing = "7E\\\\2A\\\\0401\\\\zb2a0401:6434, 40: reference evaluates to Nothing";
// Expected once for either root menu, while the two above belong to the online and the offline
// root menu and come twice there.
constexpr const char* kPvNothing = "7E\\\\2A\\\\0401\\\\zb2a0401:1481, 30: reference evaluates to Nothing";

// The built-in default device, with values changed where a test says so.
struct DefaultDevice : Loaded {
    // The order matters: the default values go in first so that a test's changes replace them, and
    // loadVariables runs only when both are in place. The recorder is cleared last, so that
    // nothing recorded during this set-up is still there when a test starts.
    explicit DefaultDevice(std::initializer_list<std::pair<const char*, Var>> changes = {}) {
        const json device = json::parse(ddhost::defaultDeviceJson());
        for (auto& [name, value] : device.items()) kernel.values().set(name, ddhost::toValue(value, name));
        for (auto& [name, value] : changes) kernel.values().set(name, value);
        kernel.loadVariables();
        kernel.recorder().clear();
    }
    // Returns a copy of the "menu" node, because the document it is taken from dies with this
    // statement. text and dot need the whole document, so tests that render call menuTree
    // themselves.
    json tree(const std::string& menu, const std::string& language) {
        return ddhost::menuTree(kernel, menu, language).at("menu");
    }
};

// The entry of a node that names an item.
const json& entry(const json& node, const std::string& name) {
    // Returns a reference into node, so the node must outlive its use: callers keep the tree in a
    // local or finish within one expression. An unresolved entry without a name reads as "" here
    // and is passed over.
    for (const json& e : node.at("entries"))
        if (e.value("name", "") == name) return e;
    // The null value is static so that the returned reference stays valid. ADD_FAILURE does not
    // stop the test; a caller that goes on with at() on the null gets an exception from the JSON
    // library, which GoogleTest reports as a failure too.
    static const json none;
    ADD_FAILURE() << "no entry " << name << " in " << node.value("name", "");
    return none;
}

std::string text(const json& tree) {
    std::ostringstream out;
    ddhost::writeMenuText(tree, out);
    return out.str();
}

std::string dot(const json& tree) {
    std::ostringstream out;
    ddhost::writeMenuDot(tree, out);
    return out.str();
}

}  // namespace

TEST(MenuTree, GermanTreeOfTheDefaultDevice) {
    DefaultDevice d;
    json root = d.tree("root_menu", "de");
    EXPECT_EQ(root.at("label"), "Online");
    // Fatal on a mismatch, because entries 3 and 4 are read by index further down.
    ASSERT_EQ(root.at("entries").size(), 7u);

    const json& group = entry(root, "MainMenuVelqor40_Menu");
    EXPECT_EQ(group.at("label"), "> GRUPPENWAHL  <");
    EXPECT_EQ(group.at("entries").size(), 18u);
    EXPECT_EQ(entry(group, "totBlock5_Menu").at("label"), "SUMMENZÄHLER");
    EXPECT_EQ(entry(entry(group, "sysUnitBlock5_Menu"), "SYSUNITMASSFLOW").at("label"), "EINHT.MASSEFLUSS");

    const json& device = entry(root, "DeviceData_Menu");
    EXPECT_EQ(device.at("label"), "Geraete Daten");
    const json& protect = entry(device, "write_protect");
    EXPECT_EQ(protect.at("label"), "Schreibgeschützt");
    EXPECT_EQ(protect.at("value"), 0);
    EXPECT_EQ(protect.at("shown"), "Nein");
    EXPECT_EQ(protect.at("valid"), true);
    EXPECT_EQ(protect.at("qualifiers"), json({0, 1}));
    EXPECT_EQ(entry(device, "tag").at("shown"), "\"FT-1021\"");
    EXPECT_EQ(entry(device, "reset_config_change_flag").at("type"), "method");

    const json& hart = entry(root, "flow_root_hart");
    EXPECT_EQ(hart.at("label"), "HART Ausgang");
    EXPECT_EQ(entry(hart, "request_preambles").at("shown"), "5");

    // The digital values of the primary and secondary variables.
    EXPECT_EQ(root.at("entries")[3].at("name"), "MEASVARMASSFLOW");
    // Only the beginning is compared, so the test does not fix what follows the number.
    EXPECT_TRUE(root.at("entries")[3].at("shown").get<std::string>().starts_with("1250.5"));
    EXPECT_EQ(root.at("entries")[4].at("name"), "TOTSUM");
    EXPECT_EQ(root.at("messages"), json::array());

    std::string out = text(ddhost::menuTree(d.kernel, "root_menu", "de"));
    EXPECT_TRUE(out.starts_with("Online  [root_menu]\n├─ > GRUPPENWAHL  <  [MainMenuVelqor40_Menu]\n")) << out;
    // The bar in front shows the nesting: write_protect is a child of DeviceData_Menu, and that
    // menu has later siblings, so its own line starts with a branch and its children's lines with
    // the bar.
    EXPECT_NE(out.find("│  ├─ Schreibgeschützt: Nein  [write_protect]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("├─ Geraete Daten  [DeviceData_Menu]\n"), std::string::npos) << out;
}

TEST(MenuTree, TextsFollowTheChosenLanguage) {
    DefaultDevice d;
    struct Case {
        const char* language;
        const char* root;
        const char* hotKey;
        const char* writeProtect;
    };
    // The it row expects the same three texts as the en row, so it is the de, fr and kt rows that
    // tell a chosen language from English.
    const Case cases[] = {
        {"en", "Online", "Hot key", "No"},
        {"de", "Online", "Blitztaste", "Nein"},
        {"fr", "Exploitation", "Touche rapide", "Non"},
        {"it", "Online", "Hot key", "No"},
        {"kt", "onnrainn", "holtutoki-", "No"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(d.tree("root_menu", c.language).at("label"), c.root);
        json hot = d.tree("hot_key", c.language);
        EXPECT_EQ(hot.at("label"), c.hotKey);
        EXPECT_EQ(entry(hot, "write_protect").at("shown"), c.writeProtect);
    }
}

TEST(MenuTree, EnumerationsAndBitsShowTheirRows) {
    // 0xC0 is 0x80 + 0x40, two bits set at once: the text starts with the whole value in
    // hexadecimal and then lists one description per bit, joined by "; ".
    DefaultDevice d({{"xmtr_specific_status_1", Var::i2(0xC0)}, {"SYSUNITMASSFLOW", Var::i2(4)}});
    const json status = d.tree("flow_root_status", "en");
    EXPECT_EQ(entry(status, "xmtr_specific_status_1").at("shown"), "0xC0: HW-0 SUBMODUL; HW-COMMODUL");
    EXPECT_EQ(entry(status, "xmtr_specific_status_1").at("label"), "STATUS 1");
    EXPECT_EQ(entry(status, "xmtr_specific_status_0").at("shown"), "(no value)");
    EXPECT_EQ(entry(d.tree("sysUnitBlock5_Menu", "en"), "SYSUNITMASSFLOW").at("shown"), "kg/s");

    // A value that no row describes is shown as a number.
    d.set("SYSUNITMASSFLOW", Var::i2(99));
    // Each call reads the tree from the kernel again, so the value just set shows without another
    // load.
    EXPECT_EQ(entry(d.tree("sysUnitBlock5_Menu", "en"), "SYSUNITMASSFLOW").at("shown"), "99 (no such row)");
}

TEST(MenuTree, UnresolvedAndInvalidEntriesStayInPlace) {
    // No element of dynamic_variables for 3; no frequency output fitted.
    DefaultDevice d({{"CURROUTPASSIGN", Var::i2(3)}, {"HWBLOCKTABLEENTRY2", Var::i2(0)}});
    json tree = ddhost::menuTree(d.kernel, "root_menu", "en");
    const json& root = tree.at("menu");
    ASSERT_EQ(root.at("entries").size(), 7u);
    // The whole object is compared: an entry without a target has neither name nor label, but
    // keeps its qualifiers and its position, so the count stays 7 and entry 6 is still the
    // frequency output.
    EXPECT_EQ(root.at("entries")[3], (json{{"type", "unresolved"}, {"qualifiers", {0, 1}}}));
    EXPECT_EQ(root.at("messages"), json::array({kPvNothing, kOnline1Nothing, kOnline1Nothing}));
    const json& frequency = root.at("entries")[6];
    EXPECT_EQ(frequency.at("name"), "FREQOUTPNOMINALVAL");
    EXPECT_EQ(frequency.at("valid"), false);

    std::string out = text(tree);
    EXPECT_NE(out.find("├─ (no target)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("(not valid)"), std::string::npos) << out;
    // The closing branch shows that messages come after the entries, the last message ending the
    // list.
    EXPECT_NE(out.find(std::string("└─ message: ") + kOnline1Nothing + "\n"), std::string::npos) << out;
}

// ddhost's own words follow the language as the description's texts do;
// the English ones are those of every other test.
TEST(MenuTree, OwnWordsFollowTheChosenLanguage) {
    // This state brings an invalid entry, an entry without target and messages into one tree, so
    // one rendering covers three of the wordings.
    DefaultDevice d({{"CURROUTPASSIGN", Var::i2(3)}, {"HWBLOCKTABLEENTRY2", Var::i2(0)}});
    struct Case {
        const char* language;
        const char* notValid;
        const char* noTarget;
        const char* message;
        const char* noValue;
        const char* below;
    };
    const Case cases[] = {
        {"en", "(not valid)", "(no target)", "message: ", "(no value)", "(9 entries below)"},
        {"de", "(ungültig)", "(kein Ziel)", "Meldung: ", "(kein Wert)", "(9 Einträge darunter)"},
        {"fr", "(non valide)", "(aucune cible)", "message: ", "(aucune valeur)", "(9 entrées en dessous)"},
        {"it", "(non valido)", "(nessuna destinazione)", "messaggio: ", "(nessun valore)", "(9 voci sotto)"},
        {"kt", "(mukou)", "(rinnkusaki nasi)", "meltuse-zi: ", "(atai nasi)", "(sitani 9 koumoku)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const std::string out = text(ddhost::menuTree(d.kernel, "root_menu", c.language));
        for (const char* part : {c.notValid, c.noTarget, c.message})
            EXPECT_NE(out.find(part), std::string::npos) << out;
        EXPECT_EQ(entry(d.tree("flow_root_status", c.language), "xmtr_specific_status_0").at("shown"), c.noValue);
        // The last argument limits the depth to one level: a menu below it is cut to a count of
        // its entries. The kt wording has the number in the middle, so the count cannot simply be
        // put in front of a translated word.
        const std::string cut = text(ddhost::menuTree(d.kernel, "root_menu", c.language, 1));
        EXPECT_NE(cut.find(c.below), std::string::npos) << cut;
    }
}

TEST(MenuTree, FailedRequestIsShownWithItsError) {
    DefaultDevice d;
    // The assertion proves that the item was there to be removed. Without it the request for this
    // menu fails, yet menuTree does not throw: the node carries an "error" and still has its
    // label.
    ASSERT_TRUE(d.kernel.items().remove(ref::RefKey{"tag", kKindVariable}));
    json tree = ddhost::menuTree(d.kernel, "__ZEB__connection_menu", "de");
    EXPECT_TRUE(tree.at("menu").contains("error"));
    EXPECT_EQ(tree.at("menu").at("label"), "Kommunikation");
    std::string out = text(tree);
    EXPECT_TRUE(out.starts_with("Kommunikation  [__ZEB__connection_menu]  Fehler: ")) << out;
}

TEST(MenuTree, UnknownMenuOrLanguageIsRefused) {
    DefaultDevice d;
    // "tag" exists but is a variable, and the last two differ from root_menu only in case and in a
    // trailing blank, so names must match exactly.
    for (const char* name : {"nope", "tag", "Root_menu", "root_menu "})
        EXPECT_THROW(ddhost::menuTree(d.kernel, name, "en"), ddhost::Failure) << name;
    // Only the bare code counts: "|de|" is the form that marks a language inside the description's
    // texts, and "EN" differs in case.
    for (const char* language : {"", "EN", "es", "|de|"})
        EXPECT_THROW(ddhost::menuTree(d.kernel, "root_menu", language), ddhost::Failure) << language;
}

TEST(MenuTree, OutlineShowsNamesWhereNothingElseIsKnown) {
    // Nodes as a variable that answers nothing, a menu without label, an
    // entry naming an item the kernel lacks, and a menu that contains itself.
    json tree = json::parse(R"j({"menu": {"type": "menu", "name": "m", "label": null, "messages": [], "entries": [
        {"type": "variable", "name": "X", "label": null, "value": 1, "shown": "1", "unit": null, "valid": true},
        {"type": "variable", "name": "Y", "label": "Why", "value": 2.5, "shown": "2.5", "unit": "kg", "valid": false},
        {"type": "variable", "name": "W", "label": "Wait", "value": null, "shown": "(no value)", "unit": "s"},
        {"type": "unresolved", "name": "Z", "kind": 0},
        {"type": "menu", "name": "m", "label": "Self", "repeated": true, "messages": []}]}})j");
    // X has no label, so its name takes that place and the bracketed name is left out; Why has
    // both. W has the unit "s", but a missing value drops the unit, and its missing "valid" adds
    // no mark. The inner m is flagged as repeated and is not opened again, which is what keeps a
    // menu that contains itself finite.
    EXPECT_EQ(text(tree),
              "m\n"
              "├─ X: 1\n"
              "├─ Why: 2.5 kg  (not valid)  [Y]\n"
              "├─ Wait: (no value)  [W]\n"
              "├─ Z (no such item in the kernel)\n"
              "└─ Self  [m]  (contains itself: not expanded again)\n");
}

TEST(MenuTree, DotGraphIsOneNodePerEntryWithEscapedTexts) {
    DefaultDevice d({{"CURROUTPASSIGN", Var::i2(3)}});
    std::string out = dot(ddhost::menuTree(d.kernel, "offline_root_menu", "en"));
    EXPECT_TRUE(out.starts_with("digraph \"offline_root_menu\" {\n")) << out;
    EXPECT_TRUE(out.ends_with("}\n"));
    // Every line between the first and the last defines a node, or an edge
    // from a node defined before to one defined before.
    std::set<std::string> defined;
    std::size_t edges = 0;
    static const std::regex node(R"(^  (n[0-9]+) \[label=".*"(, [a-z]+=[a-z0-9]+)*\];$)"),
        edge(R"(^  (n[0-9]+) -> (n[0-9]+)( \[style=dotted\])?;$)");
    std::istringstream lines(out);
    std::vector<std::string> all;
    for (std::string l; std::getline(lines, l);) all.push_back(l);
    // The two header lines, the opening and the closing line make four, so more than four means at
    // least one node, and the fixed indexes below exist.
    ASSERT_GT(all.size(), 4u);
    EXPECT_EQ(all[1], "  graph [rankdir=LR];");
    EXPECT_EQ(all[2], "  node [shape=box, fontname=\"sans-serif\"];");
    for (std::size_t i = 3; i + 1 < all.size(); ++i) {
        std::smatch m;
        if (std::regex_match(all[i], m, node)) {
            // insert reports false for an identifier seen before, so two entries cannot share a
            // node.
            EXPECT_TRUE(defined.insert(m[1]).second) << all[i];
        } else if (std::regex_match(all[i], m, edge)) {
            ++edges;
            // Both ends must already be in the set, which also checks that a node's line comes
            // before its edges.
            EXPECT_TRUE(defined.count(m[1]) && defined.count(m[2])) << all[i];
        } else {
            ADD_FAILURE() << "not a node or an edge: " << all[i];
        }
    }
    EXPECT_EQ(edges + 1, defined.size());  // a tree
    EXPECT_GT(edges, 20u);
    // The message's backslashes, each escaped.
    EXPECT_NE(out.find("message: 7E\\\\\\\\2A\\\\\\\\0401\\\\\\\\zb2a0401:6434"), std::string::npos) << out;

    json quoted =
        json::parse(R"({"menu": {"type": "menu", "name": "a\"b", "label": "say \"hi\" \\o/", "entries": []}})");
    // After parsing, the label is say "hi" \o/ and the name a"b. In the DOT text each quote and
    // each backslash gets one backslash in front, in the label and in the bracketed name alike.
    EXPECT_NE(dot(quoted).find(R"(label="say \"hi\" \\o/  [a\"b]")"), std::string::npos) << dot(quoted);
}

// ---- the program ---------------------------------------------------------------------------

namespace {
// The empty subclass gives the tests below a suite name of their own; run and exported come from
// the base fixture.
class DdhostMenu : public zeb::test::Ddhost {};
}  // namespace

TEST_F(DdhostMenu, PrintsTheTreeInEachFormat) {
    zeb::test::Result r = run({"menu", "--lang", "de"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("Online  [root_menu]\n")) << r.out;
    EXPECT_NE(r.out.find("Geraete Daten  [DeviceData_Menu]"), std::string::npos);

    json j = exported({"menu", "hot_key", "--lang", "kt", "--format", "json"});
    EXPECT_EQ(j.value("format", ""), "ddhost-menu/1");
    EXPECT_EQ(j.value("language", ""), "kt");
    EXPECT_EQ(j["menu"].value("label", ""), "holtutoki-");

    // With the output set to 0 the graph must not contain the submenu for channel 1. The export
    // test below has the same effect as a count: 3 items instead of 4 in menu_Simulation.
    r = run({"menu", "menu_Simulation", "--format", "dot", "--empty", "--set", "CURROUTPASSIGN=0"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("digraph \"menu_Simulation\" {\n")) << r.out;
    EXPECT_EQ(r.out.find("menu_Simulation_Output_CH_1"), std::string::npos) << r.out;
}

TEST_F(DdhostMenu, MistakesFailWithOneLine) {
    const std::vector<std::vector<std::string>> cases = {
        {"menu", "nope"},
        {"menu", "tag"},
        {"menu", "--lang", "es"},
        {"menu", "--lang"},
        {"menu", "--format", "svg"},
        {"menu", "--set", "NO_SUCH_VARIABLE=1"},
        {"menu", "root_menu", "extra"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        zeb::test::Result r = run(args);
        EXPECT_NE(r.exit, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.err.starts_with("ddhost: ")) << r.err;
    }
    EXPECT_EQ(run({"menu", "nope"}).err, "ddhost: no menu named 'nope'\n");
}

TEST_F(DdhostMenu, ExportShowsTheMenusOfEachState) {
    struct Case {
        const char* what;
        std::vector<std::string> sets;
        std::size_t root, group, simulation;
        json primary;  // entry 4 of both root menus
        json online, offline;
    };
    const json massflow = {{"name", "MEASVARMASSFLOW"}, {"kind", 0}};
    const std::vector<Case> cases = {
        {"the default device", {}, 7, 18, 4, massflow, json::array(), json::array()},
        {"no modules, service access, unassigned output",
         {"HWBLOCKTABLEENTRY2=0", "HWBLOCKTABLEENTRY3=0", "HWBLOCKTABLEENTRY4=0", "HMISTATELOCKING=2",
          "CURROUTPASSIGN=0"},
         7,
         16,
         3,
         {{"name", "OFFVALUE"}, {"kind", 0}},
         json::array(),
         json::array()},
        {"hardware table unknown, administrator",
         {"HWBLOCKTABLEENTRY3=255", "HMISTATELOCKING=3"},
         6,
         18,
         4,
         massflow,
         json::array(),
         json::array()},
        {"output assigned to a quantity without element",
         {"CURROUTPASSIGN=3"},
         7,
         18,
         4,
         nullptr,
         {kPvNothing, kOnline1Nothing, kOnline1Nothing},
         {kPvNothing, kOffline1Nothing, kOffline1Nothing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"export"};
        for (const auto& s : c.sets) {
            args.push_back("--set");
            args.push_back(s);
        }
        json menus = exported(args).value("menus", json::object());
        ASSERT_EQ(menus.size(), 45u);
        for (auto& [name, m] : menus.items()) EXPECT_FALSE(m.contains("error")) << name;
        for (const char* root : {"root_menu", "offline_root_menu"}) {
            const json& items = menus[root]["items"];
            // Must stop on a mismatch: with fewer than four items, size() - 4 would wrap around to
            // a huge index.
            ASSERT_EQ(items.size(), c.root) << root;
            // Counted from the end, because the root menu can lack an entry further up: with 7
            // items this is index 3, with 6 items index 2.
            EXPECT_EQ(items[items.size() - 4]["ref"], c.primary) << root;
            EXPECT_EQ(menus[root]["messages"], std::string(root) == "root_menu" ? c.online : c.offline);
        }
        EXPECT_EQ(menus["MainMenuVelqor40_Menu"]["items"].size(), c.group);
        EXPECT_EQ(menus["menu_Simulation"]["items"].size(), c.simulation);
        // A menu without a label has no such key in the export at all, not a null.
        EXPECT_FALSE(menus["menu_Print_Online"].contains("label"));
        EXPECT_EQ(menus["__ZEB__connection_menu"]["items"][1],
                  (json{{"ref", {{"name", "polling_address"}, {"kind", 0}}}, {"qualifiers", {1}}}));
    }
}
