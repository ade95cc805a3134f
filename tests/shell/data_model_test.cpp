// The data-model class: registration, name dispatch, validity, method
// execution, the flag routines, and failures at the boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "shell/flags.h"
#include "tests/support/fixture.h"
#include "tests/support/trace.h"

using namespace zeb;
using namespace zeb::test;

namespace {

using Lines = std::vector<std::string>;

using Request = HRESULT (ZEB_CALL IDDDataModel::*)(IDDKernel*, IDDModelHost*, Str, IUnknown**) noexcept;

// One request straight on the data model, as the kernel makes it: Obj goes in
// and comes back out.
HRESULT request(ref::ReferenceKernel& k, IDDDataModel* model, Request member, const std::string& name,
                Ptr<IUnknown>& obj) {
    // The slot is in and out, so ownership travels with it: detach gives up the caller's reference
    // without releasing it, and the pointer that comes back is adopted with false, meaning no
    // further reference is added. Wrapping it with an added reference would leak one per call.
    IUnknown* raw = obj.detach();
    HRESULT hr = (model->*member)(k.kernel(), k.host(), str(name), &raw);
    obj = Ptr<IUnknown>(raw, false);
    return hr;
}

// The cast yields null when the object is of another class, and callers dereference the result at
// once. Use it only on an object that freshObject made for the matching kind.
template <class T>
T* ours(const Ptr<IUnknown>& p) {
    return dynamic_cast<T*>(p.get());
}

// Order matters here: the registration test compares this list index by index with the item table
// and as a whole with the command list. A new entry also changes the literal 17 in several tests
// and the total of 491.
const std::vector<std::string> kCommands = {
    "read_unique_identifier",
    "read_pv_current_and_percent_range",
    "write_polling_address",
    "read_unique_identifier_with_tag",
    "read_message",
    "read_tag_descriptor_date",
    "read_pv_output_info",
    "read_final_assembly_number",
    "write_message",
    "write_tag_descriptor_date",
    "write_final_assembly_number",
    "reset_configuration_change_flag",
    "read_additional_transmitter_status",
    "read_member_of_array",
    "write_member_of_array",
    "read_member_of_array_2",
    "write_member_of_array_2",
};
// Collections follow the commands in the item table, so these eight names are expected at indexes
// 380 to 387, after 363 variables and 17 commands.
const std::vector<std::string> kCollections = {
    "off_collection",         "massflow_collection",  "volumeflow_collection", "density_collection",
    "temperature_collection", "testpoint_collection", "totsum_collection",     "DTMData",
};
// These are compared by position with the 45 menu items, indexes 388 to 432 of the table. Moving a
// name here without the same move in the registration fails the test at that index.
const std::vector<std::string> kMenus = {
    "flow_root_hart",
    "flow_root_status",
    "flow_root_device_revisions",
    "upload_variables",
    "hot_key",
    "offline_root_menu",
    "root_menu",
    "DeviceData_Menu",
    "assign_Menu",
    "measVarBlock5_Menu",
    "cyctransfr_iss_Menu",
    "cyctransfr_ess_Menu",
    "sysUnitBlock5_Menu",
    "hmiBlock5_Menu",
    "hmiBlock10_Menu",
    "totBlock5_Menu",
    "currOutpBlock7_Menu",
    "pulseFreqOutpBlock7_Menu",
    "stateRelOutpBlock6_Menu",
    "stateInpBlock6_Menu",
    "commBlock5_Menu",
    "procParaBlock5_Menu",
    "sysParaBlock5_Menu",
    "sensParaBlock5_Menu",
    "ampParaBlock5_Menu",
    "filterParaBlock5_Menu",
    "supervisionBlock5_Menu",
    "supervisionBlock16_Menu",
    "versionInfoBlock5_Menu",
    "versionInfoBlock17_Menu",
    "serviceBlock5_Menu",
    "cyctrantp_iss_Menu",
    "cyctrantp_ess_Menu",
    "MainMenuVelqor40_Menu",
    "menuObserveTrend",
    "UPLOAD_MENU_DTM",
    "__ZEB__connection_menu",
    "menu_Diagnosis",
    "menu_Header",
    "menu_Print_Online",
    "menu_Print_Offline",
    "menu_Reset",
    "menu_Lock",
    "menu_Simulation",
    "menu_Simulation_Output_CH_1",
};
// Besides the order check, this list drives the method validity test, which runs each name twice,
// so a name added here is covered there as well.
const std::vector<std::string> kMethods = {
    "return_to_normal",         "give_update_notice",    "send_HMIACCESSCODE",
    "rd_HMIACCESSCODE",         "rd_HMISTATELOCKING",    "SetFloatValToZero",
    "IsCurrSymmetry",           "IsFreqSymmetry",        "IsRelSymmetry",
    "IsPulseFreqAssign",        "send_CURROUTPADJSEL",   "TrimmCurrOutp1",
    "send_SYSUNITMASS",         "SetTotalizerMassUnit",  "send_SYSUNITVOL",
    "SetTotalizerVolUnit",      "send_CURROUTPASSIGN",   "SetOpMode",
    "reset_config_change_flag", "__ZEB__ResetCCFMethod", "header_status_update",
};
// Relations are checked in two places against this one list: in the item table, and in the
// relation list that registration fills beside it. Both have to keep this order.
const std::vector<std::string> kRelations = {
    "SYSUNITVOLFLOW_Refresh",
    "SYSUNITVOL_Refresh",
    "SYSUNITMASSFLOW_Refresh",
    "SYSUNITMASS_Refresh",
    "SYSUNITDENSITY_Refresh",
    "SYSUNITTEMPERATURE_Refresh",
    "HMIASSIGNLINE_Refresh",
    "HMIASSIGNLINE2_Refresh",
    "HMITST_Refresh",
    "TOTRST_Refresh",
    "CURROUTPASSIGN_Refresh",
    "CURROUTPSIMMODE_Refresh",
    "FREQOUTPASSIGN_Refresh",
    "FREQOUTPSIMMODE_Refresh",
    "PULSEOUTPASSIGN_Refresh",
    "STATERELOUTPASSIGN_Refresh",
    "STATERELOUTPSIMMODE_Refresh",
    "PROCPARAASSIGNLOWFLOW_Refresh",
    "PROCPARAZEROPOINTADJ_Refresh",
    "PROCPARAMEASUREFLUID_Refresh",
    "PROCPARADENSITYADJ_Refresh",
    "PROCPARARESTOREORIG_Refresh",
    "PROCPARASTOREORIG_Refresh",
    "SENSCORIOLISPARANOMINALDIAMETERMM_Refresh",
    "SENSCORIOLISPARANOMINALDIAMETERINCH_Refresh",
    "SUPERVISIONSIMMEASVAR_Refresh",
    "AMPCORIOLISPARADSPMODE_Refresh",
    "SERVICECORIOLISGASMODE_Refresh",
    "SERVICECORIOLISGASTYPE_Refresh",
};
// Arrays close the table, at indexes 483 to 490.
const std::vector<std::string> kArrays = {
    "arrVarParams1SubIdx1", "arrVarParams1SubIdx2",  "arrVarParams1SubIdx3", "arrVarParams1SubIdx4",
    "arrVarParams2SubIdx1", "transmitter_variables", "dynamic_variables",    "loop_warning_variables",
};

// Keeps the order and any duplicates of the list, so comparing the result with one of the name
// tables checks content, order and count in one step.
std::vector<std::string> namesOf(const std::vector<Ptr<IDDItemRef>>& refs) {
    std::vector<std::string> out;
    for (auto& r : refs) out.push_back(ref::keyOf(r.get()).name);
    return out;
}

}  // namespace

