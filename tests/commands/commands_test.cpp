// The seventeen commands: layouts, response codes and the items bound through
// item arrays at request time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"

using namespace zeb;
using nlohmann::json;
using zeb::test::Loaded;

namespace {

// ---- texts ---------------------------------------------------------------------

// Two backslash characters between the parts of each path.
constexpr const char* kPvNothing = "7E\\\\2A\\\\0401\\\\zb2a0401:1481, 30: reference evaluates to Nothing";
// The two numbers after the file name differ between the percent item (694,131) and this one (694,
// 94), so a test can tell which of the two items of command 2 reported.
constexpr const char* kAnalogNothing = "00\\\\02\\\\0501\\\\UNIV5: 694, 94: reference evaluates to Nothing";
// Same place as kAnalogNothing with a different ending: here the member was found, but its
// reference is not that of a variable.
constexpr const char* kAnalogKind = "00\\\\02\\\\0501\\\\UNIV5: 694, 94: reference must evaluate to variable";
constexpr const char* kPercentNothing = "00\\\\02\\\\0501\\\\UNIV5: 694,131: reference evaluates to Nothing";
constexpr const char* kPercentKind = "00\\\\02\\\\0501\\\\UNIV5: 694,131: reference must evaluate to variable";
// The four texts for command 174 differ only in the first number (634, 652, 670, 688). A mismatch
// there means that the wrong transaction reported, not that the wording changed.
constexpr const char* k174Tr1Nothing = "7E\\\\2A\\\\0401\\\\zb2a0401: 634, 27: reference evaluates to Nothing";
constexpr const char* k174Tr2Nothing = "7E\\\\2A\\\\0401\\\\zb2a0401: 652, 27: reference evaluates to Nothing";
constexpr const char* k174Tr3Nothing = "7E\\\\2A\\\\0401\\\\zb2a0401: 670, 27: reference evaluates to Nothing";
constexpr const char* k174Tr4Nothing = "7E\\\\2A\\\\0401\\\\zb2a0401: 688, 27: reference evaluates to Nothing";
// Command 175 binds an element in its request and another in its reply, so a single bad index
// yields this text and the next one, in that order.
constexpr const char* k175RequestNothing = "7E\\\\2A\\\\0401\\\\zb2a0401: 712, 27: reference evaluates to Nothing";
constexpr const char* k175ReplyNothing = "7E\\\\2A\\\\0401\\\\zb2a0401: 721, 27: reference evaluates to Nothing";
// Command 176 has one text only, because its request carries just the index and a constant and
// binds no element.
constexpr const char* k176ReplyNothing = "7E\\\\2A\\\\0401\\\\zb2a0401: 755, 27: reference evaluates to Nothing";
constexpr const char* k177RequestNothing = "7E\\\\2A\\\\0401\\\\zb2a0401: 779, 27: reference evaluates to Nothing";
constexpr const char* k177ReplyNothing = "7E\\\\2A\\\\0401\\\\zb2a0401: 788, 27: reference evaluates to Nothing";

// The expected type and description of one response code. The text is the whole string with all
// its language parts, and it is compared as it stands.
struct CodeText {
    std::int32_t type;
    const char* text;
};

// The HART universal codes, shared by every command that declares them.
const std::map<int, CodeText>& universalCodes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Code 8 is left out because its text depends on the command; expectedCode supplies it.
    static const std::map<int, CodeText> codes = {
        {0, {0, "No specific error|fr|Pas d'erreur spécifique|de|Kein spez.Fehler|kt|tokuteino era-ha arimasenn"}},
        {2, {3, "Invalid selection|fr|Mauvaise sélection|de|Ungültige Wahl|kt|mukouna senntakudesu"}},
        {3, {3, "Value was too high|fr|Val trop haute|de|Wert war zu hoch|kt|suutiga takasugimasu"}},
        {4, {3, "Value was too low|fr|Val trop basse|de|Wert w.z.niedrig|kt|suutiga hikusugimasu"}},
        {5,
         {6,
          "Too few data bytes received|fr|Trop peu d'octets reçus|de|Zu wenig Datenbytes empfang|kt|"
          "tadasiku tuusinnsaremasenndesita"}},
        {6,
         {6,
          "Field device specific error|fr|Erreur spécifique instrument|de|Feldgeräte-spez.Fehler|kt|"
          "fwi-rudodebaisu era-"}},
        {7,
         {4,
          "In write protect mode|fr|En mode protection d'écriture|de|Schreibschutz aktiv|kt|"
          "kakikomikinnsi mo-do"}},
        {16, {4, "Access restricted|fr|Accès limité|de|Zugriff eingeschr|kt|siyouseigennsareteimasu"}},
    };
    return codes;
}
// One of two texts for code 8. This one belongs to command 2; the other is used by command 48.
const CodeText kUpdateFail{
    2, "Update fail|fr|La mise à jour a échoué|de|Fehlerbehebung|kt|altupude-toni siltupaisimasita"};
