// The 45 menus of the description as constant rows, in registration order,
// each entry in display order.
#include <array>
#include <vector>

#include "menus/model.h"
#include "shell/name_index.h"
#include "shell/name_lists.h"
#include "variables/conditions.h"
#include "variables/reader.h"

namespace zeb::menus {
namespace {

// ---- Diagnostic texts -------------------------------------------------------
// Every path separator is a pair of backslash characters; the second text of
// each pair ends in a blank.

constexpr const char* kOffline1Nothing = "7E\\\\2A\\\\0401\\\\zb2a0401:6434, 40: reference evaluates to Nothing";
// A binding carries this text as its kind_text and the one before it as its nothing_text, and the
// engine hands both to arrays::bindElementMember together with its kEntryKinds. The four kinds
// named here are the four in that list, so the wording and the list have to change together.
constexpr const char* kOffline1Kind =
    "7E\\\\2A\\\\0401\\\\zb2a0401:6434, 40: reference must evaluate to variables, menus, edit displays, or methods ";
// Each binding has its own pair of texts. The number before the comma is 6434 and 6435 in the
// offline pairs, 6453 and 6454 in the online ones, so a text identifies the one entry it belongs
// to. Sharing a pair between entries would lose that.
constexpr const char* kOffline2Nothing = "7E\\\\2A\\\\0401\\\\zb2a0401:6435, 40: reference evaluates to Nothing";
constexpr const char* kOffline2Kind =
    "7E\\\\2A\\\\0401\\\\zb2a0401:6435, 40: reference must evaluate to variables, menus, edit displays, or methods ";
// The number after the comma is 36 in this pair and 40 in the other three. The literals therefore
// cannot be produced from one pattern in which only the first number changes.
constexpr const char* kOnline1Nothing = "7E\\\\2A\\\\0401\\\\zb2a0401:6453, 36: reference evaluates to Nothing";
constexpr const char* kOnline1Kind =
    "7E\\\\2A\\\\0401\\\\zb2a0401:6453, 36: reference must evaluate to variables, menus, edit displays, or methods ";
constexpr const char* kOnline2Nothing = "7E\\\\2A\\\\0401\\\\zb2a0401:6454, 40: reference evaluates to Nothing";
constexpr const char* kOnline2Kind =
    "7E\\\\2A\\\\0401\\\\zb2a0401:6454, 40: reference must evaluate to variables, menus, edit displays, or methods ";

// The digital values of the primary (element 1) and secondary (element 2)
// variables, as the two root menus show them.
constexpr arrays::ElementMember kOfflinePv1{"dynamic_variables", 1, "DIGITAL_VALUE", kOffline1Nothing, kOffline1Kind};
// The binding differs from kOfflinePv1 in its element and its texts. It has to be an object at
// namespace scope, because member() keeps its address and Builder::binding() recognises a binding
// by that address.
constexpr arrays::ElementMember kOfflinePv2{"dynamic_variables", 2, "DIGITAL_VALUE", kOffline2Nothing, kOffline2Kind};
// The online bindings name the same array, elements and member as the offline ones; only the texts
// differ. Using kOfflinePv1 in root_menu would bind the same element, but with the texts of the
// offline menu's entry.
constexpr arrays::ElementMember kOnlinePv1{"dynamic_variables", 1, "DIGITAL_VALUE", kOnline1Nothing, kOnline1Kind};
constexpr arrays::ElementMember kOnlinePv2{"dynamic_variables", 2, "DIGITAL_VALUE", kOnline2Nothing, kOnline2Kind};

// ---- Conditions -------------------------------------------------------------

// The group selection is offered only while none of the three hardware block
// table entries holds 255; all three are read.
bool hardwareBlocksKnown(vars::Reader& r) {
    // The tests are operands of an overloaded <<, not of &&, so there is no short circuit: when
    // the first one already decides the result, the other two entries are still read. Rewriting
    // this with && would change which variables a request reads. Both root menus use this
    // condition for their first entry.
    return vars::holds(vars::all(vars::AllOf() << r.ne("HWBLOCKTABLEENTRY2", 255) << r.ne("HWBLOCKTABLEENTRY3", 255)
                                                << r.ne("HWBLOCKTABLEENTRY4", 255)));
}

// ---- Entry builders ---------------------------------------------------------

// The qualifiers an entry sets to true.
enum Qualifiers : unsigned { kNone = 0, kQ0 = 1, kQ1 = 2, kQ01 = 3 };

// The other builders all end here, which keeps the decoding of the qualifier mask in one place.
// The binding and the collection stay at their null defaults; member() and dtm() fill in the one
// that their kind needs.
constexpr EntryDef entry(EntryKind kind, const char* name, unsigned q, vars::Cond when) {
    // The mask is split into the two flags that the engine tests one by one: kQ01 is 3, so both 3
    // & 1 and 3 & 2 are non-zero and both qualifiers are set, while kQ1 is 2 and sets only the
    // second. With kNone the engine makes no put_Qualifier call for the entry.
    return {.kind = kind, .name = name, .qualifier0 = (q & kQ0) != 0, .qualifier1 = (q & kQ1) != 0, .when = when};
}
// The condition is a function and not a value: the engine calls it with a reader each time it
// fills the menu, so an entry can appear in one request and be missing in the next. Without one
// the entry is always listed. The name is turned into a reference of the variable kind, so it must
// be the name of a variable.
constexpr EntryDef var(const char* name, unsigned q = kNone, vars::Cond when = nullptr) {
    return entry(EntryKind::Variable, name, q, when);
}
// The name given here is the name of another row of kMenus, and the engine refers to the submenu
// by that text. Renaming a row therefore means changing every entry that leads to it;
// DeviceData_Menu, for example, is an entry of both root menus and of menu_Print_Online. The
// condition hides only this entry: the same submenu can be listed elsewhere without one, as
// menu_Print_Online does with the group selection.
constexpr EntryDef menu(const char* name, unsigned q = kNone, vars::Cond when = nullptr) {
    return entry(EntryKind::Menu, name, q, when);
}
// There is no parameter for a condition, so an entry for a method is always listed.
constexpr EntryDef method(const char* name, unsigned q = kNone) { return entry(EntryKind::Method, name, q, nullptr); }
// The name stays null because the engine does not read it for this kind: the array, the element
// and the member all come from the binding. The qualifiers have no default here, so each use
// states them.
constexpr EntryDef member(const arrays::ElementMember& binding, unsigned q) {
    EntryDef e = entry(EntryKind::ElementMember, nullptr, q, nullptr);
    // Only the address is kept, so the binding must outlive the table. A temporary or a local
    // object cannot be passed: kMenus is constexpr, and a pointer in it may refer only to an
    // object with static storage.
    e.binding = &binding;
    return e;
}
// A member of DTMData, the connection data the kernel keeps.
constexpr EntryDef dtm(const char* member, unsigned q = kNone) {
    // For this kind the name is that of the member, not of an item. The engine resolves the
    // collection first and then looks the member up in it; a member that is not found ends the
    // request, and with it the filling of the whole menu, instead of leaving out one entry.
    EntryDef e = entry(EntryKind::CollectionMember, member, q, nullptr);
    e.collection = "DTMData";
    return e;
}

// ---- The menus --------------------------------------------------------------

constexpr MenuDef kMenus[] = {
    {"flow_root_hart", "|en|HART output|de|HART Ausgang",
     {var("polling_address"), var("request_preambles", kQ0)}},
    {"flow_root_status", "|en|ACTUAL SYS.COND|de|AKT.SYST.ZUSTAND|fr|CONDIT.SYS.ACTU.|it|COND.ATT.SISTEMA",
     {var("xmtr_specific_status_0", kQ01), var("xmtr_specific_status_1", kQ01),
      var("xmtr_specific_status_2", kQ01), var("xmtr_specific_status_3", kQ01),
      var("xmtr_specific_status_4", kQ01), var("xmtr_specific_status_5", kQ01),
      var("xmtr_specific_status_6", kQ01), var("xmtr_specific_status_7", kQ01),
      var("xmtr_specific_status_8", kQ01), var("xmtr_specific_status_9", kQ01),
      var("xmtr_specific_status_10", kQ01), var("xmtr_specific_status_11", kQ01),
      var("xmtr_specific_status_12", kQ01), var("xmtr_specific_status_13", kQ01),
      var("xmtr_specific_status_14", kQ01), var("xmtr_specific_status_15", kQ01),
      var("xmtr_specific_status_16", kQ01), var("xmtr_specific_status_17", kQ01),
      var("xmtr_specific_status_18", kQ01), var("xmtr_specific_status_19", kQ01),
      var("xmtr_specific_status_20", kQ01), var("xmtr_specific_status_21", kQ01),
      var("xmtr_specific_status_22", kQ01)}},
    {"flow_root_device_revisions", "Revision #'s",
     {var("universal_revision", kQ0), var("transmitter_revision", kQ0), var("software_revision", kQ0)}},
    {"upload_variables", "|en|Upload variables",
     {var("CURROUTPASSIGN"), var("SYSUNITMASSFLOW"), var("SYSUNITMASS"), var("SYSUNITVOLFLOW"),
      var("SYSUNITVOL"), var("SYSUNITNOMINALDIAMETER"), var("HMILANGUAGE"), var("HMIASSIGNLINE2"),
      var("HMIHUNDREDPERCENTMASSFLOW"), var("HMIHUNDREDPERCENTVOLFLOW"), var("HMIFORMAT"), var("HMIDAMPING"),
      var("HMILCDCONTRAST"), var("TOTFAILSAFEMODE"), var("CURROUTPSPAN"), var("CURROUTPASSIGNEDVAL20MA"),
      var("CURROUTPTIMECONST"), var("CURROUTPFAILSAFEMODE"), var("CURROUTPSIMMODE"), var("CURROUTPSIMVAL"),
      var("tag"), var("descriptor"), var("COMMHARTBUSADDRESS"), var("PROCPARALOWFLOWCUTONVAL"),
      var("PROCPARALOWFLOWCUTHYST"), var("PROCPARAEPD"), var("PROCPARAEPDEMPTYADJUST"),
      var("PROCPARAEPDRESPONSETIME"), var("SYSPARAINSTALLEDDIRECTION"), var("SYSPARAMEASURINGMODE"),
      var("SYSPARAPOSITIVEZERORETURN"), var("SYSPARAFLOWDAMPING"), var("SUPERVISIONALARMDELAY")}},
    {"hot_key", "Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-",
     {menu("flow_root_status"), var("CURROUTPASSIGN"), var("PULSEFREQOUTPOPERATIONMODE"),
      var("STATERELOUTPASSIGN"), var("STATEINPASSIGN"), var("write_protect", kQ01)}},
    {"offline_root_menu", "|en|Offline",
     {menu("MainMenuVelqor40_Menu", kNone, hardwareBlocksKnown), menu("DeviceData_Menu"),
      menu("flow_root_hart"), member(kOfflinePv1, kQ01), member(kOfflinePv2, kQ01),
      var("CURROUTPNOMINALCURR", kQ01), var("FREQOUTPNOMINALVAL", kQ01)}},
    {"root_menu", "Online|fr|Exploitation|de|Online|kt|onnrainn",
     {menu("MainMenuVelqor40_Menu", kNone, hardwareBlocksKnown), menu("DeviceData_Menu"),
      menu("flow_root_hart"), member(kOnlinePv1, kQ01), member(kOnlinePv2, kQ01),
      var("CURROUTPNOMINALCURR", kQ01), var("FREQOUTPNOMINALVAL", kQ01)}},
    {"DeviceData_Menu", "|en|Device Data|de|Geraete Daten",
     {method("reset_config_change_flag"), var("private_label_distributor", kQ01), var("tag", kQ0),
      var("descriptor", kQ0), var("message", kQ0), var("date", kQ0), var("device_id", kQ01),
      var("write_protect", kQ01), var("final_assembly_number", kQ01)}},
    {"assign_Menu", "|en|ASSIGN|de|ARBEITSWEISE|fr|AFFECT|it|ASSEGNAZ",
     {var("CURROUTPASSIGN")}},
    {"measVarBlock5_Menu", "|en|MEASURING VALUES|de|MESSWERTE|fr|VALEURS MESUREES|it|VALORI MISURATI",
     {var("MEASVARMASSFLOW"), var("MEASVARVOLFLOW"), var("MEASVARDISPFLOWDIRECTION")}},
    {"cyctransfr_iss_Menu", "|en|CYCL.TRANSFR. ISS",
     {var("MEASVARVOLFLOWCYCASSIGN"), var("MEASVARMASSFLOWCYCASSIGN"), var("MEASVARSTDVOLFLOWCYCASSIGN"),
      var("MEASVARDENSITYCYCASSIGN"), var("MEASVARSTDDENSITYCYCASSIGN"), var("MEASVARTEMPERATURECYCASSIGN"),
      var("MEASVARRHEOFLOWCYCASSIGN"), var("MEASVARFLOWINDEXCYCASSIGN"), var("MEASVARDYNVISCOSITYCYCASSIGN")}},
    {"cyctransfr_ess_Menu", "|en|CYCL.TRANSFR. ESS",
     {var("MEASVARVOLFLOWCYCASSIGNESS"), var("MEASVARMASSFLOWCYCASSIGNESS"),
      var("MEASVARSTDVOLFLOWCYCASSIGNESS"), var("MEASVARDENSITYCYCASSIGNESS"),
      var("MEASVARSTDDENSITYCYCASSIGNESS"), var("MEASVARTEMPERATURECYCASSIGNESS"),
      var("MEASVARRHEOFLOWCYCASSIGNESS"), var("MEASVARFLOWINDEXCYCASSIGNESS"),
      var("MEASVARDYNVISCOSITYCYCASSIGNESS")}},
    {"sysUnitBlock5_Menu", "|en|SYSTEM UNITS|de|SYSTEMEINHEITEN|fr|CHOIX UNITES|it|UNITA  SISTEMA",
     {var("SYSUNITMASSFLOW"), var("SYSUNITMASS"), var("SYSUNITVOLFLOW"), var("SYSUNITVOL"),
      var("SYSUNITNOMINALDIAMETER")}},
    {"hmiBlock5_Menu", "|en|OPERATION|de|BETRIEB|fr|FONCTIONNEMENT|it|OPERAZIONE",
     {var("HMILANGUAGE"), var("HMIACCESSCODE"), var("HMISTATELOCKING")}},
    {"hmiBlock10_Menu", "|en|USER INTERFACE|de|ANZEIGE|fr|INTERFACE UTILI.|it|INTERFACC.UTENTE",
     {var("HMIASSIGNLINE2"), var("HMIHUNDREDPERCENTMASSFLOW"), var("HMIHUNDREDPERCENTVOLFLOW"),
      var("HMIFORMAT"), var("HMIDAMPING"), var("HMILCDCONTRAST"), var("HMITST"), var("HMIDISPLAYTYPE")}},
    {"totBlock5_Menu", "|en|TOTALIZER|de|SUMMENZÄHLER|fr|TOTALISATEUR|it|TOTALIZZATORE",
     {var("TOTSUM"), var("TOTOVERFLOW"), var("TOTSUMTOT"), var("TOTRST"), var("TOTFAILSAFEMODE"),
      var("TOTSUMINVENT"), var("TOTOVERFLOWINVENT"), var("TOTSUMINVENTTOT"), var("TOTMODE")}},
    {"currOutpBlock7_Menu", "|en|CURRENT OUTPUT|de|STROMAUSGANG|fr|SORTIE COURANT|it|USCITA CORRENTE",
     {var("CURROUTPSPAN"), var("CURROUTPASSIGNEDVAL04MA"), var("CURROUTPASSIGNEDVAL20MA"),
      var("CURROUTPTIMECONST"), var("CURROUTPFAILSAFEMODE"), var("CURROUTPNOMINALCURR"), var("CURROUTPSIMMODE"),
      var("CURROUTPSIMVAL"), var("CURROUTPADJSEL"), var("CURROUTPADJVAL"), var("CURROUTPMEASURINGMODE")}},
    {"pulseFreqOutpBlock7_Menu", "|en|PULS/FREQ.OUT.|de|IMP/FREQ.AUSG.|fr|SORT.PULS/FREQ|it|USCITA IMP/FREQ",
     {var("PULSEFREQOUTPOPERATIONMODE"), var("FREQOUTPENDFREQ"), var("FREQOUTPENDVAL"), var("FREQOUTPSIGNAL"),
      var("FREQOUTPTIMECONST"), var("FREQOUTPFAILSAFEMODE"), var("FREQOUTPFAILSAFEVAL"),
      var("FREQOUTPNOMINALVAL"), var("FREQOUTPSIMMODE"), var("FREQOUTPSIMVAL"), var("PULSEOUTPVAL"),
      var("PULSEOUTPWIDTH"), var("PULSEOUTPSIGNAL"), var("PULSEOUTPFAILSAFEMODE"), var("FREQOUTPMEASURINGMODE"),
      var("PULSEOUTPMEASURINGMODE")}},
    {"stateRelOutpBlock6_Menu", "|en|STATUS OUTPUT|de|STATUS AUSGANG|fr|SORTIE REL/ETAT|it|STATO USC.RELE",
     {var("STATERELOUTPASSIGN"), var("STATERELOUTPVALON"), var("STATERELOUTPVALOFF"),
      var("STATERELOUTPTIMECONST"), var("STATERELOUTPNOMINALSTATE"), var("STATERELOUTPSIMMODE"),
      var("STATERELOUTPSIMVAL")}},
    {"stateInpBlock6_Menu", "|en|STATUS INPUT|de|STATUSEINGANG|fr|ENTREE AUX.|it|INGRESSO STATO",
     {var("STATEINPASSIGN"), var("STATEINPACTIVELEVEL"), var("STATEINPMINPULSEWIDTH"), var("STATEINPSIM"),
      var("STATEINPSIMVAL")}},
    {"commBlock5_Menu", "|en|COMMUNICATION|de|KOMMUNIKATION|fr|COMMUNICATION|it|COMUNICAZIONE",
     {var("tag"), var("descriptor"), var("COMMHARTBUSADDRESS"), var("COMMHARTMANUFACTID"),
      var("COMMHARTDEVICEID")}},
    {"procParaBlock5_Menu", "|en|PROCESSPARAMETER|de|PROZESSPARAMETER|fr|PARAM.PROCESS|it|PARAMET.PROCESSO",
     {var("PROCPARALOWFLOWCUTONVAL"), var("PROCPARALOWFLOWCUTHYST"), var("PROCPARAEPD"),
      var("PROCPARAEPDEMPTYADJUST"), var("PROCPARAEPDRESPONSETIME"), var("PROCPARAZEROPOINTADJ"),
      var("PROCPARAZEROPOINT"), var("PROCPARADENSITYSETVAL"), var("PROCPARAMEASUREFLUID"),
      var("PROCPARADENSITYADJ"), var("PROCPARARESTOREORIG"), var("PROCPARASTOREORIG")}},
    {"sysParaBlock5_Menu", "|en|SYSTEM PARAMETER|de|SYSTEMPARAMETER|fr|PARAM.SYSTEME|it|PARAMET.SISTEMA",
     {var("SYSPARAINSTALLEDDIRECTION"), var("SYSPARAMEASURINGMODE"), var("SYSPARAPOSITIVEZERORETURN"),
      var("SYSPARAFLOWDAMPING")}},
    {"sensParaBlock5_Menu", "|en|SENSOR DATA|de|AUFNEHMER-DATEN|fr|PARAM. CAPTEUR|it|DATI SENSORE",
     {var("SENSCORIOLISPARACALFACTOR"), var("SENSCORIOLISPARAZEROPOINT"),
      var("SENSCORIOLISPARANOMINALDIAMETERMM"), var("SENSCORIOLISPARANOMINALDIAMETERINCH"),
      var("SENSCORIOLISPARASENSORTYPE"), var("SENSCORIOLISPARAKM"), var("SENSCORIOLISPARAEPSILON"),
      var("SENSCORIOLISPARADI"), var("SENSCORIOLISPARARELOW"), var("SENSCORIOLISPARAREHIGH"),
      var("SENSCORIOLISPARANR"), var("SENSCORIOLISPARAA0"), var("SENSCORIOLISPARAA1"),
      var("SENSCORIOLISPARAA3"), var("SENSCORIOLISPARAA4"), var("SENSCORIOLISPARAK1"),
      var("SENSCORIOLISPARAC0"), var("SENSCORIOLISPARAC1"), var("SENSCORIOLISPARAC2"),
      var("SENSCORIOLISPARAC3"), var("SENSCORIOLISPARAFMIN"), var("SENSCORIOLISPARAFMAX"),
      var("SENSCORIOLISPARAFSTEP"), var("SENSCORIOLISPARAMAXIEXCITE"), var("SENSCORIOLISPARAXEXCITESET"),
      var("SENSCORIOLISPARAKSENS"), var("SENSCORIOLISPARAUOSCSET"), var("SENSCORIOLISPARAWSET"),
      var("SENSCORIOLISPARATESTSIGAMPLITUDE"), var("SENSCORIOLISPARATESTSIGFREQUENCY"),
      var("SENSCORIOLISPARAREGULATORFREQGAIN"), var("SENSCORIOLISPARAREGULATORFREQTIMECONST"),
      var("SENSCORIOLISPARAREGULATORAMPLGAIN"), var("SENSCORIOLISPARAREGULATORAMPLTIMECONST"),
      var("SENSCORIOLISPARASYMREGGAIN"), var("SENSCORIOLISPARAMINTEMPMEAS"), var("SENSCORIOLISPARAMAXTEMPMEAS"),
      var("SENSCORIOLISPARAC0ORIG"), var("SENSCORIOLISPARAC1ORIG"), var("SENSCORIOLISPARAC2ORIG"),
      var("SENSCORIOLISPARAC3ORIG")}},
    {"ampParaBlock5_Menu", "|en|AMP PARAMETERS",
     {var("AMPCORIOLISPARADSPMODETOT"), var("AMPCORIOLISPARADSPMODE"), var("AMPCORIOLISPARAFUNCTIONS"),
      var("AMPCORIOLISPARACALFACTOR"), var("AMPCORIOLISPARAGAINDIFFSIGNAL"),
      var("AMPCORIOLISPARAGAINOSCISIGNAL"), var("AMPCORIOLISPARAGAINTESTSIGNAL"), var("AMPCORIOLISPARAH1CLK"),
      var("AMPCORIOLISPARAH1CLKPERMCL"), var("AMPCORIOLISPARAUICONST"), var("AMPCORIOLISPARAVCACALCH1"),
      var("AMPCORIOLISPARAVCAOFFCH1"), var("AMPCORIOLISPARAVCACALCH2"), var("AMPCORIOLISPARAVCAOFFCH2"),
      var("AMPCORIOLISPARAVCAGAINMAX"), var("AMPCORIOLISPARAVCAGAINMIN"), var("AMPCORIOLISPARAAMPDAMPCAL"),
      var("AMPCORIOLISPARADSPSAPS"), var("AMPCORIOLISPARAKADCCH0"), var("AMPCORIOLISPARAKADCCH1"),
      var("AMPCORIOLISPARAKADCCH2"), var("AMPCORIOLISPARAKADCCH3"), var("AMPCORIOLISPARAKDACCH0"),
      var("AMPCORIOLISPARAKDACCH1"), var("AMPCORIOLISPARAKDACCH2"), var("AMPCORIOLISPARAKDACCH3"),
      var("AMPCORIOLISPARATEMPRREFMR"), var("AMPCORIOLISPARATEMPRREFTR"), var("AMPCORIOLISPARAZEROADJNUM"),
      var("AMPCORIOLISPARADECSYSCONTROL"), var("AMPCORIOLISPARATESTVALUE"),
      var("AMPCORIOLISPARASTARTDSPACTION"), var("AMPCORIOLISPARADSPSOFTVERSION"),
      var("AMPCORIOLISPARAH8SOFTVERSION"), var("AMPCORIOLISPARACPLDSOFTVERSION"),
      var("AMPCORIOLISPARAHARDWAREVERSION"), var("AMPCORIOLISPARABATCHQUANTITY")}},
    {"filterParaBlock5_Menu", "|en|FILTER PARAMETER|de|FILTER PARAMETER|fr|FILTER PARAMETER|it|FILTER PARAMETER",
     {var("FILTERCORIOLISPARABANDWIDTHBP1"), var("FILTERCORIOLISPARABANDWIDTHLP1"),
      var("FILTERCORIOLISPARABANDWIDTHLP3"), var("FILTERCORIOLISPARABANDWIDTHLP4"),
      var("FILTERCORIOLISPARABANDWIDTHLP5"), var("FILTERCORIOLISPARABANDWIDTHLP6"),
      var("FILTERCORIOLISPARACHARBP1"), var("FILTERCORIOLISPARACHARLP1"), var("FILTERCORIOLISPARACHARLP3"),
      var("FILTERCORIOLISPARACHARLP4"), var("FILTERCORIOLISPARACHARLP5"), var("FILTERCORIOLISPARACHARLP6"),
      var("FILTERCORIOLISPARAORDERBP1"), var("FILTERCORIOLISPARAORDERLP1"), var("FILTERCORIOLISPARAORDERLP3"),
      var("FILTERCORIOLISPARAORDERLP4"), var("FILTERCORIOLISPARAORDERLP5"), var("FILTERCORIOLISPARAORDERLP6")}},
    {"supervisionBlock5_Menu", "|en|SUPERVISION|de|ÜBERWACHUNG|fr|SUPERVISION|it|SUPERVISIONE",
     {var("SUPERVISIONPRESENTSYSCONDSTRING"), var("SUPERVISIONPREVIOUSSYSCONDSTRING"),
      var("SUPERVISIONASSIGNSYSERROR"), var("SUPERVISIONCATEGORYSYSERROR"), var("SUPERVISIONASSIGNPROCERROR"),
      var("SUPERVISIONCATEGORYPROCERROR"), var("SUPERVISIONALARMDELAY"), var("SUPERVISIONRST"),
      var("SUPERVISIONRSTFCTBLOCKFAILURE"), var("SUPERVISIONOPERATIONHOURS")}},
    {"supervisionBlock16_Menu", "|en|SIMULAT. SYSTEM|de|SIMULAT. SYSTEM|fr|SIMULAT. SYSTEM|it|SIMULAT. SYSTEM",
     {var("SUPERVISIONSIMFAILSAFEMODE"), var("SUPERVISIONSIMMEASVAR"), var("SUPERVISIONSIMVAL")}},
    {"versionInfoBlock5_Menu", "|en|SENSOR VERSION|de|SENSOR VERSION|fr|SENSOR VERSION|it|SENSOR VERSION",
     {var("VERSIONINFODEVICENAME"), var("VERSIONINFODEVICEFAMILY"), var("VERSIONINFODEVICETYPE"),
      var("VERSIONINFODEVICEPRODID"), var("VERSIONINFOSENSTYPE"), var("VERSIONINFOSENSHWREV"),
      var("VERSIONINFOSENSHWID"), var("VERSIONINFOSENSPRODID"), var("VERSIONINFOSENSDATSWREV")}},
    {"versionInfoBlock17_Menu", "|en|AMP. VERSION|de|AMP. VERSION|fr|AMP. VERSION|it|AMP. VERSION",
     {var("VERSIONINFOAMPHWREV"), var("VERSIONINFOAMPHWID"), var("VERSIONINFOAMPSWREV"),
      var("VERSIONINFOAMPSWID"), var("VERSIONINFOAMPPRODID"), var("VERSIONINFOSETSWOPTION"),
      var("VERSIONINFOREMOVESWOPTION"), var("VERSIONINFOINPOUTPTYPE"), var("VERSIONINFOINPOUTPHWREV"),
      var("VERSIONINFOINPOUTPHWID"), var("VERSIONINFOINPOUTPSWREV"), var("VERSIONINFOINPOUTPSWID"),
      var("VERSIONINFOINPOUTPPRODID")}},
    {"serviceBlock5_Menu", "|en|SERVICE&ANALYSIS|de|SERVICE&ANALYSE|fr|MAINTENANCE|it|SERVICE/ANALISI",
     {var("SERVICECORIOLISOSCFREQUENCY"), var("SERVICECORIOLISEXCITERCURRENT"),
      var("SERVICECORIOLISTUBEDAMPING"), var("SERVICECORIOLISTESTPOINTSELECT"),
      var("SERVICECORIOLISTESTPOINTVALUE"), var("SERVICECORIOLISMONITORINGMODE"),
      var("SERVICECORIOLISOSCAMPLITUDE"), var("SERVICECORIOLISOGAINAMPLIFIER"), var("SERVICECORIOLISGASMODE"),
      var("SERVICECORIOLISGASTYPE"), var("SERVICECORIOLISPARAK3"), var("SERVICECORIOLISPARAK2")}},
    {"cyctrantp_iss_Menu", "|en|CYCL.TRAN.TP.ISS",
     {var("SERVICECORIOLISOSCFREQCYC"), var("SERVICECORIOLISEXCCURRCYC"), var("SERVICECORIOLISTUBEDAMPCYC"),
      var("SERVICECORIOLISCARRTUBEDAMPCYC"), var("SERVICECORIOLISTESTPOINTVALCYC")}},
    {"cyctrantp_ess_Menu", "|en|CYCL.TRAN.TP.ESS",
     {var("SERVICECORIOLISOSCFREQCYCESS"), var("SERVICECORIOLISEXCCURRCYCESS"),
      var("SERVICECORIOLISTUBEDAMPCYCESS"), var("SERVICECORIOLISCARRTUBEDAMPCYCESS"),
      var("SERVICECORIOLISTESTPOINTVALCYCESS")}},
    {"MainMenuVelqor40_Menu", "|en|> GROUP SELECT.<|de|> GRUPPENWAHL  <|fr|>  FONCTIONS   <|it|> SELEZ. GRUPPO<",
     {menu("assign_Menu"), menu("measVarBlock5_Menu"), menu("sysUnitBlock5_Menu"), menu("hmiBlock5_Menu"),
      menu("hmiBlock10_Menu"), menu("totBlock5_Menu"), menu("currOutpBlock7_Menu"),
      menu("pulseFreqOutpBlock7_Menu", kNone, vars::cond::pulseFreqOutputFitted),
      menu("stateRelOutpBlock6_Menu", kNone, vars::cond::statusOutputFitted),
      menu("stateInpBlock6_Menu", kNone, vars::cond::statusInputFitted), menu("commBlock5_Menu"),
      menu("procParaBlock5_Menu"), menu("sysParaBlock5_Menu"), menu("sensParaBlock5_Menu"),
      menu("supervisionBlock5_Menu"), menu("supervisionBlock16_Menu"), menu("versionInfoBlock5_Menu"),
      menu("versionInfoBlock17_Menu"), menu("serviceBlock5_Menu", kNone, vars::cond::serviceOrAdministrator)}},
    {"menuObserveTrend", "Observe",
     {var("MEASVARMASSFLOW"), var("MEASVARVOLFLOW"), var("CURROUTPNOMINALCURR"), var("TOTSUM")}},
    {"UPLOAD_MENU_DTM", "Offline",
     {var("tag"), var("descriptor"), var("message"), var("date")}},
    {"__ZEB__connection_menu", "Communication|de|Kommunikation",
     {dtm("TAG"), dtm("ADDRESSNr", kQ1), var("__ZEB__DynAvailTime"), var("__ZEB__StaticAvailTime"),
      var("__ZEB__RefreshOnConnect")}},
    {"menu_Diagnosis", "Diagnosis",
     {method("__ZEB__ResetCCFMethod"), var("device_status"), var("xmtr_specific_status_0"),
      var("xmtr_specific_status_1"), var("xmtr_specific_status_2"), var("xmtr_specific_status_3"),
      var("xmtr_specific_status_4"), var("xmtr_specific_status_5"), var("xmtr_specific_status_6"),
      var("xmtr_specific_status_7"), var("xmtr_specific_status_8"), var("xmtr_specific_status_9"),
      var("xmtr_specific_status_10"), var("xmtr_specific_status_11"), var("xmtr_specific_status_12"),
      var("xmtr_specific_status_13"), var("xmtr_specific_status_14"), var("xmtr_specific_status_19"),
      var("xmtr_specific_status_20"), var("xmtr_specific_status_21"), var("xmtr_specific_status_22")}},
    {"menu_Header", "Header",
     {var("device_type"), var("software_revision"), var("tag"), var("MEASVARVOLFLOW"),
      var("CURROUTPNOMINALCURR"), var("header_status"), var("write_protect")}},
    {"menu_Print_Online", nullptr,
     {menu("MainMenuVelqor40_Menu"), menu("DeviceData_Menu")}},
    {"menu_Print_Offline", nullptr,
     {menu("UPLOAD_MENU_DTM")}},
    {"menu_Reset", "Reset",
     {var("SUPERVISIONRST")}},
    {"menu_Lock", "|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL.|it|BLOCCO/SBLOCCO",
     {var("HMIACCESSCODE"), var("HMIPRIVATECODE"), var("HMISTATELOCKING")}},
    {"menu_Simulation", "Simulation",
     {var("SUPERVISIONSIMFAILSAFEMODE"), var("SUPERVISIONSIMMEASVAR"), var("SUPERVISIONSIMVAL"),
      menu("menu_Simulation_Output_CH_1", kNone, vars::cond::currentOutputAssigned)}},
    {"menu_Simulation_Output_CH_1", "|en|CURRENT OUTPUT|de|STROMAUSGANG|fr|SORTIE COURANT|it|USCITA CORRENTE",
     {var("CURROUTPSIMMODE"), var("CURROUTPSIMVAL")}},
};

// ---- Packing ----------------------------------------------------------------

struct Builder {
    // The pool receives the names, labels and binding texts, and the packed rows keep only
    // positions in it. A position means nothing without this pool, so rows and pool have to come
    // from the same build.
    packing::Pool pool;
    // The rows stand in the order of kMenus. attrsEntry() picks a menu by this position, so
    // sorting or skipping rows here would give a menu the contents of another.
    std::vector<PackedMenu> menus;
    // The entries of all menus share this one list, and each menu refers to its own stretch of it
    // by a range.
    std::vector<PackedEntry> entries;
    std::vector<PackedBinding> bindings;
    // This list runs parallel to bindings: element i is the address of the description from which
    // bindings[i] was packed. It serves only the search in binding() and is left out of lists(),
    // since the engine has no use for it.
    std::vector<const arrays::ElementMember*> binding_of;
    std::vector<vars::Cond> conds;