// ---- registration -------------------------------------------------------------

TEST(ShellRegistration, AllItemsOfEveryKindInOrder) {
    // The recorder is switched on before anything is attached, because the last part of this test
    // relies on an empty log meaning that no kernel call was made.
    ref::ReferenceKernel k;
    k.recorder().enable(true);
    Ptr<IDDDataModel> model = shell::newDataModel();
    k.attach(model.get());
    k.registerAll();

    const auto& items = k.items().items();
    // The total is the sum of the segments below: 363 + 17 + 8 + 45 + 21 + 29 + 8 = 491. It has to
    // be an ASSERT, since the loops index the table without a bounds check and would run past the
    // end of a shorter one.
    ASSERT_EQ(items.size(), 491u);
    // The kernel calls variables, commands, collections, menus, edit
    // displays, methods, relations, arrays: the table keeps that order.
    struct Segment {
        std::int32_t kind;
        std::size_t count;
        const std::vector<std::string>* names;  // nullptr: spot-checked below
    };
    // The counts are written out rather than taken from the name lists, so a name dropped by
    // mistake from both a list and the registration still shows. A count must not exceed the size
    // of its list, because the list is indexed up to it.
    const Segment segments[] = {
        {kKindVariable, 363, nullptr}, {kKindCommand, 17, &kCommands}, {kKindCollection, 8, &kCollections},
        {kKindMenu, 45, &kMenus},      {kKindMethod, 21, &kMethods},   {kKindRelation, 29, &kRelations},
        {kKindArray, 8, &kArrays},
    };
    // This index runs on across the segments while i restarts in each one. The first command, for
    // example, is checked at index 363 of the table and index 0 of kCommands.
    std::size_t at = 0;
    for (const Segment& s : segments) {
        for (std::size_t i = 0; i < s.count; ++i, ++at) {
            EXPECT_EQ(items[at].first.kind, s.kind) << "item " << at << " " << items[at].first.name;
            if (s.names) {
                EXPECT_EQ(items[at].first.name, (*s.names)[i]) << "item " << at;
            }
        }
    }
    // Fails when the segment counts no longer add up to the whole table, which would leave items
    // at the end unchecked.
    EXPECT_EQ(at, 491u);

    // Variables: the list's boundaries.
    const std::pair<std::size_t, const char*> variables[] = {
        {0, "company_identification_code"},
        {20, "tag"},
        {26, "final_assembly_number"},
        {27, "xmtr_specific_status_0"},
        {49, "xmtr_specific_status_22"},
        {50, "service1"},
        {69, "dummy_unit"},
        {70, "HMILANGUAGE"},
        {338, "FILTERCORIOLISPARAORDERLP6"},
        {339, "COMMHARTBUSADDRESS"},
        {343, "CURROUTPASSIGN"},
        {355, "__ZEB__PatchRev"},
        {362, "__ZEB__InterfaceVersion"},
    };
    // Variables are registered first, so an index within the variable list is also the index in
    // the whole table. The last entry, 362, is therefore the 363rd variable.
    for (auto& [i, name] : variables) EXPECT_EQ(items[i].first.name, name) << "variable " << i;

    // Only the name goes into the set, not the kind, so a menu and a variable sharing one name
    // would shrink it below 491 even though their keys differ.
    std::set<std::string> unique;
    for (auto& [key, item] : items) unique.insert(key.name);
    EXPECT_EQ(unique.size(), 491u) << "names are unique across the description";

    // The command and relation lists are filled separately from the item table, so their order
    // needs its own check.
    EXPECT_EQ(namesOf(k.commandList().items()), kCommands);
    EXPECT_EQ(namesOf(k.relationList().items()), kRelations);
    for (auto& r : k.commandList().items()) EXPECT_EQ(ref::keyOf(r.get()).kind, kKindCommand);
    for (auto& r : k.relationList().items()) EXPECT_EQ(ref::keyOf(r.get()).kind, kKindRelation);

    // Every item is its own object, named by its registered reference.
    for (auto& [key, item] : items) {
        Ptr<IDDItemRef> r;
        ASSERT_EQ(item->get_Ref(r.put()), S_OK);
        EXPECT_EQ(ref::keyOf(r.get()).name, key.name);
    }

    // The log is emptied first, so that anything found in it afterwards must come from
    // InitEditDisplays. That member succeeds but adds nothing: the table and both lists keep their
    // sizes and no call is recorded.
    k.recorder().clear();
    EXPECT_EQ(k.model()->InitEditDisplays(k.host(), &k.commandList(), &k.relationList()), S_OK);
    EXPECT_EQ(k.items().items().size(), 491u);
    EXPECT_EQ(k.commandList().items().size(), 17u);
    EXPECT_EQ(k.relationList().items().size(), 29u);
    EXPECT_TRUE(k.recorder().lines().empty());
}

