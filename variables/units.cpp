// The system and totalizer unit variables; their codes and texts are in
// units.h.
#include "variables/units.h"

#include "variables/blocks.h"

namespace zeb::vars {
namespace {

using namespace units;

// TOTUNITMASS and TOTUNITVOL below both use this label, so a user sees the same caption for the
// two, and only the rows (mass codes or volume codes) tell them apart. An edit here changes both
// captions. The French and Italian variants carry the English wording; only the German one
// differs.
constexpr const char* kTotalizerLabel = "|en|UNIT TOTALIZER|de|EINH.SUMMENZÄHL.|fr|UNIT TOTALIZER|it|UNIT TOTALIZER";

// Labels keep their Italian "UNITA" with two spaces where it has them.
constexpr VariableDef kUnits[] = {
    {.name = "SYSUNITMASSFLOW",
     .label = "|en|UNIT MASS FLOW|de|EINHT.MASSEFLUSS|fr|UNITE DEBIT MASS|it|UNITA  PORT.MASS",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 23, .unit_rows = kMassFlowCodes}},
    {.name = "SYSUNITMASS",
     .label = "|en|UNIT MASS|de|EINHEIT MASSE|fr|UNITE MASSE|it|UNITA  MASSA",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"SetTotalizerMassUnit", "send_SYSUNITMASS"}}},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 5, .unit_rows = kMassCodes}},
    {.name = "SYSUNITVOLFLOW",
     .label = "|en|UNIT VOLUME FLOW|de|EINHT.VOL.FLUSS|fr|UNITE DEBIT VOL.|it|UNITA  PORT.VOL",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 83, .unit_rows = kVolumeFlowCodes}},
    {.name = "SYSUNITVOL",
     .label = "|en|UNIT VOLUME|de|EINHEIT VOLUMEN|fr|UNITE VOLUME|it|UNITA VOLUME",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"SetTotalizerVolUnit", "send_SYSUNITVOL"}}},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 20, .unit_rows = kVolumeCodes}},
    {.name = "SYSUNITDENSITY",
     .label = "|en|UNIT DENSITY|de|EINHEIT DICHTE|fr|UNITE DENSITE|it|UNITA  DENSITA",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 19, .unit_rows = kDensityCodes}},
    {.name = "SYSUNITTEMPERATURE",
     .label = "|en|UNIT TEMPERATURE|de|EINHT.TEMPERATUR|fr|UNITE TEMP.|it|UNITA  TEMPERAT.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 3, .unit_rows = kTemperatureCodes}},
    {.name = "SYSUNITNOMINALDIAMETER",
     .label = "|en|UNIT LENGTH|de|EINHEIT LÄNGE|fr|UNITE LONGUEUR|it|UNITA LUNGHEZZA",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 1, .unit_rows = kNominalDiameterCodes}},
    {.name = "TOTUNITMASS",
     .label = kTotalizerLabel,
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 5, .unit_rows = kMassCodes}},
    {.name = "TOTUNITVOL",
     .label = kTotalizerLabel,
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 20, .unit_rows = kVolumeCodes}},
};

}  // namespace

// In each row of kUnits, max_enum is the last code of the table named in unit_rows: 83 for
// kVolumeFlowCodes, whose last row is 4 × 20 + 3. A new unit code therefore needs both the row in
// units.h and a higher max_enum here. The names are also the strings that the UnitTable constants
// in units.h refer to, so a rename has to be made in both files. SYSUNITMASS and SYSUNITVOL differ
// from the other rows in their PostEdit actions: they name a totalizer action and then a send
// action, in that order, where the others name give_update_notice.
ZEB_VARIABLE_BLOCK(unitVariables, kUnits)
}  // namespace zeb::vars
