// Refresh relations: which variables the kernel reads again after a change.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

using namespace zeb;
using nlohmann::json;
using zeb::test::Loaded;

namespace {

using Names = std::vector<std::string>;

// The names in a reference list; every reference names a variable.
Names namesOf(const json& list) {
    Names out;
    for (const auto& r : list) {
        // A wrong kind is reported, but the name is still added, so the caller's comparison shows
        // the whole list. A missing key makes at() throw.
        EXPECT_EQ(r.at("kind"), 0) << r.dump();
        out.push_back(r.at("name").get<std::string>());
    }
    return out;
}

// Returns the arguments of a recorded call. The search starts at the dot to skip parentheses in
// the object's own name, and ends at the last closing one to keep nested ones:
// "Relation(R).Add(ItemRef(A,0))" gives "ItemRef(A,0)". The line must contain a call of this form.
std::string argsOf(const std::string& line) {
    auto open = line.find('(', line.find('.'));
    return line.substr(open + 1, line.rfind(')') - open - 1);
}

Names relationNames(Loaded& d) {
    Names out;
    for (const auto& r : d.kernel.relationList().items()) out.push_back(ref::keyOf(r.get()).name);
    return out;
}

}  // namespace

TEST(Relations, ListsOfSomeRelations) {
    struct Case {
        const char* name;
        const char* watch;
        Names update;
    };
    // Whole lists are compared, so the order counts too. A variable can stand in its own update
    // list, as HMITST does, and two relations can update each other's variable, as the diameters
    // in mm and inch do.
    const Case cases[] = {
        {"SYSUNITTEMPERATURE_Refresh",
         "SYSUNITTEMPERATURE",
         {"CURROUTPASSIGNEDVAL04MA", "CURROUTPASSIGNEDVAL20MA", "FREQOUTPSTARTVAL", "FREQOUTPENDVAL",
          "STATERELOUTPVALON", "STATERELOUTPVALOFF", "SENSCORIOLISPARAMINTEMPMEAS", "SENSCORIOLISPARAMAXTEMPMEAS",
          "SENSCORIOLISPARAMINTEMPCARR", "SENSCORIOLISPARAMAXTEMPCARR", "SUPERVISIONSIMVAL"}},
        {"CURROUTPASSIGN_Refresh",
         "CURROUTPASSIGN",
         {"CURROUTPASSIGNEDVAL04MA", "CURROUTPASSIGNEDVAL20MA", "CURROUTPSIMMODE"}},
        {"HMITST_Refresh", "HMITST", {"HMITST"}},
        {"PROCPARASTOREORIG_Refresh",
         "PROCPARASTOREORIG",
         {"PROCPARASTOREORIG", "SENSCORIOLISPARAC0ORIG", "SENSCORIOLISPARAC1ORIG", "SENSCORIOLISPARAC2ORIG",
          "SENSCORIOLISPARAC3ORIG", "SENSCORIOLISPARAC4ORIG", "SENSCORIOLISPARAC5ORIG"}},
        {"SENSCORIOLISPARANOMINALDIAMETERMM_Refresh",
         "SENSCORIOLISPARANOMINALDIAMETERMM",
         {"SENSCORIOLISPARANOMINALDIAMETERINCH"}},
        {"SENSCORIOLISPARANOMINALDIAMETERINCH_Refresh",
         "SENSCORIOLISPARANOMINALDIAMETERINCH",
         {"SENSCORIOLISPARANOMINALDIAMETERMM"}},
        {"SERVICECORIOLISGASTYPE_Refresh",
         "SERVICECORIOLISGASTYPE",
         {"SERVICECORIOLISPARAK3", "SERVICECORIOLISPARAK2"}},
    };
    Loaded d;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json r = d.attrs(kKindRelation, c.name);
        // A missing list is read as an empty one and fails as an ordinary mismatch. The messages
        // key has to be present, even though its array is empty.
        EXPECT_EQ(namesOf(r.value("watch", json::array())), Names{c.watch});
        EXPECT_EQ(namesOf(r.value("update", json::array())), c.update);
        EXPECT_EQ(r.at("messages"), json::array());
    }
}