// Unlike the test above, this one attaches the model without registerAll, so that InitCommands
// starts from an empty item table and the log holds the steps of that single member.
TEST(ShellRegistration, StepsOfOneItem) {
    ref::ReferenceKernel k;
    k.recorder().enable(true);
    Ptr<IDDDataModel> model = shell::newDataModel();
    k.attach(model.get());

    // The run is captured in two forms: as events with object identities, used further down to
    // follow one particular object, and as text lines, used for the order of the calls.
    const ref::Recording rec = zeb::test::recorded(
        k, [&] { ASSERT_EQ(k.model()->InitCommands(k.host(), &k.commandList(), &k.relationList()), S_OK); });
    const Lines& raw = k.recorder().lines();
    // First the table is asked whether any of the commands is there already;
    // nothing is added before every name has been looked up.
    const Lines all = zeb::test::blankSerials(raw);
    // Serial numbers are blanked because they depend on how many objects were made before. What
    // remains is the same text on each run and can be searched for literally.
    const auto firstAdd =
        std::find(all.begin(), all.end(), "ItemRefList(CommandList).Add(ItemRef(read_unique_identifier,1), 0, 0)");
    ASSERT_NE(firstAdd, all.end());
    const std::ptrdiff_t start = firstAdd - all.begin() - 1;
    std::size_t lookups = 0;
    // Searching for the bare text "Add(" catches additions to the reference lists and to the item
    // table alike, so neither may have changed before the last lookup.
    for (std::ptrdiff_t i = 0; i < start; ++i) {
        EXPECT_EQ(all[i].find("Add("), std::string::npos) << all[i];
        if (all[i].find(".Lookup(") != std::string::npos) ++lookups;
    }
    // One lookup for each of the 17 commands. A smaller number would mean that a duplicate could
    // be noticed only after some items had already been added.
    EXPECT_EQ(lookups, 17u);
    // Guards the slice below, which takes six lines from start and would otherwise reach past the
    // end of the log.
    ASSERT_GE(raw.size(), static_cast<std::size_t>(start) + 6u);
    // The list entry comes before Ref; the item view goes into the table last.
    const Lines first(raw.begin() + start, raw.begin() + start + 6);
    // The text of an object changes as it is filled: the command is logged as Command# until
    // putref_Ref gives it a reference, and under its name from the next line on.
    EXPECT_EQ(zeb::test::blankSerials(first),
              (Lines{
                  R"(ItemRef#.Init("read_unique_identifier", 1))",
                  "ItemRefList(CommandList).Add(ItemRef(read_unique_identifier,1), 0, 0)",
                  "Command#.putref_Ref(ItemRef(read_unique_identifier,1))",
                  "Command(read_unique_identifier).get_Item",
                  "Model#.get_Items",
                  "Items#.Add(Command(read_unique_identifier))",
              }));
    // The command object was made before its reference: a new object per item.
    std::uint64_t itemRef = 0, command = 0;
    // Finds the identity of the reference through the name passed to Init. This must come before
    // the next loop, which recognises the command by the reference handed to its putref_Ref.
    for (const ref::Event* init : zeb::test::callsOf(rec, "ItemRef", "Init"))
        if (init->args.at(0).s == "read_unique_identifier") itemRef = init->self;
    for (const ref::Event* put : zeb::test::callsOf(rec, "Command", "putref_Ref"))
        if (put->args.at(0).h == itemRef) command = put->self;
    // Zero stands for not found. Stopping here keeps madeAt from being asked about an object that
    // was never identified.
    ASSERT_NE(itemRef, 0u);
    ASSERT_NE(command, 0u);
    EXPECT_LT(zeb::test::madeAt(rec, command), zeb::test::madeAt(rec, itemRef));
    // With the comparison above, this places both creations inside the recording: command before
    // reference, reference before the end of the events.
    EXPECT_LT(zeb::test::madeAt(rec, itemRef), rec.events().size());

    // Every command: Init, list entry, Ref, in that order, once.
    std::size_t adds = 0;
    for (const std::string& name : kCommands) {
        const std::string init = "ItemRef#.Init(\"" + name + "\", 1)";
        const std::string add = "ItemRefList(CommandList).Add(ItemRef(" + name + ",1), 0, 0)";
        const std::string put = "Command#.putref_Ref(ItemRef(" + name + ",1))";
        Lines n = zeb::test::blankSerials(raw);
        // Gives the index of the first match, or the size of the log when the line is missing. The
        // three comparisons below thus form the chain init < add < put < size, which also proves
        // that each line is present.
        auto pos = [&](const std::string& l) { return std::find(n.begin(), n.end(), l) - n.begin(); };
        EXPECT_LT(pos(init), pos(add)) << name;
        EXPECT_LT(pos(add), pos(put)) << name;
        EXPECT_LT(pos(put), static_cast<std::ptrdiff_t>(n.size())) << name;
        adds += static_cast<std::size_t>(std::count(n.begin(), n.end(), add));
    }
    // Each Add was found at least once above, so a sum of 17 over 17 names means exactly once
    // each.
    EXPECT_EQ(adds, 17u);
    EXPECT_EQ(k.items().items().size(), 17u);

    // A variable goes into the item table only.
    k.recorder().clear();
    // Runs on the same kernel after the commands, so the sizes checked at the end include the 17
    // items that are there already.
    ASSERT_EQ(k.model()->InitVariables(k.host(), &k.commandList(), &k.relationList()), S_OK);
    const Lines vars = zeb::test::blankSerials(k.recorder().lines());
    // The slice below needs five lines. It is taken from the very start of the log, so it also
    // shows that the first step for variables is an Init and not a lookup.
    ASSERT_GE(vars.size(), 5u);
    EXPECT_EQ(Lines(vars.begin(), vars.begin() + 5), (Lines{
                                                         R"(ItemRef#.Init("company_identification_code", 0))",
                                                         "Variable#.putref_Ref(ItemRef(company_identification_code,0))",
                                                         "Variable(company_identification_code).get_Item",
                                                         "Model#.get_Items",
                                                         "Items#.Add(Variable(company_identification_code))",
                                                     }));
    for (const auto& l : vars) EXPECT_EQ(l.find("ItemRefList"), std::string::npos) << l;
    EXPECT_EQ(k.commandList().items().size(), 17u);
    EXPECT_TRUE(k.relationList().items().empty());
    // The table grows from 17 to 380 while the command list stays at 17 and the relation list
    // stays empty.
    EXPECT_EQ(k.items().items().size(), 17u + 363u);
}