const CodeText kUpdateInProgress{
    2, "Update In progress|fr|Mise à jour en cours|de|Aktualis.in Arbeit|kt|altupude-to ziltukoutyuudesu"};
// Takes the place of the universal code 6 in commands 174 to 177. The type differs too: 3 here, 6
// in the shared table.
const CodeText kInvalidValueSelection{3, "INVALID VALUE SELECTION"};

// What a command declares for a code.
CodeText expectedCode(int command, int code) {
    // Has to come before the table lookup, since the table also knows code 6. expectedCode(175, 6)
    // gives type 3 and "INVALID VALUE SELECTION", while expectedCode(17, 6) falls through to the
    // shared entry with type 6.
    if (code == 6 && command >= 174 && command <= 177) return kInvalidValueSelection;
    if (code == 8) return command == 2 ? kUpdateFail : kUpdateInProgress;
    // at() throws for a code that the table lacks, so a command that declares an unknown code
    // fails the test instead of being compared with an empty entry.
    return universalCodes().at(code);
}

// ---- layouts -------------------------------------------------------------------

// One data item in a short form: "const 254", "hardware_revision mask 248",
// "varIdx11 index info", "nothing" (a reference item without reference).
// Checks on the way what every item must hold.
std::string describe(const json& item) {
    int type = item.at("item_type").get<int>();
    if (type == 0) {
        // The two keys are item_type and constant. Any further key, such as a mask of 0, counts as
        // an error.
        EXPECT_EQ(item.size(), 2u) << "a constant carries no reference, mask or flags: " << item.dump();
        return "const " + std::to_string(item.at("constant").get<int>());
    }
    EXPECT_EQ(type, 1) << item.dump();
    EXPECT_FALSE(item.contains("constant")) << item.dump();
    // The ref key has to exist even when the item has no reference. A null ref is read as
    // "nothing"; a missing one is a failure.
    EXPECT_TRUE(item.contains("ref") && item.contains("mask")) << item.dump();
    std::string s = "nothing";
    // contains() is tested first because operator[] on a const json object requires the key to
    // exist.
    if (item.contains("ref") && !item["ref"].is_null()) {
        EXPECT_EQ(item["ref"].at("kind"), 0) << item.dump();
        s = item["ref"].at("name").get<std::string>();
    }
    // A missing mask becomes -1, which then shows up as " mask -1" and makes the layout comparison
    // fail as well. A mask of 0 is left out of the text, so a plain item reads as its bare name.
    int mask = item.value("mask", -1);
    if (mask != 0) s += " mask " + std::to_string(mask);
    for (const char* flag : {"is_index", "is_info"})
        if (item.contains(flag)) {
            // A flag that is not set must be absent; a written false fails here. That is why the
            // lines below may test for presence alone.
            EXPECT_EQ(item[flag], true) << "only true is written: " << item.dump();
        }
    // Index is always appended before info, so an item with both flags has just one spelling, for
    // example "varIdx11 index info".
    if (item.contains("is_index")) s += " index";
    if (item.contains("is_info")) s += " info";
    return s;
}

using Layout = std::vector<std::string>;

// Keeps the order of the list, so comparing two layouts also compares positions. An empty list
// gives an empty layout, which is what the {} requests in the table stand for.
Layout layout(const json& list) {
    Layout out;
    for (const auto& item : list) out.push_back(describe(item));
    return out;
}

// A reply: response_code and device_status, then the rest.
Layout reply(std::initializer_list<std::string> rest) {
    // Both items lead every reply, so reply({}) is a layout of two items and not an empty one.
    Layout out = {"response_code", "device_status"};
    out.insert(out.end(), rest);
    return out;
}

struct TransactionCase {
    // The number that the transaction itself carries, not its position: 0 in the commands from 0
    // to 48, and counted from 1 in commands 174 to 177.
    int number;
    Layout request, reply;
};

// The expected shape of one command. The name is also the key with which the tests request its
// attributes, and codes lists the response codes in ascending order.
struct CommandCase {
    const char* name;
    int number;
    int operation;
    std::vector<TransactionCase> transactions;
    std::vector<int> codes;
};

