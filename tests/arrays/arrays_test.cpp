// Item arrays and collections as the kernel receives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/trace.h"

using namespace zeb;
using nlohmann::json;
using zeb::test::Loaded;

namespace {

// These texts are compared in full, including accents, spacing and unusual spellings. Adjacent
// literals join with nothing between them, so a space at the end of a piece belongs to the text.
constexpr const char* kFieldDeviceHelp =
    "Field Device Variable- Digital measurement that changes with respect to time without user "
    "intervention.|fr|Variable d'instrument- Mesure numérique qui varie dans le temps sans "
    "intervention de l'utilisateur.|de|Feldgeräte Variable- digitaler Meßwert der ohne Zutun des "
    "Bedieners zeitweise seinen Wert ändern kann.|kt|fwi-rudodebaisu bariaburu - dezitarutiha "
    "zikannni ookikukannkeisi yu-za-no kannsyouniha eikyousaremasenn.";
constexpr const char* kPvDescription = "PV|fr|VP|de|PV|kt|.b.PV.e.";
constexpr const char* kPvHelp =
    "Primary Variable- Digital representation that tracks the Analog Output(if it exists) Number 1, "
    "under normal operating modes.|fr|Variable primaire- Représentation numérique qui, dans les "
    "modes de fonctionnement normaux, suit la sortie analogique numéro 1 (si elle existe).|de|"
    "Hauptvariable- digitaler Meßwert der den analogen Ausgang Nr.1 steuert (falls vorhanden), bei "
    "normaler Betriebsart.|kt|itizi hennsuu - no-maru opere-thinngu mo-dodeno anarogusyuturyoku"
    "(sonnzaisurubaai).b.No.1.e.no dezitaruhyouzidesu.";
// Unlike the primary variable's texts, this one starts with a language tag, leaving nothing before
// the first bar.
constexpr const char* kSvDescription = "|en|Tot.";
constexpr const char* kSvHelp =
    "Secondary Variable- Digital representation that tracks the Analog Output(if it exists) Number "
    "2, under normal operating modes.|fr|Variable secondaire- Représentation numérique qui, dans "
    "les modes de fonctionnement normaux, suit la sortie analogique numéro 2 (si elle existe).|de|"
    "Zweite Variable- digitaler Meßwert der den analogen Ausgang Nr.2 steuert (falls vorhanden), "
    "bei normaler Betriebsart.|kt|nizi hennsuu - no-maru opere-thinngu mo-dodeno "
    "anarogusyuturyoku(sonnzaisurubaai).b.No.2.e.no dezitaruhyouzidesu.";
// Two backslash characters between the parts of the path.
constexpr const char* kPvNothing = "7E\\\\2A\\\\0401\\\\zb2a0401:1481, 30: reference evaluates to Nothing";

// In the JSON and the call records these kinds appear as numbers: 0 for a variable and 9 for a
// collection, as the expected lines below show.
constexpr std::int32_t kVariable = kKindVariable;
constexpr std::int32_t kCollection = kKindCollection;

// JSON equality covers the whole object, so comparing a ref with this also fails when the ref
// carries an additional field.
json target(const std::string& name, std::int32_t kind) { return json{{"name", name}, {"kind", kind}}; }

using Pairs = std::vector<std::pair<int, std::string>>;

// Index and target name of every element; checks the target kind and the
// empty texts of a fixed array on the way.
Pairs pairsOf(const json& array, std::int32_t kind) {
    // The checks are EXPECTs, so one bad element doesn't hide the next; a missing key, however,
    // makes at() throw and ends the test.
    Pairs out;
    for (const auto& e : array.at("elements")) {
        EXPECT_EQ(e.at("ref").at("kind"), kind) << e.dump();
        EXPECT_EQ(e.at("description"), "") << e.dump();
        EXPECT_EQ(e.at("help"), "") << e.dump();
        // The four fields are index, ref, description and help. A fifth would mean that the
        // element was given something a fixed array should not have.
        EXPECT_EQ(e.size(), 4u) << e.dump();
        out.emplace_back(e.at("index").get<int>(), e.at("ref").at("name").get<std::string>());
    }
    return out;
}

// The name of the item that the kernel resolves a member to, or "nothing".
std::string resolvedMember(Loaded& d, IDDItemCollection* collection, const std::string& member) {
    Ptr<IDDItem> found;
    // An unknown member is not an error: the call still returns S_OK and leaves the pointer null,
    // so success and presence are tested separately.
    EXPECT_EQ(d.kernel.kernel()->ResolveMember(collection, str(member), found.put()), S_OK);
    if (!found) return "nothing";
    Ptr<IDDItemRef> r;
    ck(found->get_Ref(r.put()));
    return ref::keyOf(r.get()).name;
}

Ptr<IDDItemCollection> registeredCollection(Loaded& d, const std::string& name) {
    return d.kernel.registered(kKindCollection, name).as<IDDItemCollection>();
}

// The object named in a record line before the first '.', e.g. "ArrayElementList#12".
std::string objectOf(const std::string& line) { return line.substr(0, line.find('.')); }

}  // namespace

