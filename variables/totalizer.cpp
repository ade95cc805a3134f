// The totalizer (TOT…): what it counts (mass or volume), the resettable sum
// with its overflow, the inventory sum in kilograms that only service and
// administrator see, and how it behaves on failure. Sums and overflows can be
// written only with administrator access. The two unit variables are with the
// system units.
#include "variables/blocks.h"
#include "variables/conditions.h"
#include "variables/units.h"

namespace zeb::vars {
namespace {

// The sum's unit follows the unit variable of the quantity counted; any other
// assignment leaves it empty.
constexpr UnitRule kSumUnit{.selector = "TOTASSIGN",
                            .cases = {{1, &units::totalizerMass}, {2, &units::totalizerVolume}}};
// Uses the same selector as the sum's rule, so a change of TOTASSIGN moves both units together: 1
// gives the mass unit and the mass overflow unit, 2 the two volume units. The overflow has a unit
// of its own because it counts in larger steps than the sum. The inventory entries use neither
// rule, since they stay in kilograms whatever is assigned.
constexpr UnitRule kOverflowUnit{.selector = "TOTASSIGN",
                                 .cases = {{1, &units::totalizerMassOverflow}, {2, &units::totalizerVolumeOverflow}}};

// Lower limit of all six floating-point entries in the table. It is negative, so sums below zero
// are accepted.
constexpr Num kLowest = real(-1E+21);
// The matching upper limit. Neither bound depends on the unit, so both stay the same when the
// totalizer is switched from mass to volume.
constexpr Num kHighest = real(1E+21);

// TOTASSIGN has no row 0, so one of the two quantities is always the choice, whereas TOTMODE
// starts at 0. Each running sum is paired with an overflow: an inventory overflow of 3 stands for
// 30,000,000 kg, to be read along with TOTSUMINVENT. TOTSUM and TOTSUMTOT share kSumUnit, so they
// show the same unit. Where writable is set, it narrows a ReadWrite entry to the administrator for
// writing and does not affect reading. In TOTFAILSAFEMODE the condition sits on row 3 alone, so
// the other three choices stay open to everyone who may edit it.
constexpr VariableDef kTotalizer[] = {
    {.name = "TOTASSIGN",
     .label = "|en|ASSIGN TOTALIZER|de|ZUORDNUNG ZÄHLER|fr|AFFECTATION TOT|it|CONFIG.TOTALIZ.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .actions = {{ActionKind::PostEdit, {"give_update_notice"}}},
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 2,
              .rows = {{1, "|en|MASS FLOW|de|MASSEFLUSS|fr|DEBIT MASSIQUE|it|PORTATA MASSICA"},
                       {2, "|en|VOLUME FLOW|de|VOLUMENFLUSS|fr|DEBIT VOLUMIQUE|it|PORTATA VOLUMETR"}}}},
    {.name = "TOTSUM",
     .label = "|en|SUM|de|SUMME|fr|SUM|it|SOMMA",
     .classes = {kClass2, kDynamic},
     .handling = Handling::ReadWrite,
     .writable = cond::administrator,
     .unit = {.rule = &kSumUnit},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = kLowest, .max = kHighest}},
    {.name = "TOTOVERFLOW",
     .label = "|en|OVERFLOW|de|ÜBERLAUF|fr|SUR DEBIT|it|SUPERAMENTO PORT",
     .classes = {kClass2, kDynamic},
     .handling = Handling::ReadWrite,
     .writable = cond::administrator,
     .unit = {.rule = &kOverflowUnit},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = kLowest, .max = kHighest}},
    {.name = "TOTSUMTOT",
     .label = "|en|TOTALIZER",
     .classes = {kClass2, kDynamic},
     .handling = Handling::ReadWrite,
     .unit = {.rule = &kSumUnit},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = kLowest, .max = kHighest}},
    {.name = "TOTRST",
     .label = "|en|RESET TOTAL.|de|RESET ZÄHLER|fr|RAZ TOTALIS.|it|RESET TOTALIZZ.",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 1,
              .rows = {{0, "|en|NO|de|NEIN|fr|NON|it|NO"}, {1, "|en|YES|de|JA|fr|OUI|it|SI"}}}},
    // Switching the totalizer off on failure is left to the administrator.
    {.name = "TOTFAILSAFEMODE",
     .label = "|en|FAILSAFE MODE|de|FEHLERVERHALTEN|fr|MODE DEFAUT|it|MODO SICUREZZA",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 3,
              .rows = {{0, "|en|STOP|de|ANHALTEN|fr|STOP|it|STOP"},
                       {1, "|en|ACTUAL VALUE|de|AKTUELLER WERT|fr|VAL. INSTANTANEE|it|VALORE ATTUALE"},
                       {2, "|en|HOLD VALUE|de|LETZTER WERT|fr|BLOCAGE DERN.VAL|it|ULTIMO VALORE"},
                       {3, "|en|OFF|de|AUS|fr|ARRET|it|INATTIVO", "", cond::administrator}}}},
    {.name = "TOTSUMINVENT",
     .label = "|en|SUM INVENTORY|de|SUMME INVENTAR|fr|TOTAL GENERAL|it|SOMMA INVENTARIO",
     .classes = {kClass2, kDynamic},
     .handling = Handling::ReadWrite,
     .writable = cond::administrator,
     .unit = {.constant = "|en|kg"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = kLowest, .max = kHighest}},
    // Counts whole units of 10^7 kg.
    {.name = "TOTOVERFLOWINVENT",
     .label = "|en|OVERFL. INVENT.|de|ÜBERLAUF INVENT.|fr|DEPASS.TOT.GEN.|it|INVENT. SUPERAM.",
     .classes = {kClass2, kDynamic},
     .handling = Handling::ReadWrite,
     .writable = cond::administrator,
     .unit = {.constant = "|en|E7 kg"},
     .type = {.code = kFloat, .display = "7.0f", .edit = "7.0f", .min = kLowest, .max = kHighest}},
    {.name = "TOTSUMINVENTTOT",
     .label = "|en|INVENTORY",
     .classes = {kClass2, kDynamic},
     .handling = Handling::ReadWrite,
     .unit = {.constant = "|en|kg"},
     .type = {.code = kFloat, .display = "7.6f", .edit = "7.6f", .min = kLowest, .max = kHighest}},
    {.name = "TOTMODE",
     .label = "|en|TOTALIZER|de|ZÄHLER",
     .classes = {kClass2},
     .handling = Handling::ReadWrite,
     .type = {.code = kEnumerated,
              .size = 1,
              .max_enum = 2,
              .rows = {{0, "|en|BALANCE"}, {1, "|en|FORWARD"}, {2, "|en|REVERSE"}}}},
};

}  // namespace

// Makes the table available as totalizerVariables. Both unit rules look up TOTASSIGN by its text,
// so renaming that entry without changing the selectors would cut the sums and the overflow off
// from their units.
ZEB_VARIABLE_BLOCK(totalizerVariables, kTotalizer)

}  // namespace zeb::vars
