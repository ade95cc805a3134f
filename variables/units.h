// The unit texts that other variables show, each following the code of one
// unit variable (the device's own unit codes, counted from 0).
#pragma once

#include "variables/model.h"

namespace zeb::vars::units {

extern const UnitTable massFlow;                 // SYSUNITMASSFLOW, the row texts
extern const UnitTable volumeFlow;               // SYSUNITVOLFLOW, the row texts
extern const UnitTable density;                  // SYSUNITDENSITY, with the degree sign
extern const UnitTable temperature;              // SYSUNITTEMPERATURE, without names
extern const UnitTable massPerPulse;             // SYSUNITMASS, "/P" added
extern const UnitTable volumePerPulse;           // SYSUNITVOL, "/P" added
extern const UnitTable totalizerMass;            // TOTUNITMASS, the row texts
extern const UnitTable totalizerVolume;          // TOTUNITVOL, the row texts
extern const UnitTable totalizerMassOverflow;    // TOTUNITMASS, "E7 " before
extern const UnitTable totalizerVolumeOverflow;  // TOTUNITVOL, "E7 " before

}  // namespace zeb::vars::units
