// Method bodies run end to end, one table of runs: `ddhost run --format json`
// in-process (the component of this build, the kernel, the simulated device
// and a scripted user). Each row gives the run's inputs (state, device image,
// answers, abort point, forced response codes) and what must come out: the
// calls the bodies made, the commands that reached the device, the values the
// run changed and the device's values afterwards.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "ddhost/methods.h"
#include "tests/ddhost/ddhost_process.h"

using namespace zeb;
using namespace zeb::ddhost;
namespace fs = std::filesystem;
using nlohmann::json;
using Lines = std::vector<std::string>;

namespace {

// Runs the description's methods in-process and compares each run's JSON report, and the device
// image saved after it, with a row of a table. runCase turns a row into state, device and dialog
// options, calls runMethodCommand and parses the output. check then filters the recorded calls,
// turns them into text with render and compares them with the expected lines, which ack, prompt
// and queries help to write and expand splits. sendsOf draws the device traffic from the same list
// of calls. Two more tests compare the table with the registered methods and send options through
// the command line.
const std::string kNote = "NOTE-Loop may be returned to automatic control";
// With select 1 the trim shows this warning first, then kConnect, and then asks with kEnter. kNote
// is the text shown by select 0 and by return_to_normal.
const std::string kWarn = "WARN-Loop should be removed from automatic control";
const std::string kConnect = "Connect reference meter";
const std::string kEnter = "Enter meter value";
// The text as the bodies hand it to LocalText, all languages in one string: English first without
// a mark, then one part after each |xx| mark. For "en" LocalText gives kNote, for "de" the part
// after |de|. It is built from kNote and used by kRuns, so it must stay between them: objects at
// namespace scope in one file are initialised in the order they are defined.
const std::string kNoteText =
    kNote +
    "|fr|NOTA- La boucle peut être remise en mode automatique|de|HINWEIS- Autom. Steuerg ev. wieder einschalten"
    "|kt|.b.NOTE - .e.ru-puwo o-tokonntoro-runi modositekudasai";

// A call as the table writes it: "body: Builtin(args) -> result", with
// "body (abort)" for a body that runs with InAbort.
std::string render(const json& c) {
    // in_abort may be missing from a call and then counts as false. A call with method
    // return_to_normal, in_abort true and builtin MethodContext becomes "return_to_normal (abort):
    // MethodContext()".
    std::string s =
        c.value("method", "") + (c.value("in_abort", false) ? " (abort)" : "") + ": " + c.value("builtin", "") + "(";
    bool first = true;
    for (const auto& a : c.value("args", json::array())) {
        // dump writes each argument as JSON, so the expected lines must do the same: strings keep
        // their quotes, a float shows as 4.0 where an integer shows as 4, and a list has no blanks
        // after its commas. Only the separator between two arguments is ", ".
        s += (first ? "" : ", ") + a.dump();
        first = false;
    }
    s += ")";
    // The test is for the key and not for its value, so a result of false or an empty list is
    // still written, as in "AbortMethods() -> []", while a call without a result, such as
    // Acknowledge, ends at the bracket.
    if (c.contains("result")) s += " -> " + c["result"].dump();
    return s;
}

// The text is put between quotes as it is, so this fits only texts in which JSON would escape
// nothing; the rows with kNoteText go through json(...).dump() instead. The body may bring its own
// mark, as in ack("return_to_normal (abort)", kNote).
std::string ack(const std::string& body, const std::string& text) {
    return body + ": Acknowledge(\"" + text + "\", 0)";
}
// The variable is fixed, so this serves only the prompts of the trim. The number offered is not
// part of the line; it shows in the AssignFloat to CURROUTPADJVAL just before the prompt.
std::string prompt(const std::string& body, const std::string& text) {
    return body + ": PromptValue(\"" + text + "\", 0, \"CURROUTPADJVAL\")";
}
// Packs several expected calls into one element of a row's list, one per line of text; expand
// takes them apart again before the comparison. For body X, {false, true} gives "X: QueryAbort()
// -> false" and "X: QueryAbort() -> true" with a newline between them.
std::string queries(const std::string& body, std::initializer_list<bool> results) {
    std::string s;
    // The newline goes in front of every line but the first, so the text has no empty line at
    // either end that would count as an expected call.
    for (bool r : results) s += (s.empty() ? "" : "\n") + body + ": QueryAbort() -> " + (r ? "true" : "false");
    return s;
}

// The commands that reached the device, as "174:2927" (a parameter moved
// through varIdx11) or "38".
Lines sendsOf(const json& calls) {
    // Works on the recorded calls in their order, because a transfer is spread over two of them:
    // the assignment of the index and the send that uses it.
    Lines out;
    // Holds the last value given to varIdx11. It is not cleared after a send, so a second transfer
    // without a new assignment would be listed with the same index; before the first assignment it
    // is empty, and a transfer would show as "175:".
    std::string index;
    for (const auto& c : calls) {
        const std::string b = c.value("builtin", "");
        const json& args = c["args"];
        // The name is tested first, since a call such as MethodContext has no arguments to look
        // into.
        if (b == "AssignInteger" && args[0] == "varIdx11") index = args[1].dump();
        if (b == "SendTransaction") {
            const int command = args[0].get<int>();
            // Only the commands 174 to 177 are listed with the index. AssignInteger("varIdx11",
            // 2927) followed by SendTransaction with 174 gives "174:2927"; in the table 174 goes
            // with the reads and 175 with the writes.
            out.push_back(std::to_string(command) + (command >= 174 && command <= 177 ? ":" + index : ""));
        }
        // Both builtins take the command number as their first argument, so SendCommand(38) and
        // Send(38, "status") are both listed as "38".
        if (b == "SendCommand" || b == "Send") out.push_back(args[0].dump());
    }
    return out;
}

// One row of the table. The rows name their members, and C++ wants designated initialisers in the
// order of declaration, so moving a member here means reordering rows. A member left out takes the
// default below, and several defaults are expectations too: empty calls, sends and values demand
// that there were none.
struct RunCase {
    // Only goes into the failure trace, together with the method's name. Many rows share a method,
    // so this text is what tells them apart.
    const char* what;
    const char* method;
    // These change the kernel's values before the method starts. A row may also set a flag to an
    // odd number such as is_RelSymmetry=7, so that a result of 0 or 1 must come from the body and
    // shows up as a change.
    Lines sets = {};               // --set NAME=VALUE
    // Values that differ from sets show which way a transfer goes. rd_HMISTATELOCKING starts with
    // 2 in the kernel and 1 on the device and ends with 1 in values; send_CURROUTPASSIGN starts
    // with 2 against 1 and ends with 2 on the device.
    const char* device = nullptr;  // the device's image: these values over the default device (else the kernel's)
    // Given to the prompts. When there is none, the value offered stands: the trim with select 1
    // assigns 4.0 before it asks, and without an answer it writes that 4.0 to the device.
    Lines answers = {};
    // Counts the QueryAbort calls from 1: this one answers true, and so do the later ones; 0 means
    // no abort. In the trim with select 1 the points are the read, the warning, the connect text,
    // the prompt and the write. return_to_normal joins the abort list between the second and the
    // third, so an abort at 1 or 2 finds the list empty and one from 3 on runs that method.
    int abortAt = 0;
    // Forces the device's reply to a command. With 175=7 the write of TOTUNITMASS is still listed
    // in sends, but the device keeps its 1, response_code is 7 and the assignments made for the
    // write are undone.
    Lines respond = {};  // --respond COMMAND=CODE
    // Runs the body as if it were an abort method itself. It then goes on after QueryAbort says
    // true: the trim aborted at point 3 still prompts and writes, and its report still counts as
    // aborted.
    bool inAbort = false;
    // Names the variable whose action the run stands for. SetFloatValToZero sets that variable's
    // value, so the same body clears HMIACCESSCODE in one row and CURROUTPADJVAL in another, and
    // fails when no variable is named.
    const char* actionOf = "";
    // Decides which part of a text LocalText returns, and must come back in the report's "lang".
    const char* lang = "en";
    // Left off, those calls are dropped before the calls, the sends and the values are compared.
    // Only rows about header_status_update as an action need them.
    bool actions = false;  // also compare what the kernel's post-read actions of device_status did after each reply
    // Narrows calls alone. A row that lists only Acknowledge must still give its sends and values
    // in full, since these are compared without this filter.
    Lines only = {};       // the builtins compared below; empty: every call
    // Must match in number as well as in order. With a filter set, an empty list has a meaning
    // too: the row with only PutInteger and no calls demands that the body put no integer at all.
    Lines calls = {};      // expected, in order (queries() stands for several)
    // Lists what was sent, whether or not the device accepted it. The default demands that nothing
    // was sent, which is what the rows for the host-only flags rely on.
    Lines sends = {};
    // Holds only what the run changed. CURROUTPASSIGN is missing where the body merely sends it,
    // and an assignment undone by an abort is missing too, unless the value differs for another
    // reason. A write that succeeded leaves device_status at 64 here, a refused one just the
    // response_code. Access codes appear as "***".
    const char* values = "{}";    // the run's "values", exactly
    // Only the names given are looked up, so unlike values the default checks nothing. A row for
    // an aborted or refused write uses it to show that the old value is still on the device.
    const char* onDevice = "{}";  // these values in the device's image afterwards
    // Compared in every row that does not expect an error, so an abort that comes unasked fails a
    // row as surely as one that does not happen.
    bool aborted = false;
    // When set, the message is the only thing compared; the other expectations of the row are not
    // looked at, because a failed run has no report.
    const char* error = nullptr;  // the run fails with a message containing this
};

// clang-format off
const RunCase kRuns[] = {
    // ---- the frame ----------------------------------------------------------------------
    {.what = "a transfer is assign, send, abort check",
     .method = "send_CURROUTPASSIGN", .sets = {"CURROUTPASSIGN=2"}, .device = R"({"CURROUTPASSIGN": 1})",
     .calls = {"send_CURROUTPASSIGN: MethodContext()", "send_CURROUTPASSIGN: AssignInteger(\"varIdx11\", 2916)",
               "send_CURROUTPASSIGN: SendTransaction(175, 1)", "send_CURROUTPASSIGN: QueryAbort() -> false"},
     .sends = {"175:2916"},
     .values = R"({"device_status": 64, "dummy_unit": 250, "response_code": 0, "varIdx11": 2916})",
     .onDevice = R"({"CURROUTPASSIGN": 2})"},
    {.what = "give_update_notice only obtains its context",
     .method = "give_update_notice", .calls = {"give_update_notice: MethodContext()"}},
    {.what = "a dialog binds the locals by name, in order, before it shows its text",
     .method = "TrimmCurrOutp1", .sets = {"CURROUTPADJSEL=0"}, .device = R"({"CURROUTPADJVAL": 4.0})",
     .only = {"LocalText", "BindLocals", "Acknowledge"},
     .calls = {"TrimmCurrOutp1: LocalText(" + json(kNoteText).dump() + ") -> \"" + kNote + "\"",
               "TrimmCurrOutp1: BindLocals([\"status\",\"disp_string1\",\"disp_string2\",\"slen1\",\"slen2\"])",
               ack("TrimmCurrOutp1", kNote)},
     .sends = {"174:2927"},
     .values = R"({"CURROUTPADJVAL": 4.0, "dummy_unit": 250, "response_code": 0, "varIdx11": 2927})"},
    {.what = "the dialog texts in the chosen language",
     .method = "TrimmCurrOutp1", .sets = {"CURROUTPADJSEL=0"}, .lang = "de", .only = {"LocalText"},
     .calls = {"TrimmCurrOutp1: LocalText(" + json(kNoteText).dump() + ") -> \"HINWEIS- Autom. Steuerg ev. wieder einschalten\""},
     .sends = {"174:2927"},
     .values = R"({"CURROUTPADJVAL": 0.0, "dummy_unit": 250, "response_code": 0, "varIdx11": 2927})"},

    // ---- the trim of the current output and its aborts -----------------------------------
    {.what = "select 0: one read, the note, no write",
     .method = "TrimmCurrOutp1", .sets = {"CURROUTPADJSEL=0"}, .device = R"({"CURROUTPADJVAL": 1.5})",
     .only = {"Acknowledge", "PromptValue", "AddAbortMethod"}, .calls = {ack("TrimmCurrOutp1", kNote)},
     .sends = {"174:2927"},
     .values = R"({"CURROUTPADJVAL": 1.5, "dummy_unit": 250, "response_code": 0, "varIdx11": 2927})",
     .onDevice = R"({"CURROUTPADJVAL": 1.5})"},
    {.what = "select 1: the 4 mA point trimmed to the value entered",
     .method = "TrimmCurrOutp1", .sets = {"CURROUTPADJSEL=1"}, .device = R"({"CURROUTPADJVAL": 1.5})",
     .answers = {"4.02"},
     .only = {"Acknowledge", "PromptValue", "AddAbortMethod", "AssignFloat", "QueryAbort"},
     .calls = {queries("TrimmCurrOutp1", {false}), ack("TrimmCurrOutp1", kWarn), queries("TrimmCurrOutp1", {false}),
               "TrimmCurrOutp1: AddAbortMethod(\"return_to_normal\")", ack("TrimmCurrOutp1", kConnect),
               queries("TrimmCurrOutp1", {false}), "TrimmCurrOutp1: AssignFloat(\"CURROUTPADJVAL\", 4.0)",
               prompt("TrimmCurrOutp1", kEnter), queries("TrimmCurrOutp1", {false, false})},
     .sends = {"174:2927", "175:2927"},
     .values = R"({"CURROUTPADJVAL": 4.02, "device_status": 64, "dummy_unit": 250, "response_code": 0, "varIdx11": 2927})",
     .onDevice = R"({"CURROUTPADJVAL": 4.02})"},
    {.what = "select 1 without an answer: the offered 4 is written",
     .method = "TrimmCurrOutp1", .sets = {"CURROUTPADJSEL=1"}, .only = {"AssignFloat", "AddAbortMethod"},
     .calls = {"TrimmCurrOutp1: AddAbortMethod(\"return_to_normal\")", "TrimmCurrOutp1: AssignFloat(\"CURROUTPADJVAL\", 4.0)"},
     .sends = {"174:2927", "175:2927"},
     .values = R"({"CURROUTPADJVAL": 4.0, "device_status": 64, "dummy_unit": 250, "response_code": 0, "varIdx11": 2927})",
     .onDevice = R"({"CURROUTPADJVAL": 4.0})"},
    {.what = "select 2 without an answer: the offered 20 is written",
     .method = "TrimmCurrOutp1", .sets = {"CURROUTPADJSEL=2"}, .only = {"AssignFloat", "AddAbortMethod"},
     .calls = {"TrimmCurrOutp1: AddAbortMethod(\"return_to_normal\")", "TrimmCurrOutp1: AssignFloat(\"CURROUTPADJVAL\", 20.0)"},
     .sends = {"174:2927", "175:2927"},
     .values = R"({"CURROUTPADJVAL": 20.0, "device_status": 64, "dummy_unit": 250, "response_code": 0, "varIdx11": 2927})",
     .onDevice = R"({"CURROUTPADJVAL": 20.0})"},
    {.what = "abort at the read: the list is empty, the trim ends",
     .method = "TrimmCurrOutp1", .sets = {"CURROUTPADJSEL=1"}, .device = R"({"CURROUTPADJVAL": 1.5})",
     .answers = {"4.02"}, .abortAt = 1,
     .only = {"Acknowledge", "PromptValue", "QueryAbort", "AbortMethods"},
     .calls = {queries("TrimmCurrOutp1", {true}), "TrimmCurrOutp1: AbortMethods() -> []"},
     .sends = {"174:2927"},
     .values = R"({"CURROUTPADJVAL": 1.5, "dummy_unit": 250, "response_code": 0, "varIdx11": 2927})",
     .onDevice = R"({"CURROUTPADJVAL": 1.5})", .aborted = true},
    {.what = "abort at WARN: return_to_normal has not joined the list yet",
     .method = "TrimmCurrOutp1", .sets = {"CURROUTPADJSEL=1"}, .device = R"({"CURROUTPADJVAL": 1.5})",
     .answers = {"4.02"}, .abortAt = 2,
     .only = {"Acknowledge", "PromptValue", "QueryAbort", "AbortMethods"},
     .calls = {queries("TrimmCurrOutp1", {false}), ack("TrimmCurrOutp1", kWarn), queries("TrimmCurrOutp1", {true}),
               "TrimmCurrOutp1: AbortMethods() -> []"},
     .sends = {"174:2927"},
     .values = R"({"CURROUTPADJVAL": 1.5, "dummy_unit": 250, "response_code": 0, "varIdx11": 2927})",
     .onDevice = R"({"CURROUTPADJVAL": 1.5})", .aborted = true},
    {.what = "abort at CONNECT: return_to_normal shows the note with InAbort set and runs to its end",
     .method = "TrimmCurrOutp1", .sets = {"CURROUTPADJSEL=1"}, .device = R"({"CURROUTPADJVAL": 1.5})",
     .answers = {"4.02"}, .abortAt = 3,
     .only = {"MethodContext", "Acknowledge", "PromptValue", "QueryAbort", "AbortMethods", "BindLocals"},
     .calls = {"TrimmCurrOutp1: MethodContext()", queries("TrimmCurrOutp1", {false}),
               "TrimmCurrOutp1: BindLocals([\"status\",\"disp_string1\",\"disp_string2\",\"slen1\",\"slen2\"])",
               ack("TrimmCurrOutp1", kWarn), queries("TrimmCurrOutp1", {false}),
               "TrimmCurrOutp1: BindLocals([\"status\",\"disp_string1\",\"disp_string2\",\"slen1\",\"slen2\"])",
               ack("TrimmCurrOutp1", kConnect), queries("TrimmCurrOutp1", {true}),
               "TrimmCurrOutp1: AbortMethods() -> [\"return_to_normal\"]", "return_to_normal (abort): MethodContext()",
               "return_to_normal (abort): BindLocals([\"disp_string1\",\"slen1\"])", ack("return_to_normal (abort)", kNote),
               queries("return_to_normal (abort)", {true})},
     .sends = {"174:2927"},
     .values = R"({"CURROUTPADJVAL": 1.5, "dummy_unit": 250, "response_code": 0, "varIdx11": 2927})",
     .onDevice = R"({"CURROUTPADJVAL": 1.5})", .aborted = true},
    {.what = "abort at the prompt: the value entered is undone, nothing is written",
     .method = "TrimmCurrOutp1", .sets = {"CURROUTPADJSEL=1"}, .device = R"({"CURROUTPADJVAL": 1.5})",
     .answers = {"4.02"}, .abortAt = 4, .only = {"Acknowledge", "PromptValue"},
     .calls = {ack("TrimmCurrOutp1", kWarn), ack("TrimmCurrOutp1", kConnect), prompt("TrimmCurrOutp1", kEnter),
               ack("return_to_normal (abort)", kNote)},
     .sends = {"174:2927"},
     .values = R"({"CURROUTPADJVAL": 1.5, "dummy_unit": 250, "response_code": 0, "varIdx11": 2927})",
     .onDevice = R"({"CURROUTPADJVAL": 1.5})", .aborted = true},
    {.what = "abort at the write: the write is done, then return_to_normal",
     .method = "TrimmCurrOutp1", .sets = {"CURROUTPADJSEL=1"}, .device = R"({"CURROUTPADJVAL": 1.5})",
     .answers = {"4.02"}, .abortAt = 5, .only = {"Acknowledge", "PromptValue", "QueryAbort"},
     .calls = {queries("TrimmCurrOutp1", {false}), ack("TrimmCurrOutp1", kWarn), queries("TrimmCurrOutp1", {false}),
               ack("TrimmCurrOutp1", kConnect), queries("TrimmCurrOutp1", {false}), prompt("TrimmCurrOutp1", kEnter),
               queries("TrimmCurrOutp1", {false, true}), ack("return_to_normal (abort)", kNote),
               queries("return_to_normal (abort)", {true})},
     .sends = {"174:2927", "175:2927"},
     .values = R"({"CURROUTPADJVAL": 4.02, "device_status": 64, "dummy_unit": 250, "response_code": 0, "varIdx11": 2927})",
     .onDevice = R"({"CURROUTPADJVAL": 4.02})", .aborted = true},
    {.what = "select 2, abort at the prompt",
     .method = "TrimmCurrOutp1", .sets = {"CURROUTPADJSEL=2"}, .device = R"({"CURROUTPADJVAL": 1.5})",
     .answers = {"19.5"}, .abortAt = 4, .only = {"AssignFloat", "PromptValue", "AbortMethods"},
     .calls = {"TrimmCurrOutp1: AssignFloat(\"CURROUTPADJVAL\", 20.0)", prompt("TrimmCurrOutp1", kEnter),
               "TrimmCurrOutp1: AbortMethods() -> [\"return_to_normal\"]"},
     .sends = {"174:2927"},
     .values = R"({"CURROUTPADJVAL": 1.5, "dummy_unit": 250, "response_code": 0, "varIdx11": 2927})",
     .onDevice = R"({"CURROUTPADJVAL": 1.5})", .aborted = true},
    {.what = "as an abort method the trim goes on through an abort to its write, without abort methods",
     .method = "TrimmCurrOutp1", .sets = {"CURROUTPADJSEL=1"}, .answers = {"4.1"}, .abortAt = 3, .inAbort = true,
     .only = {"MethodContext", "Acknowledge", "PromptValue", "QueryAbort", "AbortMethods"},
     .calls = {"TrimmCurrOutp1 (abort): MethodContext()", queries("TrimmCurrOutp1 (abort)", {false}),
               ack("TrimmCurrOutp1 (abort)", kWarn), queries("TrimmCurrOutp1 (abort)", {false}),
               ack("TrimmCurrOutp1 (abort)", kConnect), queries("TrimmCurrOutp1 (abort)", {true}),
               prompt("TrimmCurrOutp1 (abort)", kEnter), queries("TrimmCurrOutp1 (abort)", {true, true})},
     .sends = {"174:2927", "175:2927"},
     .values = R"({"CURROUTPADJVAL": 4.1, "device_status": 64, "dummy_unit": 250, "response_code": 0, "varIdx11": 2927})",
     .onDevice = R"({"CURROUTPADJVAL": 4.1})", .aborted = true},
    {.what = "return_to_normal on its own shows the note",
     .method = "return_to_normal",
     .calls = {"return_to_normal: MethodContext()",
               "return_to_normal: LocalText(" + json(kNoteText).dump() + ") -> \"" + kNote + "\"",
               "return_to_normal: BindLocals([\"disp_string1\",\"slen1\"])", ack("return_to_normal", kNote),
               queries("return_to_normal", {false})}},

    // ---- aborts and refusals elsewhere ----------------------------------------------------
    {.what = "an abort with an empty abort list ends the body at once: the closing mask calls are skipped",
     .method = "SetTotalizerMassUnit", .sets = {"SYSUNITMASS=4"}, .abortAt = 1,
     .calls = {"SetTotalizerMassUnit: MethodContext()", "SetTotalizerMassUnit: SetCodeAction(0)",
               "SetTotalizerMassUnit: SetStatusMask(255, 0)", "SetTotalizerMassUnit: SetSecondCodeAction(0)",
               "SetTotalizerMassUnit: SetSecondStatusMask(255, 0)", "SetTotalizerMassUnit: IntegerValue(\"SYSUNITMASS\") -> 4",
               "SetTotalizerMassUnit: PutInteger(\"TOTUNITMASS\", 4)", "SetTotalizerMassUnit: AssignInteger(\"varIdx11\", 1893)",
               "SetTotalizerMassUnit: SendTransaction(175, 1)", "SetTotalizerMassUnit: QueryAbort() -> true",
               "SetTotalizerMassUnit: AbortMethods() -> []"},
     .sends = {"175:1893"},
     .values = R"({"TOTUNITMASS": 4, "device_status": 64, "dummy_unit": 250, "response_code": 0, "varIdx11": 1893})",
     .onDevice = R"({"TOTUNITMASS": 4})", .aborted = true},
    {.what = "a write that the device refuses: the assignments neither sent nor confirmed are undone",
     .method = "SetTotalizerMassUnit", .sets = {"SYSUNITMASS=4"}, .respond = {"175=7"},
     .only = {"PutInteger", "QueryAbort"},
     .calls = {"SetTotalizerMassUnit: PutInteger(\"TOTUNITMASS\", 4)", "SetTotalizerMassUnit: QueryAbort() -> false"},
     .sends = {"175:1893"}, .values = R"({"response_code": 7})", .onDevice = R"({"TOTUNITMASS": 1})"},

    // ---- parameter transfers and units ----------------------------------------------------
    {.what = "writes HMIACCESSCODE", .method = "send_HMIACCESSCODE", .sets = {"HMIACCESSCODE=4711"},
     .device = R"({"HMIACCESSCODE": 1})", .only = {"AssignInteger"},
     .calls = {"send_HMIACCESSCODE: AssignInteger(\"varIdx11\", 1646)"}, .sends = {"175:1646"},
     .values = R"({"device_status": 64, "dummy_unit": 250, "response_code": 0, "varIdx11": 1646})", .onDevice = R"({"HMIACCESSCODE": 4711})"},
    {.what = "reads HMIACCESSCODE back", .method = "rd_HMIACCESSCODE", .sets = {"HMIACCESSCODE=4711"},
     .device = R"({"HMIACCESSCODE": 1})", .only = {"AssignInteger"},
     .calls = {"rd_HMIACCESSCODE: AssignInteger(\"varIdx11\", 1646)"}, .sends = {"174:1646"},
     .values = R"({"HMIACCESSCODE": "***", "dummy_unit": 250, "response_code": 0, "varIdx11": 1646})", .onDevice = R"({"HMIACCESSCODE": 1})"},
    {.what = "reads HMISTATELOCKING", .method = "rd_HMISTATELOCKING", .sets = {"HMISTATELOCKING=2"},
     .device = R"({"HMISTATELOCKING": 1})", .only = {"AssignInteger"}, .calls = {"rd_HMISTATELOCKING: AssignInteger(\"varIdx11\", 1648)"},
     .sends = {"174:1648"},
     .values = R"({"HMISTATELOCKING": 1, "dummy_unit": 250, "response_code": 0, "varIdx11": 1648})", .onDevice = R"({"HMISTATELOCKING": 1})"},
    {.what = "writes CURROUTPADJSEL", .method = "send_CURROUTPADJSEL", .sets = {"CURROUTPADJSEL=2"},
     .device = R"({"CURROUTPADJSEL": 1})", .only = {"AssignInteger"}, .calls = {"send_CURROUTPADJSEL: AssignInteger(\"varIdx11\", 2926)"},
     .sends = {"175:2926"},
     .values = R"({"device_status": 64, "dummy_unit": 250, "response_code": 0, "varIdx11": 2926})",
     .onDevice = R"({"CURROUTPADJSEL": 2})"},
    {.what = "writes SYSUNITMASS", .method = "send_SYSUNITMASS", .sets = {"SYSUNITMASS=2"},
     .device = R"({"SYSUNITMASS": 1})", .only = {"AssignInteger"}, .calls = {"send_SYSUNITMASS: AssignInteger(\"varIdx11\", 869)"},
     .sends = {"175:869"},
     .values = R"({"device_status": 64, "dummy_unit": 250, "response_code": 0, "varIdx11": 869})",
     .onDevice = R"({"SYSUNITMASS": 2})"},
    {.what = "writes SYSUNITVOL", .method = "send_SYSUNITVOL", .sets = {"SYSUNITVOL=2"},
     .device = R"({"SYSUNITVOL": 1})", .only = {"AssignInteger"}, .calls = {"send_SYSUNITVOL: AssignInteger(\"varIdx11\", 871)"},
     .sends = {"175:871"},
     .values = R"({"device_status": 64, "dummy_unit": 250, "response_code": 0, "varIdx11": 871})",
     .onDevice = R"({"SYSUNITVOL": 2})"},
    {.what = "writes CURROUTPASSIGN", .method = "send_CURROUTPASSIGN", .sets = {"CURROUTPASSIGN=5"},
     .only = {"AssignInteger"}, .calls = {"send_CURROUTPASSIGN: AssignInteger(\"varIdx11\", 2916)"},
     .sends = {"175:2916"},
     .values = R"({"device_status": 64, "dummy_unit": 250, "response_code": 0, "varIdx11": 2916})",
     .onDevice = R"({"CURROUTPASSIGN": 5})"},
    {.what = "the totalizer's mass unit follows the system's",
     .method = "SetTotalizerMassUnit", .sets = {"SYSUNITMASS=4"},
     .calls = {"SetTotalizerMassUnit: MethodContext()", "SetTotalizerMassUnit: SetCodeAction(0)",
               "SetTotalizerMassUnit: SetStatusMask(255, 0)", "SetTotalizerMassUnit: SetSecondCodeAction(0)",
               "SetTotalizerMassUnit: SetSecondStatusMask(255, 0)", "SetTotalizerMassUnit: IntegerValue(\"SYSUNITMASS\") -> 4",
               "SetTotalizerMassUnit: PutInteger(\"TOTUNITMASS\", 4)", "SetTotalizerMassUnit: AssignInteger(\"varIdx11\", 1893)",
               "SetTotalizerMassUnit: SendTransaction(175, 1)", "SetTotalizerMassUnit: QueryAbort() -> false",
               "SetTotalizerMassUnit: SetCodeAction(0)", "SetTotalizerMassUnit: SetStatusMask(255, 0)",
               "SetTotalizerMassUnit: SetSecondCodeAction(0)", "SetTotalizerMassUnit: SetSecondStatusMask(255, 0)"},
     .sends = {"175:1893"},
     .values = R"({"TOTUNITMASS": 4, "device_status": 64, "dummy_unit": 250, "response_code": 0, "varIdx11": 1893})",
     .onDevice = R"({"TOTUNITMASS": 4})"},
    {.what = "the totalizer's volume unit follows the system's",
     .method = "SetTotalizerVolUnit", .sets = {"SYSUNITVOL=4"}, .only = {"IntegerValue", "PutInteger", "SetSecondStatusMask"},
     .calls = {"SetTotalizerVolUnit: SetSecondStatusMask(255, 0)", "SetTotalizerVolUnit: IntegerValue(\"SYSUNITVOL\") -> 4",
               "SetTotalizerVolUnit: PutInteger(\"TOTUNITVOL\", 4)", "SetTotalizerVolUnit: SetSecondStatusMask(255, 0)"},
     .sends = {"175:1894"},
     .values = R"({"TOTUNITVOL": 4, "device_status": 64, "dummy_unit": 250, "response_code": 0, "varIdx11": 1894})",
     .onDevice = R"({"TOTUNITVOL": 4})"},
    {.what = "clears the access code whose action runs, masked",
     .method = "SetFloatValToZero", .sets = {"HMIACCESSCODE=4711"}, .actionOf = "HMIACCESSCODE",
     .calls = {"SetFloatValToZero: MethodContext()", "SetFloatValToZero: SetFloatValue(\"***\")"},
     .values = R"({"HMIACCESSCODE": "***"})"},
    {.what = "sets the value of any variable whose action runs",
     .method = "SetFloatValToZero", .sets = {"CURROUTPADJVAL=3.5"}, .actionOf = "CURROUTPADJVAL",
     .calls = {"SetFloatValToZero: MethodContext()", "SetFloatValToZero: SetFloatValue(0.0)"},
     .values = R"({"CURROUTPADJVAL": 0.0})"},
    {.what = "outside a read or write action there is no variable to set",
     .method = "SetFloatValToZero", .error = "no variable's read or write action"},

    // ---- host-only flags ------------------------------------------------------------------
    {.what = "the frame of a flag method: no abort check, one SaveValues",
     .method = "IsCurrSymmetry",
     .sets = {"is_CurrSymmetry=7", "CURROUTPASSIGN=7", "CURROUTPASSIGNEDVAL04MA=-2.0", "CURROUTPASSIGNEDVAL20MA=-1.0"},
     .calls = {"IsCurrSymmetry: MethodContext()", "IsCurrSymmetry: PutInteger(\"is_CurrSymmetry\", 0)",
               "IsCurrSymmetry: SetCodeAction(0)", "IsCurrSymmetry: SetStatusMask(255, 0)",
               "IsCurrSymmetry: SetSecondCodeAction(0)", "IsCurrSymmetry: SetSecondStatusMask(255, 0)",
               "IsCurrSymmetry: IntegerValue(\"CURROUTPASSIGN\") -> 7",
               "IsCurrSymmetry: FloatValue(\"CURROUTPASSIGNEDVAL04MA\") -> -2.0",
               "IsCurrSymmetry: FloatValue(\"CURROUTPASSIGNEDVAL20MA\") -> -1.0",
               "IsCurrSymmetry: PutInteger(\"is_CurrSymmetry\", 1)", "IsCurrSymmetry: SaveValues()",
               "IsCurrSymmetry: SetCodeAction(0)", "IsCurrSymmetry: SetStatusMask(255, 0)",
               "IsCurrSymmetry: SetSecondCodeAction(0)", "IsCurrSymmetry: SetSecondStatusMask(255, 0)"},
     .values = R"({"is_CurrSymmetry": 1})"},
    {.what = "current output on a mass flow: no symmetry",
     .method = "IsCurrSymmetry",
     .sets = {"is_CurrSymmetry=7", "CURROUTPASSIGN=2", "CURROUTPASSIGNEDVAL04MA=1.0", "CURROUTPASSIGNEDVAL20MA=2.0"},
     .only = {"PutInteger", "SaveValues", "QueryAbort", "FloatValue"},
     .calls = {"IsCurrSymmetry: PutInteger(\"is_CurrSymmetry\", 0)", "IsCurrSymmetry: PutInteger(\"is_CurrSymmetry\", 0)",
               "IsCurrSymmetry: SaveValues()"},
     .values = R"({"is_CurrSymmetry": 0})"},
    {.what = "no status output: 1 without any further read",
     .method = "IsRelSymmetry", .sets = {"is_RelSymmetry=7", "HWBLOCKTABLEENTRY3=0"},
     .only = {"PutInteger", "SaveValues", "QueryAbort", "IntegerValue", "FloatValue"},
     .calls = {"IsRelSymmetry: PutInteger(\"is_RelSymmetry\", 1)", "IsRelSymmetry: IntegerValue(\"HWBLOCKTABLEENTRY3\") -> 0",
               "IsRelSymmetry: SaveValues()"},
     .values = R"({"is_RelSymmetry": 1})"},
    {.what = "a limit on both sides of zero: no symmetry",
     .method = "IsRelSymmetry",
     .sets = {"is_RelSymmetry=7", "HWBLOCKTABLEENTRY3=72", "STATERELOUTPASSIGN=7", "STATERELOUTPVALON=5.0", "STATERELOUTPVALOFF=-1.0"},
     .only = {"PutInteger", "SaveValues", "QueryAbort"},
     .calls = {"IsRelSymmetry: PutInteger(\"is_RelSymmetry\", 1)", "IsRelSymmetry: PutInteger(\"is_RelSymmetry\", 0)",
               "IsRelSymmetry: SaveValues()"},
     .values = R"({"is_RelSymmetry": 0})"},
    {.what = "zero counts on both sides",
     .method = "IsRelSymmetry",
     .sets = {"is_RelSymmetry=7", "HWBLOCKTABLEENTRY3=72", "STATERELOUTPASSIGN=7", "STATERELOUTPVALON=5.0", "STATERELOUTPVALOFF=0.0"},
     .only = {"PutInteger", "SaveValues", "QueryAbort"},
     .calls = {"IsRelSymmetry: PutInteger(\"is_RelSymmetry\", 1)", "IsRelSymmetry: PutInteger(\"is_RelSymmetry\", 1)",
               "IsRelSymmetry: SaveValues()"},
     .values = R"({"is_RelSymmetry": 1})"},
    {.what = "an assignment outside 7..17 is symmetric",
     .method = "IsRelSymmetry",
     .sets = {"is_RelSymmetry=7", "HWBLOCKTABLEENTRY3=72", "STATERELOUTPASSIGN=18", "STATERELOUTPVALON=5.0", "STATERELOUTPVALOFF=-1.0"},
     .only = {"PutInteger", "FloatValue"},
     .calls = {"IsRelSymmetry: PutInteger(\"is_RelSymmetry\", 1)", "IsRelSymmetry: PutInteger(\"is_RelSymmetry\", 1)"},
     .values = R"({"is_RelSymmetry": 1})"},
    {.what = "frequency output on a mass flow: no symmetry",
     .method = "IsFreqSymmetry",
     .sets = {"is_FreqSymmetry=7", "HWBLOCKTABLEENTRY2=68", "PULSEFREQOUTPOPERATIONMODE=1", "FREQOUTPASSIGN=2",
              "FREQOUTPSTARTVAL=1.0", "FREQOUTPENDVAL=2.0"},
     .only = {"PutInteger", "SaveValues", "QueryAbort", "FloatValue"},
     .calls = {"IsFreqSymmetry: PutInteger(\"is_FreqSymmetry\", 0)", "IsFreqSymmetry: PutInteger(\"is_FreqSymmetry\", 0)",
               "IsFreqSymmetry: SaveValues()"},
     .values = R"({"is_FreqSymmetry": 0})"},
    {.what = "-1e-50 narrows to -0 in single precision: symmetric",
     .method = "IsFreqSymmetry",
     .sets = {"is_FreqSymmetry=7", "HWBLOCKTABLEENTRY2=68", "PULSEFREQOUTPOPERATIONMODE=1", "FREQOUTPASSIGN=9",
              "FREQOUTPSTARTVAL=-1e-50", "FREQOUTPENDVAL=30.0"},
     .only = {"PutInteger"},
     .calls = {"IsFreqSymmetry: PutInteger(\"is_FreqSymmetry\", 0)", "IsFreqSymmetry: PutInteger(\"is_FreqSymmetry\", 1)"},
     .values = R"({"is_FreqSymmetry": 1})"},
    {.what = "a small negative start value: no symmetry",
     .method = "IsFreqSymmetry",
     .sets = {"is_FreqSymmetry=7", "HWBLOCKTABLEENTRY2=68", "PULSEFREQOUTPOPERATIONMODE=1", "FREQOUTPASSIGN=7",
              "FREQOUTPSTARTVAL=-0.001", "FREQOUTPENDVAL=30.0"},
     .only = {"PutInteger"},
     .calls = {"IsFreqSymmetry: PutInteger(\"is_FreqSymmetry\", 0)", "IsFreqSymmetry: PutInteger(\"is_FreqSymmetry\", 0)"},
     .values = R"({"is_FreqSymmetry": 0})"},
    {.what = "no pulse/frequency output",
     .method = "IsFreqSymmetry", .sets = {"is_FreqSymmetry=7", "HWBLOCKTABLEENTRY2=0"},
     .only = {"PutInteger", "SaveValues", "QueryAbort"},
     .calls = {"IsFreqSymmetry: PutInteger(\"is_FreqSymmetry\", 0)", "IsFreqSymmetry: SaveValues()"},
     .values = R"({"is_FreqSymmetry": 0})"},
    {.what = "a pulse output with an assignment",
     .method = "IsPulseFreqAssign",
     .sets = {"is_PulseAssign=7", "is_FreqAssign=7", "HWBLOCKTABLEENTRY2=68", "PULSEFREQOUTPOPERATIONMODE=0", "PULSEOUTPASSIGN=5"},
     .only = {"PutInteger", "SaveValues", "QueryAbort"},
     .calls = {"IsPulseFreqAssign: PutInteger(\"is_PulseAssign\", 0)", "IsPulseFreqAssign: PutInteger(\"is_FreqAssign\", 0)",
               "IsPulseFreqAssign: PutInteger(\"is_PulseAssign\", 1)", "IsPulseFreqAssign: SaveValues()"},
     .values = R"({"is_FreqAssign": 0, "is_PulseAssign": 1})"},
    {.what = "a frequency output with an assignment",
     .method = "IsPulseFreqAssign",
     .sets = {"is_PulseAssign=7", "is_FreqAssign=7", "HWBLOCKTABLEENTRY2=68", "PULSEFREQOUTPOPERATIONMODE=1", "FREQOUTPASSIGN=2"},
     .only = {"PutInteger"},
     .calls = {"IsPulseFreqAssign: PutInteger(\"is_PulseAssign\", 0)", "IsPulseFreqAssign: PutInteger(\"is_FreqAssign\", 0)",
               "IsPulseFreqAssign: PutInteger(\"is_FreqAssign\", 1)"},
     .values = R"({"is_FreqAssign": 1, "is_PulseAssign": 0})"},

    // ---- the operating mode -----------------------------------------------------------------
    {.what = "volume flow, no pulse/frequency output, a status output on a mass flow limit",
     .method = "SetOpMode", .sets = {"CURROUTPASSIGN=5", "HWBLOCKTABLEENTRY2=0", "HWBLOCKTABLEENTRY3=72"},
     .device = R"({"HMIASSIGNLINE2": 11, "STATERELOUTPASSIGN": 7, "SYSUNITVOL": 3, "PROCPARAASSIGNLOWFLOW": 1,
                   "SUPERVISIONSIMMEASVAR": 1, "PROCPARAEPD": 1})",
     .only = {"SetCodeAction", "SetStatusMask", "SetSecondCodeAction", "SetSecondStatusMask"},
     .calls = {"SetOpMode: SetCodeAction(0)", "SetOpMode: SetStatusMask(255, 0)", "SetOpMode: SetSecondCodeAction(0)",
               "SetOpMode: SetSecondStatusMask(255, 0)", "SetOpMode: SetCodeAction(0)", "SetOpMode: SetStatusMask(255, 0)",
               "SetOpMode: SetSecondCodeAction(0)", "SetOpMode: SetSecondStatusMask(255, 0)"},
     .sends = {"174:1667", "174:869", "174:871", "174:8295", "174:4964", "174:8292", "174:9838",
               "175:1666", "175:1667", "175:1892", "175:1893", "175:1894", "175:4964", "175:8292", "175:9838"},
     .values = R"({"HMIASSIGNLINE": 3, "HMIASSIGNLINE2": 12, "PROCPARAASSIGNLOWFLOW": 2, "PROCPARAEPD": 1, "STATERELOUTPASSIGN": 8, "SUPERVISIONSIMMEASVAR": 2,
                  "SYSUNITVOL": 3, "TOTASSIGN": 2, "TOTUNITVOL": 3, "device_status": 64, "dummy_unit": 250, "response_code": 0,
                  "varIdx11": 9838})",
     .onDevice = R"({"HMIASSIGNLINE": 3, "HMIASSIGNLINE2": 12, "TOTASSIGN": 2, "TOTUNITVOL": 3, "STATERELOUTPASSIGN": 8,
                     "PROCPARAASSIGNLOWFLOW": 2, "SUPERVISIONSIMMEASVAR": 2, "FREQOUTPASSIGN": 2, "PULSEOUTPASSIGN": 2})"},
    {.what = "mass flow with both output blocks fitted: ten writes",
     .method = "SetOpMode", .sets = {"CURROUTPASSIGN=2"},
     .device = R"({"HMIASSIGNLINE2": 12, "STATERELOUTPASSIGN": 8, "SYSUNITMASS": 4, "PROCPARAASSIGNLOWFLOW": 2,
                   "SUPERVISIONSIMMEASVAR": 2})",
     .only = {"IntegerValue"},
     .calls = {"SetOpMode: IntegerValue(\"CURROUTPASSIGN\") -> 2", "SetOpMode: IntegerValue(\"HMIASSIGNLINE2\") -> 12",
               "SetOpMode: IntegerValue(\"SYSUNITMASS\") -> 4", "SetOpMode: IntegerValue(\"HWBLOCKTABLEENTRY2\") -> 68",
               "SetOpMode: IntegerValue(\"HWBLOCKTABLEENTRY3\") -> 72", "SetOpMode: IntegerValue(\"STATERELOUTPASSIGN\") -> 8",
               "SetOpMode: IntegerValue(\"PROCPARAASSIGNLOWFLOW\") -> 2", "SetOpMode: IntegerValue(\"SUPERVISIONSIMMEASVAR\") -> 2",
               "SetOpMode: IntegerValue(\"HWBLOCKTABLEENTRY2\") -> 68", "SetOpMode: IntegerValue(\"HWBLOCKTABLEENTRY3\") -> 72"},
     .sends = {"174:1667", "174:869", "174:871", "174:8295", "174:4964", "174:8292", "174:9838", "175:1666", "175:1667",
               "175:1892", "175:1893", "175:1894", "175:3941", "175:3960", "175:4964", "175:8292", "175:9838"},
     .values = R"({"HMIASSIGNLINE": 1, "PROCPARAASSIGNLOWFLOW": 1, "PROCPARAEPD": 0, "STATERELOUTPASSIGN": 7, "SUPERVISIONSIMMEASVAR": 1,
                  "SYSUNITMASS": 4, "TOTUNITMASS": 4, "device_status": 64, "dummy_unit": 250, "response_code": 0, "varIdx11": 9838})",
     .onDevice = R"({"HMIASSIGNLINE": 1, "HMIASSIGNLINE2": 11, "TOTASSIGN": 1, "TOTUNITMASS": 4, "FREQOUTPASSIGN": 2,
                     "PULSEOUTPASSIGN": 2, "STATERELOUTPASSIGN": 7, "PROCPARAASSIGNLOWFLOW": 1, "SUPERVISIONSIMMEASVAR": 1})"},
    {.what = "testpoints: the values go back as they stand",
     .method = "SetOpMode", .sets = {"CURROUTPASSIGN=11", "HWBLOCKTABLEENTRY2=0", "HWBLOCKTABLEENTRY3=0"},
     .device = R"({"HMIASSIGNLINE": 2, "HMIASSIGNLINE2": 4})", .only = {"PutInteger"},
     .sends = {"174:1667", "174:869", "174:871", "174:8295", "174:4964", "174:8292", "174:9838",
               "175:1666", "175:1667", "175:1892", "175:1893", "175:1894", "175:8292", "175:9838"},
     .values = R"({"HMIASSIGNLINE2": 4, "PROCPARAASSIGNLOWFLOW": 0, "PROCPARAEPD": 0, "SUPERVISIONSIMMEASVAR": 0, "device_status": 64,
                  "dummy_unit": 250, "response_code": 0, "varIdx11": 9838})", .onDevice = R"({"HMIASSIGNLINE2": 4})"},
    {.what = "aborted during the writes: the earlier writes stay, the later values are undone",
     .method = "SetOpMode", .sets = {"CURROUTPASSIGN=5"}, .device = R"({"HMIASSIGNLINE2": 11, "HMIASSIGNLINE": 1})",
     .abortAt = 8, .only = {"QueryAbort", "AbortMethods"},
     .calls = {queries("SetOpMode", {false, false, false, false, false, false, false, true}), "SetOpMode: AbortMethods() -> []"},
     .sends = {"174:1667", "174:869", "174:871", "174:8295", "174:4964", "174:8292", "174:9838", "175:1666"},
     .values = R"({"HMIASSIGNLINE": 3, "PROCPARAASSIGNLOWFLOW": 0, "PROCPARAEPD": 0, "SUPERVISIONSIMMEASVAR": 0, "device_status": 64,
                  "dummy_unit": 250, "response_code": 0, "varIdx11": 1666})", .onDevice = R"({"HMIASSIGNLINE": 3, "HMIASSIGNLINE2": 11})", .aborted = true},
    {.what = "as an abort method every read and write runs after the abort",
     .method = "SetOpMode", .sets = {"CURROUTPASSIGN=5"}, .abortAt = 2, .inAbort = true, .only = {"AbortMethods"},
     .sends = {"174:1667", "174:869", "174:871", "174:8295", "174:4964", "174:8292", "174:9838", "175:1666", "175:1667",
               "175:1892", "175:1893", "175:1894", "175:3941", "175:3960", "175:4964", "175:8292", "175:9838"},
     .values = R"({"FREQOUTPASSIGN": 5, "HMIASSIGNLINE": 3, "HMIASSIGNLINE2": 12, "PROCPARAASSIGNLOWFLOW": 0, "PROCPARAEPD": 0,
                  "PULSEOUTPASSIGN": 5, "SUPERVISIONSIMMEASVAR": 0, "TOTASSIGN": 2, "device_status": 64, "dummy_unit": 250,
                  "response_code": 0, "varIdx11": 9838})", .aborted = true},

    // ---- the configuration-changed flag ----------------------------------------------------
    {.what = "through SendCommand: the device clears bit 6",
     .method = "reset_config_change_flag", .device = R"({"device_status": 65})",
     .calls = {"reset_config_change_flag: MethodContext()", "reset_config_change_flag: SendCommand(38)",
               "reset_config_change_flag: QueryAbort() -> false"},
     .sends = {"38"}, .values = R"({"device_status": 1, "response_code": 0})", .onDevice = R"({"device_status": 1})"},
    {.what = "through Send: response code 0 shows nothing",
     .method = "__ZEB__ResetCCFMethod", .device = R"({"device_status": 64})",
     .calls = {"__ZEB__ResetCCFMethod: MethodContext()", "__ZEB__ResetCCFMethod: SetCodeAction(0)",
               "__ZEB__ResetCCFMethod: SetSecondCodeAction(0)", "__ZEB__ResetCCFMethod: SetStatusMask(255, 0)",
               "__ZEB__ResetCCFMethod: SetSecondStatusMask(255, 0)", "__ZEB__ResetCCFMethod: Send(38, \"status\") -> [0,0,0]",
               "__ZEB__ResetCCFMethod: QueryAbort() -> false"},
     .sends = {"38"}, .values = R"({"response_code": 0})", .onDevice = R"({"device_status": 0})"},
    {.what = "a write-protected device: code 7 is shown with the command's own description",
     .method = "__ZEB__ResetCCFMethod", .device = R"({"write_protect": 1, "device_status": 64})",
     .only = {"Send", "QueryAbort", "DisplayResponseStatus"},
     .calls = {"__ZEB__ResetCCFMethod: Send(38, \"status\") -> [7,64,0]", "__ZEB__ResetCCFMethod: QueryAbort() -> false",
               "__ZEB__ResetCCFMethod: DisplayResponseStatus(38, 7)", "__ZEB__ResetCCFMethod: QueryAbort() -> false"},
     .sends = {"38"}, .values = R"({"device_status": 64, "response_code": 7})", .onDevice = R"({"device_status": 64})"},
    {.what = "--respond 38=7: write protection on purpose, the flag stays",
     .method = "__ZEB__ResetCCFMethod", .sets = {"device_status=64"}, .respond = {"38=7"},
     .only = {"Send", "QueryAbort", "DisplayResponseStatus"},
     .calls = {"__ZEB__ResetCCFMethod: Send(38, \"status\") -> [7,64,0]", "__ZEB__ResetCCFMethod: QueryAbort() -> false",
               "__ZEB__ResetCCFMethod: DisplayResponseStatus(38, 7)", "__ZEB__ResetCCFMethod: QueryAbort() -> false"},
     .sends = {"38"}, .values = R"({"response_code": 7})", .onDevice = R"({"device_status": 64})"},
    {.what = "--respond 38=16: access restricted, aborted at the display",
     .method = "__ZEB__ResetCCFMethod", .abortAt = 2, .respond = {"38=16"},
     .only = {"DisplayResponseStatus", "QueryAbort", "AbortMethods"},
     .calls = {"__ZEB__ResetCCFMethod: QueryAbort() -> false", "__ZEB__ResetCCFMethod: DisplayResponseStatus(38, 16)",
               "__ZEB__ResetCCFMethod: QueryAbort() -> true", "__ZEB__ResetCCFMethod: AbortMethods() -> []"},
     .sends = {"38"}, .values = R"({"response_code": 16})", .aborted = true},

    // ---- the header status ------------------------------------------------------------------
    // The kernel runs header_status_update (the post-read action of device_status)
    // after every reply, inside the run that sent the command.
    {.what = "after the reply that cleared bit 6: System OK",
     .method = "__ZEB__ResetCCFMethod", .sets = {"header_status=1", "header_state=1"}, .device = R"({"device_status": 64})",
     .actions = true, .only = {"Send", "StatusValue", "AssignInteger", "AssignVariable", "SaveValues", "QueryAbort"},
     .calls = {"__ZEB__ResetCCFMethod: Send(38, \"status\") -> [0,0,0]",
               "header_status_update: StatusValue(\"device_status\") -> 0",
               "header_status_update: AssignInteger(\"header_state\", 0)",
               "header_status_update: StatusValue(\"__ZEB__LASTCOMMUNICATIONSTATUS\") -> 0",
               "header_status_update: AssignVariable(\"header_status\", \"header_state\")", "header_status_update: SaveValues()",
               "__ZEB__ResetCCFMethod: QueryAbort() -> false"},
     .sends = {"38"}, .values = R"({"header_state": 0, "header_status": 0, "response_code": 0})"},
    {.what = "after a reply with another bit than bit 6: errors, and the action's calls belong to the outer run",
     .method = "reset_config_change_flag", .device = R"({"device_status": 65})", .actions = true,
     .calls = {"reset_config_change_flag: MethodContext()", "reset_config_change_flag: SendCommand(38)",
               "header_status_update: MethodContext()", "header_status_update: StatusValue(\"device_status\") -> 1",
               "header_status_update: AssignInteger(\"header_state\", 0)", "header_status_update: AssignInteger(\"header_state\", 1)",
               "header_status_update: AssignVariable(\"header_status\", \"header_state\")", "header_status_update: SaveValues()",
               "reset_config_change_flag: QueryAbort() -> false"},
     .sends = {"38"}, .values = R"({"device_status": 1, "header_state": 1, "header_status": 1, "response_code": 0})"},
    {.what = "status 0, last communication 0: System OK",
     .method = "header_status_update", .sets = {"device_status=0", "__ZEB__LASTCOMMUNICATIONSTATUS=0", "header_status=9"},
     .calls = {"header_status_update: MethodContext()", "header_status_update: StatusValue(\"device_status\") -> 0",
               "header_status_update: AssignInteger(\"header_state\", 0)",
               "header_status_update: StatusValue(\"__ZEB__LASTCOMMUNICATIONSTATUS\") -> 0",
               "header_status_update: AssignVariable(\"header_status\", \"header_state\")", "header_status_update: SaveValues()"},
     .values = R"({"header_state": 0, "header_status": 0})"},
    {.what = "bit 6 alone: System OK",
     .method = "header_status_update", .sets = {"device_status=64", "__ZEB__LASTCOMMUNICATIONSTATUS=0", "header_status=9"},
     .only = {"StatusValue", "QueryAbort", "SetCodeAction"},
     .calls = {"header_status_update: StatusValue(\"device_status\") -> 64",
               "header_status_update: StatusValue(\"__ZEB__LASTCOMMUNICATIONSTATUS\") -> 0"},
     .values = R"({"header_state": 0, "header_status": 0})"},
    {.what = "any other bit: errors, without reading the communication status",
     .method = "header_status_update", .sets = {"device_status=65", "__ZEB__LASTCOMMUNICATIONSTATUS=0", "header_status=9"},
     .only = {"StatusValue", "AssignInteger"},
     .calls = {"header_status_update: StatusValue(\"device_status\") -> 65", "header_status_update: AssignInteger(\"header_state\", 0)",
               "header_status_update: AssignInteger(\"header_state\", 1)"},
     .values = R"({"header_state": 1, "header_status": 1})"},
    {.what = "bit 7: errors",
     .method = "header_status_update", .sets = {"device_status=128", "__ZEB__LASTCOMMUNICATIONSTATUS=0", "header_status=9"},
     .only = {"StatusValue"}, .calls = {"header_status_update: StatusValue(\"device_status\") -> 128"},
     .values = R"({"header_state": 1, "header_status": 1})"},
    {.what = "bit 6 and a communication error: errors",
     .method = "header_status_update", .sets = {"device_status=64", "__ZEB__LASTCOMMUNICATIONSTATUS=3", "header_status=9"},
     .only = {"StatusValue"},
     .calls = {"header_status_update: StatusValue(\"device_status\") -> 64",
               "header_status_update: StatusValue(\"__ZEB__LASTCOMMUNICATIONSTATUS\") -> 3"},
     .values = R"({"header_state": 1, "header_status": 1})"},
    {.what = "status 0 and a communication error: errors",
     .method = "header_status_update", .sets = {"device_status=0", "__ZEB__LASTCOMMUNICATIONSTATUS=1", "header_status=9"},
     .only = {"StatusValue"},
     .calls = {"header_status_update: StatusValue(\"device_status\") -> 0",
               "header_status_update: StatusValue(\"__ZEB__LASTCOMMUNICATIONSTATUS\") -> 1"},
     .values = R"({"header_state": 1, "header_status": 1})"},
};
// clang-format on

