// The seven fixed item arrays and dynamic_variables.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

#include "arrays/model.h"
#include "shell/name_index.h"
#include "shell/name_lists.h"

namespace zeb::arrays {
namespace {

// Help of transmitter_variables and dynamic_variables.
constexpr const char* kFieldDeviceHelp =
    "Field Device Variable- Digital measurement that changes with respect to time without user "
    "intervention.|fr|Variable d'instrument- Mesure numérique qui varie dans le temps sans "
    "intervention de l'utilisateur.|de|Feldgeräte Variable- digitaler Meßwert der ohne Zutun des "
    "Bedieners zeitweise seinen Wert ändern kann.|kt|fwi-rudodebaisu bariaburu - dezitarutiha "
    "zikannni ookikukannkeisi yu-za-no kannsyouniha eikyousaremasenn.";

// Kind code given to makeRef for the elements of six of the seven fixed arrays.
constexpr std::int32_t kVariable = 0;
// Kind code for transmitter_variables, the one array here whose targets are collections.
// computeDynamic takes its elements from that array.
constexpr std::int32_t kCollection = 9;

// The index is stored with the target because it is neither the element's position nor in
// ascending order: 1694 is followed by 1669 and then 1638. It has meaning just inside its own
// array; 2 occurs in five of them, as massflow_collection in transmitter_variables and as
// CURROUTPASSIGNEDVAL20MA in loop_warning_variables. Indices must fit a signed 16-bit integer; the
// highest used is 12155, and a constant above 32767 would not compile inside the braces. Rows may
// stand in any order, since kRowOf finds them by name.
constexpr ArrayDef kArrays[] = {
    {"arrVarParams1SubIdx1", nullptr, kVariable,
     {
         {617, "MEASVARMASSFLOW"},
         {618, "MEASVARVOLFLOW"},
         {620, "MEASVARDENSITY"},
         {623, "MEASVARTEMPERATURE"},
         {628, "MEASVARDISPFLOWDIRECTION"},
         {635, "MEASVARDISPTESTPOINT"},
         {868, "SYSUNITMASSFLOW"},
         {869, "SYSUNITMASS"},
         {870, "SYSUNITVOLFLOW"},
         {871, "SYSUNITVOL"},
         {874, "SYSUNITDENSITY"},
         {877, "SYSUNITTEMPERATURE"},
         {896, "SYSUNITNOMINALDIAMETER"},
         {1636, "HMILANGUAGE"},
         {1646, "HMIACCESSCODE"},
         {1647, "HMIPRIVATECODE"},
         {1648, "HMISTATELOCKING"},
         {1666, "HMIASSIGNLINE"},
         {1667, "HMIASSIGNLINE2"},
         {1693, "HMIHUNDREDPERCENTMASSFLOW"},
         {1694, "HMIHUNDREDPERCENTVOLFLOW"},
         {1669, "HMIFORMAT"},
         {1638, "HMIDAMPING"},
         {1639, "HMILCDCONTRAST"},
         {1656, "HMITST"},
         {1658, "HMIDISPLAYTYPE"},
         {1892, "TOTASSIGN"},
         {1902, "TOTSUM"},
         {1903, "TOTOVERFLOW"},
         {1893, "TOTUNITMASS"},
         {1894, "TOTUNITVOL"},
         {1899, "TOTRST"},
         {1897, "TOTFAILSAFEMODE"},
         {1912, "TOTSUMINVENT"},
         {1913, "TOTOVERFLOWINVENT"},
         {1904, "TOTSUMTOT"},
         {1914, "TOTSUMINVENTTOT"},
         {1896, "TOTMODE"},
         {2916, "CURROUTPASSIGN"},
         {2917, "CURROUTPSPAN"},
         {2918, "CURROUTPASSIGNEDVAL04MA"},
         {2919, "CURROUTPASSIGNEDVAL20MA"},
         {2920, "CURROUTPMEASURINGMODE"},
         {2921, "CURROUTPTIMECONST"},
         {2922, "CURROUTPFAILSAFEMODE"},
         {2923, "CURROUTPNOMINALCURR"},
         {2924, "CURROUTPSIMMODE"},
         {2925, "CURROUTPSIMVAL"},
         {2926, "CURROUTPADJSEL"},
         {2927, "CURROUTPADJVAL"},
         {3940, "PULSEFREQOUTPOPERATIONMODE"},
         {3941, "FREQOUTPASSIGN"},
         {3943, "FREQOUTPENDFREQ"},
         {3944, "FREQOUTPSTARTVAL"},
         {3945, "FREQOUTPENDVAL"},
         {3947, "FREQOUTPSIGNAL"},
         {3948, "FREQOUTPTIMECONST"},
         {3949, "FREQOUTPFAILSAFEMODE"},
         {3950, "FREQOUTPFAILSAFEVAL"},
         {3951, "FREQOUTPNOMINALVAL"},
         {3952, "FREQOUTPSIMMODE"},
         {3953, "FREQOUTPSIMVAL"},
         {3960, "PULSEOUTPASSIGN"},
         {3961, "PULSEOUTPVAL"},
         {3962, "PULSEOUTPWIDTH"},
         {3965, "PULSEOUTPSIGNAL"},
         {3967, "PULSEOUTPFAILSAFEMODE"},
         {3946, "FREQOUTPMEASURINGMODE"},
         {3964, "PULSEOUTPMEASURINGMODE"},
         {4964, "STATERELOUTPASSIGN"},
         {4965, "STATERELOUTPVALON"},
         {4967, "STATERELOUTPVALOFF"},
         {4970, "STATERELOUTPTIMECONST"},
         {4971, "STATERELOUTPNOMINALSTATE"},
         {4972, "STATERELOUTPSIMMODE"},
         {4973, "STATERELOUTPSIMVAL"},
         {5988, "STATEINPASSIGN"},
         {5989, "STATEINPACTIVELEVEL"},
         {5990, "STATEINPMINPULSEWIDTH"},
         {5992, "STATEINPSIM"},
         {5993, "STATEINPSIMVAL"},
         {8039, "COMMHARTBUSADDRESS"},
         {8040, "COMMHARTPROTOCOL"},
         {8044, "COMMHARTMANUFACTID"},
         {8045, "COMMHARTDEVICEID"},
         {8292, "PROCPARAASSIGNLOWFLOW"},
         {8319, "PROCPARALOWFLOWCUTONVAL"},
         {8294, "PROCPARALOWFLOWCUTHYST"},
         {8295, "PROCPARAEPD"},
         {8298, "PROCPARAEPDEMPTYADJUST"},
         {8299, "PROCPARAEPDFULLADJUST"},
         {8297, "PROCPARAEPDRESPONSETIME"},
         {8307, "PROCPARAZEROPOINTADJ"},
         {8308, "PROCPARAZEROPOINT"},
         {8309, "PROCPARADENSITYSETVAL"},
         {8310, "PROCPARAMEASUREFLUID"},
         {8311, "PROCPARADENSITYADJ"},
         {8312, "PROCPARARESTOREORIG"},
         {8313, "PROCPARASTOREORIG"},
         {8548, "SYSPARAINSTALLEDDIRECTION"},
         {8549, "SYSPARAMEASURINGMODE"},
         {8550, "SYSPARAPOSITIVEZERORETURN"},
         {8554, "SYSPARADENSITYDAMPING"},
         {8555, "SYSPARAFLOWDAMPING"},
         {9846, "SUPERVISIONPRESENTSYSCONDSTRING"},
         {9847, "SUPERVISIONPREVIOUSSYSCONDSTRING"},
         {9830, "SUPERVISIONASSIGNSYSERROR"},
         {9831, "SUPERVISIONCATEGORYSYSERROR"},
         {9832, "SUPERVISIONASSIGNPROCERROR"},
         {9833, "SUPERVISIONCATEGORYPROCERROR"},
         {9835, "SUPERVISIONALARMDELAY"},
         {9841, "SUPERVISIONRST"},
         {9842, "SUPERVISIONRSTFCTBLOCKFAILURE"},
         {9836, "SUPERVISIONOPERATIONHOURS"},
         {9837, "SUPERVISIONSIMFAILSAFEMODE"},
         {9838, "SUPERVISIONSIMMEASVAR"},
         {9839, "SUPERVISIONSIMVAL"},
         {10084, "VERSIONINFODEVICENAME"},
         {10085, "VERSIONINFODEVICEFAMILY"},
         {10086, "VERSIONINFODEVICETYPE"},
         {10087, "VERSIONINFODEVICEPRODID"},
         {10088, "VERSIONINFOSENSTYPE"},
         {10089, "VERSIONINFOSENSHWREV"},
         {10090, "VERSIONINFOSENSHWID"},
         {10091, "VERSIONINFOSENSPRODID"},
         {10092, "VERSIONINFOSENSDATSWREV"},
         {10094, "VERSIONINFOAMPHWREV"},
         {10095, "VERSIONINFOAMPHWID"},
         {10096, "VERSIONINFOAMPSWREV"},
         {10097, "VERSIONINFOAMPSWID"},
         {10098, "VERSIONINFOAMPPRODID"},
         {10130, "VERSIONINFOSETSWOPTION"},
         {10131, "VERSIONINFOREMOVESWOPTION"},
         {10114, "VERSIONINFOINPOUTPTYPE"},
         {10115, "VERSIONINFOINPOUTPHWREV"},
         {10116, "VERSIONINFOINPOUTPHWID"},
         {10117, "VERSIONINFOINPOUTPSWREV"},
         {10118, "VERSIONINFOINPOUTPSWID"},
         {10119, "VERSIONINFOINPOUTPPRODID"},
         {11374, "SENSCORIOLISPARACALFACTOR"},
         {11407, "SENSCORIOLISPARAZEROPOINT"},
         {11388, "SENSCORIOLISPARANOMINALDIAMETERMM"},
         {11389, "SENSCORIOLISPARANOMINALDIAMETERINCH"},
         {11399, "SENSCORIOLISPARASENSORTYPE"},
         {11384, "SENSCORIOLISPARAKM"},
         {11385, "SENSCORIOLISPARAKM2"},
         {11387, "SENSCORIOLISPARAKT"},
         {11382, "SENSCORIOLISPARAKD1"},
         {11383, "SENSCORIOLISPARAKD2"},
         {11376, "SENSCORIOLISPARAEPSILON"},
         {11375, "SENSCORIOLISPARADI"},
         {11398, "SENSCORIOLISPARARELOW"},
         {11397, "SENSCORIOLISPARAREHIGH"},
         {11391, "SENSCORIOLISPARANR"},
         {11364, "SENSCORIOLISPARAA0"},
         {11365, "SENSCORIOLISPARAA1"},
         {11366, "SENSCORIOLISPARAA3"},
         {11367, "SENSCORIOLISPARAA4"},
         {11381, "SENSCORIOLISPARAK1"},
         {11368, "SENSCORIOLISPARAC0"},
         {11369, "SENSCORIOLISPARAC1"},
         {11370, "SENSCORIOLISPARAC2"},
         {11371, "SENSCORIOLISPARAC3"},
         {11372, "SENSCORIOLISPARAC4"},
         {11373, "SENSCORIOLISPARAC5"},
         {11378, "SENSCORIOLISPARAFMIN"},
         {11377, "SENSCORIOLISPARAFMAX"},
         {11379, "SENSCORIOLISPARAFSTEP"},
         {11380, "SENSCORIOLISPARAMAXIEXCITE"},
         {11406, "SENSCORIOLISPARAXEXCITESET"},
         {11386, "SENSCORIOLISPARAKSENS"},
         {11404, "SENSCORIOLISPARAUOSCSET"},
         {11405, "SENSCORIOLISPARAWSET"},
         {11402, "SENSCORIOLISPARATESTSIGAMPLITUDE"},
         {11403, "SENSCORIOLISPARATESTSIGFREQUENCY"},
         {11395, "SENSCORIOLISPARAREGULATORFREQGAIN"},
         {11396, "SENSCORIOLISPARAREGULATORFREQTIMECONST"},
         {11393, "SENSCORIOLISPARAREGULATORAMPLGAIN"},
         {11394, "SENSCORIOLISPARAREGULATORAMPLTIMECONST"},
         {11401, "SENSCORIOLISPARASYMREGGAIN"},
         {11408, "SENSCORIOLISPARAMINTEMPMEAS"},
         {11409, "SENSCORIOLISPARAMAXTEMPMEAS"},
         {11410, "SENSCORIOLISPARAMINTEMPCARR"},
         {11411, "SENSCORIOLISPARAMAXTEMPCARR"},
         {11412, "SENSCORIOLISPARAC0ORIG"},
         {11413, "SENSCORIOLISPARAC1ORIG"},
         {11414, "SENSCORIOLISPARAC2ORIG"},
         {11415, "SENSCORIOLISPARAC3ORIG"},
         {11416, "SENSCORIOLISPARAC4ORIG"},
         {11417, "SENSCORIOLISPARAC5ORIG"},
         {12142, "SERVICECORIOLISOSCFREQUENCY"},
         {12143, "SERVICECORIOLISEXCITERCURRENT"},
         {12144, "SERVICECORIOLISTUBEDAMPING"},
         {12132, "SERVICECORIOLISTESTPOINTSELECT"},
         {12133, "SERVICECORIOLISTESTPOINTVALUE"},
         {12139, "SERVICECORIOLISMONITORINGMODE"},
         {12140, "SERVICECORIOLISOSCAMPLITUDE"},
         {12141, "SERVICECORIOLISOGAINAMPLIFIER"},
         {12135, "SERVICECORIOLISGASMODE"},
         {12136, "SERVICECORIOLISGASTYPE"},
         {12138, "SERVICECORIOLISPARAK3"},
         {12137, "SERVICECORIOLISPARAK2"},
     }},
    {"arrVarParams1SubIdx2", nullptr, kVariable,
     {
         {2, "HWBLOCKTABLEENTRY2"},
     }},
    {"arrVarParams1SubIdx3", nullptr, kVariable,
     {
         {2, "HWBLOCKTABLEENTRY3"},
     }},
    {"arrVarParams1SubIdx4", nullptr, kVariable,
     {
         {2, "HWBLOCKTABLEENTRY4"},
     }},
    {"arrVarParams2SubIdx1", nullptr, kVariable,
     {
         {630, "MEASVARVOLFLOWCYCASSIGN"},
         {641, "MEASVARMASSFLOWCYCASSIGN"},
         {642, "MEASVARSTDVOLFLOWCYCASSIGN"},
         {643, "MEASVARDENSITYCYCASSIGN"},
         {644, "MEASVARSTDDENSITYCYCASSIGN"},
         {645, "MEASVARTEMPERATURECYCASSIGN"},
         {646, "MEASVARRHEOFLOWCYCASSIGN"},
         {647, "MEASVARFLOWINDEXCYCASSIGN"},
         {648, "MEASVARDYNVISCOSITYCYCASSIGN"},
         {649, "MEASVARVOLFLOWCYCASSIGNESS"},
         {650, "MEASVARMASSFLOWCYCASSIGNESS"},
         {651, "MEASVARSTDVOLFLOWCYCASSIGNESS"},
         {652, "MEASVARDENSITYCYCASSIGNESS"},
         {653, "MEASVARSTDDENSITYCYCASSIGNESS"},
         {654, "MEASVARTEMPERATURECYCASSIGNESS"},
         {655, "MEASVARRHEOFLOWCYCASSIGNESS"},
         {656, "MEASVARFLOWINDEXCYCASSIGNESS"},
         {657, "MEASVARDYNVISCOSITYCYCASSIGNESS"},
         {11144, "AMPCORIOLISPARADSPMODETOT"},
         {11109, "AMPCORIOLISPARADSPMODE"},
         {11115, "AMPCORIOLISPARAFUNCTIONS"},
         {11111, "AMPCORIOLISPARACALFACTOR"},
         {11116, "AMPCORIOLISPARAGAINDIFFSIGNAL"},
         {11117, "AMPCORIOLISPARAGAINOSCISIGNAL"},
         {11118, "AMPCORIOLISPARAGAINTESTSIGNAL"},
         {11119, "AMPCORIOLISPARAH1CLK"},
         {11120, "AMPCORIOLISPARAH1CLKPERMCL"},
         {11134, "AMPCORIOLISPARAUICONST"},
         {11135, "AMPCORIOLISPARAVCACALCH1"},
         {11139, "AMPCORIOLISPARAVCAOFFCH1"},
         {11136, "AMPCORIOLISPARAVCACALCH2"},
         {11140, "AMPCORIOLISPARAVCAOFFCH2"},
         {11137, "AMPCORIOLISPARAVCAGAINMAX"},
         {11138, "AMPCORIOLISPARAVCAGAINMIN"},
         {11108, "AMPCORIOLISPARAAMPDAMPCAL"},
         {11113, "AMPCORIOLISPARADSPSAPS"},
         {11123, "AMPCORIOLISPARAKADCCH0"},
         {11124, "AMPCORIOLISPARAKADCCH1"},
         {11125, "AMPCORIOLISPARAKADCCH2"},
         {11126, "AMPCORIOLISPARAKADCCH3"},
         {11127, "AMPCORIOLISPARAKDACCH0"},
         {11128, "AMPCORIOLISPARAKDACCH1"},
         {11129, "AMPCORIOLISPARAKDACCH2"},
         {11130, "AMPCORIOLISPARAKDACCH3"},
         {11132, "AMPCORIOLISPARATEMPRREFMR"},
         {11133, "AMPCORIOLISPARATEMPRREFTR"},
         {11141, "AMPCORIOLISPARAZEROADJNUM"},
         {11143, "AMPCORIOLISPARADECSYSCONTROL"},
         {11142, "AMPCORIOLISPARATESTVALUE"},
         {11131, "AMPCORIOLISPARASTARTDSPACTION"},
         {11114, "AMPCORIOLISPARADSPSOFTVERSION"},
         {11121, "AMPCORIOLISPARAH8SOFTVERSION"},
         {11112, "AMPCORIOLISPARACPLDSOFTVERSION"},
         {11122, "AMPCORIOLISPARAHARDWAREVERSION"},
         {11110, "AMPCORIOLISPARABATCHQUANTITY"},
         {11632, "FILTERCORIOLISPARABANDWIDTHBP1"},
         {11633, "FILTERCORIOLISPARABANDWIDTHLP1"},
         {11634, "FILTERCORIOLISPARABANDWIDTHLP3"},
         {11635, "FILTERCORIOLISPARABANDWIDTHLP4"},
         {11636, "FILTERCORIOLISPARABANDWIDTHLP5"},
         {11637, "FILTERCORIOLISPARABANDWIDTHLP6"},
         {11620, "FILTERCORIOLISPARACHARBP1"},
         {11621, "FILTERCORIOLISPARACHARLP1"},
         {11622, "FILTERCORIOLISPARACHARLP3"},
         {11623, "FILTERCORIOLISPARACHARLP4"},
         {11624, "FILTERCORIOLISPARACHARLP5"},
         {11625, "FILTERCORIOLISPARACHARLP6"},
         {11626, "FILTERCORIOLISPARAORDERBP1"},
         {11627, "FILTERCORIOLISPARAORDERLP1"},
         {11628, "FILTERCORIOLISPARAORDERLP3"},
         {11629, "FILTERCORIOLISPARAORDERLP4"},
         {11630, "FILTERCORIOLISPARAORDERLP5"},
         {11631, "FILTERCORIOLISPARAORDERLP6"},
         {12146, "SERVICECORIOLISOSCFREQCYC"},
         {12147, "SERVICECORIOLISEXCCURRCYC"},
         {12148, "SERVICECORIOLISTUBEDAMPCYC"},
         {12149, "SERVICECORIOLISCARRTUBEDAMPCYC"},
         {12150, "SERVICECORIOLISTESTPOINTVALCYC"},
         {12151, "SERVICECORIOLISOSCFREQCYCESS"},
         {12152, "SERVICECORIOLISEXCCURRCYCESS"},
         {12153, "SERVICECORIOLISTUBEDAMPCYCESS"},
         {12154, "SERVICECORIOLISCARRTUBEDAMPCYCESS"},
         {12155, "SERVICECORIOLISTESTPOINTVALCYCESS"},
     }},
    {"transmitter_variables", kFieldDeviceHelp, kCollection,
     {
         {0, "off_collection"},
         {2, "massflow_collection"},
         {5, "volumeflow_collection"},
         {7, "density_collection"},
         {9, "temperature_collection"},
         {11, "testpoint_collection"},
         {12, "totsum_collection"},
     }},
    {"loop_warning_variables", nullptr, kVariable,
     {
         {0, "CURROUTPASSIGN"},
         {1, "CURROUTPASSIGNEDVAL04MA"},
         {2, "CURROUTPASSIGNEDVAL20MA"},
         {3, "CURROUTPTIMECONST"},
         {4, "CURROUTPSIMMODE"},
     }},
};

// Message added when the lookup for element 1 yields nothing, for example when CURROUTPASSIGN
// holds 1, an index that transmitter_variables does not have. Four backslashes in the source are
// two in the text.
constexpr const char* kPvNothing =
    "7E\\\\2A\\\\0401\\\\zb2a0401:1481, 30: reference evaluates to Nothing";
// The same message for element 2. It differs from the one above just in the number after the
// colon, which tells the two elements apart.
constexpr const char* kSvNothing =
    "7E\\\\2A\\\\0401\\\\zb2a0401:1482, 30: reference evaluates to Nothing";
// Description of element 1. It stays the same whatever CURROUTPASSIGN selects; just the element's
// reference follows the variable.
constexpr const char* kPvDescription = "PV|fr|VP|de|PV|kt|.b.PV.e.";
// Help of element 1, set even when the element gets no reference. As in the other long texts, the
// space at the end of a literal separates words across the join.
constexpr const char* kPvHelp =
    "Primary Variable- Digital representation that tracks the Analog Output(if it exists) Number "
    "1, under normal operating modes.|fr|Variable primaire- Représentation numérique qui, dans les "
    "modes de fonctionnement normaux, suit la sortie analogique numéro 1 (si elle existe)."
    "|de|Hauptvariable- digitaler Meßwert der den analogen Ausgang Nr.1 steuert (falls vorhanden), "
    "bei normaler Betriebsart.|kt|itizi hennsuu - no-maru opere-thinngu mo-dodeno "
    "anarogusyuturyoku(sonnzaisurubaai).b.No.1.e.no dezitaruhyouzidesu.";
// Unlike the description of element 1, this text opens with a language tag and has en as its one
// language.
constexpr const char* kSvDescription = "|en|Tot.";
// Help of element 2. It is independent of the target, which the constant index 12 makes
// totsum_collection.
constexpr const char* kSvHelp =
    "Secondary Variable- Digital representation that tracks the Analog Output(if it exists) Number "
    "2, under normal operating modes.|fr|Variable secondaire- Représentation numérique qui, dans "
    "les modes de fonctionnement normaux, suit la sortie analogique numéro 2 (si elle existe)."
    "|de|Zweite Variable- digitaler Meßwert der den analogen Ausgang Nr.2 steuert (falls "
    "vorhanden), bei normaler Betriebsart.|kt|nizi hennsuu - no-maru opere-thinngu mo-dodeno "
    "anarogusyuturyoku(sonnzaisurubaai).b.No.2.e.no dezitaruhyouzidesu.";

// Element 1 follows CURROUTPASSIGN; element 2 is fixed at index 12
// (totsum_collection).
constexpr DynamicArrayDef kDynamicVariables{
    "dynamic_variables",
    kFieldDeviceHelp,
    "transmitter_variables",
    {
        {1, "CURROUTPASSIGN", 0, kPvNothing, kPvDescription, kPvHelp},
        {2, nullptr, 12, kSvNothing, kSvDescription, kSvHelp},
    },
};

// ---- Packing ------------------------------------------------------------

struct Builder {
    // Texts of the fixed arrays and of dynamic_variables go into this one pool, so a single base
    // pointer serves ArrayTable::text for both. Offsets stay right when the pool's storage moves
    // as it grows.
    packing::Pool pool;
    // Row r here comes from row r of kArrays. kRowOf stores row numbers of kArrays and arrayEntry
    // uses them on this list, so the two orders must agree.
    std::vector<PackedArray> arrays;
    // Elements of the seven fixed arrays, one array's run behind the other. A PackedArray finds
    // its own run through its Range.
    std::vector<PackedElement> elements;
    // A list, though it holds a single row, so that it can be packed like its neighbours;
    // arrayTable turns it back into a pointer to that row.
    std::vector<PackedDynamicArray> dynamic;  // the one
    // Kept apart from `elements` because these rows have further fields: a source for the index
    // and texts of their own.
    std::vector<PackedDynamicElement> dynamic_elements;