// ---- dispatch -------------------------------------------------------------------

TEST(ShellDispatch, OnlyTheExactNameOfTheRequestsKind) {
    // One loaded model serves all cases in turn, so a request with a wrong name must also leave
    // nothing behind that would disturb a later one.
    Loaded f;
    struct Case {
        std::int32_t kind;
        std::string name;
        bool fills;
    };
    // Near misses cover case, spaces at either end, a shortened name and the empty one. The name
    // with a zero byte is built with an explicit length of 4, since a plain literal would end at
    // that byte and equal the valid "tag". It fails only if the comparison uses the length and
    // does not stop at the zero.
    const std::vector<Case> cases = {
        {kKindVariable, "tag", true},
        {kKindVariable, "Tag", false},
        {kKindVariable, "tag ", false},
        {kKindVariable, " tag", false},
        {kKindVariable, "TAG", false},
        {kKindVariable, std::string("tag\0", 4), false},
        {kKindVariable, "ta", false},
        {kKindVariable, "", false},
        // Names of other kinds' tables.
        {kKindVariable, "read_unique_identifier", false},
        {kKindVariable, "dynamic_variables", false},
        {kKindVariable, "off_collection", false},
        {kKindVariable, "CURROUTPASSIGN_Refresh", false},
        {kKindVariable, "SetOpMode", false},
        {kKindArray, "dynamic_variables", true},
        {kKindArray, "Dynamic_variables", false},
        {kKindArray, "off_collection", false},
        {kKindArray, "tag", false},
        {kKindCollection, "off_collection", true},
        {kKindCollection, "transmitter_variables", false},
        {kKindCollection, "CURROUTPASSIGN", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " '" + c.name + "'");
        // The object needs some name even when the request has none, so the empty case gets a
        // placeholder. The request itself still carries the empty string.
        Ptr<IUnknown> obj = f.kernel.freshObject(c.kind, c.name.empty() ? "unnamed" : c.name);
        IUnknown* given = obj.get();
        // Making the object may be logged too. Clearing here leaves just the calls of the request,
        // which the empty-log check below depends on.
        f.kernel.recorder().clear();
        ref::Outcome o = f.kernel.computeAttrs(c.kind, c.name, obj);
        EXPECT_EQ(o.hr, S_OK);
        EXPECT_EQ(o.object.get(), given) << "the request returns the object it was given";
        json attrs = ref::jsonOf(o.object.get());
        // A match is recognised by two signs, attributes on the object and kernel calls in the
        // log. A miss has to show neither, yet both cases return S_OK.
        if (c.fills) {
            EXPECT_FALSE(attrs.empty());
            EXPECT_FALSE(f.lines().empty());
        } else {
            EXPECT_EQ(attrs, json::object());
            EXPECT_EQ(f.lines(), Lines{}) << "no kernel call for a name that matches nothing";
            EXPECT_TRUE(o.messages.empty());
        }
    }
    // Checks the content once, since the cases above only tell filled from empty. The label
    // carries its four languages in one string, each text behind its language code.
    EXPECT_EQ(f.attrs(kKindVariable, "tag")["label"], "|en|TAG NAME|de|MESSSTELLENBEZNG|fr|NOM REPERE|it|NOME TAG");
}

