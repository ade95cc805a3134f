// Status output (fitted when HWBLOCKTABLEENTRY3 = 72): a switching output
// that reports a state, a message or a limit. The switch points show the
// unit of the limit's quantity.
#include "variables/blocks.h"
#include "variables/conditions.h"
#include "variables/texts.h"
#include "variables/units.h"

namespace zeb::vars {
namespace {

using text::kOff;
using text::kOn;
using text::kUpdateNotice;

// Switch points by assignment: 6 flow direction (on-value only), 7 mass flow
// limit, 8 volume flow limit; 15 and 17 (density, temperature limits) are
// not offered by the assignment but have their unit all the same.
constexpr UnitRule kSwitchOnUnit{.gate = "HWBLOCKTABLEENTRY3",
                                 .gate_value = 72,
                                 .selector = "STATERELOUTPASSIGN",
                                 .cases = {{6, &units::massFlow},
                                           {7, &units::massFlow},
                                           {8, &units::volumeFlow},
                                           {15, &units::density},
                                           {17, &units::temperature}}};
// Differs from the on-value's rule by having no case 6, because flow direction uses no off-value.
// With STATERELOUTPASSIGN at 6 the on-value takes the mass flow unit and the off-value matches no
// case; at 8 both take the volume flow unit. A limit added to the assignment needs its case in
// both rules, or the two switch points would show different units.
constexpr UnitRule kSwitchOffUnit{.gate = "HWBLOCKTABLEENTRY3",
                                  .gate_value = 72,
                                  .selector = "STATERELOUTPASSIGN",
                                  .cases = {{7, &units::massFlow},
                                            {8, &units::volumeFlow},
                                            {15, &units::density},
                                            {17, &units::temperature}}};

// Value 0 of both the actual status and the simulated one, so that a simulated state reads the
// same as the state the output reports. Changing the wording for one of them alone needs a
// separate constant.
constexpr const char* kNonConductive = "|en|NON CONDUCTIVE|de|NICHT LEITEND|fr|NON CONDUCTEUR|it|NON CONDUCEAPER";
// Value 1 in the same two lists. These texts describe the state of the output itself, unlike kOff
// and kOn, which in this table label the assignment and the switch for the simulation.
constexpr const char* kConductive = "|en|CONDUCTIVE|de|LEITEND|fr|CONDUCTEUR|it|CONDUCE CHIUSO";

// STATERELOUTPASSIGN steers the entries after it: the unit rules of both switch points read it by
// name, so renaming it means changing the selector of each rule too. The switch points keep one
// range, -1E+21 to 1E+21, whichever unit applies. STATERELOUTPNOMINALSTATE is the only entry that
// is read-only and dynamic, as it reports the output and is not a setting. STATERELOUTPSIMMODE
// turns the simulation on and STATERELOUTPSIMVAL chooses the state: 1 and 1 together ask for a
// conducting output.
constexpr VariableDef kStatusOutput[] = {
    // Empty pipe detection only while it is switched on; a flow limit only for
    // the quantity the device measures. MaxEnumValue stays above every row.
    {.name = "STATERELOUTPASSIGN",
     .label = "|en|ASSIGN STATUS|de|ZUORDNUNG STATUS|fr|AFFECT.SORT.ETAT|it|ASSEGNAZ. STATO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {kUpdateNotice},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 20,
              .rows = {{0, kOff},
                       {1, kOn},
                       {2, "|en|FAULT MESSAGE|de|STöRMELDUNG|fr|MESSAGE DEFAUT|it|MESSAGGIO GUASTO"},
                       {3, "|en|NOTICE MESSAGE|de|HINWEISMELDUNG|fr|MESSAGE AVERTIS.|it|MESSAGGIO SEGNAL"},
                       {4, "|en|FAULT & NOTICE|de|STöR&HINWEISMELD|fr|DEFAUT / AVERT.|it|GUASTO / INDICAZ"},
                       {5, "|en|EMPTY PIPE DET.|de|MSÜ|fr|DET.PRES.PRODUIT|it|RILEV.TUBO VUOTO", "",
                        cond::emptyPipeDetection},
                       {6, "|en|FLOW DIRECTION|de|DURCHFL.RICHTUNG|fr|SENS DE PASSAGE|it|DIREZIONE FLUSSO"},
                       {7, "|en|LIMIT MASS FLOW|de|GRENZW.MASSEFL.|fr|SEUIL DEBIT MASS|it|SOGLIA PORT.MASS", "",
                        cond::massFlowMode},
                       {8, "|en|LIMIT VOL. FLOW|de|GRENZWERT VOL.FL|fr|SEUIL DEBIT VOL.|it|SOGLIA PORT.VOL.", "",
                        cond::volumeFlowMode}}}},
    {.name = "STATERELOUTPVALON",
     .label = "|en|ON-VALUE|de|EINSCHALTPUNKT|fr|POINT ENCLENCH|it|VALORE ECCITAZ.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.rule = &kSwitchOnUnit},
     .actions = {kUpdateNotice},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = real(-1E+21), .max = real(1E+21)}},
    {.name = "STATERELOUTPVALOFF",
     .label = "|en|OFF-VALUE|de|AUSSCHALTPUNKT|fr|POINT DECLENCH|it|VALORE DISECCIT.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.rule = &kSwitchOffUnit},
     .actions = {kUpdateNotice},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = real(-1E+21), .max = real(1E+21)}},
    {.name = "STATERELOUTPTIMECONST",
     .label = "|en|TIME CONSTANT|de|ZEITKONSTANTE|fr|CONSTANTE TEMPS|it|COSTANTE TEMPO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|s"},
     .type = {.code = kFloat, .display = "5.2f", .edit = "5.2f", .min = integer(0), .max = integer(100)}},
    {.name = "STATERELOUTPNOMINALSTATE",
     .label = "|en|ACTUAL STATUS|de|ISTZUST.STATUS|fr|ET. SORTIE ETAT|it|USCITA STATO V.N",
     .classes = {kClass2, kDynamic},
     .handling = Handling::Read,
     .type = {.code = kEnumerated, .size = 1, .max_enum = 1, .rows = {{0, kNonConductive}, {1, kConductive}}}},
    {.name = "STATERELOUTPSIMMODE",
     .label = "|en|SIM.SWITCH POINT|de|SIMUL.SCHALTPKT|fr|SIM.POINT COMMUT|it|SIMULAZ. COMMUT.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {kUpdateNotice},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 1, .rows = {{0, kOff}, {1, kOn}}}},
    {.name = "STATERELOUTPSIMVAL",
     .label = "|en|VAL.SIM.SWIT.PNT|de|WERT SIM.SCHALTP|fr|VAL.SIM.SWIT.PNT|it|VAL.SIM.SWIT.PNT",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated, .size = 1, .max_enum = 1, .rows = {{0, kNonConductive}, {1, kConductive}}}},
};

}  // namespace

// Comes after the unnamed namespace has closed, so statusOutputVariables belongs to zeb::vars
// while the table and its unit rules stay private to this file. The rules are objects at namespace
// scope because the table keeps their addresses, which must stay valid for as long as the table is
// used.
ZEB_VARIABLE_BLOCK(statusOutputVariables, kStatusOutput)

}  // namespace zeb::vars
