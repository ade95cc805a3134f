// The 45 menus: labels, entries with their qualifiers, the entries that
// depend on the kernel's values, and the entries bound through
// dynamic_variables and DTMData.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/trace.h"

using namespace zeb;
using nlohmann::json;
using zeb::test::Loaded;

namespace {

// Two backslash characters between the parts of each path; the texts about
// the kind end in a blank.
constexpr const char* kPvNothing = "7E\\\\2A\\\\0401\\\\zb2a0401:1481, 30: reference evaluates to Nothing";
constexpr const char* kSvNothing = "7E\\\\2A\\\\0401\\\\zb2a0401:1482, 30: reference evaluates to Nothing";
constexpr const char* kOffline1Nothing = "7E\\\\2A\\\\0401\\\\zb2a0401:6434, 40: reference evaluates to Nothing";
// Used when a target exists but its reference has a kind that a menu entry does not accept; the
// Nothing texts stand for a target that is missing. Messages are compared whole, so the blank at
// the end counts.
constexpr const char* kOffline1Kind =
    "7E\\\\2A\\\\0401\\\\zb2a0401:6434, 40: reference must evaluate to variables, menus, edit displays, or methods ";
constexpr const char* kOffline2Nothing = "7E\\\\2A\\\\0401\\\\zb2a0401:6435, 40: reference evaluates to Nothing";
constexpr const char* kOnline1Nothing = "7E\\\\2A\\\\0401\\\\zb2a0401:6453, 36: reference evaluates to Nothing";
constexpr const char* kOnline1Kind =
    "7E\\\\2A\\\\0401\\\\zb2a0401:6453, 36: reference must evaluate to variables, menus, edit displays, or methods ";
constexpr const char* kOnline2Nothing = "7E\\\\2A\\\\0401\\\\zb2a0401:6454, 40: reference evaluates to Nothing";
// Belongs to a data item of a command, which takes variables alone. Unlike the two menu texts
// about the kind, it ends without a blank.
constexpr const char* kAnalogKind = "00\\\\02\\\\0501\\\\UNIV5: 694, 94: reference must evaluate to variable";

// A device with every module fitted, customer access and the current output
// on mass flow.
struct Device : Loaded {
    // These values decide which conditional entries appear. 68, 72 and 76 bring in the pulse,
    // relay and input menus, access 1 leaves the service menu out, and a current output other than
    // 0 offers its simulation. Tests override single values with set before they ask for a menu.
    Device()
        : Loaded({{"HWBLOCKTABLEENTRY2", Var::i2(68)},
                  {"HWBLOCKTABLEENTRY3", Var::i2(72)},
                  {"HWBLOCKTABLEENTRY4", Var::i2(76)},
                  {"HMISTATELOCKING", Var::i2(1)},
                  {"CURROUTPASSIGN", Var::i2(2)}}) {}

    // Computes the menu anew on each call and adds its calls to the recorder, so a test that
    // counts recorded lines has to clear the recorder first.
    json menu(const std::string& name) { return attrs(kKindMenu, name); }
};

// An entry as "name" (a variable), "menu name", "method name", or "nothing".
std::string entryName(const json& item) {
    const json& ref = item.at("ref");
    // An entry whose target could not be used stays in the list with a null reference, so it needs
    // a name of its own here.
    if (ref.is_null()) return "nothing";
    std::string name = ref.at("name");
    switch (ref.at("kind").get<int>()) {
        case kKindVariable:
            return name;
        case kKindMenu:
            return "menu " + name;
        case kKindMethod:
            return "method " + name;
        default:
            // The number of an unexpected kind goes into the text, so such an entry cannot pass
            // for a variable of the same name.
            return "kind " + ref.at("kind").dump() + " " + name;
    }
}

std::vector<std::string> entries(const json& menu) {
    std::vector<std::string> out;
    // A menu without items gives an empty list instead of an exception, which lets the size checks
    // in the tests report it.
    for (const json& item : menu.value("items", json::array())) out.push_back(entryName(item));
    return out;
}

// The variables that the menus read while computed, in order.
std::vector<std::string> reads(Device& d, std::initializer_list<const char*> menus) {
    // The menus are computed inside one recording, so the result runs across all of them in call
    // order. Repeated reads stay in: a variable read twice is listed twice.
    return zeb::test::resolvedVariables(zeb::test::recorded(d.kernel, [&] {
        for (const char* menu : menus) d.menu(menu);
    }));
}

}  // namespace

