// Pulse/frequency output: one output block (fitted when HWBLOCKTABLEENTRY2 =
// 68) that works either as a frequency output or as a pulse output. The
// scaling values show the unit of the quantity the output is assigned to.
#include "variables/blocks.h"
#include "variables/conditions.h"
#include "variables/texts.h"
#include "variables/units.h"

namespace zeb::vars {
namespace {

using text::kOff;
using text::kOn;
using text::kUpdateNotice;

// Start and end value of the frequency range: the unit of the assigned quantity.
constexpr UnitRule kFrequencyScaleUnit{.gate = "HWBLOCKTABLEENTRY2",
                                       .gate_value = 68,
                                       .selector = "FREQOUTPASSIGN",
                                       .cases = {{2, &units::massFlow},
                                                 {5, &units::volumeFlow},
                                                 {7, &units::density},
                                                 {9, &units::temperature}}};

// Pulse value: mass or volume per pulse.
constexpr UnitRule kPulseValueUnit{.gate = "HWBLOCKTABLEENTRY2",
                                   .gate_value = 68,
                                   .selector = "PULSEOUTPASSIGN",
                                   .cases = {{2, &units::massPerPulse}, {5, &units::volumePerPulse}}};

// Code 2 in both FREQOUTPASSIGN and PULSEOUTPASSIGN. The two unit rules above select on the same
// code, giving mass flow for the frequency range and mass per pulse for the pulse value, so the
// code cannot be changed in the rows alone.
constexpr const char* kMassFlow = "|en|MASS FLOW|de|MASSEFLUSS|fr|DEBIT MASSIQUE|it|PORTATA MASSICA";
// Code 5 in both assignments, matched by the cases for volume flow and volume per pulse in the
// unit rules.
constexpr const char* kVolumeFlow = "|en|VOLUME FLOW|de|VOLUMENFLUSS|fr|DEBIT VOLUMIQUE|it|PORTATA VOLUMETR";
// Code 0 in both measuring mode variables, where it carries no condition and therefore does not
// depend on what the device allows.
constexpr const char* kStandard = "|en|STANDARD|de|STANDARD|fr|STANDARD|it|STANDARD";
// Code 1 in both measuring mode variables. The frequency row ties it to cond::frequencySymmetry,
// while the pulse row lists it without a condition.
constexpr const char* kSymmetry = "|en|SYMMETRY|de|SYMMETRIE|fr|SYMETRIQUE|it|SIMMETRICO";
// FREQOUTPSIGNAL and PULSEOUTPSIGNAL share this label, so on a display only the context tells them
// apart. Code has to use the variable name.
constexpr const char* kSignalLabel = "|en|OUTPUT SIGNAL|de|AUSGANGSSIGNAL|fr|SIGNAL DE SORTIE|it|SEGNALE USCITA";
// Code 0 for the signal of either output kind. FREQOUTPSIGNAL and PULSEOUTPSIGNAL hold separate
// values even though they share these texts.
constexpr const char* kPositive = "|en|PASSIVE/POSITIVE|de|PASSIV-POSITIV|fr|PASSIF / POSITIF|it|PASSIVA/POSITIVA";
// Code 1 in the same two signal variables.
constexpr const char* kNegative = "|en|PASSIVE/NEGATIVE|de|PASSIV-NEGATIV|fr|PASSIF / NEGATIF|it|PASSIVA/NEGATIVA";
// Labels the failsafe choice of both output kinds. Their lists differ: the frequency output has
// codes 0 to 3, the pulse output only 0, 2 and 3.
constexpr const char* kFailsafeLabel = "|en|FAILSAFE MODE|de|FEHLERVERHALTEN|fr|MODE DEFAUT|it|MODO SICUREZZA";
// Code 0 in both failsafe lists. A change to this text shows up in the frequency and the pulse
// variable alike.
constexpr const char* kFallbackValue = "|en|FALLBACK VALUE|de|RUHEPEGEL|fr|FREQUENCE 0 Hz|it|VALORE PREIMP.";
// Keeps code 2 in the pulse list too, although that list has no code 1. Closing the gap would give
// the same number different meanings in the two variables.
constexpr const char* kHoldValue = "|en|HOLD VALUE|de|LETZTER WERT|fr|BLOCAGE DERN.VAL|it|ULTIMO VALORE";
// Code 3 in both failsafe lists. It is why max_enum is 3 for the pulse output with its three rows:
// the field holds the highest code and not the number of rows.
constexpr const char* kActualValue = "|en|ACTUAL VALUE|de|AKTUELLER WERT|fr|VAL. INSTANTANEE|it|VALORE ATTUALE";

// The operation mode picks pulse (0) or frequency (1), yet no row here has a condition on it, so
// the definitions of both kinds stand side by side. Units follow the assignment: with
// FREQOUTPASSIGN at 7 both ends of the range are densities, and with PULSEOUTPASSIGN at 5 the
// pulse value is a volume per pulse. A new quantity needs a row, a case in the unit rule and, if
// its code is higher, a new max_enum. Failsafe and simulated frequency may reach 1250 Hz, a
// quarter above the highest end frequency of 1000 Hz.
constexpr VariableDef kPulseFreqOutput[] = {
    {.name = "PULSEFREQOUTPOPERATIONMODE",
     .label = "|en|OPERATION MODE|de|BETRIEBSART|fr|TYPE COMPTAGE|it|MODO OPERATIVO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {kUpdateNotice},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, "|en|PULSE|de|IMPULS|fr|IMPULSION|it|IMPULSO"},
                       {1, "|en|FREQUENCY|de|FREQUENZ|fr|FREQUENCE|it|FREQUENZA"}}}},
    {.name = "FREQOUTPASSIGN",
     .label = "|en|ASSIGN FREQUENCY|de|ZUORDNG.FREQUENZ|fr|AFFECT. FREQ.|it|ASSEGN.FREQUENZA",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {kUpdateNotice},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 9,
              .rows = {{0, kOff},
                       {2, kMassFlow},
                       {5, kVolumeFlow},
                       {7, "|en|DENSITY|de|DICHTE|fr|DENSITE|it|DENSITA"},
                       {9, "|en|TEMPERATURE|de|TEMPERATUR|fr|TEMPERATURE|it|TEMPERATURA"}}}},
    {.name = "FREQOUTPENDFREQ",
     .label = "|en|END VALUE FREQ|de|ENDFREQUENZ|fr|FREQUENCE MAX|it|FONDO SCALA FRE.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|Hz"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(2), .max = integer(1000)}},
    {.name = "FREQOUTPSTARTVAL",
     .label = "|en|VALUE f LOW|de|WERT f MIN|fr|VAL. FREQ. MIN|it|FREQUENZA AL MIN",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.rule = &kFrequencyScaleUnit},
     .actions = {kUpdateNotice},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = real(-1E+21), .max = real(1E+21)}},
    {.name = "FREQOUTPENDVAL",
     .label = "|en|VALUE f HIGH|de|WERT f MAX|fr|VAL. FREQ. MAX|it|FREQUENZA AL MAX",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.rule = &kFrequencyScaleUnit},
     .actions = {kUpdateNotice},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = real(-1E+21), .max = real(1E+21)}},
    {.name = "FREQOUTPSIGNAL",
     .label = kSignalLabel,
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated, .size = 1, .max_enum = 1, .rows = {{0, kPositive}, {1, kNegative}}}},
    {.name = "FREQOUTPTIMECONST",
     .label = "|en|TIME CONSTANT|de|ZEITKONSTANTE|fr|CONSTANTE TEMPS|it|COSTANTE TEMPO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|s"},
     .type = {.code = kFloat, .display = "5.2f", .edit = "5.2f", .min = integer(0), .max = integer(100)}},
    {.name = "FREQOUTPFAILSAFEMODE",
     .label = kFailsafeLabel,
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {kUpdateNotice},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 3,
              .rows = {{0, kFallbackValue},
                       {1, "|en|FAILSAFE LEVEL|de|STÖRPEGEL|fr|NIVEAU DEFAUT|it|LIVELLO SICUREZ."},
                       {2, kHoldValue},
                       {3, kActualValue}}}},
    {.name = "FREQOUTPFAILSAFEVAL",
     .label = "|en|FAILSAFE VALUE|de|WERT STÖRPEGEL|fr|VALEUR SI DEF.|it|VALORE FAILSAFE",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|Hz"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(0), .max = integer(1250)}},
    {.name = "FREQOUTPNOMINALVAL",
     .label = "|en|ACTUAL FREQ.|de|ISTWERT FREQ.|fr|LECTURE FREQ.|it|FREQ.ATTUALE",
     .classes = {kClass2, kDynamic},
     .handling = Handling::Read,
     .unit = {.constant = "|en|Hz"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(0), .max = real(1E+21)}},
    {.name = "FREQOUTPSIMMODE",
     .label = "|en|SIMULATION FREQ.|de|SIMULATION FREQ.|fr|SIMUL.FREQUENCE|it|SIMULAZ.FREQUENZ",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {kUpdateNotice},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 1, .rows = {{0, kOff}, {1, kOn}}}},
    {.name = "FREQOUTPSIMVAL",
     .label = "|en|VALUE SIM.FREQ.|de|WERT SIMUL.FREQ|fr|FREQ. SIMULEE|it|VALORE SIM.FREQ.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|Hz"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(0), .max = integer(1250)}},
    {.name = "PULSEOUTPASSIGN",
     .label = "|en|ASSIGN PULSE|de|ZUORDNG.IMPULS|fr|ASSIGN PULSE|it|ASSEGN.IMPULSO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {kUpdateNotice},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 5, .rows = {{0, kOff}, {2, kMassFlow}, {5, kVolumeFlow}}}},
    {.name = "PULSEOUTPVAL",
     .label = "|en|PULSE VALUE|de|IMPULSWERTIGKEIT|fr|VALEUR IMPULSION|it|VALORE IMPULSO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.rule = &kPulseValueUnit},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(0), .max = real(1E+21)}},
    {.name = "PULSEOUTPWIDTH",
     .label = "|en|PULSE WIDTH|de|IMPULSBREITE|fr|DUREE IMPULSION|it|AMPIEZZA IMPULSO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|ms"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = real(0.5), .max = integer(2000)}},
    {.name = "PULSEOUTPSIGNAL",
     .label = kSignalLabel,
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated, .size = 1, .max_enum = 1, .rows = {{0, kPositive}, {1, kNegative}}}},
    {.name = "PULSEOUTPFAILSAFEMODE",
     .label = kFailsafeLabel,
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 3,
              .rows = {{0, kFallbackValue}, {2, kHoldValue}, {3, kActualValue}}}},
    // The symmetric mode is offered only when the device allows it; the
    // method that finds out runs before the edit.
    {.name = "FREQOUTPMEASURINGMODE",
     .label = "|en|FREQUENCY|de|FREQUENZ|fr|FREQUENCE|it|FREQUENZA",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PreEdit, {"IsFreqSymmetry"}}},
     .actions_after_label = true,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, kStandard}, {1, kSymmetry, "", cond::frequencySymmetry}}}},
    {.name = "PULSEOUTPMEASURINGMODE",
     .label = "|en|PULSE|de|IMPULS|fr|IMPULSION|it|IMPULSO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated, .size = 1, .max_enum = 1, .rows = {{0, kStandard}, {1, kSymmetry}}}},
};

}  // namespace

// The macro gets the array itself and no row count, and it stands outside the unnamed namespace
// because kPulseFreqOutput has internal linkage. The rows refer to the unit rules by address,
// which works in a constexpr table because those rules are namespace-scope constants with static
// storage.
ZEB_VARIABLE_BLOCK(pulseFreqOutputVariables, kPulseFreqOutput)

}  // namespace zeb::vars
