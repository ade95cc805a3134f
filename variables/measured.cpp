// The measured values (MEASVAR…) that the device reports, each in the unit its
// system unit variable selects; the displayed flow direction and test point;
// and the switches that put a measured value into the device's cyclic
// transfer (…CYCASSIGN, and a second set …CYCASSIGNESS).
#include "variables/blocks.h"
#include "variables/units.h"

namespace zeb::vars {
namespace {

// Used by mass flow, volume flow, temperature and the test point. The negative lower limit keeps
// reverse flow and temperatures below zero in range. Density spells out its own type with a
// minimum of 0, so a change of format or upper limit here does not reach it.
constexpr TypeDef kValue{.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = real(-1E+21), .max = real(1E+21)};

// Every assignment switch: on or off, nothing else.
constexpr TypeDef kSwitch{.code = kEnumerated,
                          .size = 1,
                          .max_enum = 1,
                          .rows = {{0, "|en|OFF|de|AUS|fr|ARRET|it|INATTIVO"},
                                   {1, "|en|ON|de|EIN|fr|MARCHE|it|ATTIVO"}}};

// Each of these labels serves two rows, the …CYCASSIGN switch and its …CYCASSIGNESS counterpart,
// so an edit changes both. They have to be constexpr because the constexpr table below takes them
// in. The measured values carry their own labels in four languages and are not affected.
constexpr const char* kVolumeFlow = "|en|VOLUME FLOW";
constexpr const char* kMassFlow = "|en|MASS FLOW";
// The rows that use this text are named STDVOLFLOW, although it reads COR.; the STDDENSITY rows
// likewise show REF.
constexpr const char* kStdVolumeFlow = "|en|COR. VOLUME FLOW";
constexpr const char* kDensity = "|en|DENSITY";
constexpr const char* kStdDensity = "|en|REF. DENSITY";
constexpr const char* kTemperature = "|en|TEMPERATURE";
// For this quantity, as for the two below, the block holds only the switches and no measured
// value.
constexpr const char* kRheoFlow = "|en|RHEO FLOW";
constexpr const char* kFlowIndex = "|en|FLOW INDEX";
constexpr const char* kDynViscosity = "|en|DYN. VISCOSITY";

// The first four rows are read-only and take their unit from a table. Packing numbers the tables
// in the order it meets them, by address: mass flow 0, volume flow 1, density 2, temperature 3,
// and -1 for the rows without one. A unit code that its table lacks leaves the unit text empty.
// The flow direction and the test point can also be written; of these two only the test point is
// kDynamic.
constexpr VariableDef kMeasured[] = {
    {.name = "MEASVARMASSFLOW",
     .label = "|en|MASS FLOW|de|MASSEFLUSS|fr|DEBIT MASSIQUE|it|PORTATA MASSICA",
     .classes = {kClass2, kDynamic},
     .handling = Handling::Read,
     .unit = {.table = &units::massFlow},
     .type = kValue},
    {.name = "MEASVARVOLFLOW",
     .label = "|en|VOLUME FLOW|de|VOLUMENFLUSS|fr|DEBIT VOLUMIQUE|it|PORTATA VOLUMETR",
     .classes = {kClass2, kDynamic},
     .handling = Handling::Read,
     .unit = {.table = &units::volumeFlow},
     .type = kValue},
    // A density is never negative.
    {.name = "MEASVARDENSITY",
     .label = "|en|DENSITY|de|DICHTE|fr|DENSITE|it|DENSITA",
     .classes = {kClass2, kDynamic},
     .handling = Handling::Read,
     .unit = {.table = &units::density},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = integer(0), .max = real(1E+21)}},
    {.name = "MEASVARTEMPERATURE",
     .label = "|en|TEMPERATURE|de|TEMPERATUR|fr|TEMPERATURE|it|TEMPERATURA",
     .classes = {kClass2, kDynamic},
     .handling = Handling::Read,
     .unit = {.table = &units::temperature},
     .type = kValue},
    {.name = "MEASVARDISPFLOWDIRECTION",
     .label = "|en|FLOW DIRECTION|de|DURCHFL.RICHTUNG|fr|SENS DE PASSAGE|it|DIREZIONE FLUSSO",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, "|en|FORWARD|de|VORWÄRTS|fr|POSITIF|it|NORMALEFRECCIA"},
                       {1, "|en|REVERSE|de|RÜCKWÄRTS|fr|NEGATIF|it|INVERSAINDIETRO"}}}},
    {.name = "MEASVARDISPTESTPOINT",
     .label = "|en|TESTPOINT",
     .classes = {kClass2, kDynamic},
     .handling = Handling::ReadWrite,
     .type = kValue},

    {.name = "MEASVARVOLFLOWCYCASSIGN", .label = kVolumeFlow,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARMASSFLOWCYCASSIGN", .label = kMassFlow,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARSTDVOLFLOWCYCASSIGN", .label = kStdVolumeFlow,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARDENSITYCYCASSIGN", .label = kDensity,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARSTDDENSITYCYCASSIGN", .label = kStdDensity,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARTEMPERATURECYCASSIGN", .label = kTemperature,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARRHEOFLOWCYCASSIGN", .label = kRheoFlow,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARFLOWINDEXCYCASSIGN", .label = kFlowIndex,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARDYNVISCOSITYCYCASSIGN", .label = kDynViscosity,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},

    {.name = "MEASVARVOLFLOWCYCASSIGNESS", .label = kVolumeFlow,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARMASSFLOWCYCASSIGNESS", .label = kMassFlow,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARSTDVOLFLOWCYCASSIGNESS", .label = kStdVolumeFlow,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARDENSITYCYCASSIGNESS", .label = kDensity,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARSTDDENSITYCYCASSIGNESS", .label = kStdDensity,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARTEMPERATURECYCASSIGNESS", .label = kTemperature,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARRHEOFLOWCYCASSIGNESS", .label = kRheoFlow,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARFLOWINDEXCYCASSIGNESS", .label = kFlowIndex,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
    {.name = "MEASVARDYNVISCOSITYCYCASSIGNESS", .label = kDynViscosity,
     .classes = {kClass2}, .handling = Handling::ReadWrite, .type = kSwitch},
};

}  // namespace

// Sharing kSwitch saves source text, not packed rows: the flow direction takes enum rows 0 and 1,
// and each of the 18 switches appends its own two, 38 in all. Row order does not affect rowAt(),
// which goes by registration position: a variable at position 70 is tested in word 1, bit 6, and
// its row is found by adding the held bits below bit 6 to held_before[1]. Row numbers are 8-bit,
// so the array must stay below 255 rows.
ZEB_VARIABLE_BLOCK(measuredVariables, kMeasured)

}  // namespace zeb::vars
