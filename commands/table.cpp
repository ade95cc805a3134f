// The seventeen commands of the description as constant rows (Parts 4.1, 4.2),
// in registration and dispatch order. Items are in wire order; the engine
// adds them last-first.
#include <array>
#include <vector>

#include "commands/model.h"
#include "shell/name_index.h"
#include "shell/name_lists.h"

namespace zeb::cmds {
namespace {

// ---- Response code texts ----------------------------------------

constexpr const char* kNoSpecificError =
    "No specific error|fr|Pas d'erreur spécifique|de|Kein spez.Fehler|kt|tokuteino era-ha arimasenn";
// These texts carry their translations in one string: English first without a tag, then the
// versions marked |fr|, |de| and |kt|. The engine passes the whole string on as the description,
// so a bar or tag lost here would run two languages together.
constexpr const char* kInvalidSelection =
    "Invalid selection|fr|Mauvaise sélection|de|Ungültige Wahl|kt|mukouna senntakudesu";
// Too high and too low are listed only by commands 175 and 177, which write an array element.
constexpr const char* kValueTooHigh =
    "Value was too high|fr|Val trop haute|de|Wert war zu hoch|kt|suutiga takasugimasu";
constexpr const char* kValueTooLow =
    "Value was too low|fr|Val trop basse|de|Wert w.z.niedrig|kt|suutiga hikusugimasu";
// The compiler joins neighbouring literals with nothing in between, so the second piece has to
// begin with the bar of its |kt| tag.
constexpr const char* kTooFewDataBytes =
    "Too few data bytes received|fr|Trop peu d'octets reçus|de|Zu wenig Datenbytes empfang"
    "|kt|tadasiku tuusinnsaremasenndesita";
constexpr const char* kFieldDeviceSpecificError =
    "Field device specific error|fr|Erreur spécifique instrument|de|Feldgeräte-spez.Fehler"
    "|kt|fwi-rudodebaisu era-";
constexpr const char* kInWriteProtectMode =
    "In write protect mode|fr|En mode protection d'écriture|de|Schreibschutz aktiv"
    "|kt|kakikomikinnsi mo-do";
constexpr const char* kUpdateFail =
    "Update fail|fr|La mise à jour a échoué|de|Fehlerbehebung|kt|altupude-toni siltupaisimasita";
constexpr const char* kUpdateInProgress =
    "Update In progress|fr|Mise à jour en cours|de|Aktualis.in Arbeit|kt|altupude-to ziltukoutyuudesu";
constexpr const char* kAccessRestricted =
    "Access restricted|fr|Accès limité|de|Zugriff eingeschr|kt|siyouseigennsareteimasu";
// Code 6 of the device-specific commands 174 to 177.
constexpr const char* kInvalidValueSelection = "INVALID VALUE SELECTION";

// Each command lists its own codes, so a number alone does not fix the meaning: 6 and 8 have two
// rows each below, and a command must list the one meant for it.
constexpr ResponseCodeDef kRc0{0, kResponseSuccess, kNoSpecificError};
constexpr ResponseCodeDef kRc2{2, kResponseDataEntryError, kInvalidSelection};
constexpr ResponseCodeDef kRc3{3, kResponseDataEntryError, kValueTooHigh};
constexpr ResponseCodeDef kRc4{4, kResponseDataEntryError, kValueTooLow};
constexpr ResponseCodeDef kRc5{5, kResponseMiscError, kTooFewDataBytes};
constexpr ResponseCodeDef kRc6{6, kResponseMiscError, kFieldDeviceSpecificError};
// Differs from kRc6 in type as well as in text. Commands 174 to 177 list this row, all the others
// list kRc6.
constexpr ResponseCodeDef kRc6Device{6, kResponseDataEntryError, kInvalidValueSelection};
constexpr ResponseCodeDef kRc7{7, kResponseModeError, kInWriteProtectMode};
// Code 8 is a warning in both rows, but command 2 reports a failed update with it and command 48
// one still in progress.
constexpr ResponseCodeDef kRc8Cmd2{8, kResponseWarning, kUpdateFail};
constexpr ResponseCodeDef kRc8Cmd48{8, kResponseWarning, kUpdateInProgress};
constexpr ResponseCodeDef kRc16{16, kResponseModeError, kAccessRestricted};

// ---- Diagnostic texts -------------------------------------------
// Every path separator is a pair of backslash characters.

constexpr const char* kCmd2AnalogNothing =
    "00\\\\02\\\\0501\\\\UNIV5: 694, 94: reference evaluates to Nothing";
// A member item can fail in a second way: the reference resolves, but to something other than a
// variable, which a data item does not accept. Items built by element() carry no such text.
constexpr const char* kCmd2AnalogKind =
    "00\\\\02\\\\0501\\\\UNIV5: 694, 94: reference must evaluate to variable";
// The number after the comma fills three places: ", 94" above has a space where ",131" has none.
// The engine does not reformat the text, so the spacing has to be right here.
constexpr const char* kCmd2PercentNothing =
    "00\\\\02\\\\0501\\\\UNIV5: 694,131: reference evaluates to Nothing";
constexpr const char* kCmd2PercentKind =
    "00\\\\02\\\\0501\\\\UNIV5: 694,131: reference must evaluate to variable";
// Command 174 binds one element in each of its four transactions, each from another array. With a
// text for each, the message tells which transaction found nothing.
constexpr const char* kCmd174Tr1Nothing =
    "7E\\\\2A\\\\0401\\\\zb2a0401: 634, 27: reference evaluates to Nothing";
constexpr const char* kCmd174Tr2Nothing =
    "7E\\\\2A\\\\0401\\\\zb2a0401: 652, 27: reference evaluates to Nothing";
constexpr const char* kCmd174Tr3Nothing =
    "7E\\\\2A\\\\0401\\\\zb2a0401: 670, 27: reference evaluates to Nothing";
constexpr const char* kCmd174Tr4Nothing =
    "7E\\\\2A\\\\0401\\\\zb2a0401: 688, 27: reference evaluates to Nothing";
// Commands 175 and 177 bind the same element twice, in the request and in the reply, and each
// lookup reports with its own text.
constexpr const char* kCmd175RequestNothing =
    "7E\\\\2A\\\\0401\\\\zb2a0401: 712, 27: reference evaluates to Nothing";
constexpr const char* kCmd175ReplyNothing =
    "7E\\\\2A\\\\0401\\\\zb2a0401: 721, 27: reference evaluates to Nothing";
// Command 176 needs no request text: its request holds only the index and a constant, so nothing
// is looked up there.
constexpr const char* kCmd176ReplyNothing =
    "7E\\\\2A\\\\0401\\\\zb2a0401: 755, 27: reference evaluates to Nothing";
constexpr const char* kCmd177RequestNothing =
    "7E\\\\2A\\\\0401\\\\zb2a0401: 779, 27: reference evaluates to Nothing";
constexpr const char* kCmd177ReplyNothing =
    "7E\\\\2A\\\\0401\\\\zb2a0401: 788, 27: reference evaluates to Nothing";

// ---- Item builders ---------------------------------------------------------

constexpr DataItemDef constant(std::int16_t value) {
    // The fields left out keep the defaults of DataItemDef. They are packed too, but the engine
    // reads only the fields that belong to the item's kind.
    return {.kind = ItemKind::Constant, .constant = value};
}
// Commands 0 and 11 use the mask to put two variables into one byte: hardware_revision has 248
// (binary 11111000) and physical_signaling_code has 7 (00000111). The masks share no bit and add
// up to 255, so the byte is covered exactly once. Change one only together with the other, and
// keep the two items next to each other.
constexpr DataItemDef var(const char* name, std::int32_t mask = 0) {
    return {.kind = ItemKind::Variable, .name = name, .mask = mask};
}
// "info": IsInfo alone.
constexpr DataItemDef info(const char* name) {
    // The mask stays 0 and is still written to the item, while IsIndex is not touched at all: the
    // engine sets a flag only when it is true.
    return {.kind = ItemKind::Variable, .name = name, .is_info = true};
}
// "index, info": IsIndex and IsInfo.
constexpr DataItemDef indexInfo(const char* name) {
    // The flag itself selects nothing. The engine finds the element through the index_var of the
    // element item, so that name must match the one given here, as varIdx12 does in transaction 2
    // of command 174.
    return {.kind = ItemKind::Variable, .name = name, .is_index = true, .is_info = true};
}
// The element of `array` that the current value of `index_var` selects.
constexpr DataItemDef element(const char* array, const char* index_var, const char* nothing_text) {
    // The lookup runs when the engine builds the item, not when the table is packed. It uses the
    // value index_var has at that moment, so the same row can give another element later. When
    // there is none, bindElement reports nothing_text and returns an empty reference.
    return {.kind = ItemKind::Element, .array = array, .index_var = index_var,
            .nothing_text = nothing_text};
}
// Member `member` of element 1 of dynamic_variables (command 2).
constexpr DataItemDef pvMember(const char* member, const char* nothing_text, const char* kind_text) {
    // The index is the constant 1, so no variable is read to find the element and index_var stays
    // null.
    return {.kind = ItemKind::Member, .array = "dynamic_variables", .element = 1, .member = member,
            .nothing_text = nothing_text, .kind_text = kind_text};
}

// Every reply in the table starts with this item and the next, in this order; the reply of command
// 38 holds nothing else. Neither the builders nor the engine adds them, so a new reply has to name
// both.
constexpr DataItemDef kResponseCode = var("response_code");
constexpr DataItemDef kDeviceStatus = var("device_status");

// ---- The commands ----------------------------------------------------------

constexpr CommandDef kCommands[] = {
    {"read_unique_identifier", 0, kOperationRead,
     {{0, {},
       {kResponseCode, kDeviceStatus, constant(254), var("manufacturer_id"), var("device_type"),
        var("request_preambles"), var("universal_revision"), var("transmitter_revision"),
        var("software_revision"), var("hardware_revision", 248), var("physical_signaling_code", 7),
        var("device_flags"), var("device_id")}}},
     {kRc0, kRc6, kRc16}},

    {"read_pv_current_and_percent_range", 2, kOperationRead,
     {{0, {},
       {kResponseCode, kDeviceStatus,
        pvMember("ANALOG_VALUE", kCmd2AnalogNothing, kCmd2AnalogKind),
        pvMember("PERCENT_RANGE", kCmd2PercentNothing, kCmd2PercentKind)}}},
     {kRc0, kRc6, kRc8Cmd2, kRc16}},

    {"write_polling_address", 6, kOperationWrite,
     {{0, {var("polling_address")}, {kResponseCode, kDeviceStatus, var("polling_address")}}},
     {kRc0, kRc2, kRc5, kRc6, kRc7, kRc16}},

    {"read_unique_identifier_with_tag", 11, kOperationCommand,
     {{0, {var("tag")},
       {kResponseCode, kDeviceStatus, constant(254), var("manufacturer_id"), var("device_type"),
        var("request_preambles"), var("universal_revision"), var("transmitter_revision"),
        var("software_revision"), var("hardware_revision", 248), var("physical_signaling_code", 7),
        var("device_flags"), var("device_id")}}},
     {kRc0, kRc5, kRc6, kRc16}},

    {"read_message", 12, kOperationRead,
     {{0, {}, {kResponseCode, kDeviceStatus, var("message")}}},
     {kRc0, kRc6, kRc16}},

    {"read_tag_descriptor_date", 13, kOperationRead,
     {{0, {}, {kResponseCode, kDeviceStatus, var("tag"), var("descriptor"), var("date")}}},
     {kRc0, kRc6, kRc16}},

    {"read_pv_output_info", 15, kOperationRead,
     {{0, {},
       {kResponseCode, kDeviceStatus, var("ALARMSELECTCODEDUMMY"), var("transfer_function"),
        info("dummy_unit"), var("UPPERRANGEVALDUMMY"), var("LOWERRANGEVALDUMMY"),
        var("CURROUTPTIMECONST"), var("write_protect"), var("private_label_distributor")}}},
     {kRc0, kRc6, kRc16}},

    {"read_final_assembly_number", 16, kOperationRead,
     {{0, {}, {kResponseCode, kDeviceStatus, var("final_assembly_number")}}},
     {kRc0, kRc6, kRc16}},

    {"write_message", 17, kOperationWrite,
     {{0, {var("message")}, {kResponseCode, kDeviceStatus, var("message")}}},
     {kRc0, kRc5, kRc6, kRc7, kRc16}},

    {"write_tag_descriptor_date", 18, kOperationWrite,
     {{0, {var("tag"), var("descriptor"), var("date")},
       {kResponseCode, kDeviceStatus, var("tag"), var("descriptor"), var("date")}}},
     {kRc0, kRc5, kRc6, kRc7, kRc16}},

    {"write_final_assembly_number", 19, kOperationWrite,
     {{0, {var("final_assembly_number")},
       {kResponseCode, kDeviceStatus, var("final_assembly_number")}}},
     {kRc0, kRc5, kRc6, kRc7, kRc16}},

    {"reset_configuration_change_flag", 38, kOperationCommand,
     {{0, {}, {kResponseCode, kDeviceStatus}}},
     {kRc0, kRc6, kRc7, kRc16}},

    {"read_additional_transmitter_status", 48, kOperationRead,
     {{0, {},
       {kResponseCode, kDeviceStatus,
        var("xmtr_specific_status_0"), var("xmtr_specific_status_1"),
        var("xmtr_specific_status_2"), var("xmtr_specific_status_3"),
        var("xmtr_specific_status_4"), var("xmtr_specific_status_5"),
        var("xmtr_specific_status_6"), var("xmtr_specific_status_7"),
        var("xmtr_specific_status_8"), var("xmtr_specific_status_9"),
        var("xmtr_specific_status_10"), var("xmtr_specific_status_11"),
        var("xmtr_specific_status_12"), var("xmtr_specific_status_13"),
        var("xmtr_specific_status_14"), var("xmtr_specific_status_15"),
        var("xmtr_specific_status_16"), var("xmtr_specific_status_17"),
        var("xmtr_specific_status_18"), var("xmtr_specific_status_19"),
        var("xmtr_specific_status_20"), var("xmtr_specific_status_21"),
        var("xmtr_specific_status_22")}}},
     {kRc0, kRc6, kRc8Cmd48, kRc16}},

    {"read_member_of_array", 174, kOperationRead,
     {{1, {indexInfo("varIdx11"), constant(1)},
       {kResponseCode, kDeviceStatus, indexInfo("varIdx11"), info("varSubIdx"), info("dummy_unit"),
        element("arrVarParams1SubIdx1", "varIdx11", kCmd174Tr1Nothing)}},
      {2, {indexInfo("varIdx12"), constant(2)},
       {kResponseCode, kDeviceStatus, indexInfo("varIdx12"), info("varSubIdx"), info("dummy_unit"),
        element("arrVarParams1SubIdx2", "varIdx12", kCmd174Tr2Nothing)}},
      {3, {indexInfo("varIdx13"), constant(3)},
       {kResponseCode, kDeviceStatus, indexInfo("varIdx13"), info("varSubIdx"), info("dummy_unit"),
        element("arrVarParams1SubIdx3", "varIdx13", kCmd174Tr3Nothing)}},
      {4, {indexInfo("varIdx14"), constant(4)},
       {kResponseCode, kDeviceStatus, indexInfo("varIdx14"), info("varSubIdx"), info("dummy_unit"),
        element("arrVarParams1SubIdx4", "varIdx14", kCmd174Tr4Nothing)}}},
     {kRc0, kRc2, kRc5, kRc6Device}},

    {"write_member_of_array", 175, kOperationWrite,
     {{1,
       {indexInfo("varIdx11"), constant(1), info("dummy_unit"),
        element("arrVarParams1SubIdx1", "varIdx11", kCmd175RequestNothing)},
       {kResponseCode, kDeviceStatus, indexInfo("varIdx11"), info("varSubIdx"), info("dummy_unit"),
        element("arrVarParams1SubIdx1", "varIdx11", kCmd175ReplyNothing)}}},
     {kRc0, kRc2, kRc3, kRc4, kRc5, kRc6Device, kRc7}},

    {"read_member_of_array_2", 176, kOperationRead,
     {{1, {indexInfo("varIdx21"), constant(1)},
       {kResponseCode, kDeviceStatus, indexInfo("varIdx21"), info("varSubIdx"), info("dummy_unit"),
        element("arrVarParams2SubIdx1", "varIdx21", kCmd176ReplyNothing)}}},
     {kRc0, kRc2, kRc5, kRc6Device}},

    {"write_member_of_array_2", 177, kOperationWrite,
     {{1,
       {indexInfo("varIdx21"), constant(1), info("dummy_unit"),
        element("arrVarParams2SubIdx1", "varIdx21", kCmd177RequestNothing)},
       {kResponseCode, kDeviceStatus, indexInfo("varIdx21"), info("varSubIdx"), info("dummy_unit"),
        element("arrVarParams2SubIdx1", "varIdx21", kCmd177ReplyNothing)}}},
     {kRc0, kRc2, kRc3, kRc4, kRc5, kRc6Device, kRc7}},
};

// ---- Packing ----------------------------------------------------

struct Builder {
    // The pool and the vectors below are shared by all commands and grow while packing, since
    // their final sizes are known only after the last command.
    packing::Pool pool;
    std::vector<PackedCommand> commands;
    // Grouped by command: the first thirteen commands have one transaction each and take positions
    // 0 to 12, so the four of command 174 are at 13 to 16.
    std::vector<PackedTransaction> transactions;
    // Requests and replies share this array. The empty request of command 0 takes no row and its
    // reply takes 0 to 12; the reply of command 2 follows at 13 to 16, then the request of command
    // 6 at 17 and its reply at 18 to 20.
    std::vector<PackedItem> items;
    // A row such as kRc0 is copied for each command that lists it, so that the codes of one
    // command are neighbours: command 0 has 0 to 2, command 2 has 3 to 6.
    std::vector<PackedResponseCode> codes;