// ---- the menus as listed -------------------------------------------------------

TEST(Menus, EveryMenuAnswersWithItsEntries) {
    // Pins the length and both ends of each menu. An entry lost or added changes the count, and a
    // shift at either end changes a name.
    struct Case {
        const char* name;
        std::size_t count;
        const char* first;
        const char* last;
    };
    // With every module fitted and customer access.
    const Case cases[] = {
        {"flow_root_hart", 2, "polling_address", "request_preambles"},
        {"flow_root_status", 23, "xmtr_specific_status_0", "xmtr_specific_status_22"},
        {"flow_root_device_revisions", 3, "universal_revision", "software_revision"},
        {"upload_variables", 33, "CURROUTPASSIGN", "SUPERVISIONALARMDELAY"},
        {"hot_key", 6, "menu flow_root_status", "write_protect"},
        {"offline_root_menu", 7, "menu MainMenuVelqor40_Menu", "FREQOUTPNOMINALVAL"},
        {"root_menu", 7, "menu MainMenuVelqor40_Menu", "FREQOUTPNOMINALVAL"},
        {"DeviceData_Menu", 9, "method reset_config_change_flag", "final_assembly_number"},
        {"assign_Menu", 1, "CURROUTPASSIGN", "CURROUTPASSIGN"},
        {"measVarBlock5_Menu", 3, "MEASVARMASSFLOW", "MEASVARDISPFLOWDIRECTION"},
        {"cyctransfr_iss_Menu", 9, "MEASVARVOLFLOWCYCASSIGN", "MEASVARDYNVISCOSITYCYCASSIGN"},
        {"cyctransfr_ess_Menu", 9, "MEASVARVOLFLOWCYCASSIGNESS", "MEASVARDYNVISCOSITYCYCASSIGNESS"},
        {"sysUnitBlock5_Menu", 5, "SYSUNITMASSFLOW", "SYSUNITNOMINALDIAMETER"},
        {"hmiBlock5_Menu", 3, "HMILANGUAGE", "HMISTATELOCKING"},
        {"hmiBlock10_Menu", 8, "HMIASSIGNLINE2", "HMIDISPLAYTYPE"},
        {"totBlock5_Menu", 9, "TOTSUM", "TOTMODE"},
        {"currOutpBlock7_Menu", 11, "CURROUTPSPAN", "CURROUTPMEASURINGMODE"},
        {"pulseFreqOutpBlock7_Menu", 16, "PULSEFREQOUTPOPERATIONMODE", "PULSEOUTPMEASURINGMODE"},
        {"stateRelOutpBlock6_Menu", 7, "STATERELOUTPASSIGN", "STATERELOUTPSIMVAL"},
        {"stateInpBlock6_Menu", 5, "STATEINPASSIGN", "STATEINPSIMVAL"},
        {"commBlock5_Menu", 5, "tag", "COMMHARTDEVICEID"},
        {"procParaBlock5_Menu", 12, "PROCPARALOWFLOWCUTONVAL", "PROCPARASTOREORIG"},
        {"sysParaBlock5_Menu", 4, "SYSPARAINSTALLEDDIRECTION", "SYSPARAFLOWDAMPING"},
        {"sensParaBlock5_Menu", 41, "SENSCORIOLISPARACALFACTOR", "SENSCORIOLISPARAC3ORIG"},
        {"ampParaBlock5_Menu", 37, "AMPCORIOLISPARADSPMODETOT", "AMPCORIOLISPARABATCHQUANTITY"},
        {"filterParaBlock5_Menu", 18, "FILTERCORIOLISPARABANDWIDTHBP1", "FILTERCORIOLISPARAORDERLP6"},
        {"supervisionBlock5_Menu", 10, "SUPERVISIONPRESENTSYSCONDSTRING", "SUPERVISIONOPERATIONHOURS"},
        {"supervisionBlock16_Menu", 3, "SUPERVISIONSIMFAILSAFEMODE", "SUPERVISIONSIMVAL"},
        {"versionInfoBlock5_Menu", 9, "VERSIONINFODEVICENAME", "VERSIONINFOSENSDATSWREV"},
        {"versionInfoBlock17_Menu", 13, "VERSIONINFOAMPHWREV", "VERSIONINFOINPOUTPPRODID"},
        {"serviceBlock5_Menu", 12, "SERVICECORIOLISOSCFREQUENCY", "SERVICECORIOLISPARAK2"},
        {"cyctrantp_iss_Menu", 5, "SERVICECORIOLISOSCFREQCYC", "SERVICECORIOLISTESTPOINTVALCYC"},
        {"cyctrantp_ess_Menu", 5, "SERVICECORIOLISOSCFREQCYCESS", "SERVICECORIOLISTESTPOINTVALCYCESS"},
        {"MainMenuVelqor40_Menu", 18, "menu assign_Menu", "menu versionInfoBlock17_Menu"},
        {"menuObserveTrend", 4, "MEASVARMASSFLOW", "TOTSUM"},
        {"UPLOAD_MENU_DTM", 4, "tag", "date"},
        {"__ZEB__connection_menu", 5, "tag", "__ZEB__RefreshOnConnect"},
        {"menu_Diagnosis", 21, "method __ZEB__ResetCCFMethod", "xmtr_specific_status_22"},
        {"menu_Header", 7, "device_type", "write_protect"},
        {"menu_Print_Online", 2, "menu MainMenuVelqor40_Menu", "menu DeviceData_Menu"},
        {"menu_Print_Offline", 1, "menu UPLOAD_MENU_DTM", "menu UPLOAD_MENU_DTM"},
        {"menu_Reset", 1, "SUPERVISIONRST", "SUPERVISIONRST"},
        {"menu_Lock", 3, "HMIACCESSCODE", "HMISTATELOCKING"},
        {"menu_Simulation", 4, "SUPERVISIONSIMFAILSAFEMODE", "menu menu_Simulation_Output_CH_1"},
        {"menu_Simulation_Output_CH_1", 2, "CURROUTPSIMMODE", "CURROUTPSIMVAL"},
    };
    Device d;
    // Counts the menus the kernel holds, adding 1 for each key of that kind. The table must have
    // as many rows, so a menu added to the component without a row here fails the test.
    std::size_t menus = 0;
    for (const auto& [key, item] : d.kernel.items().items()) menus += key.kind == kKindMenu;
    EXPECT_EQ(std::size(cases), menus);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json m = d.menu(c.name);
        std::vector<std::string> got = entries(m);
        // Must stop the test on a mismatch: front and back on an empty list are undefined.
        ASSERT_EQ(got.size(), c.count);
        EXPECT_EQ(got.front(), c.first);
        EXPECT_EQ(got.back(), c.last);
        // With this device every target resolves to an accepted kind, so no menu may report
        // anything.
        EXPECT_EQ(m.at("messages"), json::array());
    }
}