// Layouts as they read when every bound item resolves (see Resolving).
const std::vector<CommandCase>& commandCases() {
    // Shared by commands 0 and 11, which answer with the same identity block. It has to be defined
    // before cases, which copies it during its own initialization.
    static const Layout identity =
        reply({"const 254", "manufacturer_id", "device_type", "request_preambles", "universal_revision",
               "transmitter_revision", "software_revision", "hardware_revision mask 248",
               "physical_signaling_code mask 7", "device_flags", "device_id"});
    static const Layout status = [] {
        Layout out = reply({});
        // The upper bound is inclusive: 0 to 22 gives 23 status items, and with the two leading
        // items the reply of command 48 has 25.
        for (int i = 0; i <= 22; ++i) out.push_back("xmtr_specific_status_" + std::to_string(i));
        return out;
    }();
    // The order of the entries matters, because EveryCommandLayout compares the names with the
    // kernel's command list position by position. In commands 174 to 177 the constant in the
    // request repeats the transaction number, and the last item of the reply is the one bound
    // through an item array, shown here for the values set in Resolving.
    static const std::vector<CommandCase> cases = {
        {"read_unique_identifier", 0, 0, {{0, {}, identity}}, {0, 6, 16}},
        {"read_pv_current_and_percent_range",
         2,
         0,
         {{0, {}, reply({"CURROUTPNOMINALCURR", "flow_percent_range"})}},
         {0, 6, 8, 16}},
        {"write_polling_address", 6, 1, {{0, {"polling_address"}, reply({"polling_address"})}}, {0, 2, 5, 6, 7, 16}},
        {"read_unique_identifier_with_tag", 11, 2, {{0, {"tag"}, identity}}, {0, 5, 6, 16}},
        {"read_message", 12, 0, {{0, {}, reply({"message"})}}, {0, 6, 16}},
        {"read_tag_descriptor_date", 13, 0, {{0, {}, reply({"tag", "descriptor", "date"})}}, {0, 6, 16}},
        {"read_pv_output_info",
         15,
         0,
         {{0,
           {},
           reply({"ALARMSELECTCODEDUMMY", "transfer_function", "dummy_unit info", "UPPERRANGEVALDUMMY",
                  "LOWERRANGEVALDUMMY", "CURROUTPTIMECONST", "write_protect", "private_label_distributor"})}},
         {0, 6, 16}},
        {"read_final_assembly_number", 16, 0, {{0, {}, reply({"final_assembly_number"})}}, {0, 6, 16}},
        {"write_message", 17, 1, {{0, {"message"}, reply({"message"})}}, {0, 5, 6, 7, 16}},
        {"write_tag_descriptor_date",
         18,
         1,
         {{0, {"tag", "descriptor", "date"}, reply({"tag", "descriptor", "date"})}},
         {0, 5, 6, 7, 16}},
        {"write_final_assembly_number",
         19,
         1,
         {{0, {"final_assembly_number"}, reply({"final_assembly_number"})}},
         {0, 5, 6, 7, 16}},
        {"reset_configuration_change_flag", 38, 2, {{0, {}, reply({})}}, {0, 6, 7, 16}},
        {"read_additional_transmitter_status", 48, 0, {{0, {}, status}}, {0, 6, 8, 16}},
        {"read_member_of_array",
         174,
         0,
         {{1,
           {"varIdx11 index info", "const 1"},
           reply({"varIdx11 index info", "varSubIdx info", "dummy_unit info", "MEASVARMASSFLOW"})},
          {2,
           {"varIdx12 index info", "const 2"},
           reply({"varIdx12 index info", "varSubIdx info", "dummy_unit info", "HWBLOCKTABLEENTRY2"})},
          {3,
           {"varIdx13 index info", "const 3"},
           reply({"varIdx13 index info", "varSubIdx info", "dummy_unit info", "HWBLOCKTABLEENTRY3"})},
          {4,
           {"varIdx14 index info", "const 4"},
           reply({"varIdx14 index info", "varSubIdx info", "dummy_unit info", "HWBLOCKTABLEENTRY4"})}},
         {0, 2, 5, 6}},
        {"write_member_of_array",
         175,
         1,
         {{1,
           {"varIdx11 index info", "const 1", "dummy_unit info", "MEASVARMASSFLOW"},
           reply({"varIdx11 index info", "varSubIdx info", "dummy_unit info", "MEASVARMASSFLOW"})}},
         {0, 2, 3, 4, 5, 6, 7}},
        {"read_member_of_array_2",
         176,
         0,
         {{1,
           {"varIdx21 index info", "const 1"},
           reply({"varIdx21 index info", "varSubIdx info", "dummy_unit info", "MEASVARVOLFLOWCYCASSIGN"})}},
         {0, 2, 5, 6}},
        {"write_member_of_array_2",
         177,
         1,
         {{1,
           {"varIdx21 index info", "const 1", "dummy_unit info", "MEASVARVOLFLOWCYCASSIGN"},
           reply({"varIdx21 index info", "varSubIdx info", "dummy_unit info", "MEASVARVOLFLOWCYCASSIGN"})}},
         {0, 2, 3, 4, 5, 6, 7}},
    };
    return cases;
}

