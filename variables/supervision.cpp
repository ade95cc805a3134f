// Supervision: the present and previous system condition, which system and
// process errors count as notices or faults, the alarm delay, the resets, the
// operating hours and the simulation of the failsafe mode and of a measured
// value.
//
// Some rows are offered only in the service or administrator access state
// (the system errors 1 to 17, the resets to original data), others only while
// the I/O block they concern is fitted or assigned.
#include "variables/blocks.h"
#include "variables/conditions.h"
#include "variables/reader.h"
#include "variables/texts.h"
#include "variables/units.h"

namespace zeb::vars {
namespace {

using text::kOff;
using text::kCancel;

// Row condition for system errors 23 and 64, the range and the simulation of the frequency output.
// It reads the flag is_FreqAssign through the reader, and holds turns the comparison into the
// plain yes or no that a row needs. Only a flag equal to 1 offers the rows.
// SUPERVISIONASSIGNSYSERROR, which uses this condition, names IsPulseFreqAssign as its method
// before editing, so that action belongs with these flags and should not be dropped on its own.
bool frequencyOutputAssigned(Reader& r) { return holds(r.eq("is_FreqAssign", 1)); }
// The counterpart for the pulse output, used by system error 27 alone. Each output has its own
// flag, so the two conditions are independent: with is_FreqAssign at 1 and is_PulseAssign at 0,
// rows 23 and 64 are offered and row 27 is not.
bool pulseOutputAssigned(Reader& r) { return holds(r.eq("is_PulseAssign", 1)); }

// The unit of the simulated value follows what is simulated. Density (4) and
// temperature (6) have their units although the selector offers neither.
constexpr UnitRule kSimulatedUnit{
    .selector = "SUPERVISIONSIMMEASVAR",
    .cases = {{1, &units::massFlow}, {2, &units::volumeFlow}, {4, &units::density}, {6, &units::temperature}},
};

// Label of both category variables, the one for system errors and the one for process errors.
// Since the label is the same, the user can tell them apart only by their context, while code must
// use the variable name. In the table each category comes directly after the assignment it belongs
// to: the assignment picks an error, and the category says how that error counts.
constexpr const char* kErrorCategory = "|en|ERROR CATEGORY|de|FEHLER KATEGORIE|fr|CATEGOR.ERREUR|it|CATEGORIA ERRORE";
// Value 0 in both category lists. The status output has a row with the same wording, but there it
// is number 3, so a number taken from one list must not be used in the other.
constexpr const char* kNoticeMessage = "|en|NOTICE MESSAGE|de|HINWEISMELDUNG|fr|MESSAGE AVERTIS.|it|MESSAGGIO SEGNAL";
// Value 1 in both category lists. In the status output's assignment the same wording is number 2
// and comes before the notice, so even the order of the two is reversed there.
constexpr const char* kFaultMessage = "|en|FAULT MESSAGE|de|STöRMELDUNG|fr|MESSAGE DEFAUT|it|MESSAGGIO GUASTO";
// Labels system errors 43 and 44. The two rows look alike to the user in every language, and only
// the number tells which error was picked, so code must compare numbers and not texts.
constexpr const char* kFluidTempMin = "|en|FLUIDTEMP.MIN|de|MESSROHR TEMP.|fr|FLUIDTEMP.MIN|it|FLUIDTEMP.MIN";
// Labels system errors 45 and 46, again two separate errors under one text. Merging the rows
// because they read alike would leave one of the errors without an entry.
constexpr const char* kCarrierTempLimit = "|en|CARR.TEMP.LIM|de|TRÄGERR.TEMP.|fr|CARR.TEMP.LIM|it|CARR.TEMP.LIM";
// Labels the three system errors 47, 48 and 49. The wording is the same in all four languages, yet
// each language is still listed, as in the other translated texts.
constexpr const char* kElectrodynamicSensor = "|en|EL.DYN.SENSOR|de|EL.DYN.SENSOR|fr|EL.DYN.SENSOR|it|EL.DYN.SENSOR";
// Belongs to the process errors, unlike the three texts before it. It labels numbers 8, 12 and 13,
// which are not adjacent: empty pipe, exciting current and inhomogeneous fluid lie between them as
// 9, 10 and 11.
constexpr const char* kNoiseLimit = "|en|NOISE LIMIT|de|STÖRPEGEL LIM.|fr|NOISE LIMIT|it|NOISE LIMIT";

// Rows 2 to 17 of the system errors share the condition of row 1, evaluated once.
constexpr bool kGroup = true;

// A row's number is its value and its position is not, so the gaps, such as 17 to 19 in the system
// errors, must stay. There, row 1 tests the access state and rows 2 to 17 carry kGroup with no
// condition of their own: if row 1 is refused, they go with it. Row 1 must therefore stay ahead of
// them, and a row put among them needs kGroup as well. Row 19 has neither and is offered
// regardless. For the operating hours, 36000 seconds times 0.00027778 gives 10.00008, shown as
// 10.00 hours.
constexpr VariableDef kSupervision[] = {
    {.name = "SUPERVISIONPRESENTSYSCONDSTRING",
     .label = "|en|ACTUAL SYS.COND|de|AKT.SYST.ZUSTAND|fr|CONDIT.SYS.ACTU.|it|COND.ATT.SISTEMA",
     .classes = {kClass2, kDynamic},
     .handling = Handling::Read,
     .type = {.code = kAscii, .size = 17}},
    {.name = "SUPERVISIONPREVIOUSSYSCONDSTRING",
     .label = "|en|PREV.SYS.COND|de|ALT.SYST.ZUST|fr|DEFAUTS PREC.|it|COND.SIST.PREC.",
     .classes = {kClass2, kDynamic},
     .handling = Handling::Read,
     .type = {.code = kAscii, .size = 17}},
    {.name = "SUPERVISIONASSIGNSYSERROR",
     .label = "|en|ASSIGN SYS.ERROR|de|ZUORD. SYSTEMF.|fr|AFFEC.ERR.SYST.|it|ASS.ERRORE SIST.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PreEdit, {"IsPulseFreqAssign"}}, {ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 380,
              .rows = {
                  {0, kCancel},
                  {1, "|en|CRITICAL FAIL.|de|SCHWERER FEHLR|fr|ERR.CRITIQUE|it|GUASTO CRITICO", "",
                   cond::serviceOrAdministrator},
                  {2, "|en|AMP HW-EEPROM", "", nullptr, kGroup},
                  {3, "|en|AMP SW-EEPROM", "", nullptr, kGroup},
                  {4, "|en|COM HW-EEPROM", "", nullptr, kGroup},
                  {5, "|en|COM SW-EEPROM", "", nullptr, kGroup},
                  {6, "|en|SENSOR HW-DAT", "", nullptr, kGroup},
                  {7, "|en|SENSOR SW-DAT", "", nullptr, kGroup},
                  {8, "|en|TRANSM. HW-DAT", "", nullptr, kGroup},
                  {9, "|en|TRANSM. SW-DAT", "", nullptr, kGroup},
                  {10, "|en|A/C COMPATIB.|de|V/K KOMPATIB.|fr|COMPATIBIL.A/C|it|A/C N. COMPAT.", "", nullptr, kGroup},
                  {11, "|en|HW-COMMODUL|de|HW-COMMODUL|fr|ERR.HW.CO-MODU|it|HW-COMMODUL", "", nullptr, kGroup},
                  {12, "|en|HW-O.SUBMODUL|de|HW-A.SUBMODUL|fr|ERR.HW.MODU-S|it|HW-U.SUBMODUL", "", nullptr, kGroup},
                  {13, "|en|HW-I.SUBMODUL|de|HW-E.SUBMODUL|fr|ERR.HW.MODU-E|it|HW-I.SUBMODUL", "", nullptr, kGroup},
                  {14, "|en|CHECKSUM TOT.|de|CHECKSUM TOT.|fr|CHECKSUM TOT.|it|CHECKSUM TOT.", "", nullptr, kGroup},
                  {15, "|en|LOAD T-DAT|de|T-DAT LADEN|fr|CHARGEM.T-DAT|it|CARICO T-DAT", "", nullptr, kGroup},
                  {16, "|en|SAVE T-DAT|de|T-DAT SPEICHRN|fr|SAUVEG.T-DAT|it|SALVAT.DAT-T", "", nullptr, kGroup},
                  {17, "|en|COMMUNIC.I/O|de|COMMUNIC.I/O|fr|COMMUNIC.I/O|it|COMMUNIC.I/O", "", nullptr, kGroup},
                  {19, "|en|RANGE CUR.OUT1|de|STROMBEREICH1|fr|GAM.SORT.COUR.1|it|CAMPO COR.USC.1"},
                  {23, "|en|RANGE FRQ.OUT 1|de|FRQ.A BEREICH 1", "", frequencyOutputAssigned},
                  {27, "|en|RANGE PULSE 1|de|IMPULSBEREICH 1|fr|GAMME IMPULS 1|it|CAMPO IMPULSO 1", "",
                   pulseOutputAssigned},
                  {43, kFluidTempMin},
                  {44, kFluidTempMin},
                  {45, kCarrierTempLimit},
                  {46, kCarrierTempLimit},
                  {47, kElectrodynamicSensor},
                  {48, kElectrodynamicSensor},
                  {49, kElectrodynamicSensor},
                  {56, "|en|POS.ZERO-RET.|de|M.WERTUNTERDR.|fr|BLOC.MES.ACTIF|it|RIT.ZERO POS."},
                  {60, "|en|SIM. CURR.OUT1|de|SIM.STROMAUSG1|fr|SIM.SORT.COUR1|it|SIM.COR.USC.1"},
                  {64, "|en|SIM. FREQ.OUT1|de|SIM.FREQ.AUSG1|fr|SIM.SORT.FREQ1|it|SIM.FREQ.USC.1", "",
                   frequencyOutputAssigned},
                  {76, "|en|SIM.STAT.OUT1|de|SIM.STAT.AUS1|fr|SIM.STAT.OUT1|it|SIM.STAT.OUT1", "",
                   cond::statusOutputFitted},
                  {84, "|en|SIM.STATUS IN1|de|SIM.STAT.EING1|fr|SIM.ENTR.AUX1|it|SIM.STATO IN1", "",
                   cond::statusInputFitted},
                  {88, "|en|SIM.FAILSAFE|de|SIM.FAILSAFE|fr|SIM.MOD.DEFAUT|it|SIM.FAILSAFE"},
                  {89, "|en|SIM. MEASURAND|de|SIM.MESSGRÖSSE|fr|SIM. MEASURAND|it|SIM. MEASURAND"},
              }}},
    {.name = "SUPERVISIONCATEGORYSYSERROR",
     .label = kErrorCategory,
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, kNoticeMessage}, {1, kFaultMessage}}}},
    {.name = "SUPERVISIONASSIGNPROCERROR",
     .label = "|en|ASSIGN PROC.ERR.|de|ZUORD.PROZESSF.|fr|AFFEC.ERR.PROC.|it|ASSEGN.ERR.PROC.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 14,
              .rows = {
                  {0, kCancel},
                  {6, "|en|OSC.AMP.LIM|de|SCHW.AMP.LIMIT|fr|OSC.AMP.LIM|it|OSC.AMP.LIM"},
                  {7, "|en|TUBE NOT OSC.|de|MESSR.SCHW.NIC|fr|TUBE NOT OSC.|it|TUBE NOT OSC."},
                  {8, kNoiseLimit},
                  {9, "|en|EMPTY PIPE|de|MSÜ AKTIV|fr|TUBE VIDE|it|TUBO VUOTO"},
                  {10, "|en|EXC.CURR.LIM.|de|ERR.STROM.LIM|fr|EXC.CURR.LIM.|it|EXC.CURR.LIM."},
                  {11, "|en|FLUID INHOM.|de|MEDIUM INHOM.|fr|FLUID INHOM.|it|FLUID INHOM."},
                  {12, kNoiseLimit},
                  {13, kNoiseLimit},
                  {14, "|en|FLOW LIMIT|de|DURCHFLUSS LIM.|fr|FLOW LIMIT|it|FLOW LIMIT"},
              }}},
    {.name = "SUPERVISIONCATEGORYPROCERROR",
     .label = kErrorCategory,
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, kNoticeMessage}, {1, kFaultMessage}}}},
    {.name = "SUPERVISIONALARMDELAY",
     .label = "|en|ALARM DELAY|de|ALARM VERZöGER.|fr|TEMPORISAT.ALARM|it|RITARDO ALLARME",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|s"},
     .type = {.code = kFloat, .display = "5.0f", .edit = "5.0f", .min = integer(0), .max = integer(100)}},
    {.name = "SUPERVISIONRST",
     .label = "|en|SYSTEM RESET|de|SYSTEM RESET|fr|RAZ SYSTEME|it|RESET SISTEMA",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 5,
              .rows = {
                  {0, "|en|NO|de|NEIN|fr|NON|it|NO"},
                  {1, "|en|RESTART SYSTEM|de|NEUSTART|fr|REINITAL. SYST.|it|RIAVVIAM.SISTEMA"},
                  {2, "|en|ORIG.SENS.DATA|de|ORIG.SENS.DATEN|fr|ORIG.SENS.DATA|it|ORIG.SENS.DATA", "",
                   cond::administrator},
                  {3, "|en|ORIG.TRANSM.DATA|de|ORIG.TRANSM.DAT.|fr|ORIG.TRANSM.DATA|it|ORIG.TRANSM.DATA", "",
                   cond::serviceOrAdministrator},
              }}},
    {.name = "SUPERVISIONRSTFCTBLOCKFAILURE",
     .label = "|en|TROUBLESHOOTING|de|FEHLERBEHEBUNG|fr|REPAR.DEFAUT|it|RIPARAZ. ERRORE",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 49,
              .rows = {
                  {0, kCancel},
                  {1, "|en|MEASURING VALUES|de|MESSWERTE|fr|VALEURS MESUREES|it|VALORI MISURATI"},
                  {2, "|en|SYSTEM UNITS|de|SYSTEMEINHEITEN|fr|CHOIX UNITES|it|UNITA  SISTEMA"},  // two blanks
                  {5, "|en|USER INTERFACE|de|ANZEIGE|fr|INTERFACE UTILI.|it|INTERFACC.UTENTE"},
                  {6, "|en|TOTALIZER|de|SUMMENZÄHLER|fr|TOTALISATEUR|it|TOTALIZZATORE"},
                  {7, "|en|CURRENT OUTPUT|de|STROMAUSGANG|fr|SORTIE COURANT|it|USCITA CORRENTE"},
                  {8, "|en|PULS/FREQ.OUT.|de|IMP/FREQ.AUSG.|fr|SORT.PULS/FREQ|it|USCITA IMP/FREQ", "",
                   cond::pulseFreqOutputFitted},
                  {9, "|en|STATUS OUTPUT|de|STATUSAUSGANG|fr|SORTIE ETAT|it|USCITA DI STATO", "",
                   cond::statusOutputFitted},
                  {10, "|en|STATUS INPUT|de|STATUSEINGANG|fr|ENTREE AUX.|it|INGRESSO STATO", "",
                   cond::statusInputFitted},
                  {12, "|en|COMMUNICATION|de|KOMMUNIKATION|fr|COMMUNICATION|it|COMUNICAZIONE"},
                  {13, "|en|PROCESSPARAMETER|de|PROZESSPARAMETER|fr|PARAM.PROCESS|it|PARAMET.PROCESSO"},
                  {14, "|en|SYSTEM PARAMETER|de|SYSTEMPARAMETER|fr|PARAM.SYSTEME|it|PARAMET.SISTEMA"},
                  {15, "|en|SENSOR DATA|de|AUFNEHMER-DATEN|fr|PARAM. CAPTEUR|it|DATI SENSORE"},
                  {18, "|en|AMP PARAMETERS"},
                  {19, "|en|SUPERVISION|de|ÜBERWACHUNG|fr|SUPERVISION|it|SUPERVISIONE"},
                  {20, "|en|VERSION-INFO|de|VERSION-INFO|fr|VERSION-INFOS|it|INFO VERSIONE"},
                  {21, "|en|SERVICE&ANALYSIS|de|SERVICE&ANALYSE|fr|MAINTENANCE|it|SERVICE/ANALISI"},
                  {22, "|en|PRODUCTION INFO"},
              }}},
    // Counted in seconds; the second scaling shows hours.
    {.name = "SUPERVISIONOPERATIONHOURS",
     .label = "|en|OPERATION HOURS|de|BETRIEBSSTUNDEN|fr|TEMPS DE FONCTI.|it|ORE DI LAVORO",
     .classes = {kClass2, kDynamic},
     .handling = Handling::ReadWrite,
     .writable = cond::administrator,
     .unit = {.constant = "|en|"},
     .type = {.code = kFloat,
              .display = "7.2f",
              .edit = "7.2f",
              .min = integer(0),
              .max = real(1E+21),
              .second_scaling = 0.00027778}},
    {.name = "SUPERVISIONSIMFAILSAFEMODE",
     .label = "|en|SIM.FAILSAFEMODE|de|SIM.FEHLERVERH.|fr|SIM.MODE DEFAUT|it|SIM.MODO FAILSAF",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, kOff}, {1, "|en|ON|de|EIN|fr|MARCHE|it|ATTIVO"}}}},
    // Its codes (1 mass, 2 volume flow) are not those of the output assignment (2, 5).
    {.name = "SUPERVISIONSIMMEASVAR",
     .label = "|en|SIM. MEASURAND|de|SIM.MESSGRöSSE|fr|SIM.GRAND.MESURE|it|SIM. MISURA ATT.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 3,
              .rows = {
                  {0, kOff},
                  {1, "|en|MASS FLOW|de|MASSEFLUSS|fr|DEBIT MASSIQUE|it|PORTATA MASSICA", "", cond::massFlowMode},
                  {2, "|en|VOLUME FLOW|de|VOLUMENFLUSS|fr|DEBIT VOLUMIQUE|it|PORTATA VOLUMETR", "",
                   cond::volumeFlowMode},
              }}},
    {.name = "SUPERVISIONSIMVAL",
     .label = "|en|VALUE SIM. MEAS.|de|WERT SIM.MESSGR.|fr|SIM.VALEUR.MESU.|it|VAL.MISURA SIMUL",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.rule = &kSimulatedUnit},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = real(-1E+21), .max = real(1E+21)}},
};

}  // namespace

// Publishes the table under the name supervisionVariables. Two dependencies inside it are by name
// only and are not checked when it is compiled: kSimulatedUnit finds SUPERVISIONSIMMEASVAR through
// its selector string, and the actions name their methods as strings. With the selector at 1 the
// simulated value takes the mass flow unit, at 2 the volume flow unit, and at 0 no case matches.
// The two access conditions of the reset list also differ: original sensor data, row 2, needs the
// administrator, while original transmitter data, row 3, is open to service too.
ZEB_VARIABLE_BLOCK(supervisionVariables, kSupervision)

}  // namespace zeb::vars
