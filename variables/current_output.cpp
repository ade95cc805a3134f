// Current output: the 4–20 mA output that carries the measured quantity the
// device works with (CURROUTPASSIGN: mass or volume flow), its range values,
// failsafe behaviour, simulation and trimming.
#include "variables/blocks.h"
#include "variables/conditions.h"
#include "variables/texts.h"
#include "variables/units.h"

namespace zeb::vars {
namespace {

using text::kOff;
using text::kUpdateNotice;

// The 4 mA and 20 mA values: the unit of the assigned quantity. Off (0) and
// the test points (11) have no unit.
constexpr UnitRule kRangeValueUnit{.selector = "CURROUTPASSIGN",
                                   .cases = {{2, &units::massFlow},
                                             {5, &units::volumeFlow},
                                             {7, &units::density},
                                             {9, &units::temperature},
                                             {0, nullptr},
                                             {11, nullptr}}};

// The two range values take their unit from kRangeValueUnit, so it follows CURROUTPASSIGN: 2 gives
// a mass flow unit, 5 a volume flow unit, 0 and 11 none. A max_enum is the highest row value, not
// the number of rows: CURROUTPASSIGN has three rows but 11, CURROUTPSPAN four rows but 9. A new
// row with a higher value must raise it too. integer() and real() decide how a bound reaches the
// kernel: integer(4) goes as a 16-bit integer, real(0.01) as a double. Entries point at
// kRangeValueUnit, which therefore has to be a lasting object at namespace scope.
constexpr VariableDef kCurrentOutput[] = {
    {.name = "CURROUTPMEASURINGMODE",
     .label = "|en|CURRENT OUTPUT|de|STROMAUSGANG|fr|SORTIE COURANT|it|USCITA CORRENTE",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, "|en|STANDARD|de|STANDARD|fr|STANDARD|it|STANDARD"},
                       {1, "|en|SYMMETRY|de|SYMMETRIE|fr|SYMETRIQUE|it|SIMMETRICO"}}}},
    {.name = "CURROUTPADJVAL",
     .label = "|en|VAL.CURR.ADJUST|de|WERT ABGLEICH|fr|AJUST.VALEUR|it|VALORE REGOLAZ.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|mA"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(4), .max = integer(25)}},
    {.name = "CURROUTPADJSEL",
     .label = "|en|CURRENT ADJUST|de|STROMABGLEICH|fr|ADJUST.COURANT|it|REGOLAZ.CORRENTE",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"TrimmCurrOutp1", "send_CURROUTPADJSEL"}}},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 2,
              .rows = {{0, kOff}, {1, "|en|4 mA"}, {2, "|en|20 mA"}}}},
    // The German variant comes first in this label.
    {.name = "CURROUTPSIMVAL",
     .label = "|de|WERT SIMUL.STROM|fr|VALEUR.COUR.SIM.|it|VALORE SIM.CORR.|en|VALUE SIM.CURR.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|mA"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(4), .max = integer(25)}},
    {.name = "CURROUTPSIMMODE",
     .label = "|en|SIMULATION CURR.|de|SIMULATION STROM|fr|SIMUL.COURANT|it|SIMULAZ.CORRENTE",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {kUpdateNotice},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, kOff}, {1, "|en|ON|de|EIN|fr|MARCHE|it|ATTIVO"}}}},
    {.name = "CURROUTPNOMINALCURR",
     .label = "|en|ACTUAL CURRENT|de|ISTWERT STROM|fr|COURANT NOM.|it|CORRENTE NOMIN.",
     .classes = {kClass2, kDynamic},
     .handling = Handling::Read,
     .unit = {.constant = "|en|mA"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(0), .max = real(1E+21)}},
    {.name = "CURROUTPFAILSAFEMODE",
     .label = "|en|FAILSAFE MODE|de|FEHLERVERHALTEN|fr|MODE DEFAUT|it|MODO SICUREZZA",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 3,
              .rows = {{0, "|en|MIN. CURRENT|de|MIN. STROMWERT|fr|COURANT MIN.|it|CORRENTE AL MIN."},
                       {1, "|en|MAX. CURRENT|de|MAX. STROMWERT|fr|COURANT MAX.|it|CORRENTE AL MAX."},
                       {2, "|en|HOLD VALUE|de|LETZTER WERT|fr|BLOCAGE DERN.VAL|it|ULTIMO VALORE"},
                       {3, "|en|ACTUAL VALUE|de|AKTUELLER WERT|fr|VAL. INSTANTANEE|it|VALORE ATTUALE"}}}},
    {.name = "CURROUTPTIMECONST",
     .label = "|en|TIME CONSTANT|de|ZEITKONSTANTE|fr|CONSTANTE TEMPS|it|COSTANTE TEMPO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|s"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = real(0.01), .max = integer(100)}},
    {.name = "CURROUTPASSIGNEDVAL20MA",
     .label = "|en|VALUE 20mA|de|WERT 20mA|fr|VALEUR 20mA|it|VALORE 20mA",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.rule = &kRangeValueUnit},
     .actions = {kUpdateNotice},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = real(-1E+21), .max = real(1E+21)}},
    {.name = "CURROUTPASSIGNEDVAL04MA",
     .label = "|en|VALUE 4mA|de|WERT 4mA|fr|VALEUR 4mA|it|VALORE 4mA",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.rule = &kRangeValueUnit},
     .actions = {kUpdateNotice},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = real(-1E+21), .max = real(1E+21)}},
    {.name = "CURROUTPSPAN",
     .label = "|en|CURRENT SPAN|de|STROMBEREICH|fr|GAMME COURANT|it|CAMPO USC.CORREN",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 9,
              .rows = {{2, "|en|4-20mA(25mA)HART"},
                       {5, "|en|4-20mA HART"},
                       {7, "|en|4-20mA HART NAM."},
                       {9, "|en|4-20mA HART US"}}}},
    // The test points are offered to the administrator only.
    {.name = "CURROUTPASSIGN",
     .label = "|en|MASS/VOLUME|de|MASSE/VOLUMEN|fr|MASSIQUE/VOLUMIQUE|it|MASSICA/VOLUMETR",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"SetOpMode", "send_CURROUTPASSIGN"}}},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 11,
              .rows = {{2, "|en|MASS FLOW|de|MASSEFLUSS|fr|DEBIT MASSIQUE|it|PORTATA MASSICA"},
                       {5, "|en|VOLUME FLOW|de|VOLUMENFLUSS|fr|DEBIT VOLUMIQUE|it|PORTATA VOLUMETR"},
                       {11, "|en|TESTPOINTS|de|TESTPUNKTE|fr|POINTS TEST|it|PUNTI DI PROVA", "",
                        cond::administrator}}}},
};

}  // namespace

// kCurrentOutput sits in the unnamed namespace, so other source files cannot name it; this line
// ties the array to the name currentOutputVariables. It has to come after the array and outside
// the unnamed namespace, but still inside zeb::vars. A variable added to the array needs no change
// here, since the line names the array as a whole.
ZEB_VARIABLE_BLOCK(currentOutputVariables, kCurrentOutput)

}  // namespace zeb::vars