// ---- item arrays ---------------------------------------------------------------

TEST(ItemArrays, ParameterTablesMapNumbersToVariables) {
    // The tables are too long to list here, so a case pins the length, both ends and a few
    // positions between them. The uniqueness checks further down cover the rest.
    struct Case {
        const char* name;
        std::size_t count;
        std::pair<int, std::string> first, last;
        std::vector<std::pair<std::size_t, std::pair<int, std::string>>> spots;  // position -> pair
    };
    // Positions count from 0 while the first number of a pair is the element's own index: {7,
    // {869, ...}} says that the eighth element has index 869.
    const Case cases[] = {
        {"arrVarParams1SubIdx1",
         202,
         {617, "MEASVARMASSFLOW"},
         {12137, "SERVICECORIOLISPARAK2"},
         {{7, {869, "SYSUNITMASS"}},
          {14, {1646, "HMIACCESSCODE"}},
          {21, {1669, "HMIFORMAT"}},  // the table is in description order, not sorted
          {38, {2916, "CURROUTPASSIGN"}},
          {49, {2927, "CURROUTPADJVAL"}}}},
        {"arrVarParams2SubIdx1",
         83,
         {630, "MEASVARVOLFLOWCYCASSIGN"},
         {12155, "SERVICECORIOLISTESTPOINTVALCYCESS"},
         {{18, {11144, "AMPCORIOLISPARADSPMODETOT"}}, {55, {11632, "FILTERCORIOLISPARABANDWIDTHBP1"}}}},
    };
    Loaded d;
    std::vector<std::set<std::string>> variables;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json a = d.attrs(kKindArray, c.name);
        // The key must be absent, which is stricter than an empty help text.
        EXPECT_FALSE(a.contains("help"));
        EXPECT_EQ(a.at("messages"), json::array());
        Pairs p = pairsOf(a, kVariable);
        // Fatal, because front() and back() below need a table that isn't empty.
        ASSERT_EQ(p.size(), c.count);
        EXPECT_EQ(p.front(), c.first);
        EXPECT_EQ(p.back(), c.last);
        for (const auto& [pos, pair] : c.spots) EXPECT_EQ(p.at(pos), pair) << "position " << pos;
        // An index may occur once per table, since it is the lookup key. A repeated variable name
        // within a table would go unnoticed, as the set merges it.
        std::set<int> indexes;
        std::set<std::string> names;
        for (const auto& [i, n] : p) {
            EXPECT_TRUE(indexes.insert(i).second) << "index twice: " << i;
            names.insert(n);
        }
        variables.push_back(names);
    }
    // A failed ASSERT in the loop leaves the test, so both sets exist here. Position 0 is
    // arrVarParams1SubIdx1 and 1 is arrVarParams2SubIdx1; a variable belongs to at most one of
    // them.
    for (const auto& n : variables[0]) EXPECT_EQ(variables[1].count(n), 0u) << n << " in both tables";
}