// The label reaches the kernel as one text with all its languages. Nothing is split, trimmed or
// chosen by language, so runs of blanks and accented letters must come through unchanged.
TEST(Menus, LabelsArePassedOnWhole) {
    const std::pair<const char*, const char*> cases[] = {
        {"root_menu", "Online|fr|Exploitation|de|Online|kt|onnrainn"},
        {"hot_key", "Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-"},
        {"flow_root_device_revisions", "Revision #'s"},
        {"totBlock5_Menu", "|en|TOTALIZER|de|SUMMENZÄHLER|fr|TOTALISATEUR|it|TOTALIZZATORE"},
        {"sysUnitBlock5_Menu", "|en|SYSTEM UNITS|de|SYSTEMEINHEITEN|fr|CHOIX UNITES|it|UNITA  SISTEMA"},
        {"MainMenuVelqor40_Menu", "|en|> GROUP SELECT.<|de|> GRUPPENWAHL  <|fr|>  FONCTIONS   <|it|> SELEZ. GRUPPO<"},
        {"__ZEB__connection_menu", "Communication|de|Kommunikation"},
        {"upload_variables", "|en|Upload variables"},
    };
    Device d;
    // A missing label becomes null and fails the comparison under the menu's name instead of
    // throwing out of the loop.
    for (const auto& [name, label] : cases) EXPECT_EQ(d.menu(name).value("label", json()), label) << name;
}

// These two menus leave the label alone altogether: the key is absent from the result and no call
// to set it is recorded. An empty label would be a different outcome and would fail.
TEST(Menus, PrintMenusKeepTheKernelsLabel) {
    Device d;
    for (const char* name : {"menu_Print_Online", "menu_Print_Offline"}) {
        SCOPED_TRACE(name);
        // Drops the calls of the menu before, so that the check for label calls speaks of this
        // menu alone.
        d.kernel.recorder().clear();
        json m = d.menu(name);
        EXPECT_FALSE(m.contains("label"));
        EXPECT_TRUE(d.lines(".put_Label(").empty());
        // Shows that the menu really was computed, as the two checks above would also hold if
        // nothing had run.
        EXPECT_FALSE(entries(m).empty());
    }
}