// A kernel in which every element and member that commands bind resolves.
struct Resolving : Loaded {
    // Each value selects an existing element: 617 gives MEASVARMASSFLOW, 630 gives
    // MEASVARVOLFLOWCYCASSIGN, and 2 gives the HWBLOCKTABLEENTRY items in transactions 2 to 4 of
    // command 174. CURROUTPASSIGN = 2 lets the members used by command 2 resolve. Changing one of
    // these alters the layouts in commandCases and can bring messages into tests that expect none.
    Resolving()
        : Loaded({{"CURROUTPASSIGN", Var::i2(2)},
                  {"varIdx11", Var::i2(617)},
                  {"varIdx12", Var::i2(2)},
                  {"varIdx13", Var::i2(2)},
                  {"varIdx14", Var::i2(2)},
                  {"varIdx21", Var::i2(630)}}) {}
};

// The last item of a transaction's request or reply.
const json& lastOf(const json& cmd, std::size_t transaction, const char* list) {
    // The result refers into cmd, so cmd has to outlive it. The list must not be empty, as back()
    // needs an element; a wrong key or transaction index throws instead.
    return cmd.at("transactions").at(transaction).at(list).back();
}

// The complete item as written, with a null ref when name is nullptr. Because whole objects are
// compared, the check also rules out index and info flags and a mask other than 0.
json boundItem(const char* name) {
    return json{{"item_type", 1}, {"ref", name ? json{{"name", name}, {"kind", 0}} : json()}, {"mask", 0}};
}

// The object named in a record line, and the argument list of its call.
std::string objectOf(const std::string& line) { return line.substr(0, line.find('.')); }
std::string argsOf(const std::string& line) {
    // The search starts at the dot because the object's own name may hold parentheses, as in
    // Array(arrVarParams1SubIdx1).get_Item.
    auto open = line.find('(', line.find('.'));
    // Ends at the last closing parenthesis, which keeps nested calls whole:
    // putref_Ref(ItemRef(device_id,0)) gives ItemRef(device_id,0). It therefore suits put and Add
    // lines, not lines that show a returned object after an arrow.
    return line.substr(open + 1, line.rfind(')') - open - 1);
}

}  // namespace

// ---- layouts and codes -------------------------------------------------------

TEST(Commands, EveryCommandLayout) {
    Resolving d;
    std::vector<std::string> registered;
    for (const auto& r : d.kernel.commandList().items()) registered.push_back(ref::keyOf(r.get()).name);
    std::vector<std::string> names;
    for (const auto& c : commandCases()) names.push_back(c.name);
    // Checks the table against the kernel in both directions: a command missing on either side, or
    // a different order, fails here.
    EXPECT_EQ(names, registered);

    std::size_t transactions = 0;
    for (const auto& c : commandCases()) {
        SCOPED_TRACE(c.name);
        json cmd = d.attrs(kKindCommand, c.name);
        // The default -1 turns a missing key into a readable mismatch instead of an exception.
        EXPECT_EQ(cmd.value("number", -1), c.number);
        EXPECT_EQ(cmd.value("operation", -1), c.operation);
        // No messages means that every reference bound while building the command resolved.
        EXPECT_EQ(cmd.at("messages"), json::array());
        // An assertion, not an expectation, because the loop below indexes the command's
        // transactions by the table's count.
        ASSERT_EQ(cmd.value("transactions", json::array()).size(), c.transactions.size());
        for (std::size_t t = 0; t < c.transactions.size(); ++t) {
            SCOPED_TRACE("transaction " + std::to_string(c.transactions[t].number));
            const json& tr = cmd["transactions"][t];
            EXPECT_EQ(tr.value("number", -1), c.transactions[t].number);
            EXPECT_EQ(layout(tr.at("request")), c.transactions[t].request);
            EXPECT_EQ(layout(tr.at("reply")), c.transactions[t].reply);
        }
        transactions += c.transactions.size();
    }
    // Each transaction was given a fresh request list and a fresh reply list,
    // also where the request carries nothing; every item went in front.
    std::set<std::string> lists;
    // A set keeps distinct lists only, so one list handed to two transactions would make the count
    // too small. The table has 20 transactions, hence 20 request lists.
    for (const auto& l : d.lines(".putref_Request(")) lists.insert(argsOf(l));
    EXPECT_EQ(lists.size(), transactions);
    for (const auto& l : d.lines(".putref_Reply(")) lists.insert(argsOf(l));
    // The reply lists join the same set on purpose: a list used for both a request and a reply
    // would leave the total below 40.
    EXPECT_EQ(lists.size(), 2 * transactions);
    for (const auto& l : d.lines("DataItemList#")) {
        if (l.find(".Add(") == std::string::npos) continue;
        // The expected ending ", 1, 0)" is exactly seven characters long.
        EXPECT_EQ(l.substr(l.size() - 7), ", 1, 0)") << l;
    }
}

