// ddhost show, list and the cut and named export; the table of code names
// against the export format's legend.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ddhost/codes.h"
#include "ddhost/words.h"
#include "refkernel/language.h"
#include "tests/ddhost/ddhost_process.h"

using nlohmann::json;
using namespace zeb::ddhost;

namespace {

using zeb::test::Ddhost;
using zeb::test::Result;

// Compares what ddhost prints for show, list and export with text fragments and parsed JSON, and
// checks the tables behind those outputs by calling their functions directly. The DdhostShow tests
// start the program through the fixture's run and exported, while OwnWords and CodeNames need no
// process. Expected names, labels and item counts come from the component the fixture loads, so a
// component with other items needs other numbers here.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

class DdhostShow : public zeb::test::Ddhost {};

TEST_F(DdhostShow, ShowPrintsEachKindAsAPersonReadsIt) {
    struct Case {
        const char* name;
        std::vector<std::string> parts;
    };
    // Fragments include the column padding: a heading is filled up to 18 characters after two
    // spaces, so "type" takes 14 spaces and "post-edit actions" one. Where a fragment ends in a
    // line break, it also fixes that nothing follows on the line.
    const std::vector<Case> cases = {
        {"CURROUTPASSIGN",
         {"CURROUTPASSIGN  (variable)\n", "  type              Enumerated, size 1", "  handling          read, write\n",
          "  valid             yes\n", "  classes           class 2\n", "  value             2 = MASS FLOW\n",
          "  post-edit actions send_CURROUTPASSIGN (method), SetOpMode (method)\n"}},
        {"device_status",
         {"BitEnumerated", "[output process variables not good]", "[status classes 13]", "Dynamic, Diagnostic"}},
        {"write_member_of_array",
         {"(command)", "  operation         write\n", "transaction ", "response codes", "success"}},
        {"root_menu", {"(menu)", "  entries           "}},
        {"SetOpMode", {"(method)", "  label             SetOpMode\n", "  classes           class 8\n"}},
        {"CURROUTPASSIGN_Refresh",
         {"(relation)", "  watch             CURROUTPASSIGN (variable)\n", "  update            "}},
        {"arrVarParams1SubIdx1", {"(array)", "  elements          "}},
        {"dynamic_variables", {"(array)", " -> "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = run({"show", c.name});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Texts may hold several languages marked like this; a mark left in the output would mean
        // that no single language was picked.
        EXPECT_FALSE(has(r.out, "|en|")) << r.out;
        for (const std::string& p : c.parts) EXPECT_TRUE(has(r.out, p)) << p << "\n" << r.out;
    }
}

TEST_F(DdhostShow, ShowFollowsLanguageStateAndFormat) {
    json de =
        exported({"show", "CURROUTPASSIGN", "tag", "--lang", "de", "--format", "json", "--set", "CURROUTPASSIGN=5"});
    EXPECT_EQ(de["format"], "ddhost-show/1");
    ASSERT_EQ(de["items"].size(), 2u);
    const json& v = de["items"][0];
    EXPECT_EQ(v["kind"], "variable");
    EXPECT_EQ(v["value"], 5);
    EXPECT_EQ(v["type"]["code"], "Enumerated");
    EXPECT_EQ(v["classes"], (json{"class 2"}));
    std::string label = v["label"];
    EXPECT_EQ(label.find('|'), std::string::npos) << label;
    EXPECT_EQ(de["items"][1]["name"], "tag");

    Result en = run({"show", "CURROUTPASSIGN", "--set", "CURROUTPASSIGN=5"});
    Result german = run({"show", "CURROUTPASSIGN", "--set", "CURROUTPASSIGN=5", "--lang", "de"});
    EXPECT_NE(en.out, german.out);
    // The label is taken from the JSON run, so the text form must pick the same German label
    // without it being written out here.
    EXPECT_TRUE(has(german.out, "  Bezeichnung       " + label + "\n")) << german.out;
}

// ddhost's own words in the chosen language; codes keep their names.
TEST_F(DdhostShow, ShowSpeaksTheChosenLanguage) {
    struct Case {
        const char* language;
        std::vector<std::string> parts;
    };
    // The padding counts characters, not bytes: "gültig" has 6 characters but 7 bytes in UTF-8 and
    // still gets 12 spaces to reach 18.
    const std::vector<Case> cases = {
        {"de",
         {"  Wert              2 = MASSEFLUSS\n", "  Typ               Enumerated, Größe 1\n",
          "  gültig            ja\n", "  Wert              (kein Wert)\n", "  Vorgang           write\n",
          "Transaktion 1 Anfrage varIdx11 [Index]"}},
        {"fr", {"  valeur            2 = ", "  valide            oui\n", "  valeur            (aucune valeur)\n"}},
        {"it", {"  valore            2 = ", "  valido            sì\n", "  valore            (nessun valore)\n"}},
        {"kt", {"  atai              2 = ", "  yuukou            hai\n", "  atai              (atai nasi)\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Result r =
            run({"show", "CURROUTPASSIGN", "xmtr_specific_status_0", "write_member_of_array", "--lang", c.language});
        ASSERT_EQ(r.exit, 0) << r.err;
        for (const std::string& p : c.parts) EXPECT_TRUE(has(r.out, p)) << p << "\n" << r.out;
    }
    json fr = exported({"show", "xmtr_specific_status_0", "--lang", "fr", "--format", "json"});
    EXPECT_EQ(fr["items"][0]["shown"], "(aucune valeur)");
}

// Every word has a text in each language, with the same places for values.
TEST(OwnWords, EveryWordInEveryLanguage) {
    // The loop below indexes five texts for each word, so another number of languages stops the
    // test here until that bound follows.
    ASSERT_EQ(zeb::ref::languages().size(), 5u);
    auto holes = [](std::string_view s) {
        std::size_t n = 0;
        for (std::size_t at = s.find("{}"); at != std::string_view::npos; at = s.find("{}", at + 2)) ++n;
        return n;
    };
    // Count is the end mark, which works as long as the words are numbered from 0 without gaps.
    for (int i = 0; i < static_cast<int>(Word::Count); ++i) {
        const char* const* texts = translations(static_cast<Word>(i));
        for (int l = 0; l < 5; ++l) {
            SCOPED_TRACE(std::string(texts[0]) + " in " + std::string(zeb::ref::languages()[l]));
            EXPECT_NE(std::string_view(texts[l]), "");
            EXPECT_EQ(holes(texts[l]), holes(texts[0]));
        }
    }
    EXPECT_EQ(word(Word::Range, "it", {"4", "25"}), "intervallo da 4 a 25");
    EXPECT_EQ(word(Word::NotValid, "xx"), "(not valid)");
}

TEST_F(DdhostShow, ListNamesItemsWithLabels) {
    Result methods = run({"list", "--kind", "method"});
    ASSERT_EQ(methods.exit, 0) << methods.err;
    // One line for each method and no heading line, so the 21 agrees with the method count in the
    // JSON list below.
    EXPECT_EQ(std::count(methods.out.begin(), methods.out.end(), '\n'), 21);
    EXPECT_TRUE(has(methods.out, "SetOpMode")) << methods.out;
    json all = exported({"list", "--format", "json", "--lang", "de"});
    EXPECT_EQ(all["items"].size(), 491u);
    std::map<std::string, int> kinds;
    for (const json& i : all["items"]) ++kinds[i["kind"]];
    // The kinds add up to the total above: 363 + 17 + 45 + 21 + 29 + 8 + 8 = 491.
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"variable", 363},
                                                 {"command", 17},
                                                 {"menu", 45},
                                                 {"method", 21},
                                                 {"relation", 29},
                                                 {"array", 8},
                                                 {"collection", 8}}));
}

TEST_F(DdhostShow, ExportIsCutAndNamedOnRequest) {
    // Singular and plural are both taken; the sections keep their plural names. Only sections are
    // cut: the registration list and the legend stay whole, so codes can still be looked up.
    json cut = exported({"export", "--only", "commands,menu"});
    EXPECT_TRUE(cut.contains("commands"));
    EXPECT_TRUE(cut.contains("menus"));
    EXPECT_FALSE(cut.contains("variables"));
    EXPECT_EQ(cut["registration"]["items"].size(), 491u);
    EXPECT_EQ(cut["legend"], legendJson());

    json one = exported({"export", "--item", "CURROUTPASSIGN", "--item", "write_member_of_array"});
    EXPECT_EQ(one["variables"].size(), 1u);
    EXPECT_EQ(one["commands"].size(), 1u);
    EXPECT_FALSE(one.contains("menus"));
    EXPECT_EQ(one["variables"]["CURROUTPASSIGN"]["type"]["code"], 4);
    EXPECT_EQ(one["commands"]["write_member_of_array"]["operation"], 1);

    // --names puts names in place of codes: type 4 becomes Enumerated and operation 1 becomes
    // write.
    json named = exported({"export", "--item", "CURROUTPASSIGN", "--item", "write_member_of_array", "--names"});
    EXPECT_EQ(named["variables"]["CURROUTPASSIGN"]["type"]["code"], "Enumerated");
    EXPECT_EQ(named["variables"]["CURROUTPASSIGN"]["post_edit_actions"][0]["kind"], "method");
    EXPECT_EQ(named["commands"]["write_member_of_array"]["operation"], "write");
    EXPECT_EQ(named["commands"]["write_member_of_array"]["response_codes"][0]["type"], "success");
    EXPECT_EQ(named["registration"]["items"][0]["kind"], "variable");
    // Apart from the codes, the same document.
    EXPECT_EQ(named["variables"]["CURROUTPASSIGN"]["label"], one["variables"]["CURROUTPASSIGN"]["label"]);
}

// The export format's legend tables are those of the code.
TEST(CodeNames, DocumentedLegendMatchesTheTable) {
    std::ifstream in(std::string(ZEB_SOURCE_DIR) + "/docs/export-format.md");
    ASSERT_TRUE(in) << "docs/export-format.md";
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string doc = buffer.str();
    const std::regex heading(R"(^### .* \(`(\w+)`\)$)");
    // The first cell must be a whole number, so a table's title row and its dashed line do not
    // match and are skipped.
    const std::regex row(R"(^\| (-?\d+) \| ([^|]+) \| ([^|]+) \|$)");
    std::map<std::string, std::vector<std::vector<std::string>>> documented;
    std::string current;
    // Reading starts at the legend, so tables earlier in the document do not count. Without that
    // heading find gives npos and substr throws, which fails the test.
    std::istringstream lines(doc.substr(doc.find("## Legend")));
    // A row belongs to the last heading that named a key in backquotes; rows before the first such
    // heading are ignored.
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, heading))
            current = m[1];
        else if (!current.empty() && std::regex_match(line, m, row))
            documented[current].push_back({m[1], m[2], m[3]});
    }
    std::map<std::string, std::vector<std::vector<std::string>>> code;
    for (const CodeSet& s : codeSets())
        for (const CodeName& n : s.names) code[s.key].push_back({std::to_string(n.code), n.name, n.meaning});
    // Rows are held in vectors, so their order must match within a set, while the order of the
    // sets is free because the maps sort by key.
    EXPECT_EQ(documented, code);
}

TEST(CodeNames, KindsAreReadAsUsersWriteThem) {
    EXPECT_EQ(kindFromText("variable"), 0);
    EXPECT_EQ(kindFromText("Menus"), 2);
    // Digits are read as the code itself, 9 here, but a number that belongs to no kind, such as 6,
    // gives nullopt.
    EXPECT_EQ(kindFromText("9"), 9);
    EXPECT_EQ(kindFromText("6"), std::nullopt);
    EXPECT_EQ(kindFromText("relations"), 5);
    EXPECT_EQ(kindFromText(""), std::nullopt);
    // Eleven digits exceed a 32-bit int; the result is nullopt, not a wrapped number.
    EXPECT_EQ(kindFromText("99999999999"), std::nullopt);
}