TEST(ShellDispatch, EmptyTablesReturnTheObjectUntouched) {
    Loaded f;
    // These three members are called straight through the request helper with the same signature,
    // so one loop can cover them by member pointer.
    const std::pair<const char*, Request> members[] = {
        {"ComputeEditDisplayAttrs", &IDDDataModel::ComputeEditDisplayAttrs},
        {"ComputeUnitSpecifier", &IDDDataModel::ComputeUnitSpecifier},
        {"ComputeWriteAsOneSpecifier", &IDDDataModel::ComputeWriteAsOneSpecifier},
    };
    // Most of these names have a handler under another member, so a request routed to the wrong
    // table would fill the object. The empty and the unknown name complete the set. The kind
    // serves only to make a fitting object.
    const std::pair<std::int32_t, const char*> names[] = {
        {kKindVariable, "tag"},
        {kKindVariable, "CURROUTPASSIGN"},
        {kKindRelation, "CURROUTPASSIGN_Refresh"},
        {kKindRelation, "SYSUNITVOL_Refresh"},
        {kKindCommand, "write_member_of_array"},
        {kKindMenu, "root_menu"},
        {kKindMethod, "SetOpMode"},
        {kKindArray, "dynamic_variables"},
        {kKindCollection, "off_collection"},
        {kKindVariable, ""},
        {kKindMenu, "no_such_item"},
    };
    for (auto& [memberName, member] : members) {
        for (auto& [kind, name] : names) {
            SCOPED_TRACE(std::string(memberName) + " '" + name + "'");
            // Tests the first character, as these names are C strings: an empty one points at its
            // terminating zero and is replaced by the placeholder.
            Ptr<IUnknown> obj = f.kernel.freshObject(kind, *name ? name : "unnamed");
            IUnknown* given = obj.get();
            f.kernel.recorder().clear();
            EXPECT_EQ(request(f.kernel, f.kernel.model(), member, name, obj), S_OK);
            EXPECT_EQ(obj.get(), given);
            EXPECT_EQ(ref::jsonOf(obj.get()), json::object());
            EXPECT_EQ(f.lines(), Lines{});
        }
    }
}