// Compares the small arrays in full and in order. The indexes of transmitter_variables have gaps
// (0, 2, 5, 7, 9, 11, 12); the tests of dynamic_variables depend on exactly these numbers.
TEST(ItemArrays, SmallArraysAndTheirHelp) {
    struct Case {
        const char* name;
        std::int32_t kind;
        const char* help;  // nullptr: no help written
        Pairs elements;
    };
    const Case cases[] = {
        {"arrVarParams1SubIdx2", kVariable, nullptr, {{2, "HWBLOCKTABLEENTRY2"}}},
        {"arrVarParams1SubIdx3", kVariable, nullptr, {{2, "HWBLOCKTABLEENTRY3"}}},
        {"arrVarParams1SubIdx4", kVariable, nullptr, {{2, "HWBLOCKTABLEENTRY4"}}},
        {"transmitter_variables",
         kCollection,
         kFieldDeviceHelp,
         {{0, "off_collection"},
          {2, "massflow_collection"},
          {5, "volumeflow_collection"},
          {7, "density_collection"},
          {9, "temperature_collection"},
          {11, "testpoint_collection"},
          {12, "totsum_collection"}}},
        {"loop_warning_variables",
         kVariable,
         nullptr,
         {{0, "CURROUTPASSIGN"},
          {1, "CURROUTPASSIGNEDVAL04MA"},
          {2, "CURROUTPASSIGNEDVAL20MA"},
          {3, "CURROUTPTIMECONST"},
          {4, "CURROUTPSIMMODE"}}},
    };
    Loaded d;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json a = d.attrs(kKindArray, c.name);
        if (c.help) {
            // The fallback turns a missing help into an ordinary mismatch showing "(none)" instead
            // of an exception.
            EXPECT_EQ(a.value("help", "(none)"), c.help);
        } else {
            EXPECT_FALSE(a.contains("help"));
        }
        EXPECT_EQ(pairsOf(a, c.kind), c.elements);
        EXPECT_EQ(a.at("messages"), json::array());
    }
    // The fixed arrays ask the kernel nothing.
    for (const auto& line : d.lines()) EXPECT_EQ(line.rfind("Kernel", 0), std::string::npos) << line;
}