TEST(Commands, ResponseCodesAscendWithTheirTexts) {
    Resolving d;
    std::vector<std::string> withCode2;
    for (const auto& c : commandCases()) {
        SCOPED_TRACE(c.name);
        json cmd = d.attrs(kKindCommand, c.name);
        // A command without response codes yields an empty array here and then fails the
        // comparison with c.codes, so the loop needs no check of its own.
        const json codes = cmd.value("response_codes", json::array());
        std::vector<int> got;
        for (const auto& rc : codes) {
            int code = rc.at("code").get<int>();
            got.push_back(code);
            CodeText want = expectedCode(c.number, code);
            EXPECT_EQ(rc.value("type", -1), want.type) << "code " << code;
            EXPECT_EQ(rc.value("description", "(none)"), want.text) << "code " << code;
            EXPECT_EQ(rc.value("help", "(none)"), "") << "code " << code;
        }
        EXPECT_EQ(got, c.codes);
        // Since got has just been compared with the table, this also guards the table: a new row
        // with codes out of order fails even if the kernel returns the same order.
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
        // Commands 174 to 177 all declare code 2 and are left out. Among the others only command 6
        // may have it.
        if (std::count(got.begin(), got.end(), 2) && (c.number < 174 || c.number > 177)) withCode2.push_back(c.name);
    }
    EXPECT_EQ(withCode2, std::vector<std::string>{"write_polling_address"});

    // Each code is set up in the order Code, Type, Description, Help, then added.
    std::vector<std::string> order;
    // The filter matches both the code objects and their lists; the prefix tests tell them apart
    // and drop lines where a list is merely an argument of another object's call.
    for (const auto& l : d.lines("ResponseCode")) {
        // Takes the text between the first dot and the first parenthesis, so a call of put_Code on
        // any code object is recorded as "put_Code".
        if (l.rfind("ResponseCode#", 0) == 0) order.push_back(l.substr(l.find('.') + 1, l.find('(') - l.find('.') - 1));
        if (l.rfind("ResponseCodeList#", 0) == 0) order.push_back("Add");
    }
    // Without this, a log with no matching lines would pass: the loop would not run and 0 % 5 is
    // 0.
    ASSERT_FALSE(order.empty());
    // Reads the calls in groups of five, one group per code. The bound keeps each slice inside the
    // vector, and the check after the loop catches an incomplete last group.
    for (std::size_t i = 0; i + 5 <= order.size(); i += 5)
        EXPECT_EQ(std::vector<std::string>(order.begin() + static_cast<std::ptrdiff_t>(i),
                                           order.begin() + static_cast<std::ptrdiff_t>(i + 5)),
                  (std::vector<std::string>{"put_Code", "put_Type", "put_Description", "put_Help", "Add"}));
    EXPECT_EQ(order.size() % 5, 0u);
}