TEST(Menus, QualifiersAreSetTrueWhereListedZeroFirst) {
    struct Case {
        const char* menu;
        std::size_t index;
        const char* entry;
        json qualifiers;  // null: none written
    };
    // In the last column nullptr becomes a JSON null and a braced list becomes an array, so {0} is
    // the array [0] and not the number 0.
    const std::vector<Case> cases = {
        {"flow_root_hart", 0, "polling_address", nullptr},
        {"flow_root_hart", 1, "request_preambles", {0}},
        {"flow_root_status", 0, "xmtr_specific_status_0", {0, 1}},
        {"flow_root_status", 22, "xmtr_specific_status_22", {0, 1}},
        {"DeviceData_Menu", 0, "method reset_config_change_flag", nullptr},
        {"DeviceData_Menu", 1, "private_label_distributor", {0, 1}},
        {"DeviceData_Menu", 5, "date", {0}},
        {"hot_key", 5, "write_protect", {0, 1}},
        {"root_menu", 3, "MEASVARMASSFLOW", {0, 1}},
        {"root_menu", 4, "TOTSUM", {0, 1}},
        {"offline_root_menu", 6, "FREQOUTPNOMINALVAL", {0, 1}},
        {"__ZEB__connection_menu", 0, "tag", nullptr},
        {"__ZEB__connection_menu", 1, "polling_address", {1}},
        {"menu_Diagnosis", 2, "xmtr_specific_status_0", nullptr},
    };
    Device d;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " " + c.entry);
        const json item = d.menu(c.menu).at("items").at(c.index);
        EXPECT_EQ(entryName(item), c.entry);
        // The default for a missing key is null, which is what the rows without qualifiers hold.
        // An empty array would not match them.
        EXPECT_EQ(item.value("qualifiers", json()), c.qualifiers);
    }

    // Over all menus: only true is ever written, and 0 before 1 on an item.
    d.kernel.recorder().clear();
    for (const auto& [key, item] : d.kernel.items().items())
        if (key.kind == kKindMenu) d.menu(key.name);
    // These lines keep their object serials, unlike those in the order test below, because the
    // serial is what tells one menu item from another.
    std::vector<std::string> raw = d.lines(".put_Qualifier(");
    EXPECT_FALSE(raw.empty());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        EXPECT_NE(raw[i].find(", true)"), std::string::npos) << raw[i];
        // Only lines that set qualifier 1 start a search. From there on, no later line may set
        // qualifier 0 on the same item; a 0 that came earlier is the right order.
        if (raw[i].find("(1, ") == std::string::npos) continue;
        // The text before the first dot names the object, serial included, so equal calls on other
        // items do not count.
        std::string item = raw[i].substr(0, raw[i].find('.'));
        for (std::size_t j = i + 1; j < raw.size(); ++j)
            EXPECT_NE(raw[j], item + ".put_Qualifier(0, true)") << "qualifier 0 after 1 on " << item;
    }
}

// ---- entries that depend on the kernel's values ---------------------------------

TEST(Menus, RootMenusOfferTheGroupSelectionWhileNoHardwareEntryIs255) {
    struct Case {
        std::int16_t hw2, hw3, hw4;
        bool offered;
    };
    // The rows with one 255 show that any single entry hides the group selection. The row of zeros
    // shows that an entry need not hold a known module code: 255 alone matters.
    const Case cases[] = {
        {68, 72, 76, true},   {0, 0, 0, true},      {255, 72, 76, false},
        {68, 255, 76, false}, {68, 72, 255, false}, {255, 255, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hw2 << "/" << c.hw3 << "/" << c.hw4);
        Device d;
        d.set("HWBLOCKTABLEENTRY2", Var::i2(c.hw2));
        d.set("HWBLOCKTABLEENTRY3", Var::i2(c.hw3));
        d.set("HWBLOCKTABLEENTRY4", Var::i2(c.hw4));
        for (const char* root : {"root_menu", "offline_root_menu"}) {
            std::vector<std::string> got = entries(d.menu(root));
            // Without the group selection the list is one shorter and DeviceData_Menu moves up to
            // the front, so positions in a root menu depend on these three values.
            ASSERT_EQ(got.size(), c.offered ? 7u : 6u) << root;
            EXPECT_EQ(got.front(), c.offered ? "menu MainMenuVelqor40_Menu" : "menu DeviceData_Menu") << root;
        }
    }
}