TEST(Relations, UpdateListIsFilledBeforeTheWatchList) {
    Loaded d;
    d.attrs(kKindRelation, "SYSUNITTEMPERATURE_Refresh");
    // The relation's own calls and the Adds to its lists, in order.
    std::string update, watch;
    // Collects the steps under short names. A list is recognised by the name it is printed with
    // when it is attached, so an Add made before that would not be collected and the final
    // comparison would fail.
    Names seen;
    for (const auto& l : d.lines()) {
        const std::string own = "Relation(SYSUNITTEMPERATURE_Refresh).";
        if (l.rfind(own + "putref_UpdateList(", 0) == 0) {
            update = argsOf(l);
            seen.push_back("set update");
        } else if (l.rfind(own + "putref_WatchList(", 0) == 0) {
            watch = argsOf(l);
            seen.push_back("set watch");
        } else if (!update.empty() && l.rfind(update + ".Add(", 0) == 0) {
            seen.push_back("update " + argsOf(l));
        } else if (!watch.empty() && l.rfind(watch + ".Add(", 0) == 0) {
            seen.push_back("watch " + argsOf(l));
        } else if (l.rfind(own, 0) == 0) {
            // Apart from attaching the two lists, the component may only read from the relation.
            EXPECT_NE(l.find(".get_"), std::string::npos) << "unexpected call: " << l;
        }
    }
    // If both lists were the same object, its Adds would all be counted as updates by the order of
    // the branches above.
    EXPECT_NE(update, watch);
    // Each list is attached while still empty and filled afterwards, and the watch list is not
    // begun until the update list is complete.
    EXPECT_EQ(
        seen,
        (Names{"set update", "update ItemRef(CURROUTPASSIGNEDVAL04MA,0)", "update ItemRef(CURROUTPASSIGNEDVAL20MA,0)",
               "update ItemRef(FREQOUTPSTARTVAL,0)", "update ItemRef(FREQOUTPENDVAL,0)",
               "update ItemRef(STATERELOUTPVALON,0)", "update ItemRef(STATERELOUTPVALOFF,0)",
               "update ItemRef(SENSCORIOLISPARAMINTEMPMEAS,0)", "update ItemRef(SENSCORIOLISPARAMAXTEMPMEAS,0)",
               "update ItemRef(SENSCORIOLISPARAMINTEMPCARR,0)", "update ItemRef(SENSCORIOLISPARAMAXTEMPCARR,0)",
               "update ItemRef(SUPERVISIONSIMVAL,0)", "set watch", "watch ItemRef(SYSUNITTEMPERATURE,0)"}));
    // Nothing is asked of the kernel or the component model.
    EXPECT_TRUE(d.lines("Kernel").empty());
    EXPECT_TRUE(d.lines("Model").empty());
}

TEST(Relations, EveryRelationWatchesTheVariableItIsNamedAfter) {
    Loaded d;
    Names names = relationNames(d);
    ASSERT_EQ(names.size(), 29u);
    std::size_t updates = 0, watches = 0;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        json r = d.attrs(kKindRelation, name);
        Names watch = namesOf(r.value("watch", json::array()));
        Names update = namesOf(r.value("update", json::array()));
        // "_Refresh" has eight characters. The length is checked first because the unsigned
        // subtraction would wrap for a shorter name, and a name of exactly eight would leave no
        // variable. The next line relies on this assert when it cuts the suffix off.
        ASSERT_EQ(name.size() > 8 ? name.substr(name.size() - 8) : "", "_Refresh");
        EXPECT_EQ(watch, Names{name.substr(0, name.size() - 8)});
        EXPECT_GE(update.size(), 1u);
        EXPECT_LE(update.size(), 11u);
        updates += update.size();
        watches += watch.size();
    }
    // The limits of 1 to 11 would not notice a variable lost from a longer list; the total of 94
    // does. With one watched variable for each of the 29 relations, the other total is 29.
    EXPECT_EQ(updates, 94u);
    EXPECT_EQ(watches, 29u);
}

TEST(Relations, SecondRequestGivesFreshListsWithTheSameContent) {
    Loaded d;
    const std::string name = "SYSUNITVOLFLOW_Refresh";
    // Both requests get this same object, with nothing reset in between. If the second one added
    // to the old lists, there would be 18 updates instead of 9.
    Ptr<IUnknown> obj = d.kernel.freshObject(kKindRelation, name);
    d.kernel.recorder().clear();
    ASSERT_EQ(d.kernel.computeAttrs(kKindRelation, name, obj).hr, S_OK);
    json first = ref::jsonOf(obj.get());
    ASSERT_EQ(d.kernel.computeAttrs(kKindRelation, name, obj).hr, S_OK);
    json second = ref::jsonOf(obj.get());
    EXPECT_EQ(second, first);
    EXPECT_EQ(second.value("update", json::array()).size(), 9u);
    EXPECT_EQ(second.value("watch", json::array()).size(), 1u);

    Names lists;
    for (const auto& l : d.lines("Relation(" + name + ").putref_")) lists.push_back(argsOf(l));
    ASSERT_EQ(lists.size(), 4u);  // update and watch list of each request
    // Equal content alone could come from reused lists. Comparing every pair of the four names
    // shows that each request attached two new ones.
    for (std::size_t i = 0; i < lists.size(); ++i)
        for (std::size_t j = i + 1; j < lists.size(); ++j) EXPECT_NE(lists[i], lists[j]);
}

TEST(Relations, NoUnitOrWriteAsOneRelations) {
    Loaded d;
    for (const auto& name : relationNames(d)) {
        SCOPED_TRACE(name);
        Ptr<IUnknown> obj = d.kernel.freshObject(kKindRelation, name);
        d.kernel.recorder().clear();
        // The calls take the address of this pointer and could replace the object. It owns
        // nothing; obj keeps the object alive and serves for comparison afterwards.
        IUnknown* raw = obj.get();
        EXPECT_EQ(d.kernel.model()->ComputeUnitSpecifier(d.kernel.kernel(), d.kernel.host(), str(name), &raw), S_OK);
        EXPECT_EQ(raw, obj.get());
        EXPECT_EQ(d.kernel.model()->ComputeWriteAsOneSpecifier(d.kernel.kernel(), d.kernel.host(), str(name), &raw),
                  S_OK);
        EXPECT_EQ(raw, obj.get());
        // S_OK here means that there was nothing to add. No call was recorded and the relation
        // exports as empty, so the component did not write to it.
        EXPECT_TRUE(d.lines().empty());
        EXPECT_EQ(ref::jsonOf(obj.get()), json::object());
    }
}