TEST(ShellDispatch, VarTypeIsVarAttrs) {
    // Both requests run against the same fixture values, so a handler whose result depends on them
    // sees equal input each time.
    Loaded f{{"CURROUTPASSIGN", Var::i2(5)}, {"HMISTATELOCKING", Var::i2(3)}};
    for (const char* name : {"tag", "device_status", "polling_address", "xmtr_specific_status_0",
                             "private_label_distributor", "CURROUTPASSIGNEDVAL04MA", "HMIDAMPING"}) {
        SCOPED_TRACE(name);
        Ptr<IUnknown> a = f.kernel.freshObject(kKindVariable, name);
        f.kernel.recorder().clear();
        ASSERT_EQ(request(f.kernel, f.kernel.model(), &IDDDataModel::ComputeVarAttrs, name, a), S_OK);
        // This is a copy, taken before the recorder is cleared for the second request. Serials are
        // blanked because the two requests work on different objects.
        const Lines attrsLines = zeb::test::blankSerials(f.lines());

        // A second new object is needed: reusing the first would let attributes set by
        // ComputeVarAttrs pass for results of ComputeVarType.
        Ptr<IUnknown> t = f.kernel.freshObject(kKindVariable, name);
        IUnknown* given = t.get();
        f.kernel.recorder().clear();
        ASSERT_EQ(request(f.kernel, f.kernel.model(), &IDDDataModel::ComputeVarType, name, t), S_OK);
        EXPECT_EQ(t.get(), given);
        EXPECT_EQ(zeb::test::blankSerials(f.lines()), attrsLines);
        EXPECT_EQ(ref::jsonOf(t.get()), ref::jsonOf(a.get()));
    }
    // Equality alone would also hold if both members did nothing. This shows that ComputeVarType
    // really sets a label.
    Ptr<IUnknown> tag = f.kernel.freshObject(kKindVariable, "tag");
    ASSERT_EQ(request(f.kernel, f.kernel.model(), &IDDDataModel::ComputeVarType, "tag", tag), S_OK);
    EXPECT_TRUE(ref::jsonOf(tag.get()).contains("label"));
}

// ---- validity -------------------------------------------------------------------

TEST(ShellValidity, VariableWithoutRuleReturnsTheKernelsValid) {
    Loaded f;
    for (const char* name : {"tag", "device_status", "xmtr_specific_status_22", "dummy_unit", "no_such_variable"}) {
        // Both values are tried, so a handler that answers with a constant would fail one of the
        // two rounds.
        for (bool held : {false, true}) {
            SCOPED_TRACE(std::string(name) + (held ? " valid" : " invalid"));
            Ptr<IUnknown> obj = f.kernel.freshObject(kKindVariable, name);
            ours<ref::Variable>(obj)->setValid(held);
            f.kernel.recorder().clear();
            ref::Outcome o = f.kernel.computeVarValidity(name, obj);
            EXPECT_EQ(o.hr, S_OK);
            EXPECT_EQ(o.valid, held ? kTrue : kFalse);
            // Exactly one line is expected, the read of Valid. The unknown name takes the same
            // path as the known ones, so a name without a rule is not an error here.
            EXPECT_EQ(f.lines(), Lines{std::string("Variable(") + name + ").get_Valid"})
                << "Valid is read, not written";
            EXPECT_FALSE(ref::jsonOf(o.object.get()).contains("valid"));
        }
    }
}

