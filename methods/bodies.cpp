// The 21 method bodies. Each is its steps on a Frame (frame.h): locals,
// context and the shared idioms live there, so that a body reads like the
// procedure it carries out.
#include <array>
#include <iterator>
#include <vector>

#include "methods/frame.h"
#include "methods/model.h"
#include "shell/name_index.h"
#include "shell/name_lists.h"

namespace zeb::methods {
namespace {

// ---- texts shown by the current output trim ----------------------------------

constexpr const char* kNoteText =
    "NOTE-Loop may be returned to automatic control|fr|NOTA- La boucle peut être remise en mode automatique"
    "|de|HINWEIS- Autom. Steuerg ev. wieder einschalten|kt|.b.NOTE - .e.ru-puwo o-tokonntoro-runi modositekudasai";
constexpr const char* kWarnText =
    "WARN-Loop should be removed from automatic control|fr|ATTENTION- Sortir la boucle du mode automatique"
    "|de|WARNUNG-Automat. Steuerg. sollte abgeschaltet werd|kt|.b.WARN .e.ru-puno o-tokonntoro-ruwo kaizyositekudasai";
constexpr const char* kConnectText =
    "Connect reference meter|fr|Relier indicateur de réf|de|Referenzanzeige anschl."
    "|kt|kizyunnno sokuteikini setuzokusimasu";
constexpr const char* kEnterText =
    "Enter meter value|fr|Saisir la valeur de l'indicateur|de|Wert Anzeige eing"
    "|kt|me-ta-no suutiwo nyuuryokusitekudasai";

// Runs a body; an abort that ended it is a normal return.
template <void (*Steps)(const shell::Call&)>
void body(const shell::Call& call) {
    // Only Ended is caught, so other exceptions pass on to the caller. The Frame inside Steps is
    // already destroyed when the handler runs.
    try {
        Steps(call);
    } catch (const Ended&) {
    }
}

// ---- single-parameter transfers -------------------------------------------------

template <std::int16_t Number, std::int16_t Command>
void transferSteps(const shell::Call& call) {
    // The same steps serve both directions: send_HMIACCESSCODE and rd_HMIACCESSCODE both transfer
    // 1646, one with kWriteParameter and the other with kReadParameter.
    Frame f(call, kNoLocals);
    f.transfer(Number, Command);
}

// ---- totalizer units follow the system units ----------------------------------------

template <const char* System, const char* Totalizer, std::int16_t Number>
void totalizerUnitSteps(const shell::Call& call) {
    Frame f(call, kStatus);
    f.masks(MaskOrder::CodeFirst);
    // The copy has to come before the transfer, so that the write follows the new unit. For mass,
    // TOTUNITMASS takes the value of SYSUNITMASS and then 1893 is written.
    f.putInteger(Totalizer, f.integer(System));
    f.transfer(Number, kWriteParameter);
    f.masks(MaskOrder::CodeFirst);
}

// These names are arrays rather than literals in the table because a string literal cannot be a
// template argument, while an array with static storage can.
constexpr char kSysUnitMass[] = "SYSUNITMASS";
constexpr char kTotUnitMass[] = "TOTUNITMASS";
constexpr char kSysUnitVol[] = "SYSUNITVOL";
constexpr char kTotUnitVol[] = "TOTUNITVOL";

void setFloatValToZeroSteps(const shell::Call& call) {
    Frame f(call, kNoLocals);
    f.setFloatValue(0.0);
}

// ---- host-only flags ------------------------------------------------------------------

// Both values on the same side of zero; zero counts as either side.
bool sameSide(float a, float b) { return (a <= 0 && b <= 0) || (a >= 0 && b >= 0); }

// Gives putInteger a plain 1 or 0.
std::int16_t flag(bool f) { return f ? 1 : 0; }

// The result is 1 only if CURROUTPASSIGN is 7 or 9 and both end values lie on one side of zero.
// With 7, the values -10 and 10 give 0, while 0 and 10 give 1.
void isCurrSymmetrySteps(const shell::Call& call) {
    Frame f(call, kStatus);
    f.putInteger("is_CurrSymmetry", 0);
    f.masks(MaskOrder::CodeFirst);
    const std::int16_t c = f.integer("CURROUTPASSIGN");
    bool symmetric = false;
    // For other assignments the two end values are not read and the result stays 0.
    if (c == 7 || c == 9) {
        const float a = f.single("CURROUTPASSIGNEDVAL04MA");
        const float b = f.single("CURROUTPASSIGNEDVAL20MA");
        symmetric = sameSide(a, b);
    }
    f.putInteger("is_CurrSymmetry", flag(symmetric));
    // Saving comes after the last putInteger, so that the final flag is what gets saved, not the
    // initial one.
    f.saveValues();
    f.masks(MaskOrder::CodeFirst);
}

void isFreqSymmetrySteps(const shell::Call& call) {
    Frame f(call, kStatus);
    f.putInteger("is_FreqSymmetry", 0);
    f.masks(MaskOrder::CodeFirst);
    // The operation mode is read only if the block entry is 68. If either test fails, the 0 stored
    // at the start stands and is still saved below.
    if (f.integer("HWBLOCKTABLEENTRY2") == 68 && f.integer("PULSEFREQOUTPOPERATIONMODE") == 1) {
        const std::int16_t c = f.integer("FREQOUTPASSIGN");
        bool symmetric = false;
        if (c == 7 || c == 9) {
            const float a = f.single("FREQOUTPSTARTVAL");
            const float b = f.single("FREQOUTPENDVAL");
            symmetric = sameSide(a, b);
        }
        f.putInteger("is_FreqSymmetry", flag(symmetric));
    }
    f.saveValues();
    f.masks(MaskOrder::CodeFirst);
}

// Starts from 1, unlike the current and frequency checks: a block entry other than 72 or an
// assignment outside 7 to 17 counts as symmetric. The result is 0 only for an assignment in that
// range with values on opposite sides, such as 9 with -5 and 5.
void isRelSymmetrySteps(const shell::Call& call) {
    Frame f(call, kStatus);
    f.putInteger("is_RelSymmetry", 1);
    f.masks(MaskOrder::CodeFirst);
    if (f.integer("HWBLOCKTABLEENTRY3") == 72) {
        const std::int16_t c = f.integer("STATERELOUTPASSIGN");
        bool symmetric = true;
        if (c >= 7 && c <= 17) {
            const float a = f.single("STATERELOUTPVALON");
            const float b = f.single("STATERELOUTPVALOFF");
            symmetric = sameSide(a, b);
        }
        f.putInteger("is_RelSymmetry", flag(symmetric));
    }
    f.saveValues();
    f.masks(MaskOrder::CodeFirst);
}

// Both flags are cleared first and at most one is then set, since the operation mode selects which
// assignment is looked at. Mode 0 with a nonzero PULSEOUTPASSIGN sets is_PulseAssign; a mode other
// than 0 or 1 leaves both at 0.
void isPulseFreqAssignSteps(const shell::Call& call) {
    Frame f(call, kStatus);
    f.putInteger("is_PulseAssign", 0);
    f.putInteger("is_FreqAssign", 0);
    f.masks(MaskOrder::CodeFirst);
    if (f.integer("HWBLOCKTABLEENTRY2") == 68) {
        const std::int16_t mode = f.integer("PULSEFREQOUTPOPERATIONMODE");
        if (mode == 0)
            f.putInteger("is_PulseAssign", flag(f.integer("PULSEOUTPASSIGN") != 0));
        else if (mode == 1)
            f.putInteger("is_FreqAssign", flag(f.integer("FREQOUTPASSIGN") != 0));
    }
    f.saveValues();
    f.masks(MaskOrder::CodeFirst);
}

// ---- current output trim --------------------------------------------------------------

constexpr unsigned kTrimLocals = kStatus | kDispString1 | kDispString2 | kSlen1 | kSlen2;

// Carries out one trim point, with `offered` as the starting value. The order matters:
// return_to_normal is added after the warning and before the meter is connected, so it is in place
// for the prompt and the write that follow.
void trimPoint(Frame& f, float offered) {
    f.show(kWarnText);
    f.addAbortMethod("return_to_normal");
    f.show(kConnectText);
    // Filled before the question, so CURROUTPADJVAL already holds 4 or 20 when the user is asked
    // for the meter reading.
    f.assignFloat("CURROUTPADJVAL", offered);
    f.ask(kEnterText, "CURROUTPADJVAL");
    // Must follow the question, as the write is meant to carry the value entered there.
    f.transfer(2927, kWriteParameter);
}

// The selection decides what happens: 0 shows the note alone, 1 trims at 4 and 2 trims at 20.
// Another value does nothing after the initial read of 2927.
void trimmCurrOutp1Steps(const shell::Call& call) {
    Frame f(call, kTrimLocals);
    f.masks(MaskOrder::StatusFirst);
    f.transfer(2927, kReadParameter);
    if (f.integer("CURROUTPADJSEL") == 0) f.show(kNoteText);
    if (f.integer("CURROUTPADJSEL") == 1) trimPoint(f, 4);
    if (f.integer("CURROUTPADJSEL") == 2) trimPoint(f, 20);
}

// trimPoint registers this body by its name, so renaming the method means changing the string
// there too. It shows the same note as selection 0 of the trim.
void returnToNormalSteps(const shell::Call& call) {
    Frame f(call, kDispString1 | kSlen1);
    f.show(kNoteText);
}

// ---- operating mode: settings that follow mass or volume flow ----------------------------

struct Parameter {
    std::int16_t number;
    const char* variable;
};

// Read before the change, in this order.
constexpr Parameter kOpModeReads[] = {
    {1667, "HMIASSIGNLINE2"},        {869, "SYSUNITMASS"},         {871, "SYSUNITVOL"},
    {8295, "PROCPARAEPD"},           {4964, "STATERELOUTPASSIGN"}, {8292, "PROCPARAASSIGNLOWFLOW"},
    {9838, "SUPERVISIONSIMMEASVAR"},
};
// Written after the change, before the ones that depend on the fitted blocks:
// HMIASSIGNLINE, HMIASSIGNLINE2, TOTASSIGN, TOTUNITMASS, TOTUNITVOL.
constexpr std::int16_t kOpModeWrites[] = {1666, 1667, 1892, 1893, 1894};

// The values that one operating mode gives or replaces.
struct Mode {
    // Each From and To pair is a replacement: a variable holding the From value gets the To value,
    // and other values are kept. The simple pair serves both PROCPARAASSIGNLOWFLOW and
    // SUPERVISIONSIMMEASVAR.
    std::int16_t line1, line2From1, line2To1, line2From2, line2To2, totAssign;
    const char *totUnit, *sysUnit;
    std::int16_t outputAssign, relayFrom, relayTo, simpleFrom, simpleTo;
};

// The replacement pairs here are the reverse of those in kVolumeFlow: HMIASSIGNLINE2 goes from 4
// to 2 and from 12 to 11 here, and from 2 to 4 and 11 to 12 there. A change to one mode's pairs
// needs the matching change in the other.
constexpr Mode kMassFlow{1, 4, 2, 12, 11, 1, "TOTUNITMASS", "SYSUNITMASS", 2, 8, 7, 2, 1};
constexpr Mode kVolumeFlow{3, 2, 4, 11, 12, 2, "TOTUNITVOL", "SYSUNITVOL", 5, 7, 8, 1, 2};

// Stores `variable` back, with `from` replaced by `to`.
void replace(Frame& f, const char* variable, std::int16_t from, std::int16_t to) {
    // The variable is stored even when its value does not change. With from 8 and to 7, an 8
    // becomes 7 and a 3 is put back as 3.
    const std::int16_t v = f.integer(variable);
    f.putInteger(variable, v == from ? to : v);
}

// Changes variables only; setOpModeSteps does the transfers afterwards. It relies on the reads
// made before it, because replacements start from the current values.
void applyMode(Frame& f, const Mode& m) {
    f.putInteger("HMIASSIGNLINE", m.line1);
    // Read once into a local, so both comparisons see the old value and at most one replacement
    // applies.
    const std::int16_t line2 = f.integer("HMIASSIGNLINE2");
    f.putInteger("HMIASSIGNLINE2", line2 == m.line2From1 ? m.line2To1 : line2 == m.line2From2 ? m.line2To2 : line2);
    f.putInteger("TOTASSIGN", m.totAssign);
    f.putInteger(m.totUnit, f.integer(m.sysUnit));
    // The tests for 68 and 72 are repeated in setOpModeSteps around the matching writes. Keep both
    // places in step, or a changed variable would go unwritten.
    if (f.integer("HWBLOCKTABLEENTRY2") == 68) {
        f.putInteger("FREQOUTPASSIGN", m.outputAssign);
        f.putInteger("PULSEOUTPASSIGN", m.outputAssign);
    }
    if (f.integer("HWBLOCKTABLEENTRY3") == 72) replace(f, "STATERELOUTPASSIGN", m.relayFrom, m.relayTo);
    replace(f, "PROCPARAASSIGNLOWFLOW", m.simpleFrom, m.simpleTo);
    replace(f, "SUPERVISIONSIMMEASVAR", m.simpleFrom, m.simpleTo);
}

// Works in three stages: read the dependent parameters, adapt the variables, write them back. Only
// modes 2 and 5 change variables; with another mode the writes still run, without a change from
// applyMode.
void setOpModeSteps(const shell::Call& call) {
    Frame f(call, kStatus);
    f.masks(MaskOrder::CodeFirst);
    // The mode is taken before the reads and kept in a local, so both tests below use the same
    // value.
    const std::int16_t mode = f.integer("CURROUTPASSIGN");
    for (const auto& p : kOpModeReads) f.transfer(p.number, kReadParameter);
    if (mode == 2) applyMode(f, kMassFlow);
    if (mode == 5) applyMode(f, kVolumeFlow);
    for (std::int16_t n : kOpModeWrites) f.transfer(n, kWriteParameter);
    // Parameters 3941 and 3960 are written only with this block entry, the same condition under
    // which applyMode sets the frequency and pulse assignments.
    if (f.integer("HWBLOCKTABLEENTRY2") == 68) {
        f.transfer(3941, kWriteParameter);
        f.transfer(3960, kWriteParameter);
    }
    if (f.integer("HWBLOCKTABLEENTRY3") == 72) f.transfer(4964, kWriteParameter);
    f.transfer(8292, kWriteParameter);
    f.transfer(9838, kWriteParameter);
    f.masks(MaskOrder::CodeFirst);
}

// ---- configuration-changed flag, header status, edit notice --------------------------------

constexpr std::int16_t kResetConfigurationChangeFlag = 38;

// Sends the same command as resetCcfMethodSteps, but does not look at a response code here.
void resetConfigChangeFlagSteps(const shell::Call& call) {
    Frame f(call, kNoLocals);
    f.sendCommand(kResetConfigurationChangeFlag);
}

void resetCcfMethodSteps(const shell::Call& call) {
    Frame f(call, kStatus);
    f.masks(MaskOrder::CodesFirst);
    const std::uint8_t code = f.send(kResetConfigurationChangeFlag);
    // A zero code ends the method without a display; a nonzero one is shown together with the
    // command number it belongs to.
    if (code != 0) f.displayResponseStatus(kResetConfigurationChangeFlag, code);
}

// Every device status bit but bit 6 (configuration changed).
constexpr std::int16_t kErrorBits = 0xBF;

// header_state starts at 0 and becomes 1 on an error. A device status of 0x40 masks to 0, so the
// communication status decides; 0x48 leaves 0x08 and gives 1 at once.
void headerStatusUpdateSteps(const shell::Call& call) {
    Frame f(call, kNoLocals);
    const std::int16_t d = f.status("device_status");
    f.assignInteger("header_state", 0);
    // The second status is read only when the device status shows no error.
    if ((d & kErrorBits) != 0 || f.status("__ZEB__LASTCOMMUNICATIONSTATUS") != 0) f.assignInteger("header_state", 1);
    // The copy waits until header_state is final, and the save comes last so that it follows both
    // assignments.
    f.assignVariable("header_status", "header_state");
    f.saveValues();
}

// There are no steps besides creating and destroying the Frame; the notice itself is the help text
// in the method's row.
void giveUpdateNoticeSteps(const shell::Call& call) { Frame f(call, kNoLocals); }

// Each routine is wrapped in body, which is what turns an Ended into a normal return. The rows
// must stay in the order of the method names, as bodyEntry picks a routine by position.
constexpr BodyDef kBodies[] = {
    {"return_to_normal", body<returnToNormalSteps>},
    {"give_update_notice", body<giveUpdateNoticeSteps>},
    {"send_HMIACCESSCODE", body<transferSteps<1646, kWriteParameter>>},
    {"rd_HMIACCESSCODE", body<transferSteps<1646, kReadParameter>>},
    {"rd_HMISTATELOCKING", body<transferSteps<1648, kReadParameter>>},
    {"SetFloatValToZero", body<setFloatValToZeroSteps>},
    {"IsCurrSymmetry", body<isCurrSymmetrySteps>},
    {"IsFreqSymmetry", body<isFreqSymmetrySteps>},
    {"IsRelSymmetry", body<isRelSymmetrySteps>},
    {"IsPulseFreqAssign", body<isPulseFreqAssignSteps>},
    {"send_CURROUTPADJSEL", body<transferSteps<2926, kWriteParameter>>},
    {"TrimmCurrOutp1", body<trimmCurrOutp1Steps>},
    {"send_SYSUNITMASS", body<transferSteps<869, kWriteParameter>>},
    {"SetTotalizerMassUnit", body<totalizerUnitSteps<kSysUnitMass, kTotUnitMass, 1893>>},
    {"send_SYSUNITVOL", body<transferSteps<871, kWriteParameter>>},
    {"SetTotalizerVolUnit", body<totalizerUnitSteps<kSysUnitVol, kTotUnitVol, 1894>>},
    {"send_CURROUTPASSIGN", body<transferSteps<2916, kWriteParameter>>},
    {"SetOpMode", body<setOpModeSteps>},
    {"reset_config_change_flag", body<resetConfigChangeFlagSteps>},
    {"__ZEB__ResetCCFMethod", body<resetCcfMethodSteps>},
    {"header_status_update", body<headerStatusUpdateSteps>},
};

// The names in one pool; the routines, the table's only pointers, apart.
struct Builder {
    // The unnamed namespace keeps this Builder, build and kPacked apart from those of the same
    // names in attributes.cpp.
    packing::Pool pool;
    std::vector<packing::TextAt> names;

    constexpr auto lists() const { return std::tie(pool.bytes, names); }
};
// Packs only the names; kRun copies the routines in the same order, so index i means the same
// method in both.
constexpr Builder build() {
    Builder b;
    for (const BodyDef& d : kBodies) b.names.push_back(b.pool.add(d.name));
    return b;
}
constexpr auto kPacked = packing::frozen<build>();
static_assert(shell::inListOrder(shell::lists::kMethods, kBodies, [](const BodyDef& b) { return b.name; }),
              "the method bodies and the list of method names differ");
// Built at compile time and sized from kBodies, so a new row there is picked up without a change
// here.
constexpr auto kRun = [] {
    std::array<Body, std::size(kBodies)> run{};
    for (std::size_t i = 0; i < run.size(); ++i) run[i] = kBodies[i].run;
    return run;
}();

}  // namespace

// Joins the packed names with the routines. bodyEntry keeps the address of an element of run
// beyond the returned table's life, so the routines must stay in static storage.
BodyTable bodyTable() { return packing::view<BodyTable>(kPacked, kRun); }

}  // namespace zeb::methods
