/*
 * Answers which validity condition governs a variable, from a table written as rows of one rule
 * and the names that follow it. The compiler turns the rows into a packed name pool, an array of
 * rules and a map from registration position to group, and stops the build if the rows and the
 * registration list differ. A lookup by name first finds the position in the shared name index; a
 * lookup by position starts there directly, and both then go position to group to rule. The
 * grouped form is unfolded from the packed data on first request. Nothing here evaluates a
 * condition; callers receive a pointer to it.
 */
#include "variables/validity.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <algorithm>

#include "shell/name_index.h"
#include "shell/name_lists.h"
#include "shell/names.h"
#include "variables/conditions.h"

namespace zeb::vars {

using namespace cond;

namespace {

// Each condition is written above its group; "G ⇒ C" tests G first and
// reads nothing of C when G fails.
constexpr RuleRow kRules[] = {
    // no rule
    {nullptr,
     {"company_identification_code", "write_protect_code", "flag_assignment", "physical_signaling_codes",
      "transfer_function", "flow_percent_range", "response_code", "comm_status", "device_status",
      "manufacturer_id", "device_type", "request_preambles", "universal_revision", "transmitter_revision",
      "software_revision", "hardware_revision", "physical_signaling_code", "device_flags", "device_id",
      "polling_address", "tag", "message", "descriptor", "date", "write_protect",
      "private_label_distributor", "final_assembly_number", "xmtr_specific_status_0",
      "xmtr_specific_status_1", "xmtr_specific_status_2", "xmtr_specific_status_3",
      "xmtr_specific_status_4", "xmtr_specific_status_5", "xmtr_specific_status_6",
      "xmtr_specific_status_7", "xmtr_specific_status_8", "xmtr_specific_status_9",
      "xmtr_specific_status_10", "xmtr_specific_status_11", "xmtr_specific_status_12",
      "xmtr_specific_status_13", "xmtr_specific_status_14", "xmtr_specific_status_15",
      "xmtr_specific_status_16", "xmtr_specific_status_17", "xmtr_specific_status_18",
      "xmtr_specific_status_19", "xmtr_specific_status_20", "xmtr_specific_status_21",
      "xmtr_specific_status_22", "is_CurrSymmetry", "is_FreqSymmetry", "is_RelSymmetry", "is_PulseAssign",
      "is_FreqAssign", "LOWERRANGEVALDUMMY", "UPPERRANGEVALDUMMY", "HWBLOCKTABLEENTRY2",
      "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4", "OFFVALUE", "varSubIdx", "varIdx11", "varIdx12",
      "varIdx13", "varIdx14", "varIdx21", "dummy_unit", "__ZEB__PatchRev", "header_status", "header_state",
      "__ZEB__LASTCOMMUNICATIONSTATUS", "__ZEB__DynAvailTime", "__ZEB__StaticAvailTime",
      "__ZEB__RefreshOnConnect", "__ZEB__InterfaceVersion"}},
    // always valid
    {always,
     {"ALARMSELECTCODEDUMMY", "HMILANGUAGE", "HMIACCESSCODE", "HMIPRIVATECODE", "HMISTATELOCKING",
      "HMIASSIGNLINE", "HMIASSIGNLINE2", "HMIFORMAT", "HMIDAMPING", "HMILCDCONTRAST", "HMITST",
      "MEASVARDENSITY", "MEASVARTEMPERATURE", "SUPERVISIONPRESENTSYSCONDSTRING",
      "SUPERVISIONPREVIOUSSYSCONDSTRING", "SUPERVISIONASSIGNSYSERROR", "SUPERVISIONASSIGNPROCERROR",
      "SUPERVISIONALARMDELAY", "SUPERVISIONRST", "SUPERVISIONSIMFAILSAFEMODE", "SUPERVISIONSIMMEASVAR",
      "SYSPARAINSTALLEDDIRECTION", "SYSPARAMEASURINGMODE", "SYSPARAPOSITIVEZERORETURN",
      "SYSPARADENSITYDAMPING", "SYSPARAFLOWDAMPING", "SYSUNITDENSITY", "SYSUNITTEMPERATURE",
      "SYSUNITNOMINALDIAMETER", "TOTASSIGN", "TOTSUM", "TOTOVERFLOW", "TOTRST", "TOTFAILSAFEMODE",
      "VERSIONINFODEVICEPRODID", "VERSIONINFOSENSTYPE", "VERSIONINFOSENSHWREV", "VERSIONINFOSENSDATSWREV",
      "VERSIONINFOAMPHWREV", "VERSIONINFOAMPSWREV", "VERSIONINFOINPOUTPTYPE", "VERSIONINFOINPOUTPHWREV",
      "VERSIONINFOINPOUTPSWREV", "SENSCORIOLISPARACALFACTOR", "SENSCORIOLISPARAZEROPOINT",
      "SENSCORIOLISPARAKM", "SENSCORIOLISPARAKM2", "SENSCORIOLISPARAKT", "SENSCORIOLISPARAKD1",
      "SENSCORIOLISPARAKD2", "SENSCORIOLISPARAC0", "SENSCORIOLISPARAC1", "SENSCORIOLISPARAC2",
      "SENSCORIOLISPARAC3", "SENSCORIOLISPARAC4", "SENSCORIOLISPARAC5", "SENSCORIOLISPARAMINTEMPMEAS",
      "SENSCORIOLISPARAMAXTEMPMEAS", "SENSCORIOLISPARAMINTEMPCARR", "SENSCORIOLISPARAMAXTEMPCARR",
      "PROCPARAASSIGNLOWFLOW", "PROCPARAEPD", "PROCPARAZEROPOINTADJ", "PROCPARADENSITYSETVAL",
      "PROCPARAMEASUREFLUID", "PROCPARADENSITYADJ", "PROCPARARESTOREORIG", "COMMHARTBUSADDRESS",
      "COMMHARTPROTOCOL", "COMMHARTMANUFACTID", "COMMHARTDEVICEID", "CURROUTPASSIGN"}},
    // HWBLOCKTABLEENTRY2 = 68 ⇒ PULSEFREQOUTPOPERATIONMODE = 0
    {pulseMode,
     {"service1", "PULSEOUTPASSIGN"}},
    // HMIASSIGNLINE = 2 or HMIASSIGNLINE2 = 2 or HMIASSIGNLINE2 = 11
    {massFlowOnDisplay,
     {"HMIHUNDREDPERCENTMASSFLOW"}},
    // HMIASSIGNLINE = 4 or HMIASSIGNLINE2 = 4 or HMIASSIGNLINE2 = 12
    {volumeFlowOnDisplay,
     {"HMIHUNDREDPERCENTVOLFLOW"}},
    // HMISTATELOCKING = 3
    {administrator,
     {"HMIDISPLAYTYPE", "MEASVARDISPFLOWDIRECTION", "MEASVARDISPTESTPOINT", "MEASVARVOLFLOWCYCASSIGN",
      "MEASVARMASSFLOWCYCASSIGN", "MEASVARSTDVOLFLOWCYCASSIGN", "MEASVARDENSITYCYCASSIGN",
      "MEASVARSTDDENSITYCYCASSIGN", "MEASVARTEMPERATURECYCASSIGN", "MEASVARRHEOFLOWCYCASSIGN",
      "MEASVARFLOWINDEXCYCASSIGN", "MEASVARDYNVISCOSITYCYCASSIGN", "MEASVARVOLFLOWCYCASSIGNESS",
      "MEASVARMASSFLOWCYCASSIGNESS", "MEASVARSTDVOLFLOWCYCASSIGNESS", "MEASVARDENSITYCYCASSIGNESS",
      "MEASVARSTDDENSITYCYCASSIGNESS", "MEASVARTEMPERATURECYCASSIGNESS", "MEASVARRHEOFLOWCYCASSIGNESS",
      "MEASVARFLOWINDEXCYCASSIGNESS", "MEASVARDYNVISCOSITYCYCASSIGNESS", "TOTSUMTOT", "TOTSUMINVENTTOT",
      "TOTMODE", "VERSIONINFODEVICENAME", "VERSIONINFODEVICEFAMILY", "VERSIONINFODEVICETYPE",
      "VERSIONINFOSETSWOPTION", "VERSIONINFOREMOVESWOPTION", "AMPCORIOLISPARADSPMODETOT",
      "AMPCORIOLISPARADSPMODE", "AMPCORIOLISPARAFUNCTIONS", "AMPCORIOLISPARACALFACTOR",
      "AMPCORIOLISPARAGAINDIFFSIGNAL", "AMPCORIOLISPARAGAINOSCISIGNAL", "AMPCORIOLISPARAGAINTESTSIGNAL",
      "AMPCORIOLISPARAH1CLK", "AMPCORIOLISPARAH1CLKPERMCL", "AMPCORIOLISPARAUICONST",
      "AMPCORIOLISPARAVCACALCH1", "AMPCORIOLISPARAVCAOFFCH1", "AMPCORIOLISPARAVCACALCH2",
      "AMPCORIOLISPARAVCAOFFCH2", "AMPCORIOLISPARAVCAGAINMAX", "AMPCORIOLISPARAVCAGAINMIN",
      "AMPCORIOLISPARAAMPDAMPCAL", "AMPCORIOLISPARADSPSAPS", "AMPCORIOLISPARAKADCCH0",
      "AMPCORIOLISPARAKADCCH1", "AMPCORIOLISPARAKADCCH2", "AMPCORIOLISPARAKADCCH3",
      "AMPCORIOLISPARAKDACCH0", "AMPCORIOLISPARAKDACCH1", "AMPCORIOLISPARAKDACCH2",
      "AMPCORIOLISPARAKDACCH3", "AMPCORIOLISPARATEMPRREFMR", "AMPCORIOLISPARATEMPRREFTR",
      "AMPCORIOLISPARAZEROADJNUM", "AMPCORIOLISPARADECSYSCONTROL", "AMPCORIOLISPARATESTVALUE",
      "AMPCORIOLISPARASTARTDSPACTION", "AMPCORIOLISPARADSPSOFTVERSION", "AMPCORIOLISPARAH8SOFTVERSION",
      "AMPCORIOLISPARACPLDSOFTVERSION", "AMPCORIOLISPARAHARDWAREVERSION", "AMPCORIOLISPARABATCHQUANTITY",
      "SERVICECORIOLISTUBEDAMPING", "SERVICECORIOLISTESTPOINTSELECT", "SERVICECORIOLISTESTPOINTVALUE",
      "SERVICECORIOLISOSCFREQCYC", "SERVICECORIOLISEXCCURRCYC", "SERVICECORIOLISTUBEDAMPCYC",
      "SERVICECORIOLISCARRTUBEDAMPCYC", "SERVICECORIOLISTESTPOINTVALCYC", "SERVICECORIOLISOSCFREQCYCESS",
      "SERVICECORIOLISEXCCURRCYCESS", "SERVICECORIOLISTUBEDAMPCYCESS", "SERVICECORIOLISCARRTUBEDAMPCYCESS",
      "SERVICECORIOLISTESTPOINTVALCYCESS", "SENSCORIOLISPARASENSORTYPE", "SENSCORIOLISPARAEPSILON",
      "SENSCORIOLISPARADI", "SENSCORIOLISPARARELOW", "SENSCORIOLISPARAREHIGH", "SENSCORIOLISPARANR",
      "SENSCORIOLISPARAA0", "SENSCORIOLISPARAA1", "SENSCORIOLISPARAA3", "SENSCORIOLISPARAA4",
      "SENSCORIOLISPARAK1", "SENSCORIOLISPARAFMIN", "SENSCORIOLISPARAFMAX", "SENSCORIOLISPARAFSTEP",
      "SENSCORIOLISPARAMAXIEXCITE", "SENSCORIOLISPARAXEXCITESET", "SENSCORIOLISPARAKSENS",
      "SENSCORIOLISPARAUOSCSET", "SENSCORIOLISPARAWSET", "SENSCORIOLISPARATESTSIGAMPLITUDE",
      "SENSCORIOLISPARATESTSIGFREQUENCY", "SENSCORIOLISPARAREGULATORFREQGAIN",
      "SENSCORIOLISPARAREGULATORFREQTIMECONST", "SENSCORIOLISPARAREGULATORAMPLGAIN",
      "SENSCORIOLISPARAREGULATORAMPLTIMECONST", "SENSCORIOLISPARASYMREGGAIN", "PROCPARASTOREORIG",
      "FILTERCORIOLISPARABANDWIDTHBP1", "FILTERCORIOLISPARABANDWIDTHLP1", "FILTERCORIOLISPARABANDWIDTHLP3",
      "FILTERCORIOLISPARABANDWIDTHLP4", "FILTERCORIOLISPARABANDWIDTHLP5", "FILTERCORIOLISPARABANDWIDTHLP6",
      "FILTERCORIOLISPARACHARBP1", "FILTERCORIOLISPARACHARLP1", "FILTERCORIOLISPARACHARLP3",
      "FILTERCORIOLISPARACHARLP4", "FILTERCORIOLISPARACHARLP5", "FILTERCORIOLISPARACHARLP6",
      "FILTERCORIOLISPARAORDERBP1", "FILTERCORIOLISPARAORDERLP1", "FILTERCORIOLISPARAORDERLP3",
      "FILTERCORIOLISPARAORDERLP4", "FILTERCORIOLISPARAORDERLP5", "FILTERCORIOLISPARAORDERLP6"}},
    // CURROUTPASSIGN = 2
    {massFlowMode,
     {"MEASVARMASSFLOW", "SYSUNITMASSFLOW", "SYSUNITMASS"}},
    // CURROUTPASSIGN = 5
    {volumeFlowMode,
     {"MEASVARVOLFLOW", "SYSUNITVOLFLOW", "SYSUNITVOL"}},
    // HWBLOCKTABLEENTRY2 = 68
    {pulseFreqOutputFitted,
     {"PULSEFREQOUTPOPERATIONMODE"}},
    // HWBLOCKTABLEENTRY2 = 68 ⇒ PULSEFREQOUTPOPERATIONMODE = 1
    {frequencyMode,
     {"FREQOUTPASSIGN"}},
    // HWBLOCKTABLEENTRY2 = 68 ⇒ PULSEFREQOUTPOPERATIONMODE = 1 and FREQOUTPASSIGN ≠ 0
    {frequencyAssigned,
     {"FREQOUTPENDFREQ", "FREQOUTPENDVAL", "FREQOUTPSIGNAL", "FREQOUTPTIMECONST", "FREQOUTPFAILSAFEMODE",
      "FREQOUTPNOMINALVAL", "FREQOUTPSIMMODE"}},
    // HWBLOCKTABLEENTRY2 = 68 ⇒ PULSEFREQOUTPOPERATIONMODE = 1 and (FREQOUTPASSIGN = 7 or FREQOUTPASSIGN = 9)
    {frequencyStartValue,
     {"FREQOUTPSTARTVAL"}},
    // HWBLOCKTABLEENTRY2 = 68 ⇒ PULSEFREQOUTPOPERATIONMODE = 1 and FREQOUTPASSIGN ≠ 0 and FREQOUTPFAILSAFEMODE = 1
    {frequencyFailsafeLevel,
     {"FREQOUTPFAILSAFEVAL"}},
    // HWBLOCKTABLEENTRY2 = 68 ⇒ PULSEFREQOUTPOPERATIONMODE = 1 and FREQOUTPASSIGN ≠ 0 and FREQOUTPSIMMODE = 1
    {frequencySimulated,
     {"FREQOUTPSIMVAL"}},
    // HWBLOCKTABLEENTRY2 = 68 ⇒ PULSEFREQOUTPOPERATIONMODE = 0 and PULSEOUTPASSIGN ≠ 0
    {pulseAssigned,
     {"PULSEOUTPVAL", "PULSEOUTPWIDTH", "PULSEOUTPSIGNAL", "PULSEOUTPFAILSAFEMODE"}},
    // HMISTATELOCKING = 3 ⇒ HWBLOCKTABLEENTRY2 = 68
    {administratorWithPulseFreqOutput,
     {"FREQOUTPMEASURINGMODE", "PULSEOUTPMEASURINGMODE"}},
    // HWBLOCKTABLEENTRY4 = 76
    {statusInputFitted,
     {"STATEINPASSIGN"}},
    // HWBLOCKTABLEENTRY4 = 76 ⇒ STATEINPASSIGN ≠ 0
    {statusInputAssigned,
     {"STATEINPACTIVELEVEL", "STATEINPMINPULSEWIDTH", "STATEINPSIM"}},
    // HWBLOCKTABLEENTRY4 = 76 ⇒ STATEINPASSIGN ≠ 0 and STATEINPSIM = 1
    {statusInputSimulated,
     {"STATEINPSIMVAL"}},
    // HWBLOCKTABLEENTRY3 = 72
    {statusOutputFitted,
     {"STATERELOUTPASSIGN"}},
    // HWBLOCKTABLEENTRY3 = 72 ⇒ STATERELOUTPASSIGN ≥ 6 and STATERELOUTPASSIGN ≤ 17
    {switchOnValue,
     {"STATERELOUTPVALON", "STATERELOUTPTIMECONST"}},
    // HWBLOCKTABLEENTRY3 = 72 ⇒ STATERELOUTPASSIGN ≥ 7 and STATERELOUTPASSIGN ≤ 17
    {switchOffValue,
     {"STATERELOUTPVALOFF"}},
    // HWBLOCKTABLEENTRY3 = 72 ⇒ STATERELOUTPASSIGN ≠ 0
    {statusOutputAssigned,
     {"STATERELOUTPNOMINALSTATE", "STATERELOUTPSIMMODE"}},
    // HWBLOCKTABLEENTRY3 = 72 ⇒ STATERELOUTPASSIGN ≠ 0 and STATERELOUTPSIMMODE = 1
    {statusOutputSimulated,
     {"STATERELOUTPSIMVAL"}},
    // SUPERVISIONASSIGNSYSERROR ≠ 0
    {systemErrorAssigned,
     {"SUPERVISIONCATEGORYSYSERROR"}},
    // SUPERVISIONASSIGNPROCERROR ≠ 0
    {processErrorAssigned,
     {"SUPERVISIONCATEGORYPROCERROR"}},
    // HMISTATELOCKING = 2
    {service,
     {"SUPERVISIONRSTFCTBLOCKFAILURE"}},
    // HMISTATELOCKING = 2 or HMISTATELOCKING = 3
    {serviceOrAdministrator,
     {"SUPERVISIONOPERATIONHOURS", "TOTSUMINVENT", "TOTOVERFLOWINVENT", "VERSIONINFOSENSHWID",
      "VERSIONINFOSENSPRODID", "VERSIONINFOAMPHWID", "VERSIONINFOAMPSWID", "VERSIONINFOAMPPRODID",
      "VERSIONINFOINPOUTPHWID", "VERSIONINFOINPOUTPSWID", "VERSIONINFOINPOUTPPRODID",
      "SERVICECORIOLISOSCFREQUENCY", "SERVICECORIOLISEXCITERCURRENT", "SERVICECORIOLISMONITORINGMODE",
      "SERVICECORIOLISOSCAMPLITUDE", "SERVICECORIOLISOGAINAMPLIFIER", "SERVICECORIOLISGASMODE",
      "SENSCORIOLISPARAC0ORIG", "SENSCORIOLISPARAC1ORIG", "SENSCORIOLISPARAC2ORIG",
      "SENSCORIOLISPARAC3ORIG", "SENSCORIOLISPARAC4ORIG", "SENSCORIOLISPARAC5ORIG"}},
    // SUPERVISIONSIMMEASVAR ≠ 0
    {simulationAssigned,
     {"SUPERVISIONSIMVAL"}},
    // TOTASSIGN = 1
    {totalizerMass,
     {"TOTUNITMASS"}},
    // TOTASSIGN = 2
    {totalizerVolume,
     {"TOTUNITVOL"}},
    // (HMISTATELOCKING = 2 or HMISTATELOCKING = 3) and SERVICECORIOLISGASMODE = 2
    {gasModeForService,
     {"SERVICECORIOLISGASTYPE", "SERVICECORIOLISPARAK3", "SERVICECORIOLISPARAK2"}},
    // SYSUNITNOMINALDIAMETER = 0
    {diameterInMillimetres,
     {"SENSCORIOLISPARANOMINALDIAMETERMM"}},
    // SYSUNITNOMINALDIAMETER = 1
    {diameterInInches,
     {"SENSCORIOLISPARANOMINALDIAMETERINCH"}},
    // PROCPARAASSIGNLOWFLOW ≠ 0
    {lowFlowCutoffAssigned,
     {"PROCPARALOWFLOWCUTONVAL", "PROCPARALOWFLOWCUTHYST"}},
    // PROCPARAEPD = 1
    {emptyPipeDetection,
     {"PROCPARAEPDEMPTYADJUST", "PROCPARAEPDFULLADJUST", "PROCPARAEPDRESPONSETIME"}},
    // PROCPARAZEROPOINTADJ = 1
    {zeroPointAdjustment,
     {"PROCPARAZEROPOINT"}},
    // CURROUTPASSIGN ≠ 0
    {currentOutputAssigned,
     {"CURROUTPSPAN", "CURROUTPASSIGNEDVAL20MA", "CURROUTPTIMECONST", "CURROUTPFAILSAFEMODE",
      "CURROUTPNOMINALCURR", "CURROUTPSIMMODE"}},
    // CURROUTPASSIGN = 7 or CURROUTPASSIGN = 9 or CURROUTPASSIGN = 11
    {currentOutput4mAValue,
     {"CURROUTPASSIGNEDVAL04MA"}},
    // CURROUTPASSIGN ≠ 0 and CURROUTPSIMMODE = 1
    {currentOutputSimulated,
     {"CURROUTPSIMVAL"}},
    // CURROUTPASSIGN ≠ 0 and (HMISTATELOCKING = 2 or HMISTATELOCKING = 3)
    {currentOutputAdjustment,
     {"CURROUTPADJSEL"}},
    // CURROUTPASSIGN ≠ 0 and CURROUTPADJSEL ≠ 0 and (HMISTATELOCKING = 2 or HMISTATELOCKING = 3)
    {currentOutputAdjustmentSelected,
     {"CURROUTPADJVAL"}},
    // CURROUTPASSIGN ≠ 0 and HMISTATELOCKING = 3
    {currentOutputMeasuringMode,
     {"CURROUTPMEASURINGMODE"}},
};

// The table packed: every variable's name in one pool, each group a range of
// those names; the rules, one per group, are the table's only pointers.
struct PackedGroup {
    // Index into Packed::names, not a byte offset into the pool. Sixteen bits reach 65535, well
    // above the few hundred names in the table.
    std::uint16_t first;  // of names
    // The names of a group lie next to each other, so first and count describe it completely: it
    // covers the indices first up to, but not including, first + count.
    std::uint16_t count;
};
// Array lengths that must be known before Packed can be declared, which is why the table is walked
// once to measure and a second time to fill.
struct Sizes {
    std::size_t pool, names;
};
// Walks the rows just as pack() does, and the two have to stay in step. Should pack() write more
// than was counted here, it would index past an array during constant evaluation, which the
// compiler rejects.
constexpr Sizes measure() {
    Sizes s{0, 0};
    // A string_view's size leaves out the terminator, so one byte is added per name. "tag" takes 4
    // bytes of the pool, and "company_identification_code", with 27 characters, takes 28.
    for (const RuleRow& g : kRules)
        for (std::string_view v : g.variables) s.pool += v.size() + 1, ++s.names;
    return s;
}
constexpr Sizes kSizes = measure();
constexpr std::size_t kGroups = std::size(kRules);
// The groups refer to names and the names refer to the pool by number, so the structure holds no
// addresses of its own. The empty initializers give each array a value from the start, which lets
// pack() fill a local copy during constant evaluation.
struct Packed {
    std::array<char, kSizes.pool> pool{};
    // Byte offset in the pool at which each name begins, in the order the names are written in the
    // rows. With the first name at 0 and 28 bytes long including its terminator, the second entry
    // is 28.
    std::array<std::uint32_t, kSizes.names> names{};
    std::array<PackedGroup, kGroups> groups{};
};
// Copies the rows into the packed form in one pass with two running counters: `at` is the next
// free byte of the pool and `n` the next free name index. Neither is reset between rows, so the
// groups follow one another without gaps.
constexpr Packed pack() {
    Packed p;
    std::size_t at = 0, n = 0;
    for (std::size_t g = 0; g < kGroups; ++g) {
        // Has to come before the inner loop, while n is still the index of the row's first name.
        // The first row has 76 names, so it becomes {0, 76} and the second row starts at 76.
        p.groups[g] = {static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(kRules[g].variables.size())};
        for (std::string_view v : kRules[g].variables) {
            // The offset is recorded before the characters are copied, because copying moves `at`
            // past the name.
            p.names[n++] = static_cast<std::uint32_t>(at);
            for (char c : v) p.pool[at++] = c;
            // The terminator lets a pointer into the pool serve as an ordinary C string, so no
            // length needs to be stored. measure() has already reserved this byte.
            p.pool[at++] = '\0';
        }
    }
    return p;
}
constexpr Packed kPacked = pack();
// Takes the rules out in row order, so index g means the same group here, in kPacked.groups and in
// kGroupOf. The first row's null rule is copied as null and keeps its place; dropping it would
// shift the rules after it.
constexpr std::array<Cond, kGroups> rules() {
    std::array<Cond, kGroups> r{};
    for (std::size_t g = 0; g < kGroups; ++g) r[g] = kRules[g].rule;
    return r;
}
// Lives for the whole program, which matters because ruleAt() hands out addresses of its elements.
constexpr std::array<Cond, kGroups> kRuleOf = rules();

// Each variable of the registration list: the group that holds its name.
// Every registered variable is in exactly one group, and every name of a
// group is registered.
constexpr std::uint8_t kNoGroup = 0xff;
// Bound as a reference so that the array type is kept and std::size can still give its length at
// compile time.
constexpr auto& kList = shell::lists::kVariables;
// Searching the list for each name is slow work, but it is done by the compiler; at run time
// finding the group is a single array read. One byte per variable is enough because group numbers
// stay below kNoGroup.
constexpr auto kGroupOf = [] {
    std::array<std::uint8_t, std::size(kList)> of{};
    // Zero is a real group number, the row without a rule, so an untouched entry needs a different
    // mark to be told apart from it.
    of.fill(kNoGroup);
    // A name that is not registered gives a negative position and is passed over, and a name
    // written in two rows would end up with the later group. Neither case is reported here; the
    // comparison of counts below is what turns both into a build error.
    for (std::size_t g = 0; g < kGroups; ++g)
        for (std::string_view v : kRules[g].variables)
            if (const int at = shell::positionIn(kList, v); at >= 0) of[at] = static_cast<std::uint8_t>(g);
    return of;
}();
// Keeps a real group number from being mistaken for the mark. Group numbers run to kGroups - 1, so
// the highest one allowed is 253, and the cast to one byte loses nothing.
static_assert(kGroups < kNoGroup);
// Both halves are needed. Equal counts alone would accept one name missing and another repeated;
// full coverage alone would accept extra names. Together they force a one-to-one match: with 3
// registered variables and 3 names in the rows, a repeated or unregistered name fills at most 2
// positions, so one keeps kNoGroup and the build stops. Adding or renaming a variable therefore
// means changing the list and a row together.
static_assert(kSizes.names == std::size(kList) &&
                  std::find(kGroupOf.begin(), kGroupOf.end(), kNoGroup) == kGroupOf.end(),
              "the validity groups and the list of variable names differ");

// The position is used as an index without a range check, so it must be below the length of the
// registration list. No test for kNoGroup is needed, since the assertion above rules it out.
const Cond* ruleAt(std::size_t position) {
    const std::size_t g = kGroupOf[position];
    // Turns a null rule into a null pointer, so a caller has one test to make and never receives
    // the address of an empty rule. "tag" is in the first row and gives nullptr; "TOTUNITMASS"
    // gives the address of the entry holding totalizerMass.
    return kRuleOf[g] ? &kRuleOf[g] : nullptr;
}

// Takes an index over the names of all groups, counted in row order, not a registration position.
// The result points into static storage and stays valid for the life of the program.
const char* nameAt(std::size_t n) { return kPacked.pool.data() + kPacked.names[n]; }

}  // namespace

// Built on the first call and kept, so later calls return the same vector and programs that never
// ask for it don't pay for the allocations. The language guarantees that a local static is
// initialised once even when threads call at the same time.
const std::vector<RuleGroup>& validityRules() {
    static const auto groups = [] {
        std::vector<RuleGroup> out;
        for (std::size_t g = 0; g < kGroups; ++g) {
            // The rule is copied as it stands, so the first group appears with a null rule instead
            // of being left out. The groups keep the order of the rows.
            RuleGroup& group = out.emplace_back(RuleGroup{kRuleOf[g], {}});
            // i counts within the group and is shifted by first to reach the shared name index.
            // For the second group, which starts at 76, i = 0 reads name 76. Only pointers are
            // stored; the characters remain in the pool.
            for (std::size_t i = 0; i < kPacked.groups[g].count; ++i)
                group.variables.push_back(nameAt(kPacked.groups[g].first + i));
        }
        return out;
    }();
    return groups;
}

// The position found in the index is used directly on kGroupOf, so this relies on the index
// numbering the names in the same order as kVariables. An unknown name is caught before that step,
// because a negative position cast to size_t would become a huge index.
const Cond* validityRule(std::string_view name) {
    const int at = shell::variableIndex().find(name);
    return at < 0 ? nullptr : ruleAt(static_cast<std::size_t>(at));
}

// For callers that already hold the position: it skips the name search and, unlike the lookup by
// name, has no result for an unknown variable, so the range rule of ruleAt() passes to the caller.
const Cond* validityRuleAt(std::size_t position) { return ruleAt(position); }

}  // namespace zeb::vars