    // The conditions are pointers: kept apart, so that the rest is pointer-free.
    constexpr auto lists() const { return std::tie(pool.bytes, menus, entries, bindings); }
    // Returns the row of a binding and adds the row on first use. Entries of other kinds pass null
    // and get -1; the engine uses the index only for ElementMember entries, whose builder always
    // sets a binding, so -1 is never used as an index.
    constexpr std::int16_t binding(const arrays::ElementMember* b) {
        if (!b) return -1;
        // The search compares addresses, not contents. Two entries that name the same constant
        // share a row, while two constants with equal fields would get one row each. The list is
        // short and the search runs at compile time, so a linear pass costs nothing when a menu is
        // opened.
        for (std::size_t i = 0; i < binding_of.size(); ++i)
            if (binding_of[i] == b) return static_cast<std::int16_t>(i);
        // Both lists grow together, which is what lets an index found in binding_of serve as an
        // index into bindings. Adding to only one of them would shift every later binding to the
        // wrong row. The four bindings of the root menus get the rows 0 to 3, in the order in
        // which the entries name them.
        binding_of.push_back(b);
        // The braces fix the order of evaluation from left to right, so the texts enter the pool
        // in the order of the fields and the result is the same for each build.
        bindings.push_back(
            {pool.add(b->array), b->element, pool.add(b->member), pool.add(b->nothing_text), pool.add(b->kind_text)});
        return static_cast<std::int16_t>(bindings.size() - 1);
    }
};

constexpr Builder build() {
    // The builder's vectors allocate memory, which is allowed during constant evaluation only if
    // it is released before that evaluation ends. The builder can therefore not be kept as a
    // constant itself; its contents have to be copied into storage of fixed size.
    Builder b;
    for (const MenuDef& m : kMenus) {
        // A null label, as in the two print menus, goes through the pool like any other text. The
        // engine compares the packed label with kNoText and in that case makes no put_Label call,
        // which is different from setting an empty label.
        const packing::TextAt name = b.pool.add(m.name), label = b.pool.add(m.label);
        // One menu's entries are gathered here first, so that they can be added to the common list
        // in one step and lie next to each other. The loop keeps their order, which is the display
        // order. Entries with a condition are packed like the others, since hiding them is decided
        // only when the menu is filled.
        std::vector<PackedEntry> mine;
        for (const EntryDef& e : m.entries)
            mine.push_back({e.kind, e.qualifier0, e.qualifier1, packing::indexOf(b.conds, e.when), b.binding(e.binding),
                            b.pool.add(e.name), b.pool.add(e.collection)});
        // The range returned by append ties the menu to its entries. The first menu has two
        // entries, at 0 and 1, so the 23 entries of flow_root_status follow from index 2.
        b.menus.push_back({name, label, packing::append(b.entries, mine)});
    }
    return b;
}

// The build function is passed as a template argument and not its result, because the result holds
// vectors and cannot be a constant. As kPacked is constexpr, the packing is done by the compiler:
// a step that is not a valid constant expression stops the build, and nothing has to be set up
// before the first menu is opened.
constexpr auto kPacked = packing::frozen<build>();
// An item's position in the registration list is its row.
static_assert(shell::inListOrder(shell::lists::kMenus, kMenus, [](const MenuDef& m) { return m.name; }),
              "the menus' rows and the list of menu names differ");
// The size of an array has to be a constant before the array can be filled, so one run of build()
// supplies the count and another, below, the contents. The two agree because build() depends on
// nothing but the constant rows.
constexpr std::size_t kCondCount = [] { return build().conds.size(); }();
// The conditions are kept in an array of their own, in the order in which build() collected them.
// PackedEntry::when is an index into exactly this order, so the array must come from the same
// build() as kPacked; reordering it would attach conditions to the wrong entries.
constexpr auto kConds = packing::copied<vars::Cond, kCondCount>(build().conds);

}  // namespace

// The table is returned by value, but it consists of spans over the constants above. attrsEntry()
// depends on this: it keeps the address of a row reached through a temporary MenuTable, and that
// address stays valid only because the row lies in static storage and not in the table object.
MenuTable menuTable() { return packing::view<MenuTable>(kPacked, kConds); }

}  // namespace zeb::menus