TEST(Menus, GroupSelectionFollowsFittedModulesAndAccess) {
    // Fifteen entries are unconditional, and count is 15 plus the conditional ones: 68/0/76 with
    // access 3 gives pulse, input and service, hence 18. Service needs access 2 or 3; 0 and 1
    // leave it out.
    struct Case {
        std::int16_t hw2, hw3, hw4, lock;
        std::vector<std::string> conditional;  // the conditional entries present, in order
        std::size_t count;
    };
    const std::string pulse = "menu pulseFreqOutpBlock7_Menu", relay = "menu stateRelOutpBlock6_Menu",
                      input = "menu stateInpBlock6_Menu", service = "menu serviceBlock5_Menu";
    const std::vector<Case> cases = {
        {68, 0, 76, 1, {pulse, input}, 17},
        {68, 0, 76, 3, {pulse, input, service}, 18},
        {68, 72, 76, 2, {pulse, relay, input, service}, 19},
        {0, 72, 0, 0, {relay}, 16},
        {76, 68, 72, 1, {}, 15},  // each entry holds its own module's code only
    };
    // Listed in menu order and used as a filter on the result. Comparing what remains with the row
    // checks presence, absence and order in one step.
    const std::vector<std::string> conditional = {pulse, relay, input, service};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hw2 << "/" << c.hw3 << "/" << c.hw4 << " access " << c.lock);
        Device d;
        d.set("HWBLOCKTABLEENTRY2", Var::i2(c.hw2));
        d.set("HWBLOCKTABLEENTRY3", Var::i2(c.hw3));
        d.set("HWBLOCKTABLEENTRY4", Var::i2(c.hw4));
        d.set("HMISTATELOCKING", Var::i2(c.lock));
        std::vector<std::string> got = entries(d.menu("MainMenuVelqor40_Menu"));
        EXPECT_EQ(got.size(), c.count);
        std::vector<std::string> present;
        for (const auto& e : got)
            if (std::find(conditional.begin(), conditional.end(), e) != conditional.end()) present.push_back(e);
        EXPECT_EQ(present, c.conditional);
        // The block menus keep their places: after the current output, before communication.
        auto at = [&](const std::string& e) { return std::find(got.begin(), got.end(), e) - got.begin(); };
        // The positions are compared with fixed neighbours and not with numbers, since the index
        // of an entry shifts with the modules fitted before it.
        for (const auto& e : present) {
            if (e == service) {
                // The service menu is the exception: it closes the list. The cast gives the size
                // the signed type that a difference of iterators has.
                EXPECT_EQ(at(e), static_cast<long>(got.size()) - 1);
            } else {
                EXPECT_GT(at(e), at("menu currOutpBlock7_Menu"));
                EXPECT_LT(at(e), at("menu commBlock5_Menu"));
            }
        }
    }
}

TEST(Menus, SimulationOffersTheCurrentOutputOnlyWhileAssigned) {
    // Three entries are fixed and the fourth is conditional. The condition asks for a value other
    // than 0: an empty value counts as 0, 0.0 equals 0 across types, and a comparison with null
    // gives null, which counts as false.
    const std::pair<Var, std::size_t> cases[] = {
        {Var::i2(0), 3}, {Var::i2(2), 4}, {Var::i2(3), 4}, {Var(), 3}, {Var::null(), 3}, {Var::r8(0.0), 3},
    };
    for (const auto& [value, count] : cases) {
        SCOPED_TRACE(ref::fmtArg(value.raw()));
        Device d;
        d.set("CURROUTPASSIGN", value);
        std::vector<std::string> got = entries(d.menu("menu_Simulation"));
        EXPECT_EQ(got.size(), count);
        // Checks both directions: the output's entry is last when it is offered, and something
        // else is last when it is not.
        EXPECT_EQ(got.back() == "menu menu_Simulation_Output_CH_1", count == 4);
    }
}

