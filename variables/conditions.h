// Named conditions on values that the kernel holds: the validity rules of
// the variables, and the conditions of rows and writability that other
// tables share. Each comparison resolves its variable anew; both sides of
// every and/or are evaluated; a gate (a comparison tested first) skips what
// it guards when it fails.
#pragma once

#include "variables/model.h"

namespace zeb::vars::cond {

// Access state (HMISTATELOCKING): 2 service, 3 administrator.
bool administrator(Reader&);           // = 3
bool service(Reader&);                 // = 2
bool serviceOrAdministrator(Reader&);  // = 2 or = 3

// What the device measures (CURROUTPASSIGN): 2 mass flow, 5 volume flow.
bool massFlowMode(Reader&);
bool volumeFlowMode(Reader&);

// The 100 % values are shown on a display line.
bool massFlowOnDisplay(Reader&);
bool volumeFlowOnDisplay(Reader&);

// Pulse/frequency output (HWBLOCKTABLEENTRY2 = 68 when fitted).
bool pulseFreqOutputFitted(Reader&);
bool pulseMode(Reader&);
bool frequencyMode(Reader&);
bool frequencyAssigned(Reader&);
bool frequencyStartValue(Reader&);
bool frequencyFailsafeLevel(Reader&);
bool frequencySimulated(Reader&);
bool pulseAssigned(Reader&);
bool administratorWithPulseFreqOutput(Reader&);

// Status input (HWBLOCKTABLEENTRY4 = 76 when fitted).
bool statusInputFitted(Reader&);
bool statusInputAssigned(Reader&);
bool statusInputSimulated(Reader&);

// Status output (HWBLOCKTABLEENTRY3 = 72 when fitted).
bool statusOutputFitted(Reader&);
bool switchOnValue(Reader&);
bool switchOffValue(Reader&);
bool statusOutputAssigned(Reader&);
bool statusOutputSimulated(Reader&);

// Supervision.
bool systemErrorAssigned(Reader&);
bool processErrorAssigned(Reader&);
bool simulationAssigned(Reader&);

// Totalizer (TOTASSIGN): 1 mass, 2 volume.
bool totalizerMass(Reader&);
bool totalizerVolume(Reader&);

// Service, sensor and process parameters.
bool gasModeForService(Reader&);
bool diameterInMillimetres(Reader&);
bool diameterInInches(Reader&);
bool lowFlowCutoffAssigned(Reader&);
bool emptyPipeDetection(Reader&);
bool zeroPointAdjustment(Reader&);

// Current output.
bool currentOutputAssigned(Reader&);
bool currentOutput4mAValue(Reader&);
bool currentOutputSimulated(Reader&);
bool currentOutputAdjustment(Reader&);
bool currentOutputAdjustmentSelected(Reader&);
bool currentOutputMeasuringMode(Reader&);

// Symmetry flags that methods compute before an edit.
bool relaySymmetry(Reader&);      // is_RelSymmetry = 1
bool frequencySymmetry(Reader&);  // is_FreqSymmetry = 1

}  // namespace zeb::vars::cond