    // The order is that of the members of CommandTable. Keep the two in step when an array is
    // added or moved.
    constexpr auto lists() const { return std::tie(pool.bytes, commands, transactions, items, codes); }
    // Packs one request or reply and returns where its items lie. An empty list adds no rows.
    constexpr packing::Range add(std::initializer_list<DataItemDef> list) {
        std::vector<PackedItem> mine;
        // All six texts go to the pool whatever the kind, including those the kind leaves null, so
        // pool.add has to accept a null pointer.
        for (const DataItemDef& d : list)
            mine.push_back({d.kind, d.is_index, d.is_info, d.constant, d.element, d.mask, pool.add(d.name),
                            pool.add(d.array), pool.add(d.index_var), pool.add(d.member), pool.add(d.nothing_text),
                            pool.add(d.kind_text)});
        // The finished list is appended in one step, because a range can describe only rows that
        // lie side by side.
        return packing::append(items, mine);
    }
};

// Flattens the nested rows of kCommands. It has to stay usable in constant evaluation, since its
// result is needed at compile time.
constexpr Builder build() {
    Builder b;
    // Packing keeps the order of the rows, so a command's position in kCommands is also the
    // position that attrsEntry takes.
    for (const CommandDef& c : kCommands) {
        const packing::TextAt name = b.pool.add(c.name);
        // Collects the transactions of this command until all are ready. Meanwhile b.add writes
        // only to the items and the pool, so the shared transaction array is not disturbed.
        std::vector<PackedTransaction> mine;
        // Initializers in braces are evaluated from left to right, so the request's items are
        // packed before the reply's.
        for (const TransactionDef& t : c.transactions) mine.push_back({t.number, b.add(t.request), b.add(t.reply)});
        std::vector<PackedResponseCode> codes;
        for (const ResponseCodeDef& r : c.codes) codes.push_back({r.code, r.type, b.pool.add(r.description)});
        b.commands.push_back(
            {name, c.number, c.operation, packing::append(b.transactions, mine), packing::append(b.codes, codes)});
    }
    return b;
}

// Memory that a vector allocates during constant evaluation cannot outlive it, so a Builder cannot
// be kept as a constant itself. That is why the function is passed as a template argument and not
// its result.
constexpr auto kPacked = packing::frozen<build>();
// An item's position in the registration list is its row.
static_assert(shell::inListOrder(shell::lists::kCommands, kCommands, [](const CommandDef& c) { return c.name; }),
              "the commands' rows and the list of command names differ");

}  // namespace

// Returns the spans by value, but they point into kPacked, which lives as long as the program. The
// engine relies on this: attrsEntry keeps the address of a command row after the temporary table
// is gone.
CommandTable commandTable() {
    return packing::view<CommandTable>(kPacked);
}

}  // namespace zeb::cmds