// Splits the calls that queries() joined.
Lines expand(const Lines& calls) {
    // Brings the table's list to one call per element, the shape that check builds from the
    // report.
    Lines out;
    for (const auto& c : calls) {
        // A text without a newline passes through as it is, and an empty one adds nothing. An
        // element made by queries with {false, false, true} becomes three.
        std::istringstream lines(c);
        for (std::string l; std::getline(lines, l);) out.push_back(l);
    }
    return out;
}

// The Ddhost base provides the test's folder and the helpers for files and for the command line;
// this class adds the way to run one row in-process and to compare it.
class MethodRuns : public test::Ddhost {
protected:
    // Has two forms: after a failure error holds the message and both documents stay null,
    // otherwise error is empty and both are filled. check therefore looks at error before it
    // touches the others.
    struct Outcome {
        json doc;
        json device;
        std::string error;
    };

    Outcome runCase(const RunCase& c) {
        Outcome o;
        // Every row gets a new session, so values and items changed by one method cannot reach the
        // next row.
        Session session(Source{ZEB_COMPONENT_PATH});
        StateOptions state;
        // The changes must be collected before load, which takes them all in one go.
        for (const auto& s : c.sets) state.set(s);
        session.load(state);
        DeviceOptions device;
        device.responds = c.respond;
        // Asks for the device's image after the run. The file lies in the test's folder, is
        // rewritten by each row and is read back below.
        device.save = dir_ / "device-after.json";
        if (c.device) {
            // The image starts as the complete default device, and update then replaces just the
            // members that the row names. With {"HMIACCESSCODE": 1} the device differs from the
            // defaults in that one value.
            json image = json::parse(defaultDeviceJson());
            image.update(json::parse(c.device));
            // The image goes through a file, as the options expect. Without one, this member stays
            // unset and the device starts from the kernel's values, including the row's sets.
            device.image = file("device.json", image.dump());
        }
        // Stands in for the user: it answers the prompts, asks for the abort and chooses the
        // language, so that no row waits for input.
        DialogOptions dialogs;
        dialogs.answers = c.answers;
        dialogs.abort_at = c.abortAt;
        dialogs.language = c.lang;
        RunMode mode;
        // JSON is the form that can be parsed again below; the text form has its own check in
        // FromTheCommandLine.
        mode.format = "json";
        mode.in_abort = c.inAbort;
        mode.action_of = c.actionOf;
        std::ostringstream out;
        // Only a Failure is an outcome that a row can expect. Any other exception leaves this
        // method and fails the test.
        try {
            runMethodCommand(session, c.method, device, dialogs, out, mode);
        } catch (const Failure& e) {
            o.error = e.what();
            // The report must not be started before the run is known to succeed; a caller reading
            // stdout would otherwise get half a document.
            EXPECT_EQ(out.str(), "") << "nothing on stdout when the run fails";
            return o;
        }
        o.doc = json::parse(out.str());
        // Reached only after a run that did not fail, so the saved image is there to be read. An
        // aborted run comes this way too, which lets its rows check what the device kept.
        o.device = json::parse(test::slurp(*device.save));
        return o;
    }

