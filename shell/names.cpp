// The items of the description, by kind, in registration order, each list
// with its lookup index (built at compile time). The dispatch tables hold the
// same names in the same order.
#include "shell/names.h"

#include <array>

namespace zeb::shell {

namespace {

constexpr std::string_view kVariables[] = {
    "company_identification_code", "write_protect_code", "flag_assignment", "physical_signaling_codes",
    "transfer_function", "flow_percent_range", "response_code", "comm_status", "device_status",
    "manufacturer_id", "device_type", "request_preambles", "universal_revision", "transmitter_revision",
    "software_revision", "hardware_revision", "physical_signaling_code", "device_flags", "device_id",
    "polling_address", "tag", "message", "descriptor", "date", "write_protect", "private_label_distributor",
    "final_assembly_number", "xmtr_specific_status_0", "xmtr_specific_status_1", "xmtr_specific_status_2",
    "xmtr_specific_status_3", "xmtr_specific_status_4", "xmtr_specific_status_5", "xmtr_specific_status_6",
    "xmtr_specific_status_7", "xmtr_specific_status_8", "xmtr_specific_status_9", "xmtr_specific_status_10",
    "xmtr_specific_status_11", "xmtr_specific_status_12", "xmtr_specific_status_13",
    "xmtr_specific_status_14", "xmtr_specific_status_15", "xmtr_specific_status_16",
    "xmtr_specific_status_17", "xmtr_specific_status_18", "xmtr_specific_status_19",
    "xmtr_specific_status_20", "xmtr_specific_status_21", "xmtr_specific_status_22", "service1",
    "is_CurrSymmetry", "is_FreqSymmetry", "is_RelSymmetry", "is_PulseAssign", "is_FreqAssign",
    "ALARMSELECTCODEDUMMY", "LOWERRANGEVALDUMMY", "UPPERRANGEVALDUMMY", "HWBLOCKTABLEENTRY2",
    "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4", "OFFVALUE", "varSubIdx", "varIdx11", "varIdx12", "varIdx13",
    "varIdx14", "varIdx21", "dummy_unit", "HMILANGUAGE", "HMIACCESSCODE", "HMIPRIVATECODE", "HMISTATELOCKING",
    "HMIASSIGNLINE", "HMIASSIGNLINE2", "HMIHUNDREDPERCENTMASSFLOW", "HMIHUNDREDPERCENTVOLFLOW", "HMIFORMAT",
    "HMIDAMPING", "HMILCDCONTRAST", "HMITST", "HMIDISPLAYTYPE", "MEASVARMASSFLOW", "MEASVARVOLFLOW",
    "MEASVARDENSITY", "MEASVARTEMPERATURE", "MEASVARDISPFLOWDIRECTION", "MEASVARDISPTESTPOINT",
    "MEASVARVOLFLOWCYCASSIGN", "MEASVARMASSFLOWCYCASSIGN", "MEASVARSTDVOLFLOWCYCASSIGN",
    "MEASVARDENSITYCYCASSIGN", "MEASVARSTDDENSITYCYCASSIGN", "MEASVARTEMPERATURECYCASSIGN",
    "MEASVARRHEOFLOWCYCASSIGN", "MEASVARFLOWINDEXCYCASSIGN", "MEASVARDYNVISCOSITYCYCASSIGN",
    "MEASVARVOLFLOWCYCASSIGNESS", "MEASVARMASSFLOWCYCASSIGNESS", "MEASVARSTDVOLFLOWCYCASSIGNESS",
    "MEASVARDENSITYCYCASSIGNESS", "MEASVARSTDDENSITYCYCASSIGNESS", "MEASVARTEMPERATURECYCASSIGNESS",
    "MEASVARRHEOFLOWCYCASSIGNESS", "MEASVARFLOWINDEXCYCASSIGNESS", "MEASVARDYNVISCOSITYCYCASSIGNESS",
    "PULSEFREQOUTPOPERATIONMODE", "FREQOUTPASSIGN", "FREQOUTPENDFREQ", "FREQOUTPSTARTVAL", "FREQOUTPENDVAL",
    "FREQOUTPSIGNAL", "FREQOUTPTIMECONST", "FREQOUTPFAILSAFEMODE", "FREQOUTPFAILSAFEVAL",
    "FREQOUTPNOMINALVAL", "FREQOUTPSIMMODE", "FREQOUTPSIMVAL", "PULSEOUTPASSIGN", "PULSEOUTPVAL",
    "PULSEOUTPWIDTH", "PULSEOUTPSIGNAL", "PULSEOUTPFAILSAFEMODE", "FREQOUTPMEASURINGMODE",
    "PULSEOUTPMEASURINGMODE", "STATEINPASSIGN", "STATEINPACTIVELEVEL", "STATEINPMINPULSEWIDTH", "STATEINPSIM",
    "STATEINPSIMVAL", "STATERELOUTPASSIGN", "STATERELOUTPVALON", "STATERELOUTPVALOFF",
    "STATERELOUTPTIMECONST", "STATERELOUTPNOMINALSTATE", "STATERELOUTPSIMMODE", "STATERELOUTPSIMVAL",
    "SUPERVISIONPRESENTSYSCONDSTRING", "SUPERVISIONPREVIOUSSYSCONDSTRING", "SUPERVISIONASSIGNSYSERROR",
    "SUPERVISIONCATEGORYSYSERROR", "SUPERVISIONASSIGNPROCERROR", "SUPERVISIONCATEGORYPROCERROR",
    "SUPERVISIONALARMDELAY", "SUPERVISIONRST", "SUPERVISIONRSTFCTBLOCKFAILURE", "SUPERVISIONOPERATIONHOURS",
    "SUPERVISIONSIMFAILSAFEMODE", "SUPERVISIONSIMMEASVAR", "SUPERVISIONSIMVAL", "SYSPARAINSTALLEDDIRECTION",
    "SYSPARAMEASURINGMODE", "SYSPARAPOSITIVEZERORETURN", "SYSPARADENSITYDAMPING", "SYSPARAFLOWDAMPING",
    "SYSUNITMASSFLOW", "SYSUNITMASS", "SYSUNITVOLFLOW", "SYSUNITVOL", "SYSUNITDENSITY", "SYSUNITTEMPERATURE",
    "SYSUNITNOMINALDIAMETER", "TOTASSIGN", "TOTSUM", "TOTOVERFLOW", "TOTSUMTOT", "TOTUNITMASS", "TOTUNITVOL",
    "TOTRST", "TOTFAILSAFEMODE", "TOTSUMINVENT", "TOTOVERFLOWINVENT", "TOTSUMINVENTTOT", "TOTMODE",
    "VERSIONINFODEVICENAME", "VERSIONINFODEVICEFAMILY", "VERSIONINFODEVICETYPE", "VERSIONINFODEVICEPRODID",
    "VERSIONINFOSENSTYPE", "VERSIONINFOSENSHWREV", "VERSIONINFOSENSHWID", "VERSIONINFOSENSPRODID",
    "VERSIONINFOSENSDATSWREV", "VERSIONINFOAMPHWREV", "VERSIONINFOAMPHWID", "VERSIONINFOAMPSWREV",
    "VERSIONINFOAMPSWID", "VERSIONINFOAMPPRODID", "VERSIONINFOSETSWOPTION", "VERSIONINFOREMOVESWOPTION",
    "VERSIONINFOINPOUTPTYPE", "VERSIONINFOINPOUTPHWREV", "VERSIONINFOINPOUTPHWID", "VERSIONINFOINPOUTPSWREV",
    "VERSIONINFOINPOUTPSWID", "VERSIONINFOINPOUTPPRODID", "AMPCORIOLISPARADSPMODETOT",
    "AMPCORIOLISPARADSPMODE", "AMPCORIOLISPARAFUNCTIONS", "AMPCORIOLISPARACALFACTOR",
    "AMPCORIOLISPARAGAINDIFFSIGNAL", "AMPCORIOLISPARAGAINOSCISIGNAL", "AMPCORIOLISPARAGAINTESTSIGNAL",
    "AMPCORIOLISPARAH1CLK", "AMPCORIOLISPARAH1CLKPERMCL", "AMPCORIOLISPARAUICONST",
    "AMPCORIOLISPARAVCACALCH1", "AMPCORIOLISPARAVCAOFFCH1", "AMPCORIOLISPARAVCACALCH2",
    "AMPCORIOLISPARAVCAOFFCH2", "AMPCORIOLISPARAVCAGAINMAX", "AMPCORIOLISPARAVCAGAINMIN",
    "AMPCORIOLISPARAAMPDAMPCAL", "AMPCORIOLISPARADSPSAPS", "AMPCORIOLISPARAKADCCH0", "AMPCORIOLISPARAKADCCH1",
    "AMPCORIOLISPARAKADCCH2", "AMPCORIOLISPARAKADCCH3", "AMPCORIOLISPARAKDACCH0", "AMPCORIOLISPARAKDACCH1",
    "AMPCORIOLISPARAKDACCH2", "AMPCORIOLISPARAKDACCH3", "AMPCORIOLISPARATEMPRREFMR",
    "AMPCORIOLISPARATEMPRREFTR", "AMPCORIOLISPARAZEROADJNUM", "AMPCORIOLISPARADECSYSCONTROL",
    "AMPCORIOLISPARATESTVALUE", "AMPCORIOLISPARASTARTDSPACTION", "AMPCORIOLISPARADSPSOFTVERSION",
    "AMPCORIOLISPARAH8SOFTVERSION", "AMPCORIOLISPARACPLDSOFTVERSION", "AMPCORIOLISPARAHARDWAREVERSION",
    "AMPCORIOLISPARABATCHQUANTITY", "SERVICECORIOLISOSCFREQUENCY", "SERVICECORIOLISEXCITERCURRENT",
    "SERVICECORIOLISTUBEDAMPING", "SERVICECORIOLISTESTPOINTSELECT", "SERVICECORIOLISTESTPOINTVALUE",
    "SERVICECORIOLISMONITORINGMODE", "SERVICECORIOLISOSCAMPLITUDE", "SERVICECORIOLISOGAINAMPLIFIER",
    "SERVICECORIOLISGASMODE", "SERVICECORIOLISGASTYPE", "SERVICECORIOLISPARAK3", "SERVICECORIOLISPARAK2",
    "SERVICECORIOLISOSCFREQCYC", "SERVICECORIOLISEXCCURRCYC", "SERVICECORIOLISTUBEDAMPCYC",
    "SERVICECORIOLISCARRTUBEDAMPCYC", "SERVICECORIOLISTESTPOINTVALCYC", "SERVICECORIOLISOSCFREQCYCESS",
    "SERVICECORIOLISEXCCURRCYCESS", "SERVICECORIOLISTUBEDAMPCYCESS", "SERVICECORIOLISCARRTUBEDAMPCYCESS",
    "SERVICECORIOLISTESTPOINTVALCYCESS", "SENSCORIOLISPARACALFACTOR", "SENSCORIOLISPARAZEROPOINT",
    "SENSCORIOLISPARANOMINALDIAMETERMM", "SENSCORIOLISPARANOMINALDIAMETERINCH", "SENSCORIOLISPARASENSORTYPE",
    "SENSCORIOLISPARAKM", "SENSCORIOLISPARAKM2", "SENSCORIOLISPARAKT", "SENSCORIOLISPARAKD1",
    "SENSCORIOLISPARAKD2", "SENSCORIOLISPARAEPSILON", "SENSCORIOLISPARADI", "SENSCORIOLISPARARELOW",
    "SENSCORIOLISPARAREHIGH", "SENSCORIOLISPARANR", "SENSCORIOLISPARAA0", "SENSCORIOLISPARAA1",
    "SENSCORIOLISPARAA3", "SENSCORIOLISPARAA4", "SENSCORIOLISPARAK1", "SENSCORIOLISPARAC0",
    "SENSCORIOLISPARAC1", "SENSCORIOLISPARAC2", "SENSCORIOLISPARAC3", "SENSCORIOLISPARAC4",
    "SENSCORIOLISPARAC5", "SENSCORIOLISPARAFMIN", "SENSCORIOLISPARAFMAX", "SENSCORIOLISPARAFSTEP",
    "SENSCORIOLISPARAMAXIEXCITE", "SENSCORIOLISPARAXEXCITESET", "SENSCORIOLISPARAKSENS",
    "SENSCORIOLISPARAUOSCSET", "SENSCORIOLISPARAWSET", "SENSCORIOLISPARATESTSIGAMPLITUDE",
    "SENSCORIOLISPARATESTSIGFREQUENCY", "SENSCORIOLISPARAREGULATORFREQGAIN",
    "SENSCORIOLISPARAREGULATORFREQTIMECONST", "SENSCORIOLISPARAREGULATORAMPLGAIN",
    "SENSCORIOLISPARAREGULATORAMPLTIMECONST", "SENSCORIOLISPARASYMREGGAIN", "SENSCORIOLISPARAMINTEMPMEAS",
    "SENSCORIOLISPARAMAXTEMPMEAS", "SENSCORIOLISPARAMINTEMPCARR", "SENSCORIOLISPARAMAXTEMPCARR",
    "SENSCORIOLISPARAC0ORIG", "SENSCORIOLISPARAC1ORIG", "SENSCORIOLISPARAC2ORIG", "SENSCORIOLISPARAC3ORIG",
    "SENSCORIOLISPARAC4ORIG", "SENSCORIOLISPARAC5ORIG", "PROCPARAASSIGNLOWFLOW", "PROCPARALOWFLOWCUTONVAL",
    "PROCPARALOWFLOWCUTHYST", "PROCPARAEPD", "PROCPARAEPDEMPTYADJUST", "PROCPARAEPDFULLADJUST",
    "PROCPARAEPDRESPONSETIME", "PROCPARAZEROPOINTADJ", "PROCPARAZEROPOINT", "PROCPARADENSITYSETVAL",
    "PROCPARAMEASUREFLUID", "PROCPARADENSITYADJ", "PROCPARARESTOREORIG", "PROCPARASTOREORIG",
    "FILTERCORIOLISPARABANDWIDTHBP1", "FILTERCORIOLISPARABANDWIDTHLP1", "FILTERCORIOLISPARABANDWIDTHLP3",
    "FILTERCORIOLISPARABANDWIDTHLP4", "FILTERCORIOLISPARABANDWIDTHLP5", "FILTERCORIOLISPARABANDWIDTHLP6",
    "FILTERCORIOLISPARACHARBP1", "FILTERCORIOLISPARACHARLP1", "FILTERCORIOLISPARACHARLP3",
    "FILTERCORIOLISPARACHARLP4", "FILTERCORIOLISPARACHARLP5", "FILTERCORIOLISPARACHARLP6",
    "FILTERCORIOLISPARAORDERBP1", "FILTERCORIOLISPARAORDERLP1", "FILTERCORIOLISPARAORDERLP3",
    "FILTERCORIOLISPARAORDERLP4", "FILTERCORIOLISPARAORDERLP5", "FILTERCORIOLISPARAORDERLP6",
    "COMMHARTBUSADDRESS", "COMMHARTPROTOCOL", "COMMHARTMANUFACTID", "COMMHARTDEVICEID", "CURROUTPASSIGN",
    "CURROUTPSPAN", "CURROUTPASSIGNEDVAL04MA", "CURROUTPASSIGNEDVAL20MA", "CURROUTPTIMECONST",
    "CURROUTPFAILSAFEMODE", "CURROUTPNOMINALCURR", "CURROUTPSIMMODE", "CURROUTPSIMVAL", "CURROUTPADJSEL",
    "CURROUTPADJVAL", "CURROUTPMEASURINGMODE", "__ZEB__PatchRev", "header_status", "header_state",
    "__ZEB__LASTCOMMUNICATIONSTATUS", "__ZEB__DynAvailTime", "__ZEB__StaticAvailTime",
    "__ZEB__RefreshOnConnect", "__ZEB__InterfaceVersion",
};

constexpr std::string_view kCommands[] = {
    "read_unique_identifier", "read_pv_current_and_percent_range", "write_polling_address",
    "read_unique_identifier_with_tag", "read_message", "read_tag_descriptor_date", "read_pv_output_info",
    "read_final_assembly_number", "write_message", "write_tag_descriptor_date", "write_final_assembly_number",
    "reset_configuration_change_flag", "read_additional_transmitter_status", "read_member_of_array",
    "write_member_of_array", "read_member_of_array_2", "write_member_of_array_2",
};

constexpr std::string_view kCollections[] = {
    "off_collection", "massflow_collection", "volumeflow_collection", "density_collection",
    "temperature_collection", "testpoint_collection", "totsum_collection", "DTMData",
};

constexpr std::string_view kMenus[] = {
    "flow_root_hart", "flow_root_status", "flow_root_device_revisions", "upload_variables", "hot_key",
    "offline_root_menu", "root_menu", "DeviceData_Menu", "assign_Menu", "measVarBlock5_Menu",
    "cyctransfr_iss_Menu", "cyctransfr_ess_Menu", "sysUnitBlock5_Menu", "hmiBlock5_Menu", "hmiBlock10_Menu",
    "totBlock5_Menu", "currOutpBlock7_Menu", "pulseFreqOutpBlock7_Menu", "stateRelOutpBlock6_Menu",
    "stateInpBlock6_Menu", "commBlock5_Menu", "procParaBlock5_Menu", "sysParaBlock5_Menu",
    "sensParaBlock5_Menu", "ampParaBlock5_Menu", "filterParaBlock5_Menu", "supervisionBlock5_Menu",
    "supervisionBlock16_Menu", "versionInfoBlock5_Menu", "versionInfoBlock17_Menu", "serviceBlock5_Menu",
    "cyctrantp_iss_Menu", "cyctrantp_ess_Menu", "MainMenuVelqor40_Menu", "menuObserveTrend",
    "UPLOAD_MENU_DTM", "__ZEB__connection_menu", "menu_Diagnosis", "menu_Header", "menu_Print_Online",
    "menu_Print_Offline", "menu_Reset", "menu_Lock", "menu_Simulation", "menu_Simulation_Output_CH_1",
};

constexpr std::string_view kMethods[] = {
    "return_to_normal", "give_update_notice", "send_HMIACCESSCODE", "rd_HMIACCESSCODE", "rd_HMISTATELOCKING",
    "SetFloatValToZero", "IsCurrSymmetry", "IsFreqSymmetry", "IsRelSymmetry", "IsPulseFreqAssign",
    "send_CURROUTPADJSEL", "TrimmCurrOutp1", "send_SYSUNITMASS", "SetTotalizerMassUnit", "send_SYSUNITVOL",
    "SetTotalizerVolUnit", "send_CURROUTPASSIGN", "SetOpMode", "reset_config_change_flag",
    "__ZEB__ResetCCFMethod", "header_status_update",
};

constexpr std::string_view kRelations[] = {
    "SYSUNITVOLFLOW_Refresh", "SYSUNITVOL_Refresh", "SYSUNITMASSFLOW_Refresh", "SYSUNITMASS_Refresh",
    "SYSUNITDENSITY_Refresh", "SYSUNITTEMPERATURE_Refresh", "HMIASSIGNLINE_Refresh", "HMIASSIGNLINE2_Refresh",
    "HMITST_Refresh", "TOTRST_Refresh", "CURROUTPASSIGN_Refresh", "CURROUTPSIMMODE_Refresh",
    "FREQOUTPASSIGN_Refresh", "FREQOUTPSIMMODE_Refresh", "PULSEOUTPASSIGN_Refresh",
    "STATERELOUTPASSIGN_Refresh", "STATERELOUTPSIMMODE_Refresh", "PROCPARAASSIGNLOWFLOW_Refresh",
    "PROCPARAZEROPOINTADJ_Refresh", "PROCPARAMEASUREFLUID_Refresh", "PROCPARADENSITYADJ_Refresh",
    "PROCPARARESTOREORIG_Refresh", "PROCPARASTOREORIG_Refresh", "SENSCORIOLISPARANOMINALDIAMETERMM_Refresh",
    "SENSCORIOLISPARANOMINALDIAMETERINCH_Refresh", "SUPERVISIONSIMMEASVAR_Refresh",
    "AMPCORIOLISPARADSPMODE_Refresh", "SERVICECORIOLISGASMODE_Refresh", "SERVICECORIOLISGASTYPE_Refresh",
};

constexpr std::string_view kArrays[] = {
    "arrVarParams1SubIdx1", "arrVarParams1SubIdx2", "arrVarParams1SubIdx3", "arrVarParams1SubIdx4",
    "arrVarParams2SubIdx1", "transmitter_variables", "dynamic_variables", "loop_warning_variables",
};

// Each list is checked, then packed with its index; the readable list itself
// is read at compile time only.
#define ZEB_NAME_INDEX(list)                                                 \
    static_assert(distinct(list), "a name occurs twice in " #list);          \
    static_assert(distinctHashes(list), "two names tie in hash in " #list);  \
    constexpr auto list##Packed = packNames<poolFor(list)>(list);            \
    constexpr NameIndex list##Index{list##Packed};
ZEB_NAME_INDEX(kVariables)
ZEB_NAME_INDEX(kCommands)
ZEB_NAME_INDEX(kCollections)
ZEB_NAME_INDEX(kMenus)
ZEB_NAME_INDEX(kMethods)
ZEB_NAME_INDEX(kRelations)
ZEB_NAME_INDEX(kArrays)
#undef ZEB_NAME_INDEX

// A list's names as views, made on first use.
template <const NameIndex& index>
std::span<const std::string_view> unpacked() {
    static const auto names = [] {
        std::array<std::string_view, index.size()> out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = index.names()[i];
        return out;
    }();
    return names;
}

}  // namespace

std::span<const std::string_view> variableNames() { return unpacked<kVariablesIndex>(); }
std::span<const std::string_view> commandNames() { return unpacked<kCommandsIndex>(); }
std::span<const std::string_view> collectionNames() { return unpacked<kCollectionsIndex>(); }
std::span<const std::string_view> menuNames() { return unpacked<kMenusIndex>(); }
std::span<const std::string_view> methodNames() { return unpacked<kMethodsIndex>(); }
std::span<const std::string_view> relationNames() { return unpacked<kRelationsIndex>(); }
std::span<const std::string_view> arrayNames() { return unpacked<kArraysIndex>(); }

const NameIndex& variableIndex() { return kVariablesIndex; }
const NameIndex& commandIndex() { return kCommandsIndex; }
const NameIndex& collectionIndex() { return kCollectionsIndex; }
const NameIndex& menuIndex() { return kMenusIndex; }
const NameIndex& methodIndex() { return kMethodsIndex; }
const NameIndex& relationIndex() { return kRelationsIndex; }
const NameIndex& arrayIndex() { return kArraysIndex; }

}  // namespace zeb::shell