TEST(Menus, ConditionsReadEveryVariableInOrder) {
    const std::vector<std::string> hardware = {"HWBLOCKTABLEENTRY2", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4"};
    // An early term that decides the result does not spare the later reads.
    for (std::int16_t hw2 : {68, 255}) {
        // With 255 in the first entry the outcome is already settled, yet the second and third are
        // still read. Conditions must be computed without short-circuit, because the kernel sees
        // each read.
        Device d;
        d.set("HWBLOCKTABLEENTRY2", Var::i2(hw2));
        std::vector<std::string> got = reads(d, {"root_menu"});
        // Guards the iterator arithmetic below. Only the first three reads are compared, as other
        // entries of the root menu may read further variables.
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3), hardware) << hw2;
    }
    // The locking variable is read twice whatever its value, once for each of the two access
    // levels that show the service menu. For access 2 one comparison already decides, and the
    // second read still takes place.
    for (std::int16_t lock : {0, 2, 3}) {
        Device d;
        d.set("HMISTATELOCKING", Var::i2(lock));
        EXPECT_EQ(reads(d, {"MainMenuVelqor40_Menu"}),
                  (std::vector<std::string>{"HWBLOCKTABLEENTRY2", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4",
                                            "HMISTATELOCKING", "HMISTATELOCKING"}))
            << lock;
    }
    // Menus without conditions read nothing.
    Device d;
    // Both menus go into one recording, so a single empty list clears the two.
    EXPECT_TRUE(reads(d, {"assign_Menu", "menu_Print_Online"}).empty());
}

TEST(Menus, EntriesAreBuiltInTheFixedOrder) {
    Device d;
    d.menu("menu_Simulation");
    // Serials are replaced by a plain mark, so the expected lines do not depend on how many
    // objects were created before.
    std::vector<std::string> got = zeb::test::blankSerials(d.lines());
    // The menu's own calls and those of the last entry, from its condition to its Add.
    std::vector<std::string> head(got.begin(), got.begin() + 2);
    // The label is set first and the item list is attached while still empty. Entries are added to
    // it afterwards through the menu.
    EXPECT_EQ(head, (std::vector<std::string>{R"(Menu(menu_Simulation).put_Label("Simulation"))",
                                              "Menu(menu_Simulation).putref_Items(MenuItemList#)"}));
    // This reference is created for the condition and not for an entry, so it marks where the last
    // entry begins. It must be found before the rest of the list is cut out and compared.
    auto from = std::find(got.begin(), got.end(), R"(ItemRef#.Init("CURROUTPASSIGN", 0))");
    ASSERT_NE(from, got.end());
    // The condition is read in full before the entry's own reference is created. The value 2 is
    // not 0, so the entry is built, its reference is set, and it joins the list as the last step.
    EXPECT_EQ(std::vector<std::string>(from, got.end()),
              (std::vector<std::string>{
                  R"(ItemRef#.Init("CURROUTPASSIGN", 0))",
                  "Kernel#.ResolveVariable(ItemRef(CURROUTPASSIGN,0)) -> Variable(CURROUTPASSIGN)",
                  "Variable(CURROUTPASSIGN).get_Value -> I2:2",
                  R"(ItemRef#.Init("menu_Simulation_Output_CH_1", 2))",
                  "MenuItem#.putref_Ref(ItemRef(menu_Simulation_Output_CH_1,2))",
                  "Menu(menu_Simulation).get_Items",
                  "MenuItemList#.Add(MenuItem#, 0, 0)",
              }));
}

// ---- entries bound through dynamic_variables ------------------------------------------

