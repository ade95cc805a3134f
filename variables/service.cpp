// Service and diagnosis values of the measuring amplifier: oscillation
// frequency, exciter current, tube damping, test points, gas measurement
// settings, and two sets of switches for the cyclic transmission of test
// points. The values that change by themselves are dynamic; oscillation
// frequency and exciter current are writable by the administrator only.
#include "variables/blocks.h"
#include "variables/conditions.h"
#include "variables/texts.h"

namespace zeb::vars {
namespace {

using text::kOff;
using text::kOn;

// Without limit, not negative, and not negative shown as a whole number.
constexpr TypeDef kRangeA{.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = real(-1E+21), .max = real(1E+21)};
// Differs from kRangeA only in the lower limit of 0. Oscillation frequency, tube damping,
// oscillation amplitude and amplifier gain all use it, so a change made for one of them reaches
// the other three. The two percentages among them are not capped at 100 here, because the upper
// limit stays at 1E+21. A tighter limit for a single variable needs a TypeDef of its own.
constexpr TypeDef kRangeB{.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(0), .max = real(1E+21)};
// Used for the test point selection alone. In printf terms "7.0f" means a width of seven and no
// decimals, so 12.4 is shown as 12, whereas "7.6f" in kRangeB would show 12.400000. Only the two
// formats differ from kRangeB: the code is still kFloat, so this definition does not turn the
// variable into an integer, and its limits do not exclude fractions.
constexpr TypeDef kWholeB{.code = kFloat, .display = "7.0f", .edit = "7.0f", .min = integer(0), .max = real(1E+21)};

// Switches.
constexpr TypeDef kOffOn{.code = kEnumerated, .size = 1, .max_enum = 1, .rows = {{0, kOff}, {1, kOn}}};

// The named TypeDefs are copied into the rows, so editing one changes every row that uses it;
// kOffOn serves the monitoring mode and all ten cyclic switches. The second set repeats the names
// of the first with ESS added and has the same labels, so only the name tells which set a switch
// belongs to. Gas types are listed by code, which puts hydrogen (9) after the entry for other
// gases (8); renumbering them would change what a stored code means. Gas mode is the only row with
// an action after the edit.
constexpr VariableDef kService[] = {
    {.name = "SERVICECORIOLISOSCFREQUENCY",
     .label = "|en|OSCILL. FREQ.|de|SCHWINGFREQUENZ|fr|OSCILL. FREQ.|it|OSCILL. FREQ.",
     .classes = {kClass2, kDynamic}, .handling = Handling::ReadWrite, .writable = cond::administrator,
     .unit = {.constant = "|en|Hz"}, .type = kRangeB},
    {.name = "SERVICECORIOLISEXCITERCURRENT",
     .label = "|en|EXCITER CURR.|de|ERREGERSTROM|fr|EXCITER CURR.|it|EXCITER CURR.",
     .classes = {kClass2, kDynamic}, .handling = Handling::ReadWrite, .writable = cond::administrator,
     .unit = {.constant = "|en|mA"}, .type = kRangeA},
    {.name = "SERVICECORIOLISTUBEDAMPING",
     .label = "|en|TUBE DAMPING|de|TUBE DAMPING|fr|TUBE DAMPING|it|TUBE DAMPING",
     .classes = {kClass2, kDynamic}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kRangeB},
    {.name = "SERVICECORIOLISTESTPOINTSELECT",
     .label = "|en|SELECT TESTPOINT|de|AUSW.TESTPUNKT|fr|SELECT.PNT.TEST|it|SEL.PUNTO PROVA",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kWholeB},
    {.name = "SERVICECORIOLISTESTPOINTVALUE", .label = "|en|TESTPOINT VALUE",
     .classes = {kClass2, kDynamic}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kRangeA},
    {.name = "SERVICECORIOLISMONITORINGMODE",
     .label = "|en|MONITORING MODE|de|MONITORING MODE|fr|MONITORING MODE|it|MONITORING MODE",
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kOffOn},
    {.name = "SERVICECORIOLISOSCAMPLITUDE",
     .label = "|en|OSC.AMPLITUDE|de|OSC.AMPLITUDE|fr|OSC.AMPLITUDE|it|OSC.AMPLITUDE",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|%"}, .type = kRangeB},
    {.name = "SERVICECORIOLISOGAINAMPLIFIER", .label = "|en|GAIN AMPLIFIER",
     .classes = {kClass2, kDynamic}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|%"}, .type = kRangeB},
    {.name = "SERVICECORIOLISGASMODE", .label = "|en|GAS MODE|de|GAS MODUS|fr|GAS MODE|it|GAS MODE",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 2,
              .rows = {
                  {0, kOff},
                  {1, "|en|MODE 1|de|MODE 1|fr|MODE 1|it|MODE 1"},
                  {2, "|en|MODE 2|de|MODE 2|fr|MODE 2|it|MODE 2"},
              }}},
    {.name = "SERVICECORIOLISGASTYPE", .label = "|en|GAS TYPE|de|GASART|fr|GAS TYPE|it|GAS TYPE",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 9,
              .rows = {
                  {0, "|en|AIR|de|LUFT|fr|AIR|it|AIR"},
                  {1, "|en|NITROGEN|de|STICKSTOFF|fr|NITROGEN|it|NITROGEN"},
                  {2, "|en|ARGON|de|ARGON|fr|ARGON|it|ARGON"},
                  {3, "|en|HELIUM|de|HELIUM|fr|HELIUM|it|HELIUM"},
                  {4, "|en|CO2|de|CO2|fr|CO2|it|CO2"},
                  {5, "|en|OXYGEN|de|SAUERSTOFF|fr|OXYGEN|it|OXYGEN"},
                  {6, "|en|METHANE|de|METHAN|fr|METHANE|it|METHANE"},
                  {7, "|en|AMMONIA|de|AMMONIAK|fr|AMMONIAQUE|it|AMMONIACA"},
                  {8, "|en|OTHERS|de|ANDERE|fr|AUTRE|it|ALTRI"},
                  {9, "|en|HYDROGEN|de|WASSERSTOFF|fr|HYDROGEN|it|HYDROGEN"},
              }}},
    {.name = "SERVICECORIOLISPARAK3",
     .label = "|en|SONIC VELOCITY|de|SONIC VELOCITY|fr|SONIC VELOCITY|it|SONIC VELOCITY",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kRangeA},
    {.name = "SERVICECORIOLISPARAK2",
     .label = "|en|T.COEFF.SON.VEL.|de|T.KOEFF.SCH.GE.|fr|T.COEFF.SON.VEL.|it|T.COEFF.SON.VEL.",
     .classes = {kClass2}, .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|"}, .type = kRangeA},
    // Cyclic transmission of test points, first set.
    {.name = "SERVICECORIOLISOSCFREQCYC", .label = "|en|OSCILL. FREQ.",
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kOffOn},
    {.name = "SERVICECORIOLISEXCCURRCYC", .label = "|en|EXCITER CURR.",
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kOffOn},
    {.name = "SERVICECORIOLISTUBEDAMPCYC", .label = "|en|TUBE DAMPING",
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kOffOn},
    {.name = "SERVICECORIOLISCARRTUBEDAMPCYC", .label = "|en|CARR. TUBE TEMP.",
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kOffOn},
    {.name = "SERVICECORIOLISTESTPOINTVALCYC", .label = "|en|TESTPOINT",
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kOffOn},
    // Cyclic transmission of test points, second set.
    {.name = "SERVICECORIOLISOSCFREQCYCESS", .label = "|en|OSCILL. FREQ.",
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kOffOn},
    {.name = "SERVICECORIOLISEXCCURRCYCESS", .label = "|en|EXCITER CURR.",
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kOffOn},
    {.name = "SERVICECORIOLISTUBEDAMPCYCESS", .label = "|en|TUBE DAMPING",
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kOffOn},
    {.name = "SERVICECORIOLISCARRTUBEDAMPCYCESS", .label = "|en|CARR. TUBE TEMP.",
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kOffOn},
    {.name = "SERVICECORIOLISTESTPOINTVALCYCESS", .label = "|en|TESTPOINT",
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kOffOn},
};

}  // namespace

// This is where the table leaves the unnamed namespace, since kService cannot be named from any
// other source file. The macro is given the array and no count, so there is no separate number to
// keep in step here when a row is added. The strings and conditions the rows point to must outlive
// the table, which holds for string literals and functions because both exist for the whole run of
// the program.
ZEB_VARIABLE_BLOCK(serviceVariables, kService)

}  // namespace zeb::vars