TEST(Commands, ReadUniqueIdentifierAddsItsReplyLastFirst) {
    Resolving d;
    json cmd = d.attrs(kKindCommand, "read_unique_identifier");
    ASSERT_EQ(cmd.at("transactions").size(), 1u);
    EXPECT_EQ(layout(cmd["transactions"][0].at("reply")),
              (Layout{"response_code", "device_status", "const 254", "manufacturer_id", "device_type",
                      "request_preambles", "universal_revision", "transmitter_revision", "software_revision",
                      "hardware_revision mask 248", "physical_signaling_code mask 7", "device_flags", "device_id"}));

    // What each data item holds, by object, and the order of the Adds to the reply list.
    std::map<std::string, std::string> holds;
    // Stays empty until the log shows the list being attached to its transaction. Adds are counted
    // only from then on, so the test also requires that the reply list is attached before it is
    // filled.
    std::string replyList;
    std::vector<std::string> added;
    for (const auto& l : d.lines()) {
        // "ItemRef(" has 8 characters. From ItemRef(device_id,0) the substring starts at 8 and
        // runs to the comma at 17, which leaves the 9 characters of device_id.
        if (l.rfind("DataItem#", 0) == 0 && l.find(".putref_Ref(ItemRef(") != std::string::npos)
            holds[objectOf(l)] = argsOf(l).substr(8, argsOf(l).find(',') - 8);
        if (l.rfind("DataItem#", 0) == 0 && l.find(".put_Constant(") != std::string::npos)
            holds[objectOf(l)] = "const " + argsOf(l);
        if (l.find(".putref_Reply(") != std::string::npos) replyList = argsOf(l);
        if (!replyList.empty() && objectOf(l) == replyList && l.find(".Add(") != std::string::npos) {
            std::string args = argsOf(l);
            EXPECT_EQ(args.substr(args.find(',')), ", 1, 0") << l;
            // Looks up what the item held at the moment of the Add. An item added before its
            // reference or constant was set would appear as an empty string and fail the
            // comparison.
            added.push_back(holds[args.substr(0, args.find(','))]);
        }
    }
    // The exact reverse of the layout checked above, since each Add goes in front. Masks do not
    // appear because only the reference name was kept, and the constant reads I2:254 because the
    // log shows a value together with its type.
    EXPECT_EQ(added, (std::vector<std::string>{"device_id", "device_flags", "physical_signaling_code",
                                               "hardware_revision", "software_revision", "transmitter_revision",
                                               "universal_revision", "request_preambles", "device_type",
                                               "manufacturer_id", "const I2:254", "device_status", "response_code"}));
}

// ---- items bound through item arrays ------------------------------------------