TEST(Menus, DigitalValuesFollowThePrimaryAndSecondaryVariables) {
    // The fourth entry of a root menu follows the current output's assignment through
    // dynamic_variables, and the fifth stays on TOTSUM in all rows. Messages differ by root
    // because each text names the place of the entry that reports.
    struct Case {
        Var assign;
        const char* primary;  // nullptr: no target
        json online, offline;
    };
    const std::vector<Case> cases = {
        {Var::i2(2), "MEASVARMASSFLOW", json::array(), json::array()},
        {Var::i2(5), "MEASVARVOLFLOW", json::array(), json::array()},
        {Var::i2(0), "OFFVALUE", json::array(), json::array()},
        {Var::i2(12), "TOTSUM", json::array(), json::array()},
        // No element for 3: the kernel's own request for dynamic_variables
        // reports first, then the entry reports for the element and again
        // for its member.
        {Var::i2(3),
         nullptr,
         {kPvNothing, kOnline1Nothing, kOnline1Nothing},
         {kPvNothing, kOffline1Nothing, kOffline1Nothing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ref::fmtArg(c.assign.raw()));
        Device d;
        d.set("CURROUTPASSIGN", c.assign);
        for (const char* root : {"root_menu", "offline_root_menu"}) {
            json m = d.menu(root);
            const json& items = m.at("items");
            // The size is 7 even for assignment 3: a missing target leaves an entry with a null
            // reference, and its qualifiers are still written.
            ASSERT_EQ(items.size(), 7u);
            EXPECT_EQ(entryName(items[3]), c.primary ? c.primary : "nothing") << root;
            EXPECT_EQ(items[3].value("qualifiers", json()), json({0, 1})) << root;
            EXPECT_EQ(entryName(items[4]), "TOTSUM") << root;
            // The messages are compared in order and number. The root is turned into a string
            // because comparing the bare pointers would not compare the texts.
            EXPECT_EQ(m.at("messages"), std::string(root) == "root_menu" ? c.online : c.offline) << root;
        }
    }
}

TEST(Menus, MissingSecondElementIsReportedTwice) {
    // Without totsum_collection the kernel's dynamic_variables has no item
    // behind element 2.
    Device d;
    // The removal itself must succeed, or the test would run on an unchanged device.
    ASSERT_TRUE(d.kernel.items().remove(ref::RefKey{"totsum_collection", kKindCollection}));
    const std::pair<const char*, json> cases[] = {
        {"root_menu", {kSvNothing, kOnline2Nothing, kOnline2Nothing}},
        {"offline_root_menu", {kSvNothing, kOffline2Nothing, kOffline2Nothing}},
    };
    for (const auto& [root, messages] : cases) {
        SCOPED_TRACE(root);
        json m = d.menu(root);
        ASSERT_EQ(m.at("items").size(), 7u);
        // The comparison of the whole object shows that the entry holds nothing beyond a null
        // reference and its qualifiers. The entry before it keeps its target, so the failure stays
        // with one element.
        EXPECT_EQ(m.at("items")[4], (json{{"ref", nullptr}, {"qualifiers", {0, 1}}}));
        EXPECT_EQ(entryName(m.at("items")[3]), "MEASVARMASSFLOW");
        EXPECT_EQ(m.at("messages"), messages);
    }
}

TEST(Menus, MemberKindIsCheckedAgainstWhatAnEntryAccepts) {
    // The kernel holds the primary digital value under a reference of
    // another kind.
    struct Case {
        std::int32_t kind;
        bool accepted;
    };
    // These are the kinds besides variables, which the tests above cover. The refused ones still
    // name an existing item, so the refusal rests on the kind alone.
    const Case cases[] = {
        {kKindMenu, true},      {kKindEditDisplay, true}, {kKindMethod, true},      {kKindCommand, false},
        {kKindRelation, false}, {kKindArray, false},      {kKindCollection, false}, {7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Device d;
        Ptr<IDDVariable> item = d.kernel.registered(kKindVariable, "MEASVARMASSFLOW").as<IDDVariable>();
        ASSERT_TRUE(item);
        // The new reference keeps the variable's name and changes its kind only. Since the current
        // output is on mass flow, the fourth entry of both root menus leads to this very item.
        auto other = ref::make<ref::ItemRef>(d.kernel.context());
        other->init("MEASVARMASSFLOW", c.kind);
        ASSERT_EQ(item->putref_Ref(other.get()), S_OK);

        for (auto [root, text] :
             {std::pair{"root_menu", kOnline1Kind}, std::pair{"offline_root_menu", kOffline1Kind}}) {
            json m = d.menu(root);
            const json& entry = m.at("items").at(3);
            if (c.accepted) {
                // An accepted reference is passed on as the kernel holds it: the entry shows the
                // foreign kind, not that of a variable.
                EXPECT_EQ(entry.at("ref"), (json{{"name", "MEASVARMASSFLOW"}, {"kind", c.kind}})) << root;
                EXPECT_EQ(m.at("messages"), json::array()) << root;
            } else {
                EXPECT_EQ(entry.at("ref"), nullptr) << root;
                // A refused kind is reported once, whereas a missing element gives three messages:
                // one from the kernel's own request and two from the entry.
                EXPECT_EQ(m.at("messages"), json::array({text})) << root;
            }
            EXPECT_EQ(entry.value("qualifiers", json()), json({0, 1})) << root;
        }
    }
}

// The accepted kinds depend on who asks. The same change of kind that a menu entry takes is
// reported by the command, so the two checks must not be merged into one.
TEST(Menus, CommandMembersStillAcceptVariablesOnly) {
    // A menu would accept a menu reference; the data item of command 2 does not.
    Device d;
    Ptr<IDDVariable> item = d.kernel.registered(kKindVariable, "CURROUTPNOMINALCURR").as<IDDVariable>();
    ASSERT_TRUE(item);
    auto other = ref::make<ref::ItemRef>(d.kernel.context());
    other->init("CURROUTPNOMINALCURR", kKindMenu);
    ASSERT_EQ(item->putref_Ref(other.get()), S_OK);
    json cmd = d.attrs(kKindCommand, "read_pv_current_and_percent_range");
    EXPECT_EQ(cmd.at("messages"), json::array({kAnalogKind}));
}

// ---- entries bound through DTMData --------------------------------------------------

TEST(Menus, ConnectionMenuTakesTagAndAddressFromDtmData) {
    Device d;
    json m = d.menu("__ZEB__connection_menu");
    EXPECT_EQ(entries(m), (std::vector<std::string>{"tag", "polling_address", "__ZEB__DynAvailTime",
                                                    "__ZEB__StaticAvailTime", "__ZEB__RefreshOnConnect"}));
    EXPECT_EQ(m.at("messages"), json::array());
    std::vector<std::string> asked = zeb::test::blankSerials(d.lines("Resolve"));
    // The collection is resolved again for the second member, not kept from the first. The three
    // entries that follow are named directly and cause no lookup at all. Member names differ from
    // the variables they lead to, as "ADDRESSNr" gives polling_address.
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "Kernel#.ResolveCollection(ItemRef(DTMData,9))",
                         R"(Kernel#.ResolveMember(Collection(DTMData), "TAG") -> Variable(tag))",
                         "Kernel#.ResolveCollection(ItemRef(DTMData,9))",
                         R"(Kernel#.ResolveMember(Collection(DTMData), "ADDRESSNr") -> Variable(polling_address))",
                     }));
}

