// The unit texts that other variables show, each following the code of one
// unit variable (the device's own unit codes, counted from 0). A flow unit's
// code is 4 × u + t: u the code of the mass or volume unit, t the time base
// (0 /s, 1 /m, 2 /h, 3 /d). Constants only: the variable blocks pack what
// they use of them at compile time.
#pragma once

#include "variables/model.h"

namespace zeb::vars::units {

// Row descriptions of the unit variables; English only.
inline constexpr UnitCode kMassFlowCodes[] = {
    {0, "|en|g/s"},        {1, "|en|g/m"},    {2, "|en|g/h"},        {3, "|en|g/d"},        {4, "|en|kg/s"},
    {5, "|en|kg/m"},       {6, "|en|kg/h"},   {7, "|en|kg/d"},       {8, "|en|t/s"},        {9, "|en|t/m"},
    {10, "|en|t/h"},       {11, "|en|t/d"},   {12, "|en|oz/s (US)"}, {13, "|en|oz/m (US)"}, {14, "|en|oz/h (US)"},
    {15, "|en|oz/d (US)"}, {16, "|en|lb/s"},  {17, "|en|lb/m"},      {18, "|en|lb/h"},      {19, "|en|lb/d"},
    {20, "|en|ton/s"},     {21, "|en|ton/m"}, {22, "|en|ton/h"},     {23, "|en|ton/d"},
};

// The code here is the u of the mass flow codes: kg is 1, so kg/h is 4 × 1 + 2 = 6. Both
// SYSUNITMASS and TOTUNITMASS take their rows from this table, and the per-pulse and overflow
// texts below repeat its six codes in the same order, so a change to one means a change to all.
inline constexpr UnitCode kMassCodes[] = {
    {0, "|en|g"}, {1, "|en|kg"}, {2, "|en|t"}, {3, "|en|oz (US)"}, {4, "|en|lb"}, {5, "|en|ton"},
};

// Four rows for each of the 21 volume units, in the order of kVolumeCodes. Going back from a code,
// 46 / 4 is 11 with remainder 2, which gives US gal and /h. The time base stands before a
// qualifier, as in "US bbl/s BEER", so these texts cannot be made by adding a suffix to the volume
// texts.
inline constexpr UnitCode kVolumeFlowCodes[] = {
    {0, "|en|cm³/s"},
    {1, "|en|cm³/m"},
    {2, "|en|cm³/h"},
    {3, "|en|cm³/d"},
    {4, "|en|dm³/s"},
    {5, "|en|dm³/m"},
    {6, "|en|dm³/h"},
    {7, "|en|dm³/d"},
    {8, "|en|m³/s"},
    {9, "|en|m³/m"},
    {10, "|en|m³/h"},
    {11, "|en|m³/d"},
    {12, "|en|ml/s"},
    {13, "|en|ml/m"},
    {14, "|en|ml/h"},
    {15, "|en|ml/d"},
    {16, "|en|l/s"},
    {17, "|en|l/m"},
    {18, "|en|l/h"},
    {19, "|en|l/d"},
    {20, "|en|hl/s"},
    {21, "|en|hl/m"},
    {22, "|en|hl/h"},
    {23, "|en|hl/d"},
    {24, "|en|Ml/s MEGA"},
    {25, "|en|Ml/m MEGA"},
    {26, "|en|Ml/h MEGA"},
    {27, "|en|Ml/d MEGA"},
    {28, "|en|cc/s"},
    {29, "|en|cc/m"},
    {30, "|en|cc/h"},
    {31, "|en|cc/d"},
    {32, "|en|af/s"},
    {33, "|en|af/m"},
    {34, "|en|af/h"},
    {35, "|en|af/d"},
    {36, "|en|ft³/s"},
    {37, "|en|ft³/m"},
    {38, "|en|ft³/h"},
    {39, "|en|ft³/d"},
    {40, "|en|ozf/s"},
    {41, "|en|ozf/m"},
    {42, "|en|ozf/h"},
    {43, "|en|ozf/d"},
    {44, "|en|US gal/s"},
    {45, "|en|US gal/m"},
    {46, "|en|US gal/h"},
    {47, "|en|US gal/d"},
    {48, "|en|US Mgal/s"},
    {49, "|en|US Mgal/m"},
    {50, "|en|US Mgal/h"},
    {51, "|en|US Mgal/d"},
    {52, "|en|US bbl/s NORM."},
    {53, "|en|US bbl/m NORM."},
    {54, "|en|US bbl/h NORM."},
    {55, "|en|US bbl/d NORM."},
    {56, "|en|US bbl/s BEER"},
    {57, "|en|US bbl/m BEER"},
    {58, "|en|US bbl/h BEER"},
    {59, "|en|US bbl/d BEER"},
    {60, "|en|US bbl/s PETR."},
    {61, "|en|US bbl/m PETR."},
    {62, "|en|US bbl/h PETR."},
    {63, "|en|US bbl/d PETR."},
    {64, "|en|US bbl/s TANK"},
    {65, "|en|US bbl/m TANK"},
    {66, "|en|US bbl/h TANK"},
    {67, "|en|US bbl/d TANK"},
    {68, "|en|imp.gal/s"},
    {69, "|en|imp.gal/m"},
    {70, "|en|imp.gal/h"},
    {71, "|en|imp.gal/d"},
    {72, "|en|imp.Mgal/s"},
    {73, "|en|imp.Mgal/m"},
    {74, "|en|imp.Mgal/h"},
    {75, "|en|imp.Mgal/d"},
    {76, "|en|imp.bbl/s BEER"},
    {77, "|en|imp.bbl/m BEER"},
    {78, "|en|imp.bbl/h BEER"},
    {79, "|en|imp.bbl/d BEER"},
    {80, "|en|imp.bbl/s PETR."},
    {81, "|en|imp.bbl/m PETR."},
    {82, "|en|imp.bbl/h PETR."},
    {83, "|en|imp.bbl/d PETR."},
};

// The position of a unit here fixes its flow codes: l is 4, so l/s to l/d are 16 to 19. A unit put
// in the middle would shift every later flow code by four and break the match with the device's
// codes. "MEGA" keeps Ml apart from ml, which otherwise differs only in case.
inline constexpr UnitCode kVolumeCodes[] = {
    {0, "|en|cm³"},
    {1, "|en|dm³"},
    {2, "|en|m³"},
    {3, "|en|ml"},
    {4, "|en|l"},
    {5, "|en|hl"},
    {6, "|en|Ml MEGA"},
    {7, "|en|cc"},
    {8, "|en|af"},
    {9, "|en|ft³"},
    {10, "|en|ozf"},
    {11, "|en|US gal"},
    {12, "|en|US Mgal"},
    {13, "|en|US bbl NORM.FL."},
    {14, "|en|US bbl BEER"},
    {15, "|en|US bbl PETROCH."},
    {16, "|en|US bbl TANK"},
    {17, "|en|imp.gal"},
    {18, "|en|imp.Mgal"},
    {19, "|en|imp.bbl BEER"},
    {20, "|en|imp.bbl PETROCH."},
};

// Density units have one code each, with no time base rule: kg/l is simply 3. These are the
// choices of SYSUNITDENSITY itself; rows 5 to 10 are spelled differently in kDensityTexts, which
// other variables show.
inline constexpr UnitCode kDensityCodes[] = {
    {0, "|en|g/cm³"},
    {1, "|en|g/cc"},
    {2, "|en|kg/dm³"},
    {3, "|en|kg/l"},
    {4, "|en|kg/m³"},
    {5, "|en|SD4øC"},
    {6, "|en|SD15øC"},
    {7, "|en|SD20øC"},
    {8, "|en|SG4øC"},
    {9, "|en|SG15øC"},
    {10, "|en|SG20øC"},
    {11, "|en|lb/ft³"},
    {12, "|en|lb/US gal"},
    {13, "|en|lb/US bbl NORM."},
    {14, "|en|lb/US bbl BEER"},
    {15, "|en|lb/US bbl PETR."},
    {16, "|en|lb/US bbl TANK"},
    {17, "|en|lb/imp.gal"},
    {18, "|en|lb/imp.bbl BEER"},
    {19, "|en|lb/imp.bbl PETR."},
};

// The rows spell out the scale name for the person choosing a unit; kTemperatureTexts has the
// short form under the same codes.
inline constexpr UnitCode kTemperatureCodes[] = {
    {0, "|en|°C (CELSIUS)"},
    {1, "|en|K (KELVIN)"},
    {2, "|en|°F (FAHRENHEIT)"},
    {3, "|en|R (RANKINE)"},
};

// Rows for SYSUNITNOMINALDIAMETER alone: none of the UnitTable constants below follows that
// variable. With codes 0 and 1, its max_enum is 1.
inline constexpr UnitCode kNominalDiameterCodes[] = {
    {0, "|en|MILLIMETER"},
    {1, "|en|INCH"},
};

// Unit texts that differ from the row descriptions.
inline constexpr UnitCode kDensityTexts[] = {
    {0, "|en|g/cm³"},
    {1, "|en|g/cc"},
    {2, "|en|kg/dm³"},
    {3, "|en|kg/l"},
    {4, "|en|kg/m³"},
    {5, "|en|SD4°C"},
    {6, "|en|SD15°C"},
    {7, "|en|SD20°C"},
    {8, "|en|SG4°C"},
    {9, "|en|SG15°C"},
    {10, "|en|SG20°C"},
    {11, "|en|lb/ft³"},
    {12, "|en|lb/US gal"},
    {13, "|en|lb/US bbl NORM."},
    {14, "|en|lb/US bbl BEER"},
    {15, "|en|lb/US bbl PETR."},
    {16, "|en|lb/US bbl TANK"},
    {17, "|en|lb/imp.gal"},
    {18, "|en|lb/imp.bbl BEER"},
    {19, "|en|lb/imp.bbl PETR."},
};

// Code 2 reads "°F" here and "°F (FAHRENHEIT)" in kTemperatureCodes; the codes have to stay the
// same in both.
inline constexpr UnitCode kTemperatureTexts[] = {
    {0, "|en|°C"},
    {1, "|en|K"},
    {2, "|en|°F"},
    {3, "|en|R"},
};

// Same codes as kMassCodes, so code 1 turns "kg" into "kg/P".
inline constexpr UnitCode kMassPerPulseTexts[] = {
    {0, "|en|g/P"}, {1, "|en|kg/P"}, {2, "|en|t/P"}, {3, "|en|oz (US)/P"}, {4, "|en|lb/P"}, {5, "|en|ton/P"},
};

// The suffix follows the whole unit text, qualifier included: code 14 is "US bbl BEER/P", unlike
// the flow text "US bbl/s BEER". The codes are those of kVolumeCodes.
inline constexpr UnitCode kVolumePerPulseTexts[] = {
    {0, "|en|cm³/P"},
    {1, "|en|dm³/P"},
    {2, "|en|m³/P"},
    {3, "|en|ml/P"},
    {4, "|en|l/P"},
    {5, "|en|hl/P"},
    {6, "|en|Ml MEGA/P"},
    {7, "|en|cc/P"},
    {8, "|en|af/P"},
    {9, "|en|ft³/P"},
    {10, "|en|ozf/P"},
    {11, "|en|US gal/P"},
    {12, "|en|US Mgal/P"},
    {13, "|en|US bbl NORM.FL./P"},
    {14, "|en|US bbl BEER/P"},
    {15, "|en|US bbl PETROCH./P"},
    {16, "|en|US bbl TANK/P"},
    {17, "|en|imp.gal/P"},
    {18, "|en|imp.Mgal/P"},
    {19, "|en|imp.bbl BEER/P"},
    {20, "|en|imp.bbl PETROCH./P"},
};

// Same codes as kMassCodes with a prefix, so code 1 gives "E7 kg" where the totalizer itself shows
// "kg".
inline constexpr UnitCode kMassOverflowTexts[] = {
    {0, "|en|E7 g"}, {1, "|en|E7 kg"}, {2, "|en|E7 t"}, {3, "|en|E7 oz (US)"}, {4, "|en|E7 lb"}, {5, "|en|E7 ton"},
};

// Mirrors kVolumeCodes row for row; a code missing here would leave the overflow without a text
// for a unit that TOTUNITVOL offers.
inline constexpr UnitCode kVolumeOverflowTexts[] = {
    {0, "|en|E7 cm³"},
    {1, "|en|E7 dm³"},
    {2, "|en|E7 m³"},
    {3, "|en|E7 ml"},
    {4, "|en|E7 l"},
    {5, "|en|E7 hl"},
    {6, "|en|E7 Ml MEGA"},
    {7, "|en|E7 cc"},
    {8, "|en|E7 af"},
    {9, "|en|E7 ft³"},
    {10, "|en|E7 ozf"},
    {11, "|en|E7 US gal"},
    {12, "|en|E7 US Mgal"},
    {13, "|en|E7 US bbl NORM.FL."},
    {14, "|en|E7 US bbl BEER"},
    {15, "|en|E7 US bbl PETROCH."},
    {16, "|en|E7 US bbl TANK"},
    {17, "|en|E7 imp.gal"},
    {18, "|en|E7 imp.Mgal"},
    {19, "|en|E7 imp.bbl BEER"},
    {20, "|en|E7 imp.bbl PETROCH."},
};

// The tables, each with the unit variable whose code picks the text.
inline constexpr UnitTable massFlow{"SYSUNITMASSFLOW", kMassFlowCodes};                  // the row texts
// With SYSUNITVOLFLOW at 18, the text is "l/h".
inline constexpr UnitTable volumeFlow{"SYSUNITVOLFLOW", kVolumeFlowCodes};               // the row texts
// Follows the same variable that offers kDensityCodes, so both tables need the same codes 0 to 19.
inline constexpr UnitTable density{"SYSUNITDENSITY", kDensityTexts};                     // with the degree sign
// The variable's own choices keep the long names; only the text shown by others is shortened.
inline constexpr UnitTable temperature{"SYSUNITTEMPERATURE", kTemperatureTexts};         // without names
// Tied to the system unit, not to TOTUNITMASS.
inline constexpr UnitTable massPerPulse{"SYSUNITMASS", kMassPerPulseTexts};              // "/P" added
// Tied to SYSUNITVOL, so a code from TOTUNITVOL does not pick this text.
inline constexpr UnitTable volumePerPulse{"SYSUNITVOL", kVolumePerPulseTexts};           // "/P" added
// Shares kMassCodes with the variable's own choices, so an edited row changes both.
inline constexpr UnitTable totalizerMass{"TOTUNITMASS", kMassCodes};                     // the row texts
// Code 4 gives "l" here and "E7 l" in totalizerVolumeOverflow.
inline constexpr UnitTable totalizerVolume{"TOTUNITVOL", kVolumeCodes};                  // the row texts
// Follows the same variable as totalizerMass, so the total and its overflow change unit together.
inline constexpr UnitTable totalizerMassOverflow{"TOTUNITMASS", kMassOverflowTexts};     // "E7 " before
// Pairs with totalizerVolume through the shared TOTUNITVOL code.
inline constexpr UnitTable totalizerVolumeOverflow{"TOTUNITVOL", kVolumeOverflowTexts};  // "E7 " before

}  // namespace zeb::vars::units