    // arrayTable unpacks kPacked by position in this same order, so a list added or moved here
    // must be added or moved there too. The tuple holds references into the Builder and copies
    // nothing.
    constexpr auto lists() const { return std::tie(pool.bytes, arrays, elements, dynamic, dynamic_elements); }
};
// Packs the fixed arrays first and dynamic_variables after them. It runs in constant evaluation,
// so a step that is not allowed there stops the build of the program instead of failing at run
// time.
constexpr Builder build() {
    Builder b;
    for (const ArrayDef& a : kArrays) {
        // The help is null for six of the seven arrays; transmitter_variables is the one that has
        // it. computeArray leaves Help alone when the packed help is kNoText, which differs from
        // setting an empty text.
        const packing::TextAt name = b.pool.add(a.name), help = b.pool.add(a.help);
        // Starts empty for each array, so the run appended below holds this array's elements and
        // no others.
        std::vector<PackedElement> mine;
        // Elements keep their order from the definition, and computeArray adds them in that order
        // too. Nothing here sorts them or looks for a repeated index.
        for (const ElementDef& e : a.elements) mine.push_back({e.index, b.pool.add(e.target)});
        // Appending the whole run at once gives the array one unbroken Range. For example, the
        // single element of arrVarParams1SubIdx2 lands directly behind the last one of
        // arrVarParams1SubIdx1, and just the Ranges mark where one array ends and the next begins.
        b.arrays.push_back({name, help, a.target_kind, packing::append(b.elements, mine)});
    }
    const DynamicArrayDef& d = kDynamicVariables;
    // These locals reuse the names from the loop above, whose own `name`, `help` and `mine` ended
    // with its body.
    const packing::TextAt name = b.pool.add(d.name), help = b.pool.add(d.help), source = b.pool.add(d.source_array);
    std::vector<PackedDynamicElement> mine;
    // The packed row puts fixed_index before index_var, the reverse of the definition, so the
    // braces follow PackedDynamicElement. Element 1 keeps a fixed_index of 0 that is not read,
    // since its index variable is set; element 2 has a null index variable and carries 12.
    for (const DynamicElementDef& e : d.elements)
        mine.push_back({e.index, e.fixed_index, b.pool.add(e.index_var), b.pool.add(e.nothing_text),
                        b.pool.add(e.description), b.pool.add(e.help)});
    // The only row pushed to `dynamic`, so it is the first one, where arrayTable's pointer expects
    // it.
    b.dynamic.push_back({name, help, source, packing::append(b.dynamic_elements, mine)});
    return b;
}
// Evaluated once, by the compiler. The vectors of the Builder cannot outlive that evaluation, so
// their contents are kept in a constant form that needs no set-up at program start and has no
// order of initialization to respect.
constexpr auto kPacked = packing::frozen<build>();

// Each item of the registration list: its row in `arrays`, or kDynamicRow.
// Every array of the list has one row, and every row is in the list.
constexpr auto kRowOf = [] {
    // A constexpr reference, so that std::size of the list can serve as the array's length in the
    // next line.
    constexpr auto& list = shell::lists::kArrays;
    // One byte per name in the registration list, indexed by position in that list and not by row.
    std::array<std::uint8_t, std::size(list)> rows{};
    // 0xfe marks a position that no row has claimed. It must differ from kDynamicRow, 0xff, and
    // from real row numbers, now 0 to 6. One byte thus leaves room for 254 fixed arrays, rows 0 to
    // 0xfd.
    rows.fill(0xfe);
    // Turns the lookup round, from row-to-name into position-to-row. transmitter_variables is row
    // 5, so the byte at its position in the list becomes 5 and arrayEntry later picks arrays[5]. A
    // negative position means the name is not in the list; nothing is written then, and the check
    // below has to notice it.
    for (std::size_t r = 0; r < std::size(kArrays); ++r)
        if (const int at = shell::positionIn(list, kArrays[r].name); at >= 0) rows[at] = static_cast<std::uint8_t>(r);
    // dynamic_variables has no row in `arrays`, so its position gets the marker that makes
    // arrayEntry choose computeDynamic.
    if (const int at = shell::positionIn(list, kDynamicVariables.name); at >= 0) rows[at] = kDynamicRow;
    return rows;
}();
// Both halves are needed. Equal counts, seven fixed arrays plus one against eight names, do not
// notice a misspelt name; the search does, because that row claims no position and one stays 0xfe.
// A name used twice shows in the same way, as both rows write to one position. The search alone
// would miss a surplus row whose name is not in the list.
static_assert(std::size(kArrays) + 1 == std::size(shell::lists::kArrays) &&
                  std::find(kRowOf.begin(), kRowOf.end(), 0xfe) == kRowOf.end(),
              "the arrays' rows and the list of array names differ");

}  // namespace

// Returns a small set of spans and one pointer by value. The handlers call it per request and
// arrayEntry per entry; no packed row is copied. The addresses remain valid after the table itself
// is gone, because the data behind them is static.
ArrayTable arrayTable() {
    // Bound by reference, so the spans built below point at kPacked itself and not at a local copy
    // that would end with this call. The names are matched by position, in the order of
    // Builder::lists().
    const auto& [pool, arrays, elements, dynamic, dynamic_elements] = kPacked;
    // The order is that of the fields of ArrayTable. data() gives the address of the single
    // dynamic row, which arrayEntry passes on as the definition for computeDynamic; row_of comes
    // from kRowOf, as it is worked out after packing and is not part of kPacked.
    return {pool, arrays, elements, dynamic.data(), dynamic_elements, kRowOf};
}

}  // namespace zeb::arrays