TEST(ShellValidity, MethodValidityIsTheObjectsOwn) {
    Loaded f;
    // Copied so that two names without a method can join the known ones; "setopmode" differs from
    // a real name in case alone. They give the same result, so validity here does not depend on
    // the name.
    std::vector<std::string> names = kMethods;
    names.push_back("no_such_method");
    names.push_back("setopmode");
    for (const std::string& name : names) {
        for (bool held : {false, true}) {
            SCOPED_TRACE(name + (held ? " valid" : " invalid"));
            Ptr<IUnknown> obj = f.kernel.freshObject(kKindMethod, name);
            ours<ref::Method>(obj)->setValid(held);
            f.kernel.recorder().clear();
            ref::Outcome o = f.kernel.computeMethodValidity(name, obj);
            EXPECT_EQ(o.hr, S_OK);
            EXPECT_EQ(o.valid, held ? kTrue : kFalse);
            EXPECT_EQ(f.lines(), Lines{"Method(" + name + ").get_Valid"});
            EXPECT_EQ(ref::jsonOf(o.object.get()), json::object());
        }
    }
}

// ---- methods, compiler attributes --------------------------------------------

TEST(ShellMethods, UnknownBodyDoesNothing) {
    Loaded f;
    // The variants miss SetOpMode by case, by a trailing space or altogether. The object below is
    // a real SetOpMode method each time, so it must be the requested name that decides, not the
    // object.
    for (const char* n : {"no_such_method", "setopmode", "SetOpMode ", ""}) {
        const std::string name = n;
        for (Bool16 inAbort : {kFalse, kTrue}) {
            SCOPED_TRACE("'" + name + "'");
            Ptr<IUnknown> obj = f.kernel.freshObject(kKindMethod, "SetOpMode");
            IUnknown* raw = obj.get();
            Bool16 flag = inAbort;
            f.kernel.recorder().clear();
            // raw is borrowed from obj, which keeps the reference. That works because an unmatched
            // name leaves the slot alone, as the pointer comparison below confirms.
            EXPECT_EQ(f.kernel.model()->ExecuteMethodBody(f.kernel.kernel(), f.kernel.host(), str(name), &raw, &flag),
                      S_OK);
            EXPECT_EQ(raw, obj.get());
            // The flag is passed by address, so it is tried with both values: had the member
            // written a fixed one, one round would differ.
            EXPECT_EQ(flag, inAbort);
            EXPECT_EQ(f.lines(), Lines{});
            EXPECT_EQ(ref::jsonOf(obj.get()), json::object());
        }
    }
    EXPECT_TRUE(f.kernel.messages().texts().empty());
}

