// What a person meets in the first hour with ddhost: the first page, a menu
// picture cut to a depth, and commands that say plainly when there is nothing
// to do or the thing named is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/ddhost/ddhost_process.h"

namespace fs = std::filesystem;

namespace zeb::test {
namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class DdhostFirstLook : public zeb::test::Ddhost {};

TEST_F(DdhostFirstLook, AboutIsAPageOfOrientation) {
    Result r = run({"about"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* part : {"description Velqor / 40 / V1.05.0x: Flow (Coriolis - Mass), Tervald\n",
                             "component ZEBTVS_H7E2A0401.dll 1.4.188.39",
                             "The description holds 363 variables, 17 commands, 45 menus, 21 methods,",
                             "relations, 8 arrays and 8 collections.\n", "[root_menu]", "entries below)",
                             "Next commands to try:", "ddhost run SetOpMode"})
        EXPECT_TRUE(has(r.out, part)) << part << "\n" << r.out;
    // A page, not a document: the menu's top level only.
    EXPECT_LT(count(r.out, "\n"), 60u) << r.out;

    Result german = run({"about", "--lang", "de", "--empty"});
    ASSERT_EQ(german.exit, 0) << german.err;
    EXPECT_NE(german.out, r.out);
}

TEST_F(DdhostFirstLook, MenuDepthCutsTheTreeInEveryFormat) {
    Result whole = run({"menu", "--format", "json"});
    Result top = run({"menu", "--format", "json", "--depth", "1"});
    ASSERT_EQ(whole.exit, 0) << whole.err;
    ASSERT_EQ(top.exit, 0) << top.err;
    json w = json::parse(whole.out)["menu"], t = json::parse(top.out)["menu"];
    ASSERT_EQ(t["entries"].size(), w["entries"].size());
    bool cut = false;
    for (std::size_t i = 0; i < t["entries"].size(); ++i) {
        const json& e = t["entries"][i];
        if (e["type"] != "menu") continue;
        EXPECT_FALSE(e.contains("entries")) << e.dump();
        EXPECT_EQ(e["entries_below"], w["entries"][i]["entries"].size()) << e.dump();
        cut = true;
    }
    EXPECT_TRUE(cut);

    Result none = run({"menu", "--depth", "0"});
    ASSERT_EQ(none.exit, 0) << none.err;
    EXPECT_EQ(count(none.out, "\n"), 1u) << none.out;
    EXPECT_TRUE(has(none.out, "entries below)")) << none.out;

    Result dot = run({"menu", "--format", "dot", "--depth", "2"});
    Result dotAll = run({"menu", "--format", "dot"});
    ASSERT_EQ(dot.exit, 0) << dot.err;
    EXPECT_LT(count(dot.out, "->"), count(dotAll.out, "->"));
    EXPECT_EQ(run({"menu", "--depth", "-1"}).exit, 2);
}

TEST_F(DdhostFirstLook, NothingToDoOrNothingThereFails) {
    // Unregistering what is not registered.
    through_registry_ = true;
    Result r = run({"unregister", ZEB_COMPONENT_PATH});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(has(r.err, "is not registered")) << r.err;
    ASSERT_EQ(run({"register", ZEB_COMPONENT_PATH}).exit, 0);
    // Another library's registration stays.
    fs::path other = dir_ / "other.so";
    fs::copy_file(ZEB_COMPONENT_PATH, other);
    r = run({"unregister", other.string()});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(has(r.err, "registers the component's classes to")) << r.err;
    EXPECT_EQ(run({"unregister", ZEB_COMPONENT_PATH}).exit, 0);
    EXPECT_EQ(run({"unregister", ZEB_COMPONENT_PATH}).exit, 1);
    through_registry_ = false;

    // A version of a library that is not there.
    r = run({"version", "--component", (dir_ / "missing.so").string()});
    EXPECT_EQ(r.exit, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(has(r.err, "missing.so")) << r.err;

    // Icons into a folder that does not exist: refused, and not made.
    fs::path folder = dir_ / "no-such-folder";
    r = run({"identity", "--icons", folder.string()});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(has(r.err, "no such folder")) << r.err;
    EXPECT_FALSE(fs::exists(folder));
}

// Every standard menu entry that identity lists is found by show: a menu
// of the description as a menu, a name the kernel supplies for what it is.
TEST_F(DdhostFirstLook, StandardMenuEntriesAreFoundByShow) {
    Result id = run({"identity"});
    ASSERT_EQ(id.exit, 0) << id.err;
    EXPECT_TRUE(has(id.out, "StdMenuEntry(1): \"UPLOAD_MENU_DTM\" (a menu: ddhost menu UPLOAD_MENU_DTM)")) << id.out;
    EXPECT_TRUE(has(id.out, "StdMenuEntry(6): \"__ZEB__status_display\" (no item of the description")) << id.out;
    std::vector<std::string> names;
    for (std::size_t at = id.out.find("StdMenuEntry("); at != std::string::npos;
         at = id.out.find("StdMenuEntry(", at + 1)) {
        const std::size_t open = id.out.find('"', at), close = id.out.find('"', open + 1);
        if (close > open + 1) names.push_back(id.out.substr(open + 1, close - open - 1));
    }
    EXPECT_EQ(names.size(), 8u) << id.out;
    for (const std::string& name : names) {
        Result r = run({"show", name});
        EXPECT_EQ(r.exit, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out.rfind(name + "  (", 0), 0u) << r.out;
    }
    EXPECT_EQ(run({"show", "__ZEB__status_display"}).out,
              "__ZEB__status_display  (standard_menu_entry)\n"
              "  menu command      6 (StdMenuEntry)\n"
              "  supplied by       the kernel: no item of the description\n");
    const nlohmann::json entry = exported({"show", "__ZEB__status_display", "--format", "json"})["items"][0];
    EXPECT_EQ(entry["kind"], "standard_menu_entry");
    EXPECT_EQ(entry["std_menu_entry"], 6);
}

}  // namespace
}  // namespace zeb::test
