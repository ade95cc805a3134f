/*
 * Answers yes-or-no questions about the device by comparing values that the kernel holds with
 * fixed codes. The functions build comparison terms through the Reader they are given, join
 * related terms with any() or all(), and turn the outcome into a bool with holds(). They share no
 * state beyond the variable names below, so they can be called in any order. Where a question
 * makes sense only with a certain output or input fitted, that test comes first and is joined with
 * &&, not placed inside all().
 */
#include "variables/conditions.h"

#include "variables/reader.h"

namespace zeb::vars::cond {

namespace {
constexpr const char* kLock = "HMISTATELOCKING";
constexpr const char* kAssign = "CURROUTPASSIGN";
constexpr const char* kHw2 = "HWBLOCKTABLEENTRY2";
constexpr const char* kHw3 = "HWBLOCKTABLEENTRY3";
constexpr const char* kHw4 = "HWBLOCKTABLEENTRY4";
constexpr const char* kOpMode = "PULSEFREQOUTPOPERATIONMODE";
constexpr const char* kFreqAssign = "FREQOUTPASSIGN";
constexpr const char* kRelay = "STATERELOUTPASSIGN";
constexpr const char* kInput = "STATEINPASSIGN";

// The value of a term for and/or: service or administrator access.
Var serviceOrAdmin(Reader& r) { return any(AnyOf() << r.eq(kLock, 2) << r.eq(kLock, 3)); }
}  // namespace

// Exactly 3, so service access (2) does not pass; callers that accept both levels need
// serviceOrAdministrator.
bool administrator(Reader& r) { return holds(r.eq(kLock, 3)); }
bool service(Reader& r) { return holds(r.eq(kLock, 2)); }
bool serviceOrAdministrator(Reader& r) { return holds(serviceOrAdmin(r)); }

bool massFlowMode(Reader& r) { return holds(r.eq(kAssign, 2)); }
bool volumeFlowMode(Reader& r) { return holds(r.eq(kAssign, 5)); }

// Code 11 counts on the second line only: HMIASSIGNLINE = 11 alone gives false, HMIASSIGNLINE2 =
// 11 gives true.
bool massFlowOnDisplay(Reader& r) {
    return holds(any(AnyOf() << r.eq("HMIASSIGNLINE", 2) << r.eq("HMIASSIGNLINE2", 2) << r.eq("HMIASSIGNLINE2", 11)));
}
bool volumeFlowOnDisplay(Reader& r) {
    return holds(any(AnyOf() << r.eq("HMIASSIGNLINE", 4) << r.eq("HMIASSIGNLINE2", 4) << r.eq("HMIASSIGNLINE2", 12)));
}

bool pulseFreqOutputFitted(Reader& r) { return holds(r.eq(kHw2, 68)); }
// Modes 0 and 1 exclude each other, but pulseMode and frequencyMode are both false when the output
// is not fitted, so neither is the negation of the other.
bool pulseMode(Reader& r) { return pulseFreqOutputFitted(r) && holds(r.eq(kOpMode, 0)); }
bool frequencyMode(Reader& r) { return pulseFreqOutputFitted(r) && holds(r.eq(kOpMode, 1)); }
bool frequencyAssigned(Reader& r) {
    return pulseFreqOutputFitted(r) && holds(all(AllOf() << r.eq(kOpMode, 1) << r.ne(kFreqAssign, 0)));
}
// Narrower than frequencyAssigned: with assignment 5 in mode 1 the output counts as assigned but
// has no start value; with 7 or 9 both hold.
bool frequencyStartValue(Reader& r) {
    return pulseFreqOutputFitted(r) &&
           holds(all(AllOf() << r.eq(kOpMode, 1) << any(AnyOf() << r.eq(kFreqAssign, 7) << r.eq(kFreqAssign, 9))));
}
bool frequencyFailsafeLevel(Reader& r) {
    return pulseFreqOutputFitted(r) &&
           holds(all(AllOf() << r.eq(kOpMode, 1) << r.ne(kFreqAssign, 0) << r.eq("FREQOUTPFAILSAFEMODE", 1)));
}
bool frequencySimulated(Reader& r) {
    return pulseFreqOutputFitted(r) &&
           holds(all(AllOf() << r.eq(kOpMode, 1) << r.ne(kFreqAssign, 0) << r.eq("FREQOUTPSIMMODE", 1)));
}
bool pulseAssigned(Reader& r) {
    return pulseFreqOutputFitted(r) && holds(all(AllOf() << r.eq(kOpMode, 0) << r.ne("PULSEOUTPASSIGN", 0)));
}
// Access is tested first here, so without administrator access the hardware entry is not read.
bool administratorWithPulseFreqOutput(Reader& r) { return administrator(r) && pulseFreqOutputFitted(r); }

bool statusInputFitted(Reader& r) { return holds(r.eq(kHw4, 76)); }
bool statusInputAssigned(Reader& r) { return statusInputFitted(r) && holds(r.ne(kInput, 0)); }
bool statusInputSimulated(Reader& r) {
    return statusInputFitted(r) && holds(all(AllOf() << r.ne(kInput, 0) << r.eq("STATEINPSIM", 1)));
}

bool statusOutputFitted(Reader& r) { return holds(r.eq(kHw3, 72)); }
// Both ends of the range count, so 6 and 17 pass while 5 and 18 fail.
bool switchOnValue(Reader& r) {
    return statusOutputFitted(r) && holds(all(AllOf() << r.ge(kRelay, 6) << r.le(kRelay, 17)));
}
// Starts one code later than switchOnValue: with assignment 6 there is a switch-on value but no
// switch-off value, and from 7 to 17 there are both.
bool switchOffValue(Reader& r) {
    return statusOutputFitted(r) && holds(all(AllOf() << r.ge(kRelay, 7) << r.le(kRelay, 17)));
}
bool statusOutputAssigned(Reader& r) { return statusOutputFitted(r) && holds(r.ne(kRelay, 0)); }
bool statusOutputSimulated(Reader& r) {
    return statusOutputFitted(r) && holds(all(AllOf() << r.ne(kRelay, 0) << r.eq("STATERELOUTPSIMMODE", 1)));
}

bool systemErrorAssigned(Reader& r) { return holds(r.ne("SUPERVISIONASSIGNSYSERROR", 0)); }
bool processErrorAssigned(Reader& r) { return holds(r.ne("SUPERVISIONASSIGNPROCERROR", 0)); }
bool simulationAssigned(Reader& r) { return holds(r.ne("SUPERVISIONSIMMEASVAR", 0)); }

bool totalizerMass(Reader& r) { return holds(r.eq("TOTASSIGN", 1)); }
bool totalizerVolume(Reader& r) { return holds(r.eq("TOTASSIGN", 2)); }

// serviceOrAdmin goes in as a single term, so the gas mode is read even when the access term
// fails.
bool gasModeForService(Reader& r) {
    return holds(all(AllOf() << serviceOrAdmin(r) << r.eq("SERVICECORIOLISGASMODE", 2)));
}
bool diameterInMillimetres(Reader& r) { return holds(r.eq("SYSUNITNOMINALDIAMETER", 0)); }
bool diameterInInches(Reader& r) { return holds(r.eq("SYSUNITNOMINALDIAMETER", 1)); }
bool lowFlowCutoffAssigned(Reader& r) { return holds(r.ne("PROCPARAASSIGNLOWFLOW", 0)); }
bool emptyPipeDetection(Reader& r) { return holds(r.eq("PROCPARAEPD", 1)); }
bool zeroPointAdjustment(Reader& r) { return holds(r.eq("PROCPARAZEROPOINTADJ", 1)); }

bool currentOutputAssigned(Reader& r) { return holds(r.ne(kAssign, 0)); }
// True for 7, 9 and 11; the flow codes 2 and 5 give false, although currentOutputAssigned holds
// for them.
bool currentOutput4mAValue(Reader& r) {
    return holds(any(AnyOf() << r.eq(kAssign, 7) << r.eq(kAssign, 9) << r.eq(kAssign, 11)));
}
bool currentOutputSimulated(Reader& r) { return holds(all(AllOf() << r.ne(kAssign, 0) << r.eq("CURROUTPSIMMODE", 1))); }
bool currentOutputAdjustment(Reader& r) { return holds(all(AllOf() << r.ne(kAssign, 0) << serviceOrAdmin(r))); }
bool currentOutputAdjustmentSelected(Reader& r) {
    return holds(all(AllOf() << r.ne(kAssign, 0) << r.ne("CURROUTPADJSEL", 0) << serviceOrAdmin(r)));
}
// Stricter than currentOutputAdjustment: access state 2 is enough there, but here only 3 passes.
bool currentOutputMeasuringMode(Reader& r) { return holds(all(AllOf() << r.ne(kAssign, 0) << r.eq(kLock, 3))); }

bool relaySymmetry(Reader& r) { return holds(r.eq("is_RelSymmetry", 1)); }
bool frequencySymmetry(Reader& r) { return holds(r.eq("is_FreqSymmetry", 1)); }

}  // namespace zeb::vars::cond
