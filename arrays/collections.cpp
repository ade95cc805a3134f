// The eight collections.
#include <array>
#include <vector>

#include "arrays/model.h"
#include "shell/name_index.h"
#include "shell/name_lists.h"

namespace zeb::arrays {
namespace {

// Texts shared by the seven quantity collections.
constexpr const char* kDigitalUnitsDescription = "Unit|fr|Unité phys|de|Phys.Einheit|kt|tanni";
// The text before the first tag has no language of its own; fr, de and kt follow behind their
// tags. The compiler joins the literals into one string, so a line that goes on in the next must
// keep its trailing space or two words run together.
constexpr const char* kDigitalUnitsHelp =
    "Field Device Variable Unit- Engineering unit to be displayed with the Digital Value "
    "representation, Minimum Span, Upper Range Value, Lower Range Value, Lower Sensor Limit, and "
    "Upper Sensor Limit.|fr|Unité de variable d'instrument- Unité physique à afficher avec la "
    "représentation numérique, l'étendue de mesure réglée minimum, la valeur haute d'échelle, la "
    "valeur basse d'échelle, le maxi de gamme et le mini de gamme.|de|Einheit Variable Feldgerät- "
    "Physikal.Einheit angezeigt mit dem digitalen Wert für min.Meßspanne, Meßende, Meßanfang, "
    "untere Meßbereichsgrenze und obere Meßbereichsgrenze.|kt|fwi-rudodebaisu bariaburu tanni - "
    "tanniha dezitaruti, saisyousupann, .b.Upper .e.rennziti, .b.Lower .e.rennziti, .b.Lower "
    ".e.sennsa-rimiltuto, .b.Upper .e.sennsa-rimiltutono hyouzini siyousaremasu.";
// Shared by DIGITAL_VALUE in the seven quantity collections, although that member's target and
// description differ from one collection to the next.
constexpr const char* kDigitalValueHelp =
    "Field Device Variable Value- Digital value that changes magnitude with respect to time with "
    "no user intervention.|fr|Valeur de variable d'instrument- Valeur numérique qui varie dans le "
    "temps sans l'intervention de l'utilisateur.|de|Wert Variable Feldgerät- digitaler Wert, der "
    "sich ohne Zutun des Anwenders zeitweise verändert.|kt|fwi-rudodebaisu bariaburu - "
    "dezitarutiha zikannni ookikukannkeisi yu-za-no kannsyouniha eikyousaremasenn.";
constexpr const char* kAnalogValueDescription = "AO|fr|AO|de|Analogausgang|kt|.b.AO.e.";
constexpr const char* kAnalogValueHelp =
    "Analog Output Value- Value that tracks the Digital Value representation, under normal "
    "operating modes.|fr|Valeur de sortie analogique- Valeur qui suit la représentation numérique "
    "dans les modes de fonctionnement normaux.|de|Wert Analogausgang- Wert der direkt der "
    "digitalen Variable folgt, unter normalen Betriebsbedingungen.|kt|.b.AO "
    "(.e.anarogusyuturyokuti) - no-maru opere-thinngu mo-dodeno dezitarutide hyouzisimasu.";
constexpr const char* kPercentRangeDescription = "% rnge|fr|% éch|de|% Meßspanne|kt|% rennzi";
constexpr const char* kPercentRangeHelp =
    "Percent of Range- Variable that tracks the Digital Value representation with respect to the "
    "range defined by the Lower Range Value and Upper Range Value, for normal operating modes. The "
    "units of this variable are always in percent.|fr|Pourcentage d'échelle- Variable qui, dans "
    "les modes de fonctionnement normaux, suit la représentation numérique sur l'étendue de mesure "
    "définie par les valeurs haute et basse de l'échelle. Cette variable est toujours exprimée en "
    "pourcentage.|de|Prozent Meßspanne- Variable, die den dig. Wert darstellt mit Bezug zur "
    "Meßspanne, die durch Meßanfang und Meßende bestimmt ist. Für normale Betriebsbedinungen. Die "
    "Einheit ist immer Prozent.|kt|%rennzi - no-maru opere-thinngu mo-dodeno .b.Lower/Upper "
    ".e.rennzitiniyoru dezitaruti hyouzidesu. tanniha tuneni pa-senntodesu.";

// The DIGITAL_UNITS members of massflow_collection and density_collection, for example, both refer
// to this one item, so a change here reaches seven collections at once.
constexpr const char* kDigitalUnitsTarget = "dummy_unit";
// ANALOG_VALUE refers to this variable whichever quantity the collection is for; DIGITAL_VALUE is
// the member whose target varies.
constexpr const char* kAnalogValueTarget = "CURROUTPNOMINALCURR";
constexpr const char* kPercentRangeTarget = "flow_percent_range";

// Row order matters, because collectionEntry uses a position in the registration list directly as
// a row number: DTMData, the eighth row, must be at position 7. The collection names are also the
// targets of transmitter_variables, where index 2 leads to massflow_collection and its
// DIGITAL_VALUE to MEASVARMASSFLOW. A null label, as in DTMData, leaves Label unset.
constexpr CollectionDef kCollections[] = {
    {"off_collection",
     "|en|OFF_Collection",
     {
         {"DIGITAL_UNITS", kDigitalUnitsTarget, kDigitalUnitsDescription, kDigitalUnitsHelp},
         {"DIGITAL_VALUE", "OFFVALUE", "|en|OffValue", kDigitalValueHelp},
         {"ANALOG_VALUE", kAnalogValueTarget, kAnalogValueDescription, kAnalogValueHelp},
         {"PERCENT_RANGE", kPercentRangeTarget, kPercentRangeDescription, kPercentRangeHelp},
     }},
    {"massflow_collection",
     "Mass flo|fr|Débit masse|de|Massefluß|kt|situryou ryuuryou",
     {
         {"DIGITAL_UNITS", kDigitalUnitsTarget, kDigitalUnitsDescription, kDigitalUnitsHelp},
         {"DIGITAL_VALUE", "MEASVARMASSFLOW", "|en|MASS FLOW|de|MASSEFLUSS|fr|DEBIT MASSIQUE|it|PORTATA MASSICA",
          kDigitalValueHelp},
         {"ANALOG_VALUE", kAnalogValueTarget, kAnalogValueDescription, kAnalogValueHelp},
         {"PERCENT_RANGE", kPercentRangeTarget, kPercentRangeDescription, kPercentRangeHelp},
     }},
    {"volumeflow_collection",
     "Vol flo|fr|Débit volumique|de|Volumenfluß|kt|taiseki ryuuryou",
     {
         {"DIGITAL_UNITS", kDigitalUnitsTarget, kDigitalUnitsDescription, kDigitalUnitsHelp},
         {"DIGITAL_VALUE", "MEASVARVOLFLOW", "|en|VOLUME FLOW|de|VOLUMENFLUSS|fr|DEBIT VOLUMIQUE|it|PORTATA VOLUMETR",
          kDigitalValueHelp},
         {"ANALOG_VALUE", kAnalogValueTarget, kAnalogValueDescription, kAnalogValueHelp},
         {"PERCENT_RANGE", kPercentRangeTarget, kPercentRangeDescription, kPercentRangeHelp},
     }},
    {"density_collection",
     "Dens|fr|Masse volumique|de|Dichte|kt|mitudo",
     {
         {"DIGITAL_UNITS", kDigitalUnitsTarget, kDigitalUnitsDescription, kDigitalUnitsHelp},
         {"DIGITAL_VALUE", "MEASVARDENSITY", "|en|DENSITY|de|DICHTE|fr|DENSITE|it|DENSITA", kDigitalValueHelp},
         {"ANALOG_VALUE", kAnalogValueTarget, kAnalogValueDescription, kAnalogValueHelp},
         {"PERCENT_RANGE", kPercentRangeTarget, kPercentRangeDescription, kPercentRangeHelp},
     }},
    {"temperature_collection",
     "Temp|fr|Temp|de|Temperatur|kt|onndo",
     {
         {"DIGITAL_UNITS", kDigitalUnitsTarget, kDigitalUnitsDescription, kDigitalUnitsHelp},
         {"DIGITAL_VALUE", "MEASVARTEMPERATURE", "|en|TEMPERATURE|de|TEMPERATUR|fr|TEMPERATURE|it|TEMPERATURA",
          kDigitalValueHelp},
         {"ANALOG_VALUE", kAnalogValueTarget, kAnalogValueDescription, kAnalogValueHelp},
         {"PERCENT_RANGE", kPercentRangeTarget, kPercentRangeDescription, kPercentRangeHelp},
     }},
    {"testpoint_collection",
     "|en|TESTPOINT_Collection",
     {
         {"DIGITAL_UNITS", kDigitalUnitsTarget, kDigitalUnitsDescription, kDigitalUnitsHelp},
         {"DIGITAL_VALUE", "MEASVARDISPTESTPOINT", "|en|TESTPOINT", kDigitalValueHelp},
         {"ANALOG_VALUE", kAnalogValueTarget, kAnalogValueDescription, kAnalogValueHelp},
         {"PERCENT_RANGE", kPercentRangeTarget, kPercentRangeDescription, kPercentRangeHelp},
     }},
    {"totsum_collection",
     "|en|Totsum_collection",
     {
         {"DIGITAL_UNITS", kDigitalUnitsTarget, kDigitalUnitsDescription, kDigitalUnitsHelp},
         {"DIGITAL_VALUE", "TOTSUM", "|en|SUM|de|SUMME|fr|SUM|it|SOMMA", kDigitalValueHelp},
         {"ANALOG_VALUE", kAnalogValueTarget, kAnalogValueDescription, kAnalogValueHelp},
         {"PERCENT_RANGE", kPercentRangeTarget, kPercentRangeDescription, kPercentRangeHelp},
     }},
    {"DTMData",
     nullptr,
     {
         {"TAG", "tag", "", ""},
         {"ADDRESSNr", "polling_address", "", ""},
     }},
};

// ---- Packing ------------------------------------------------------------

struct Builder {
    // Holds the characters of the texts. Rows keep offsets and not pointers, so they stay right
    // while the pool grows.
    packing::Pool pool;
    std::vector<PackedCollection> collections;
    // Members of the collections in one list, in row order: seven collections with four members
    // and DTMData with two make 30.
    std::vector<PackedMember> members;

