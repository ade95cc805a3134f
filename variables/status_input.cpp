// Status input (fitted when HWBLOCKTABLEENTRY4 = 76): what an external
// switching signal does, the level that counts as active, and its simulation.
#include "variables/blocks.h"
#include "variables/conditions.h"
#include "variables/texts.h"

namespace zeb::vars {
namespace {

using text::kUpdateNotice;

// One string holds the wording for four languages, each introduced by its code between bars. It
// labels value 0 of both STATEINPACTIVELEVEL and STATEINPSIMVAL, so an edit here changes both
// lists.
constexpr const char* kLow = "|en|LOW|de|TIEF|fr|BAS|it|ATTIVO BASSO";
// Stands for value 1 in the same two lists. The row number carries the meaning and the text only
// displays it, so the pairing low 0, high 1 has to stay equal in both.
constexpr const char* kHigh = "|en|HIGH|de|HOCH|fr|HAUT|it|ATTIVO ALTO";

// STATEINPSIM switches the simulation and STATEINPSIMVAL gives the level to simulate: 1 and 0
// together ask for a simulated low level. The level has no condition tied to the switch, so it can
// be edited while the simulation is off, and only the switch gives the update notice.
constexpr VariableDef kStatusInput[] = {
    // The display test is offered to the administrator only; MaxEnumValue
    // stays above every row.
    {.name = "STATEINPASSIGN",
     .label = "|en|ASSIGN STATUS IN|de|ZUORD.STATUSEING|fr|AFFECT.ENTR.AUX.|it|ASS.INGRES.STATO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {kUpdateNotice},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 7,
              .rows = {{0, "|en|OFF|de|AUS|fr|ARRET|it|INATTIVO"},
                       {1, "|en|RESET TOTALIZER|de|RESET SUMMENZÄHL|fr|RESET TOTALISAT.|it|RESET TOTALIZZ."},
                       {2, "|en|POS. ZERO RETURN|de|MESSWERTUNTERDR.|fr|BLOCAGE MESURE|it|SISTEMA InATTESA"},
                       {3, "|en|TEST DISPLAY|de|TEST ANZEIGE|fr|TEST AFFICHEUR|it|TEST DISPLAY", "",
                        cond::administrator},
                       {4, "|en|ZEROPOINT ADJ.|de|NULLPUNKT ABGL.|fr|AJUSTEMENT ZERO|it|CORR.STATIC.ZERO"}}}},
    {.name = "STATEINPACTIVELEVEL",
     .label = "|en|ACTIVE LEVEL|de|AKTIVER PEGEL|fr|NIVEAU ACTIVATI.|it|LIVELLO ATTIVO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated, .size = 1, .max_enum = 1, .rows = {{0, kLow}, {1, kHigh}}}},
    {.name = "STATEINPMINPULSEWIDTH",
     .label = "|en|MIN.PULSE WIDTH|de|MIN.PULSBREITE|fr|LARG.IMPULS.MINI|it|MIN.AMP.IMPULSO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|ms"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(20), .max = integer(100)}},
    {.name = "STATEINPSIM",
     .label = "|en|SIM. STATUS IN|de|SIMUL.STATUSEING|fr|SIM. ENTREE AUX.|it|SIM.INGRES.STATO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {kUpdateNotice},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, "|en|OFF|de|AUS|fr|ARRET|it|INATTIVO"}, {1, "|en|ON|de|EIN|fr|MARCHE|it|ATTIVO"}}}},
    {.name = "STATEINPSIMVAL",
     .label = "|en|VAL.SIM.STAT.IN|de|WERT SIM.ST.EING|fr|VAL.SIM ENT.ETAT|it|SIMUL.INGR.STATO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated, .size = 1, .max_enum = 1, .rows = {{0, kLow}, {1, kHigh}}}},
};

}  // namespace

// Ties the table to the name statusInputVariables. The table has internal linkage through the
// unnamed namespace, so it can be named only in this file.
ZEB_VARIABLE_BLOCK(statusInputVariables, kStatusInput)

}  // namespace zeb::vars