TEST(ShellDataModel, CompilerAttrsAreFreshEmptyCollections) {
    Loaded f;
    Ptr<IKeyedCollection> a, b;
    ASSERT_EQ(f.kernel.model()->GetCompilerAttrs(a.put()), S_OK);
    ASSERT_EQ(f.kernel.model()->GetCompilerAttrs(b.put()), S_OK);
    ASSERT_TRUE(a && b);
    // Both collections are alive at this point, so different addresses mean different objects and
    // not a reused allocation.
    EXPECT_NE(a.get(), b.get());
    for (IKeyedCollection* c : {a.get(), b.get()}) {
        // Starting at -1 makes sure that the zero was written by get_Count and is not just the
        // initial value.
        std::int32_t count = -1;
        ASSERT_EQ(c->get_Count(&count), S_OK);
        EXPECT_EQ(count, 0);
        EXPECT_NE(dynamic_cast<ref::KeyedCollection*>(c), nullptr) << "the kernel's generic keyed collection";
    }
    // Distinct objects could still share their contents. Adding one entry to the first and finding
    // the second still at zero rules that out.
    ASSERT_EQ(a->Add(Var::i2(1).raw(), str("k")), S_OK);
    std::int32_t count = -1;
    ASSERT_EQ(b->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// ---- flag routines ----------------------------------------------------------------

TEST(ShellFlags, ClearRoutinesWriteEveryFlagFalseInOrder) {
    ref::ReferenceKernel k;
    k.recorder().enable(true);
    auto classes = ref::make<ref::VarClassFlags>(k.context());
    // Flag 12 is the last index of the range, so a routine that stopped one short would leave it
    // set and fail the final state check.
    ASSERT_EQ(classes->put_Flag(3, kTrue), S_OK);
    ASSERT_EQ(classes->put_Flag(12, kTrue), S_OK);
    k.recorder().clear();
    // The routine receives the wrapped interface and not the object itself. The temporary returned
    // by wrap lives until the end of the full expression, so the raw pointer taken from it stays
    // valid for the call.
    shell::ClearClassFlags(k.kernel(), k.host(), k.layer()->wrap<IDDVarClassFlags>(classes.get()).get());
    Lines expected;
    // Thirteen writes are expected, 0 to 12, though just two flags were set. The routine writes
    // without looking at the current state.
    for (int i = 0; i <= 12; ++i) expected.push_back("Classes#.put_Flag(" + std::to_string(i) + ", false)");
    EXPECT_EQ(zeb::test::blankSerials(k.recorder().lines()), expected);
    EXPECT_EQ(ref::jsonOf(classes->primary()), json::array());

    auto variable = ref::make<ref::Variable>(k.context());
    // Set in the order 1, 0 while the log below must show 0, 1, so the order seen is that of the
    // routine.
    ASSERT_EQ(variable->put_Handling(1, kTrue), S_OK);
    ASSERT_EQ(variable->put_Handling(0, kTrue), S_OK);
    k.recorder().clear();
    shell::ClearHandlingFlags(k.kernel(), k.host(), k.layer()->wrap<IDDVariable>(variable.get()).get());
    EXPECT_EQ(zeb::test::blankSerials(k.recorder().lines()),
              (Lines{"Variable#.put_Handling(0, false)", "Variable#.put_Handling(1, false)"}));
    // Handling keeps both keys with the value false, whereas cleared class flags are shown as an
    // empty array.
    EXPECT_EQ(ref::jsonOf(variable->primary())["handling"], (json{{"read", false}, {"write", false}}));

    auto methodClasses = ref::make<ref::MethodClassFlags>(k.context());
    // This interface takes the index by address, so a variable is needed. Ten is the last index,
    // giving the eleven writes from 0 to 10 expected below.
    std::int32_t ten = 10;
    ASSERT_EQ(methodClasses->put_Flag(&ten, kTrue), S_OK);
    k.recorder().clear();
    shell::ClearMethodClassFlags(k.kernel(), k.host(), k.layer()->wrap<IDDMethodClassFlags>(methodClasses.get()).get());
    expected.clear();
    for (int i = 0; i <= 10; ++i) expected.push_back("MethodClasses#.put_Flag(" + std::to_string(i) + ", false)");
    EXPECT_EQ(zeb::test::blankSerials(k.recorder().lines()), expected);
    EXPECT_EQ(ref::jsonOf(methodClasses->primary()), json::array());
}

// ---- failures -------------------------------------------------------------------

TEST(ShellFailures, FailingKernelCallBecomesTheRequestsResult) {
    {
        // A menu object where a variable is expected.
        Loaded f;
        Ptr<IUnknown> menu = f.kernel.freshObject(kKindMenu, "tag");
        ref::Outcome o = f.kernel.computeAttrs(kKindVariable, "tag", menu);
        EXPECT_TRUE(failed(o.hr)) << std::hex << o.hr;
        // The failure comes before any attribute is written, so the object comes back as empty as
        // it went in.
        EXPECT_EQ(ref::jsonOf(o.object.get()), json::object());
        // The component keeps nothing of it.
        EXPECT_FALSE(f.attrs(kKindVariable, "tag").empty());
    }
    {
        // A kernel that holds no variables: resolving the index variable of
        // dynamic_variables fails inside the handler.
        ref::ReferenceKernel k;
        k.recorder().enable(true);
        k.recorder().enable(true);
        Ptr<IDDDataModel> model = shell::newDataModel();
        k.attach(model.get());
        // Collections and arrays are registered but InitVariables is left out on purpose. The
        // handler for dynamic_variables is found and runs, and fails when it asks for
        // CURROUTPASSIGN.
        ASSERT_EQ(k.model()->InitCollections(k.host(), &k.commandList(), &k.relationList()), S_OK);
        ASSERT_EQ(k.model()->InitArrays(k.host(), &k.commandList(), &k.relationList()), S_OK);
        ref::Outcome o = k.computeAttrs(kKindArray, "dynamic_variables");
        EXPECT_EQ(o.hr, ZEB_E_NOTFOUND);
        // The source names the kernel call and not the data model's member, so the information of
        // the call that failed reaches the caller unchanged.
        EXPECT_EQ(o.error.source, "Kernel.ResolveVariable");
        EXPECT_NE(o.error.description.find("CURROUTPASSIGN"), std::string::npos) << o.error.description;
        // Another array on the same kernel still succeeds, so the failure belongs to that one
        // handler and leaves the model usable.
        EXPECT_EQ(k.computeAttrs(kKindArray, "transmitter_variables").hr, S_OK);
    }
}
