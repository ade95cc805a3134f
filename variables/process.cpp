// Process parameters: the low-flow cutoff, the empty-pipe detection, the zero
// point, the density adjustment and storing or restoring the original data.
//
// The density set value is kept within ten percent of the measured density:
// its range follows the current measured density, and measuring the fluid can
// be started only while the set value lies in that window.
#include "variables/blocks.h"
#include "variables/conditions.h"
#include "variables/reader.h"
#include "variables/texts.h"
#include "variables/units.h"

namespace zeb::vars {
namespace {

using text::kCancel;

// The check below looks the variable up by this string, while its row in kProcess spells the name
// out again. Renaming the variable means changing both places, because nothing ties them together
// at compile time.
constexpr const char* kSetValue = "PROCPARADENSITYSETVAL";
// The window check and the limits of the set value's row both use this name, so the two follow the
// same measured variable.
constexpr const char* kDensity = "MEASVARDENSITY";

// a <= b and a >= b as values for And (null stays null).
Var atMost(const Var& a, const Var& b) {
    // Not greater than is worked out as "b is not less than a", so one less() call also covers
    // equality. With a and b both 1100, less(b, a) is false and the result is true.
    Tri above = less(b, a);
    // Null has to be tested first. Comparing it with Tri::False straight away would turn an
    // undecidable comparison into a plain false.
    return above == Tri::Null ? Var::null() : Var::boolean(above == Tri::False);
}
// Swapping the arguments is enough, since a >= b says the same as b <= a, and null passes through
// unchanged.
Var atLeast(const Var& a, const Var& b) { return atMost(b, a); }

// The density set value lies within 0.9 to 1.1 times the measured density,
// both bounds included; every operand is read anew.
bool setValueInDensityWindow(Reader& r) {
    // With a measured density of 1000 the bounds are 1100 and 900: a set value of 1050 passes both
    // comparisons, 1150 fails the upper one and 850 the lower one. With a density of 0 both bounds
    // are 0, so only a set value of 0 passes.
    Var set = r.value(kSetValue);
    Var upper = atMost(set, r.times(kDensity, 1.1));
    // The second read can return a different value from the first if the variable changes in
    // between. Giving it a statement of its own also fixes the order as set value, density, set
    // value, density, which C++ would not guarantee for two reads within one argument list.
    set = r.value(kSetValue);
    Var lower = atLeast(set, r.times(kDensity, 0.9));
    // Both comparisons are finished by now, so a failed upper bound does not save the reads for
    // the lower one. A density that is no number makes both bounds null, and the window then does
    // not hold.
    return holds(all(AllOf() << upper << lower));
}

// This is the condition on the START row of PROCPARADENSITYADJ. Code 1 is START in
// PROCPARAMEASUREFLUID, so a value of 0, which is the cancel row, leaves the condition false.
bool fluidMeasured(Reader& r) { return holds(r.eq("PROCPARAMEASUREFLUID", 1)); }

// The cutoff's on-value is a mass or a volume flow, as assigned.
constexpr UnitRule kCutoffUnit{
    .selector = "PROCPARAASSIGNLOWFLOW",
    .cases = {{1, &units::massFlow}, {2, &units::volumeFlow}},
};

// Code 1 in the zero point adjustment, the fluid measurement and the density adjustment, where
// code 0 is always the cancel text.
constexpr const char* kStart = "|en|START|de|START|fr|DEPART|it|AVVIO";
// Code 0 in both the restore and the store variable, with kYes as code 1.
constexpr const char* kNo = "|en|NO|de|NEIN|fr|NON|it|NO";
constexpr const char* kYes = "|en|YES|de|JA|fr|OUI|it|SI";

// The density rows build on each other: START for measuring the fluid needs the set value inside
// the window, and START for the density adjustment needs the fluid measurement to read 1. The set
// value's limits repeat the factors 0.9 and 1.1 from setValueInDensityWindow, so both places must
// change together. In the enumerated rows max_enum is the highest code and has to grow with a new
// code. C++ requires the designators in a row to follow the order in which VariableDef declares
// its fields.
constexpr VariableDef kProcess[] = {
    // Its codes (1 mass, 2 volume flow) are not those of the output assignment (2, 5).
    {.name = "PROCPARAASSIGNLOWFLOW",
     .label = "|en|ASSIGN LF-CUTOFF|de|ZUORD.SCHLEICHM.|fr|AFFEC.DEBI.FUITE|it|ASS.TAG.BAS.POR.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 2,
              .rows = {
                  {0, "|en|OFF|de|AUS|fr|ARRET|it|INATTIVO"},
                  {1, "|en|MASS FLOW|de|MASSEFLUSS|fr|DEBIT MASSIQUE|it|PORTATA MASSICA"},
                  {2, "|en|VOLUME FLOW|de|VOLUMENFLUSS|fr|DEBIT VOLUMIQUE|it|PORTATA VOLUMETR"},
              }}},
    {.name = "PROCPARALOWFLOWCUTONVAL",
     .label = "|en|ON-VAL.LF-CUTOFF|de|EINPKT SCHLEICHM|fr|VAL.ON.DEBI.FUIT|it|VAL.ECC.T.B.POR.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.rule = &kCutoffUnit},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(0), .max = real(1E+21)}},
    {.name = "PROCPARALOWFLOWCUTHYST",
     .label = "|en|OFFVAL.LF-CUTOFF|de|AUSPKT SCHLEICHM|fr|VAL.OFF DEBI.FUI|it|VAL.DISEC.T.B.P.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|%"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(0), .max = integer(100)}},
    {.name = "PROCPARAEPD",
     .label = "|en|EMPTY PIPE DET.|de|MSÜ|fr|DET.PRES.PRODUIT|it|RILEV.TUBO VUOTO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, "|en|OFF|de|AUS|fr|ARRET|it|INATTIVO"}, {1, "|en|ON|de|EIN|fr|MARCHE|it|ATTIVO"}}}},
    {.name = "PROCPARAEPDEMPTYADJUST",
     .label = "|en|EPD VALUE LOW|de|MSÜ WERT TIEF|fr|EPD VALUE LOW|it|EPD VALUE LOW",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.table = &units::density},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(0), .max = real(1E+21)}},
    {.name = "PROCPARAEPDFULLADJUST",
     .label = "|en|EPD VALUE HIGH|de|MSÜ WERT HOCH|fr|EPD VALUE HIGH|it|EPD VALUE HIGH",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.table = &units::density},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(0), .max = real(1E+21)}},
    {.name = "PROCPARAEPDRESPONSETIME",
     .label = "|en|EPD RESPONSETIME|de|MSÜ ANSPRECHZEIT|fr|TPS.REPONSE DPP|it|TEMPO RISP.TUB.V",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|s"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(1), .max = integer(60)}},
    {.name = "PROCPARAZEROPOINTADJ",
     .label = "|en|ZEROPOINT ADJUST|de|NULLPUNKT ABGL.|fr|AJUSTEMENT ZERO|it|CORR.STATIC.ZERO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 1, .rows = {{0, kCancel}, {1, kStart}}}},
    {.name = "PROCPARAZEROPOINT",
     .label = "|en|ZEROPOINT|de|NULLPUNKT|fr|ZERO|it|PUNTO DI ZERO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .writable = cond::administrator,
     .unit = {.constant = "|en|"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = real(-1E+21), .max = real(1E+21)}},
    {.name = "PROCPARADENSITYSETVAL",
     .label = "|en|DENSITY SET VAL|de|SOLLWERT DICHTE|fr|DENSITY SET VAL|it|DENSITY SET VAL",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .unit = {.table = &units::density},
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kFloat,
              .display = "7.6f",
              .edit = "7.6f",
              .min = scaled(kDensity, 0.9),
              .max = scaled(kDensity, 1.1)}},
    {.name = "PROCPARAMEASUREFLUID",
     .label = "|en|MEASURE FLUID|de|MESSST.AUSMESSEN|fr|MEASURE FLUID|it|MEASURE FLUID",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, kCancel}, {1, kStart, "", setValueInDensityWindow}}}},
    {.name = "PROCPARADENSITYADJ",
     .label = "|en|DENSITY ADJUST|de|DICHTEABGLEICH|fr|DENSITE AJUST.|it|CORREZ.DENSITA",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, kCancel}, {1, kStart, "", fluidMeasured}}}},
    {.name = "PROCPARARESTOREORIG",
     .label = "|en|RESTORE ORIGINAL|de|ORIG.WIEDERHERST|fr|RESTORE ORIGINAL|it|RESTORE ORIGINAL",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 1, .rows = {{0, kNo}, {1, kYes}}}},
    {.name = "PROCPARASTOREORIG",
     .label = "|en|STORE ORIGINAL|de|STORE ORIGINAL|fr|STORE ORIGINAL|it|STORE ORIGINAL",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated, .size = 1, .max_enum = 1, .rows = {{0, kNo}, {1, kYes}}}},
};

}  // namespace

// kProcess sits in the unnamed namespace and cannot be named from other source files, so the table
// is handed on here, after that namespace is closed.
ZEB_VARIABLE_BLOCK(processVariables, kProcess)

}  // namespace zeb::vars