TEST(Commands, WriteMemberOfArrayBindsTheSelectedParameter) {
    struct Case {
        const char* label;
        Var index;
        const char* bound;  // nullptr: no element
        std::vector<std::string> messages;
    };
    // The I4 case shows that the index need not be an I2. 12155 is an element of the table behind
    // varIdx21 but not of this one, so it fails just as 5 does.
    const Case cases[] = {
        {"1646", Var::i2(1646), "HMIACCESSCODE", {}},
        {"2927 as I4", Var::i4(2927), "CURROUTPADJVAL", {}},
        {"869", Var::i2(869), "SYSUNITMASS", {}},
        {"5", Var::i2(5), nullptr, {k175RequestNothing, k175ReplyNothing}},
        {"12155, of the second table", Var::i2(12155), nullptr, {k175RequestNothing, k175ReplyNothing}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh kernel for each case, so that no index or message carries over from the one
        // before.
        Resolving d;
        d.set("varIdx11", c.index);
        json cmd = d.attrs(kKindCommand, "write_member_of_array");
        ASSERT_EQ(cmd.value("transactions", json::array()).size(), 1u);
        EXPECT_EQ(lastOf(cmd, 0, "request"), boundItem(c.bound));
        EXPECT_EQ(lastOf(cmd, 0, "reply"), boundItem(c.bound));
        // An item that finds no element stays in the list with a null reference. The sizes are
        // therefore the same in all cases: 4 in the request, 6 in the reply.
        EXPECT_EQ(cmd["transactions"][0]["request"].size(), 4u);
        EXPECT_EQ(cmd["transactions"][0]["reply"].size(), 6u);
        EXPECT_EQ(cmd.at("messages"), json(c.messages));
    }
}

TEST(Commands, ReadMemberOfArrayBindsEachTransaction) {
    struct Case {
        const char* label;
        // Only the indexes of transactions 1 and 2 vary here. Those of 3 and 4 keep the value 2
        // from Resolving and must stay bound whatever happens to the others.
        Var idx11, idx12;
        std::vector<std::string> last;  // last reply item of transactions 1 to 4
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"all listed",
         Var::i2(1646),
         Var::i2(2),
         {"HMIACCESSCODE", "HWBLOCKTABLEENTRY2", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4"},
         {}},
        {"varIdx12 = 3",
         Var::i2(617),
         Var::i2(3),
         {"MEASVARMASSFLOW", "nothing", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4"},
         {k174Tr2Nothing}},
        {"varIdx11 = 5",
         Var::i2(5),
         Var::i2(2),
         {"nothing", "HWBLOCKTABLEENTRY2", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4"},
         {k174Tr1Nothing}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Resolving d;
        d.set("varIdx11", c.idx11);
        d.set("varIdx12", c.idx12);
        json cmd = d.attrs(kKindCommand, "read_member_of_array");
        ASSERT_EQ(cmd.value("transactions", json::array()).size(), 4u);
        std::vector<std::string> last;
        for (std::size_t t = 0; t < 4; ++t) {
            EXPECT_EQ(cmd["transactions"][t].at("reply").size(), 6u);
            last.push_back(describe(lastOf(cmd, t, "reply")));
        }
        // A failed transaction leaves "nothing" in its own place only; the remaining three still
        // bind their elements.
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(cmd.at("messages"), json(c.messages));
    }

    // Transactions 3 and 4 report their own texts.
    Resolving d;
    // 1 selects no element in either array. Both transactions fail in a single request, and the
    // messages come in transaction order.
    d.set("varIdx13", Var::i2(1));
    d.set("varIdx14", Var::i2(1));
    EXPECT_EQ(d.attrs(kKindCommand, "read_member_of_array").at("messages"),
              json::array({k174Tr3Nothing, k174Tr4Nothing}));
}

TEST(Commands, SecondParameterTableCommands) {
    struct Case {
        const char* label;
        Var index;
        const char* bound;
        std::vector<std::string> read, write;  // messages of 176 and 177
    };
    const Case cases[] = {
        {"11144", Var::i2(11144), "AMPCORIOLISPARADSPMODETOT", {}, {}},
        {"12155", Var::i2(12155), "SERVICECORIOLISTESTPOINTVALCYCESS", {}, {}},
        {"617, of the first table", Var::i2(617), nullptr, {k176ReplyNothing}, {k177RequestNothing, k177ReplyNothing}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Resolving d;
        // One index variable serves both commands, so the read and the write below have to select
        // the same parameter.
        d.set("varIdx21", c.index);
        json read = d.attrs(kKindCommand, "read_member_of_array_2");
        ASSERT_EQ(read.value("transactions", json::array()).size(), 1u);
        EXPECT_EQ(lastOf(read, 0, "reply"), boundItem(c.bound));
        // For 617 the read reports once, for its reply, whereas the write further down reports
        // twice, request before reply.
        EXPECT_EQ(read.at("messages"), json(c.read));
        json write = d.attrs(kKindCommand, "write_member_of_array_2");
        ASSERT_EQ(write.value("transactions", json::array()).size(), 1u);
        EXPECT_EQ(lastOf(write, 0, "request"), boundItem(c.bound));
        EXPECT_EQ(lastOf(write, 0, "reply"), boundItem(c.bound));
        EXPECT_EQ(write.at("messages"), json(c.write));
    }
}

TEST(Commands, ElementBindingAsksTheKernelInOrder) {
    Resolving d;
    d.set("varIdx11", Var::i2(1646));
    d.attrs(kKindCommand, "write_member_of_array");
    // The request's element item, from its creation to its Add.
    std::vector<std::string> seen;
    std::string item;
    for (const auto& l : d.lines()) {
        if (item.empty()) {
            // The first item given type 1 is the element item: lists are filled from the back, and
            // the element comes last in the request. Lines before it are skipped.
            if (l.rfind("DataItem#", 0) == 0 && l.find(".put_ItemType(1)") != std::string::npos) item = objectOf(l);
            if (item.empty()) continue;
        }
        bool own = objectOf(l) == item;
        // The comma after the name prevents a match with a longer number, so DataItem#1 is not
        // taken for DataItem#12.
        bool added = l.find(".Add(" + item + ",") != std::string::npos;
        // Selects the calls that belong to the lookup but are made on other objects. Whatever is
        // not named here is dropped, so a lookup through another array, index variable or element
        // needs its names added to this list.
        bool asked =
            l.find(".Resolve") != std::string::npos || l.find(".Init(\"arrVarParams1SubIdx1\"") != std::string::npos ||
            l.find(".Init(\"varIdx11\"") != std::string::npos ||
            l.rfind("Array(arrVarParams1SubIdx1).get_Item", 0) == 0 ||
            l.rfind("Array(arrVarParams1SubIdx1).get_AsArray", 0) == 0 ||
            l.rfind("Variable(varIdx11).get_Value", 0) == 0 || l.rfind("Variable(HMIACCESSCODE).get_Ref", 0) == 0;
        // Cuts off the object, so the expected sequence does not depend on how objects are
        // numbered.
        if (own || asked) seen.push_back(l.substr(l.find('.') + 1));
        if (added) break;
    }
    // The array is resolved first, then the index variable is resolved and read, and only then is
    // the element asked for with the value I2:1646. The item receives its reference before its
    // mask. The Add ends the scan but is not part of the sequence.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "put_ItemType(1)",
                        "Init(\"arrVarParams1SubIdx1\", 8)",
                        "ResolveArray(ItemRef(arrVarParams1SubIdx1,8))",
                        "get_Item",
                        "Init(\"varIdx11\", 0)",
                        "ResolveVariable(ItemRef(varIdx11,0)) -> Variable(varIdx11)",
                        "get_Value -> I2:1646",
                        "get_AsArray",
                        "ResolveElement(Array(arrVarParams1SubIdx1), I2:1646) -> Variable(HMIACCESSCODE)",
                        "get_Ref",
                        "putref_Ref(ItemRef(HMIACCESSCODE,0))",
                        "put_Mask(0)",
                    }));
}

// ---- command 2: members of the primary variable -------------------------------

TEST(Commands, PvCurrentAndPercentRangeFollowThePrimaryVariable) {
    Resolving d;
    json cmd = d.attrs(kKindCommand, "read_pv_current_and_percent_range");
    EXPECT_EQ(lastOf(cmd, 0, "reply"), boundItem("flow_percent_range"));
    // Positions 0 and 1 hold response_code and device_status, so the two members of the primary
    // variable sit at 2 and 3.
    EXPECT_EQ(cmd["transactions"][0]["reply"][2], boundItem("CURROUTPNOMINALCURR"));
    EXPECT_EQ(cmd.at("messages"), json::array());

    // Element 1 of dynamic_variables resolves to nothing: each item reports
    // twice, the percent-of-range item (made first) before the current. The
    // first text comes from the kernel computing dynamic_variables itself.
    d.set("CURROUTPASSIGN", Var::i2(3));
    // Asks the same kernel again after the change, so the members have to be looked up anew and
    // not taken from the first answer.
    cmd = d.attrs(kKindCommand, "read_pv_current_and_percent_range");
    ASSERT_EQ(cmd.value("transactions", json::array()).size(), 1u);
    EXPECT_EQ(layout(cmd["transactions"][0].at("reply")),
              (Layout{"response_code", "device_status", "nothing", "nothing"}));
    // Five messages: one from dynamic_variables, two from the percent item and two from the
    // current. They follow the order in which the items are made, the opposite of their order in
    // the reply.
    EXPECT_EQ(cmd.at("messages"),
              json::array({kPvNothing, kPercentNothing, kPercentNothing, kAnalogNothing, kAnalogNothing}));
}

TEST(Commands, PvMemberThatIsNoVariableIsReported) {
    // The kernel holds the member's item under a reference of another kind.
    struct Case {
        const char* variable;
        std::size_t position;  // in the reply
        const char* message;
    };
    const Case cases[] = {
        {"CURROUTPNOMINALCURR", 2, kAnalogKind},
        {"flow_percent_range", 3, kPercentKind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        Resolving d;
        Ptr<IDDVariable> item = d.kernel.registered(kKindVariable, c.variable).as<IDDVariable>();
        ASSERT_TRUE(item);
        auto other = ref::make<ref::ItemRef>(d.kernel.context());
        // Same name but another kind, so the member is still found and only the check for a
        // variable can fail.
        other->init(c.variable, kKindArray);
        ASSERT_EQ(item->putref_Ref(other.get()), S_OK);
        d.kernel.recorder().clear();

        json cmd = d.attrs(kKindCommand, "read_pv_current_and_percent_range");
        const json& items = cmd["transactions"][0]["reply"];
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[c.position], boundItem(nullptr));
        // 5 - position is the other member's place: 2 gives 3 and 3 gives 2. That item must still
        // be bound.
        EXPECT_EQ(items[5 - c.position], boundItem(c.position == 2 ? "flow_percent_range" : "CURROUTPNOMINALCURR"));
        // A member of the wrong kind reports once, unlike a missing one, which reports twice.
        EXPECT_EQ(cmd.at("messages"), json::array({c.message}));
    }
}

// ---- repeating a request -----------------------------------------------------

TEST(Commands, RepeatedRequestBuildsEqualLayoutsFromFreshObjects) {
    Resolving d;
    for (const auto& c : commandCases()) {
        SCOPED_TRACE(c.name);
        // Clearing before each request limits the log to that request, so the two sets of objects
        // can be compared.
        d.kernel.recorder().clear();
        json first = d.attrs(kKindCommand, c.name);
        std::set<std::string> objects;
        for (const auto& l : d.lines()) objects.insert(objectOf(l));
        d.kernel.recorder().clear();
        json second = d.attrs(kKindCommand, c.name);
        // Compares the complete attributes, so a list that grew on the second request would show
        // here.
        EXPECT_EQ(second, first);
        EXPECT_EQ(second.at("messages"), json::array());
        // Nothing the component made in the first request is touched again.
        for (const auto& l : d.lines()) {
            std::string o = objectOf(l);
            // A '#' marks a numbered object. Registered items such as Variable(varIdx11) carry a
            // name instead and rightly appear in both requests, as does the kernel itself, which
            // is exempted although it is numbered.
            if (o.find('#') != std::string::npos && o.rfind("Kernel#", 0) != 0) {
                EXPECT_EQ(objects.count(o), 0u) << l;
            }
        }
    }
}