// Element 1 of dynamic_variables is found by using the value of CURROUTPASSIGN as an index into
// transmitter_variables, so 5 leads to volumeflow_collection. Element 2 is totsum_collection
// whatever the value is.
TEST(DynamicVariables, PrimaryElementFollowsTheCurrentOutputAssignment) {
    struct Case {
        const char* label;
        std::optional<Var> assign;  // nullopt: the kernel holds no value (counts as 0)
        const char* primary;        // nullptr: element 1 resolves to nothing
    };
    // The I4 case shows that the number decides, not the variant's type. 3 and 13 are not indexes
    // of transmitter_variables, one lying in a gap and the other past the end, so both must
    // resolve to nothing.
    const Case cases[] = {
        {"2", Var::i2(2), "massflow_collection"},
        {"5", Var::i2(5), "volumeflow_collection"},
        {"7", Var::i2(7), "density_collection"},
        {"9 as I4", Var::i4(9), "temperature_collection"},
        {"11", Var::i2(11), "testpoint_collection"},
        {"12", Var::i2(12), "totsum_collection"},
        {"empty", std::nullopt, "off_collection"},
        {"3", Var::i2(3), nullptr},
        {"13", Var::i2(13), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new instance per case keeps an earlier assignment from leaking in; the "empty" case
        // relies on the value never having been set.
        Loaded d;
        if (c.assign) d.set("CURROUTPASSIGN", *c.assign);
        json a = d.attrs(kKindArray, "dynamic_variables");
        EXPECT_EQ(a.value("help", "(none)"), kFieldDeviceHelp);
        ASSERT_EQ(a.at("elements").size(), 2u);

        // Array position 0 holds the element with index 1, and position 1 the one with index 2.
        const json& pv = a["elements"][0];
        EXPECT_EQ(pv.at("index"), 1);
        if (c.primary) {
            // A missing ref falls back to a null JSON value, which then fails the comparison
            // without throwing.
            EXPECT_EQ(pv.value("ref", json()), target(c.primary, kCollection));
        } else {
            // An unresolved reference costs the element only its ref: index, description and help
            // are still checked below, and the second element is still built.
            EXPECT_FALSE(pv.contains("ref")) << pv.dump();
        }
        EXPECT_EQ(pv.value("description", "(none)"), kPvDescription);
        EXPECT_EQ(pv.value("help", "(none)"), kPvHelp);

        const json& sv = a["elements"][1];
        EXPECT_EQ(sv.at("index"), 2);
        EXPECT_EQ(sv.value("ref", json()), target("totsum_collection", kCollection));
        EXPECT_EQ(sv.value("description", "(none)"), kSvDescription);
        EXPECT_EQ(sv.value("help", "(none)"), kSvHelp);

        // The failed lookup must leave exactly one message, and a successful one none.
        EXPECT_EQ(a.at("messages"), c.primary ? json::array() : json::array({kPvNothing}));
    }
}

TEST(DynamicVariables, PrimaryElementIsBuiltInOrder) {
    // With the value 2 the lookup ends at massflow_collection, the name that the filter and the
    // expected calls below are written for.
    Loaded d{{"CURROUTPASSIGN", Var::i2(2)}};
    d.attrs(kKindArray, "dynamic_variables");
    std::vector<std::string> all = d.lines();

    // The element that receives Index 1, and the list the array was given.
    std::string element, list;
    for (const auto& l : all) {
        // rfind with position 0 tests for a prefix. The list's name is what stands between the
        // parenthesis after the first dot and the closing one:
        // "Array(dynamic_variables).putref_Elements(ArrayElementList#12)" gives
        // "ArrayElementList#12".
        if (list.empty() && l.rfind("Array(dynamic_variables).putref_Elements(", 0) == 0)
            list = l.substr(l.find('(', l.find('.')) + 1, l.size() - l.find('(', l.find('.')) - 2);
        // Takes the first match only. The closing parenthesis in the pattern keeps put_Index(11)
        // or put_Index(12) from matching.
        if (element.empty() && l.find(".put_Index(1)") != std::string::npos) element = objectOf(l);
    }
    // With an empty name the filter below would no longer single out this element's calls, so the
    // test stops here.
    ASSERT_FALSE(element.empty());
    ASSERT_FALSE(list.empty());

    // From Index to Add: the element's own calls and what it asks the kernel;
    // the kernel's computing of transmitter_variables in between is left out.
    std::vector<std::string> seen;
    // Recording begins at the element's put_Index(1) and stays on until the line that adds this
    // element to a list.
    bool on = false;
    for (const auto& l : all) {
        if (l == element + ".put_Index(1)") on = true;
        if (!on) continue;
        bool own = objectOf(l) == element;
        // The comma after the name matters: without it ArrayElement#1 would also match
        // ArrayElement#12.
        bool added = l.find(".Add(" + element + ",") != std::string::npos;
        // These calls are picked by name, not by caller, so the list is restricted to the objects
        // that the primary element's lookup involves.
        bool asked = l.find(".ResolveArray(") != std::string::npos ||
                     l.find(".ResolveVariable(") != std::string::npos ||
                     l.find(".ResolveElement(") != std::string::npos ||
                     l.find(".Init(\"transmitter_variables\"") != std::string::npos ||
                     l.find(".Init(\"CURROUTPASSIGN\"") != std::string::npos ||
                     l.rfind("Array(transmitter_variables).get_Item", 0) == 0 ||
                     l.rfind("Array(transmitter_variables).get_AsArray", 0) == 0 ||
                     l.rfind("Variable(CURROUTPASSIGN).get_Value", 0) == 0 ||
                     l.rfind("Collection(massflow_collection).get_Ref", 0) == 0;
        // Serial numbers depend on how many objects were made before, so they are blanked. The Add
        // line keeps its own, because it is compared with the actual list and element names.
        if (own || added || asked) seen.push_back(added ? l : zeb::test::blankSerials(l));
        if (added) break;
    }
    // The order checked is: find the array, read the assignment, resolve the element, take its
    // reference, then set the texts. The element is added last, when it is complete. The numbers
    // after the names are kinds: 8 for an array, 0 for a variable, 9 for a collection.
    const std::vector<std::string> expected = {
        "ArrayElement#.put_Index(1)",
        "ItemRef#.Init(\"transmitter_variables\", 8)",
        "Kernel#.ResolveArray(ItemRef(transmitter_variables,8))",
        "Array(transmitter_variables).get_Item",
        "ItemRef#.Init(\"CURROUTPASSIGN\", 0)",
        "Kernel#.ResolveVariable(ItemRef(CURROUTPASSIGN,0)) -> Variable(CURROUTPASSIGN)",
        "Variable(CURROUTPASSIGN).get_Value -> I2:2",
        "Array(transmitter_variables).get_AsArray",
        "Kernel#.ResolveElement(Array(transmitter_variables), I2:2) -> Collection(massflow_collection)",
        "Collection(massflow_collection).get_Ref",
        "ArrayElement#.putref_Ref(ItemRef(massflow_collection,9))",
        std::string("ArrayElement#.put_Description(\"") + kPvDescription + "\")",
        std::string("ArrayElement#.put_Help(\"") + kPvHelp + "\")",
        list + ".Add(" + element + ", 0, 0)",
    };
    EXPECT_EQ(seen, expected);

    // Help and the fresh list come before the first element.
    ASSERT_GE(all.size(), 3u);
    // These two positions are absolute, so any call recorded ahead of the help text fails the
    // test, even a harmless one.
    EXPECT_EQ(all[0].rfind("Array(dynamic_variables).put_Help(", 0), 0u) << all[0];
    EXPECT_EQ(all[1], "Array(dynamic_variables).putref_Elements(" + list + ")");
}

// Asking twice for the attributes of one object must leave it as after the first request, with a
// new list in place of the old one and no elements piling up.
TEST(ItemArrays, SecondRequestReplacesTheElementList) {
    Loaded d{{"CURROUTPASSIGN", Var::i2(2)}};
    for (const char* name : {"loop_warning_variables", "arrVarParams1SubIdx3", "dynamic_variables"}) {
        SCOPED_TRACE(name);
        // Created once and passed to both requests; a second object would hide leftovers from the
        // first request.
        Ptr<IUnknown> obj = d.kernel.freshObject(kKindArray, name);
        // Drops what was recorded up to now, so that the counts below cover just these two
        // requests.
        d.kernel.recorder().clear();
        ref::Outcome first = d.kernel.computeAttrs(kKindArray, name, obj);
        ASSERT_EQ(first.hr, S_OK);
        // The JSON is taken before the second request because both requests write to the same
        // object.
        json one = ref::jsonOf(obj.get());
        ref::Outcome second = d.kernel.computeAttrs(kKindArray, name, obj);
        ASSERT_EQ(second.hr, S_OK);
        // The outcome has to carry the very object that was passed in, not a replacement.
        EXPECT_EQ(second.object.get(), obj.get());
        EXPECT_EQ(ref::jsonOf(obj.get()), one);

        // Two lists were set, and each request added only to its own list.
        std::vector<std::string> lists;
        // Selects the calls that set this array's list and cuts the list's name from between the
        // last opening parenthesis and the final character.
        for (const auto& l : d.lines(std::string("Array(") + name + ").putref_Elements("))
            lists.push_back(l.substr(l.rfind('(') + 1, l.size() - l.rfind('(') - 2));
        ASSERT_EQ(lists.size(), 2u);
        EXPECT_NE(lists[0], lists[1]);
        // For loop_warning_variables this is 5, so both lists must show 5 additions. Had the
        // second request reused the first list, the names would be equal and the count 10.
        std::size_t count = one.at("elements").size();
        EXPECT_EQ(d.lines(lists[0] + ".Add(").size(), count);
        EXPECT_EQ(d.lines(lists[1] + ".Add(").size(), count);
    }

    // The element list of dynamic_variables follows the value at each request.
    Ptr<IUnknown> obj = d.kernel.freshObject(kKindArray, "dynamic_variables");
    // The first request runs with the assignment still at 2 from the start of the test. After the
    // change to 5 the same object must show volumeflow_collection, and still have two elements.
    ASSERT_EQ(d.kernel.computeAttrs(kKindArray, "dynamic_variables", obj).hr, S_OK);
    d.set("CURROUTPASSIGN", Var::i2(5));
    ASSERT_EQ(d.kernel.computeAttrs(kKindArray, "dynamic_variables", obj).hr, S_OK);
    json a = ref::jsonOf(obj.get());
    ASSERT_EQ(a.at("elements").size(), 2u);
    EXPECT_EQ(a["elements"][0].value("ref", json()), target("volumeflow_collection", kCollection));
}

// ---- collections ---------------------------------------------------------------

TEST(Collections, QuantityCollectionsShareThreeMembers) {
    // The units, analog and percent texts are the same for all the collections in this test; only
    // the label and the DIGITAL_VALUE member differ by case.
    constexpr const char* kUnitsDescription = "Unit|fr|Unité phys|de|Phys.Einheit|kt|tanni";
    constexpr const char* kAnalogDescription = "AO|fr|AO|de|Analogausgang|kt|.b.AO.e.";
    constexpr const char* kAnalogHelp =
        "Analog Output Value- Value that tracks the Digital Value representation, under normal operating "
        "modes.|fr|Valeur de sortie analogique- Valeur qui suit la représentation numérique dans les modes "
        "de fonctionnement normaux.|de|Wert Analogausgang- Wert der direkt der digitalen Variable folgt, "
        "unter normalen Betriebsbedingungen.|kt|.b.AO (.e.anarogusyuturyokuti) - no-maru opere-thinngu "
        "mo-dodeno dezitarutide hyouzisimasu.";
    constexpr const char* kPercentDescription = "% rnge|fr|% éch|de|% Meßspanne|kt|% rennzi";
    struct Case {
        const char* name;
        const char* label;
        const char* value;
        const char* valueDescription;
    };
    // These are the seven collections that transmitter_variables refers to, so whichever one the
    // primary variable resolves to offers the same member names.
    const Case cases[] = {
        {"off_collection", "|en|OFF_Collection", "OFFVALUE", "|en|OffValue"},
        {"massflow_collection", "Mass flo|fr|Débit masse|de|Massefluß|kt|situryou ryuuryou", "MEASVARMASSFLOW",
         "|en|MASS FLOW|de|MASSEFLUSS|fr|DEBIT MASSIQUE|it|PORTATA MASSICA"},
        {"volumeflow_collection", "Vol flo|fr|Débit volumique|de|Volumenfluß|kt|taiseki ryuuryou", "MEASVARVOLFLOW",
         "|en|VOLUME FLOW|de|VOLUMENFLUSS|fr|DEBIT VOLUMIQUE|it|PORTATA VOLUMETR"},
        {"density_collection", "Dens|fr|Masse volumique|de|Dichte|kt|mitudo", "MEASVARDENSITY",
         "|en|DENSITY|de|DICHTE|fr|DENSITE|it|DENSITA"},
        {"temperature_collection", "Temp|fr|Temp|de|Temperatur|kt|onndo", "MEASVARTEMPERATURE",
         "|en|TEMPERATURE|de|TEMPERATUR|fr|TEMPERATURE|it|TEMPERATURA"},
        {"testpoint_collection", "|en|TESTPOINT_Collection", "MEASVARDISPTESTPOINT", "|en|TESTPOINT"},
        {"totsum_collection", "|en|Totsum_collection", "TOTSUM", "|en|SUM|de|SUMME|fr|SUM|it|SOMMA"},
    };
    Loaded d;
    // Stays null until the first collection has been read; its members then serve as the reference
    // for the following ones.
    json firstMembers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json col = d.attrs(kKindCollection, c.name);
        EXPECT_EQ(col.value("label", "(none)"), c.label);
        EXPECT_EQ(col.at("messages"), json::array());
        const json& m = col.at("members");
        // Fatal, since the checks below index four members directly.
        ASSERT_EQ(m.size(), 4u);
        // Member order is checked as well as content. Only the second row takes its target from
        // the case.
        const std::pair<const char*, const char*> expected[] = {
            {"DIGITAL_UNITS", "dummy_unit"},
            {"DIGITAL_VALUE", c.value},
            {"ANALOG_VALUE", "CURROUTPNOMINALCURR"},
            {"PERCENT_RANGE", "flow_percent_range"},
        };
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(m[i].value("name", "(none)"), expected[i].first);
            EXPECT_EQ(m[i].value("ref", json()), target(expected[i].second, kVariable));
            // The fallback is an empty text, so a missing help fails just like an empty one.
            EXPECT_NE(m[i].value("help", ""), "") << expected[i].first;
        }
        EXPECT_EQ(m[0].value("description", "(none)"), kUnitsDescription);
        EXPECT_EQ(m[1].value("description", "(none)"), c.valueDescription);
        EXPECT_EQ(m[2].value("description", "(none)"), kAnalogDescription);
        EXPECT_EQ(m[2].value("help", "(none)"), kAnalogHelp);
        EXPECT_EQ(m[3].value("description", "(none)"), kPercentDescription);
        // Helps are the same in every quantity collection.
        if (firstMembers.is_null()) firstMembers = m;
        // For the first collection this compares the members with themselves; it gains meaning
        // from the second one on.
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(m[i].at("help"), firstMembers[i].at("help"));
    }
    // The loop has shown the help texts to be equal across the collections, so looking at the
    // first one's is enough. Only their beginnings are compared, whereas the analog help is
    // checked in full above.
    EXPECT_EQ(firstMembers[1].value("help", "").rfind("Field Device Variable Value- Digital value", 0), 0u);
    EXPECT_EQ(firstMembers[3].value("help", "").rfind("Percent of Range- Variable that tracks", 0), 0u);
}