    // The order is that of the fields of CollectionTable: pool, collections, members. std::tie
    // yields references, so the result is usable just as long as the Builder exists.
    constexpr auto lists() const { return std::tie(pool.bytes, collections, members); }
};
// Runs in constant evaluation, where vectors may grow freely but their storage must be released
// before the evaluation ends.
constexpr Builder build() {
    Builder b;
    for (const CollectionDef& c : kCollections) {
        // The two declarators are evaluated from left to right, so name goes into the pool before
        // label. DTMData passes a null label here, and computeCollection skips put_Label when the
        // packed label is kNoText.
        const packing::TextAt name = b.pool.add(c.name), label = b.pool.add(c.label);
        // Collects this collection's members apart, so that they enter the common list as one
        // unbroken run that a single Range can describe.
        std::vector<PackedMember> mine;
        // The braces follow the field order of PackedMember. Four fields share one type, so a swap
        // would still compile and put a text in the wrong place.
        for (const MemberDef& m : c.members)
            mine.push_back({b.pool.add(m.name), b.pool.add(m.target), b.pool.add(m.description), b.pool.add(m.help)});
        // One row is pushed per definition, in the same order, so row numbers in kCollections and
        // in the packed list agree; the static_assert on kCollections relies on this.
        b.collections.push_back({name, label, packing::append(b.members, mine)});
    }
    return b;
}
// The result of build() cannot be kept as it is, since a vector's compile-time allocation may not
// live on into run time; the packed form is a constant with static storage.
constexpr auto kPacked = packing::frozen<build>();
// An item's position in the registration list is its row.
static_assert(shell::inListOrder(shell::lists::kCollections, kCollections,
                                 [](const CollectionDef& c) { return c.name; }),
              "the collections' rows and the list of collection names differ");

}  // namespace

// Cheap to return by value, as the table is three spans. The rows have static storage, so the row
// address that collectionEntry stores outlasts the temporary table it was taken from.
CollectionTable collectionTable() { return packing::view<CollectionTable>(kPacked); }

}  // namespace zeb::arrays
