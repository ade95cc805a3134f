// System parameters of the measurement (SYSPARA…): the direction the sensor
// is installed in, the measuring mode, the positive zero return and the
// damping of density and flow.
#include "variables/blocks.h"
#include "variables/conditions.h"

namespace zeb::vars {
namespace {

constexpr VariableDef kSystem[] = {
    {.name = "SYSPARAINSTALLEDDIRECTION",
     .label = "|en|INSTL.DIR.SENSOR|de|EINBAURICHT.AUFN|fr|SENS INSTAL.CAPT|it|INST.DIR.SENSORE",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, "|en|NORMAL FORWARD|de|NORMAL|fr|NORMAL POSITIF|it|NORMALE AVANTI"},
                       {1, "|en|INVERS REVERSE|de|INVERS RÜCKW.|fr|INVERSENEGATIF|it|INVERSOINDIETRO"}}}},
    // Symmetry is offered only while the status output allows it: the flag
    // is worked out by a method just before the user edits the mode.
    {.name = "SYSPARAMEASURINGMODE",
     .label = "|en|MEASURING MODE|de|MESSMODUS|fr|MODE MESURE|it|MODO MISURA",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PreEdit, {"IsRelSymmetry"}}},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 3,
              .rows = {{0, "|en|STANDARD|de|STANDARD|fr|STANDARD|it|STANDARD"},
                       {1, "|en|SYMMETRY|de|SYMMETRIE|fr|SYMETRIQUE|it|SIMMETRICO", "", cond::relaySymmetry},
                       {2, "|en| "}}}},
    {.name = "SYSPARAPOSITIVEZERORETURN",
     .label = "|en|POS. ZERO RETURN|de|MESSWERTUNTERDR.|fr|BLOCAGE MESURE|it|SISTEMA InATTESA",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, "|en|OFF|de|AUS|fr|ARRET|it|INATTIVO"}, {1, "|en|ON|de|EIN|fr|MARCHE|it|ATTIVO"}}}},
    {.name = "SYSPARADENSITYDAMPING",
     .label = "|en|DENSITY DAMPING|de|DÄMPFUNG DICHTE|fr|DENSITY DAMPING|it|DENSITY DAMPING",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|s"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(0), .max = integer(100)}},
    {.name = "SYSPARAFLOWDAMPING",
     .label = "|en|FLOW DAMPING|de|DURCHFL.DÄMPFUNG|fr|FLOW DAMPING|it|FLOW DAMPING",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|s"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(0), .max = integer(100)}},
};

}  // namespace

ZEB_VARIABLE_BLOCK(systemVariables, kSystem)

}  // namespace zeb::vars