// Tells a label that was never written from one written as empty: the JSON lacks the key, and no
// put_Label call was recorded.
TEST(Collections, DtmDataHasNoLabelAndTwoMembers) {
    Loaded d;
    json col = d.attrs(kKindCollection, "DTMData");
    EXPECT_FALSE(col.contains("label"));
    EXPECT_TRUE(d.lines("put_Label").empty());
    // Compares the complete member list, so a third member, another order or an additional field
    // fails. The member names differ from the variables they lead to: TAG refers to tag.
    EXPECT_EQ(col.at("members"), json::parse(R"([
        {"name": "TAG", "ref": {"name": "tag", "kind": 0}, "description": "", "help": ""},
        {"name": "ADDRESSNr", "ref": {"name": "polling_address", "kind": 0}, "description": "", "help": ""}
    ])"));
    EXPECT_EQ(col.at("messages"), json::array());
}

// Member lookup has to match the whole name including case, and the primary variable must lead
// through both arrays to a member of the right collection.
TEST(Collections, KernelFindsMembersByExactName) {
    Loaded d{{"CURROUTPASSIGN", Var::i2(5)}};
    Ptr<IDDItemCollection> volume = registeredCollection(d, "volumeflow_collection");
    EXPECT_EQ(resolvedMember(d, volume.get(), "DIGITAL_VALUE"), "MEASVARVOLFLOW");
    EXPECT_EQ(resolvedMember(d, volume.get(), "PERCENT_RANGE"), "flow_percent_range");
    // The near misses differ by case, by a trailing space and by a missing last letter. None may
    // be accepted, so neither folding, trimming nor prefix matching is allowed.
    for (const char* near : {"digital_value", "Digital_Value", "DIGITAL_VALUE ", "DIGITAL_VALU"})
        EXPECT_EQ(resolvedMember(d, volume.get(), near), "nothing") << '"' << near << '"';

    Ptr<IDDItemCollection> dtm = registeredCollection(d, "DTMData");
    EXPECT_EQ(resolvedMember(d, dtm.get(), "TAG"), "tag");
    EXPECT_EQ(resolvedMember(d, dtm.get(), "ADDRESSNr"), "polling_address");
    // Here "tag" is the name of the variable behind the member TAG; targets are not searched.
    EXPECT_EQ(resolvedMember(d, dtm.get(), "tag"), "nothing");

    // With CURROUTPASSIGN = 5 the primary variable's digital value is the volume flow.
    Ptr<IDDItemArray> dyn = d.kernel.registered(kKindArray, "dynamic_variables").as<IDDItemArray>();
    Ptr<IDDItem> primary;
    // The 1 is the element's index, not its position. The lookup runs from dynamic_variables 1 to
    // transmitter_variables 5 and ends at volumeflow_collection.
    ASSERT_EQ(d.kernel.kernel()->ResolveElement(dyn.get(), Var::i2(1).raw(), primary.put()), S_OK);
    // S_OK alone doesn't prove that an item was found, and the next call goes through this
    // pointer.
    ASSERT_TRUE(primary);
    Ptr<IDDItemCollection> pv;
    // The element is returned as a general item, so it has to be turned into a collection before
    // its members can be resolved.
    ASSERT_EQ(primary->get_AsCollection(pv.put()), S_OK);
    EXPECT_EQ(resolvedMember(d, pv.get(), "DIGITAL_VALUE"), "MEASVARVOLFLOW");
}