    // Compares one finished run with its row. All but two of the comparisons go on after a
    // mismatch, so a failing row shows its calls, sends and values together.
    void check(const RunCase& c) {
        // Every row fails at the same lines of this method, so the trace is what names the row.
        SCOPED_TRACE(std::string(c.method) + ": " + c.what);
        Outcome o = runCase(c);
        if (c.error) {
            // If the run succeeds against expectation, error is empty, nothing is found in it and
            // the row fails.
            EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
            return;
        }
        // Ends this call of check and not the whole test, since a fatal assertion returns only
        // from the function it stands in. Without it, the null report would be read below.
        ASSERT_EQ(o.error, "");
        const json& doc = o.doc;
        EXPECT_EQ(doc.value("format", ""), "ddhost-run/1");
        EXPECT_EQ(doc.value("method", ""), c.method);
        EXPECT_EQ(doc.value("lang", ""), c.lang);
        // The fallback is the opposite of what the row expects, so a report without "aborted"
        // fails in either case.
        EXPECT_EQ(doc.value("aborted", !c.aborted), c.aborted);
        // Every reply stores device_status, after which the kernel runs its
        // post-read action header_status_update. Rows that are not about it
        // leave out its calls and the values only it assigned.
        json calls = json::array();
        // Two sets are needed, because a variable may be assigned by the action and by the method
        // itself. Such a value is the run's own and has to stay in the comparison.
        std::set<std::string> assignedByActions, assignedByRun;
        for (const auto& call : doc.value("calls", json::array())) {
            // Only the action of device_status is set apart. A body run for another variable
            // through actionOf, and header_status_update started as the method itself, keep their
            // calls.
            const bool action = call.value("action_of", "") == "device_status";
            const std::string b = call.value("builtin", "");
            // rfind with position 0 tests for a prefix, which takes in AssignInteger, AssignFloat
            // and AssignVariable. In these and in PutInteger the first argument is the name of the
            // variable that changes.
            if (b.rfind("Assign", 0) == 0 || b == "PutInteger")
                (action ? assignedByActions : assignedByRun).insert(call["args"][0].get<std::string>());
            if (!action || c.actions) calls.push_back(call);
        }
        json values = doc.value("values", json::object());
        // In the row for send_CURROUTPASSIGN the action alone assigns header_state and
        // header_status, so both are removed, while varIdx11 stays because the body assigned it.
        // device_status and response_code stay as well: they change through the reply, not through
        // a recorded assignment.
        if (!c.actions)
            for (const auto& name : assignedByActions)
                if (!assignedByRun.count(name)) values.erase(name);
        // The filter is applied after the calls of the action are gone, so a row with only
        // AssignInteger does not see those of header_status_update unless it sets actions.
        Lines got;
        for (const auto& call : calls)
            if (c.only.empty() || std::find(c.only.begin(), c.only.end(), call.value("builtin", "")) != c.only.end())
                got.push_back(render(call));
        // Both lists hold one call per element here, so the output of a failed comparison points
        // at the first call that differs.
        EXPECT_EQ(got, expand(c.calls));
        // Takes the calls before the filter of only, so the traffic is complete even where a row
        // hides SendTransaction. The index needs this too, since it is read from the AssignInteger
        // calls.
        EXPECT_EQ(sendsOf(calls), c.sends);
        // Both sides are parsed JSON, so the order of the names does not matter, and 4 and 4.0
        // count as equal. The rendered calls above do tell these two apart.
        EXPECT_EQ(values, json::parse(c.values)) << values.dump();
        const json onDevice = json::parse(c.onDevice);
        // A name missing from the image reads as null, so it shows up as an ordinary mismatch with
        // the name beside it and not as an exception.
        for (auto& [name, v] : onDevice.items()) EXPECT_EQ(o.device.value(name, json()), v) << name << " on the device";
        // An access code given in the state never appears.
        for (const auto& s : c.sets)
            if (s.rfind("HMIACCESSCODE=", 0) == 0 || s.rfind("HMIPRIVATECODE=", 0) == 0) {
                // Searches the whole report, including the calls that the filters above have
                // dropped. For HMIACCESSCODE=4711 the text "4711" may not occur anywhere. A row
                // therefore needs a code that no index or value contains by chance; a code of 1
                // would be found at once.
                EXPECT_EQ(doc.dump().find(s.substr(s.find('=') + 1)), std::string::npos) << s;
            }
    }
};