TEST(Menus, TargetsThatCannotBeResolvedFailTheRequest) {
    // An item the kernel does not know fails the whole request with an error code and no message.
    // That differs from a missing array element, where the request goes on, reports texts and
    // leaves an entry without a target.
    struct Case {
        const char* menu;
        ref::RefKey missing;
    };
    const Case cases[] = {
        {"__ZEB__connection_menu", {"tag", kKindVariable}},        // a DTMData member
        {"__ZEB__connection_menu", {"DTMData", kKindCollection}},  // the collection
        {"root_menu", {"HWBLOCKTABLEENTRY3", kKindVariable}},      // a condition's variable
        {"menu_Simulation", {"CURROUTPASSIGN", kKindVariable}},    // a condition's variable
        {"root_menu", {"dynamic_variables", kKindArray}},          // the array of a member entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " without " + c.missing.name);
        Device d;
        ASSERT_TRUE(d.kernel.items().remove(c.missing));
        // Asks the kernel directly because the test needs the result code along with the messages.
        ref::Outcome o = d.kernel.computeAttrs(kKindMenu, c.menu);
        EXPECT_NE(o.hr, S_OK);
        EXPECT_TRUE(o.messages.empty());
    }
}

// ---- repeating a request -----------------------------------------------------------------

TEST(Menus, EveryRequestBuildsAFreshItemList) {
    Device d;
    // One object serves all the requests below, so anything left over from an earlier request
    // would show in a later one.
    Ptr<IUnknown> obj = d.kernel.freshObject(kKindMenu, "root_menu");
    for (int round = 0; round < 2; ++round) {
        d.kernel.recorder().clear();
        ref::Outcome o = d.kernel.computeAttrs(kKindMenu, "root_menu", obj);
        ASSERT_EQ(o.hr, S_OK);
        // Seven again in the second round and not fourteen: the new list replaces the old one. The
        // single attach call per round shows that a list is never reused.
        EXPECT_EQ(ref::jsonOf(obj.get()).at("items").size(), 7u) << round;
        EXPECT_EQ(d.lines(".putref_Items(").size(), 1u);
    }
    // A changed value shows on the next request.
    d.set("HWBLOCKTABLEENTRY4", Var::i2(255));
    ASSERT_EQ(d.kernel.computeAttrs(kKindMenu, "root_menu", obj).hr, S_OK);
    // The 255 takes the group selection away, so the count drops from 7 to 6 on the same object.
    // Neither the old list nor the old condition may survive.
    EXPECT_EQ(ref::jsonOf(obj.get()).at("items").size(), 6u);
}