TEST_F(MethodRuns, Table) {
    // All rows run in one test, and a failed row does not keep the later ones from running.
    for (const auto& c : kRuns) check(c);
}

TEST_F(MethodRuns, TheTableRunsEveryMethodOfTheDescription) {
    Session session(Source{ZEB_COMPONENT_PATH});
    // As sets the two can be compared directly: several rows for one method count once, and the
    // order of the table plays no part.
    std::set<std::string> registered, run;
    // The kernel's items are of several kinds under one key type, and only the methods count here.
    for (auto& [key, item] : session.kernel().items().items())
        if (key.kind == kKindMethod) registered.insert(key.name);
    for (const auto& c : kRuns) run.insert(c.method);
    // Fixes the number as well, so that a method added or lost in the description is noticed here
    // even if the table was changed along with it.
    EXPECT_EQ(registered.size(), 21u);
    // Works in both directions: a registered method without a row fails, and so does a row for a
    // name that is not registered.
    EXPECT_EQ(run, registered);
}

// The options on the command line reach the run: the format, the state, the
// abort point and the forced codes; bad values are refused in one line.
TEST_F(MethodRuns, FromTheCommandLine) {
    // The same abort as the row "abort at CONNECT": the third QueryAbort says true, when
    // return_to_normal is already on the abort list.
    json trim = exported({"run", "TrimmCurrOutp1", "--format", "json", "--set", "CURROUTPADJSEL=1", "--abort-at", "3"});
    EXPECT_EQ(trim.value("aborted", false), true);
    // Fatal, because back() and front() below need a list with something in it.
    ASSERT_TRUE(trim.contains("calls"));
    // The abort method's own query is the last call, so it ran to its end. The whole object is
    // compared, which also shows that a call outside an action carries no "action_of" member.
    EXPECT_EQ(trim["calls"].back(), json({{"method", "return_to_normal"},
                                          {"in_abort", true},
                                          {"builtin", "QueryAbort"},
                                          {"args", json::array()},
                                          {"result", true}}));
    EXPECT_EQ(trim["calls"].front().value("builtin", ""), "MethodContext");

    // Gives the forced code and the language in one run; the device is the default one, so the 7
    // can only come from --respond.
    json reset = exported({"run", "__ZEB__ResetCCFMethod", "--format", "json", "--respond", "38=7", "--lang", "de"});
    EXPECT_EQ(reset.value("lang", ""), "de");
    // header_status_update ran after the reply, as the post-read action of device_status.
    EXPECT_EQ(reset["values"], json({{"header_state", 0}, {"header_status", 0}, {"response_code", 7}}));
    // Both flags gather over all calls and are checked after the loop, since the place of these
    // calls in the list does not matter here. Nothing is filtered in this test, unlike in check,
    // so the action's calls are present.
    bool shown = false, action = false;
    for (const auto& c : reset["calls"]) {
        shown |= c["builtin"] == "DisplayResponseStatus" && c["args"] == json::array({38, 7});
        // Name and action must match in the same call: this shows that the body ran because
        // device_status was read, not that someone started it by name.
        action |= c.value("method", "") == "header_status_update" && c.value("action_of", "") == "device_status";
    }
    EXPECT_TRUE(shown) << reset.dump();
    EXPECT_TRUE(action) << reset.dump();

    // Without --format the report is plain text. A refusal by the device is a result of the run
    // and not a failure of the program, so the exit code is 0.
    test::Result text = run({"run", "__ZEB__ResetCCFMethod", "--respond", "38=7"});
    EXPECT_EQ(text.exit, 0) << text.err;
    // The text shown is the description's wording for code 7, and with no answer given the message
    // counts as acknowledged.
    EXPECT_NE(text.out.find("\"In write protect mode\" -> acknowledged"), std::string::npos) << text.out;

    // The codes 256 and -1 lie just outside one byte; "38" lacks a code, "x" is no command number,
    // and "7x" has something after its number. The commands 99 and 1000 are well formed but
    // refused, and edit applies the same check as run. SetFloatValToZero has correct arguments and
    // fails only while it runs, as no action was named, yet it must look the same from outside.
    const std::vector<std::vector<std::string>> bad = {
        {"run", "SetOpMode", "--format", "yaml"},         {"run", "SetOpMode", "--respond", "38"},
        {"run", "SetOpMode", "--respond", "38=256"},      {"run", "SetOpMode", "--respond", "38=-1"},
        {"run", "SetOpMode", "--respond", "x=7"},         {"run", "SetOpMode", "--respond", "99=7"},
        {"run", "SetOpMode", "--respond", "175=7x"},      {"edit", "CURROUTPASSIGN", "5", "--respond", "1000=1"},
        {"run", "SetFloatValToZero", "--format", "json"}, {"run", "SetOpMode", "--action-of", "NO_SUCH"},
    };
    for (const auto& args : bad) {
        // Every row has at least four arguments, so the second one and the last two always exist;
        // together they are enough to tell the rows apart.
        SCOPED_TRACE(args[1] + " " + args[args.size() - 2] + " " + args.back());
        test::Result r = run(args);
        EXPECT_NE(r.exit, 0);
        EXPECT_EQ(r.out, "");
        // Exactly one newline means one complete line: neither an empty error output nor a message
        // spread over several lines passes.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("ddhost: ", 0), 0u) << r.err;
    }
}

}  // namespace
