// The layer between the reference kernel and the component: proxies keep one
// identity per object and never reach the kernel; a full export replays
// without the component.
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "refkernel/recording.h"
#include "tests/support/method_bench.h"

using namespace zeb;
using nlohmann::json;

namespace {

TEST(KernelLayer, OneIdentityPerObjectAndTheKernelSeesOnlyItsOwn) {
    ref::ReferenceKernel k;
    ref::Layer& layer = k.useLayer();
    auto variable = ref::make<ref::Variable>(k.context());
    auto reference = ref::make<ref::ItemRef>(k.context());
    reference->init("tag", kKindVariable);
    {
        Ptr<IDDVariable> v = layer.wrap<IDDVariable>(variable.get());
        Ptr<IDDItem> item;
        ASSERT_EQ(v->get_Item(item.put()), S_OK);
        ASSERT_NE(static_cast<IUnknown*>(item.get()), static_cast<IUnknown*>(variable.get()->primary()));
        Ptr<IUnknown> a = v.as<IUnknown>(), b = item.as<IUnknown>(),
                      c = layer.wrap<IDDVariable>(variable.get()).as<IUnknown>();
        EXPECT_EQ(a.get(), b.get()) << "asking any proxy of one object for IUnknown gives one pointer";
        EXPECT_EQ(a.get(), c.get());
        EXPECT_EQ(item.as<IDDVariable>().get(), v.get());
        EXPECT_EQ(layer.held(), 1u);

        // A proxy handed back reaches the real object unwrapped.
        Ptr<IDDItemRef> r = layer.wrap<IDDItemRef>(reference.get());
        EXPECT_EQ(layer.held(), 2u);
        ASSERT_EQ(v->putref_Ref(r.get()), S_OK);
        EXPECT_EQ(variable->ref().get(), static_cast<IDDItemRef*>(reference.get()));
        Ptr<IDDItemRef> back;
        ASSERT_EQ(v->get_Ref(back.put()), S_OK);
        EXPECT_EQ(back.get(), r.get()) << "the same object comes back as the same proxy";
    }
    EXPECT_EQ(layer.held(), 0u) << "nothing is held once every proxy is released";
}

// A second Init… member on the same kernel is refused; the kernel then ends
// with nothing of the refused call left behind in its tables. Also when the
// component is called past the layer's front while the layer is installed
// (its objects then reach the kernel as proxies): the item table keeps the
// kernel's own objects, and the kernel lets go of everything it holds before
// its layer goes.
TEST(KernelLayer, ARefusedSecondInitLeavesTheKernelWhole) {
    using InitMember = HRESULT (IDDDataModel::*)(IDDModelHost*, IDDItemRefList*, IDDItemRefList*) noexcept;
    const std::pair<const char*, InitMember> inits[] = {
#define ZEB_INIT_MEMBER(Member) {#Member, &IDDDataModel::Member},
        ZEB_DATA_MODEL_INITS(ZEB_INIT_MEMBER)
#undef ZEB_INIT_MEMBER
    };
    for (const bool pastTheFront : {false, true}) {
        for (auto& [name, member] : inits) {
            SCOPED_TRACE(std::string(name) + (pastTheFront ? ", past the layer's front" : ""));
            ref::ReferenceKernel k;
            Ptr<IDDDataModel> model = shell::newDataModel();
            k.attach(model.get());
            k.recorder().enable(true);
            IDDDataModel* target = pastTheFront ? k.component() : k.model();
            if (pastTheFront) {
#define ZEB_CALL_INIT(Member) ASSERT_EQ(target->Member(k.host(), &k.commandList(), &k.relationList()), S_OK);
                ZEB_DATA_MODEL_INITS(ZEB_CALL_INIT)
#undef ZEB_CALL_INIT
            } else {
                k.registerAll();
            }
            const std::size_t before = k.items().items().size();
            ASSERT_EQ(before, 491u);
            HRESULT hr = (target->*member)(k.host(), &k.commandList(), &k.relationList());
            RtClearErrorInfo();
            if (std::string_view(name) != "InitEditDisplays") {
                EXPECT_NE(hr, S_OK);
            }
            EXPECT_EQ(k.items().items().size(), before);
            for (auto& [key, item] : k.items().items()) {
                EXPECT_NE(ref::baseOf(item.get()), nullptr) << key.name << ": not the kernel's own object";
                Ptr<IDDItemRef> ref;
                ASSERT_EQ(item->get_Ref(ref.put()), S_OK) << key.name;
                EXPECT_EQ(ref::keyOf(ref.get()).name, key.name);
            }
        }
    }
}

// Registration, the registered variables and one attribute request per
// item, as ddhost export makes them; `request` answers each item.
using Answer = std::function<ref::Outcome(std::int32_t kind, const std::string& name)>;

json exportOf(ref::ReferenceKernel& k, const Answer& request) {
    json out = json::object();
    json items = json::array();
    for (auto& [key, item] : k.items().items()) items.push_back(json{{"name", key.name}, {"kind", key.kind}});
    json commands = json::array(), relations = json::array();
    for (auto& r : k.commandList().items()) commands.push_back(ref::keyOf(r.get()).name);
    for (auto& r : k.relationList().items()) relations.push_back(ref::keyOf(r.get()).name);
    out["registration"] = json{{"items", items}, {"commands", commands}, {"relations", relations}};
    std::vector<std::pair<std::int32_t, std::string>> wanted;
    for (auto& [key, item] : k.items().items()) wanted.emplace_back(key.kind, key.name);
    for (auto& [kind, name] : wanted) {
        ref::Outcome o = request(kind, name);
        json entry = ref::jsonOf(o.object.get());
        entry["messages"] = o.messages;
        entry["hr"] = o.hr;
        if (dynamic_cast<ref::Variable*>(o.object.get()))
            entry["registered"] = ref::jsonOf(k.registered(kKindVariable, name).get());
        out[std::to_string(kind) + ":" + name] = entry;
    }
    return out;
}

TEST(KernelReplay, FullExportReplaysWithoutTheComponent) {
    ref::Recording rec;
    json expected;
    std::size_t loads = 0;
    {
        ref::ReferenceKernel k;
        Ptr<IDDDataModel> model = shell::newDataModel();
        k.attach(model.get());
        rec.capture(k);
        k.registerAll();
        for (auto& [name, v] : test::defaultValues()) k.values().set(name, v);
        k.loadVariables();
        loads = rec.requests();
        expected = exportOf(k, [&](std::int32_t kind, const std::string& name) { return k.computeAttrs(kind, name); });
        rec.stop();
    }
    ASSERT_GT(rec.calls(), 10000u);

    ref::ReferenceKernel fresh;
    for (auto& [name, v] : test::defaultValues()) fresh.values().set(name, v);
    ref::ReplayCheck check;
    std::vector<ref::Outcome> outcomes = rec.replay(fresh, &check);
    ASSERT_EQ(outcomes.size(), rec.requests());
    EXPECT_EQ(check.calls, rec.calls()) << "every recorded call and creation is made again";
    EXPECT_EQ(check.differing, 0u);
    for (std::size_t i = 0; i < loads; ++i) ASSERT_EQ(outcomes[i].hr, S_OK) << i;
    std::size_t next = loads;
    json replayed = exportOf(fresh, [&](std::int32_t, const std::string&) { return std::move(outcomes.at(next++)); });
    EXPECT_EQ(next, outcomes.size());
    EXPECT_EQ(replayed, expected);
    EXPECT_EQ(fresh.component(), nullptr) << "the replay leaves no component behind";
}

// A replay that cannot make the recorded calls as they went says so: on a
// kernel without the registered items, the variables' requests resolve
// nothing where the record resolved variables.
TEST(KernelReplay, TheCheckCountsCallsThatReturnOtherwise) {
    ref::Recording registration, requests;
    std::vector<std::string> variables;
    {
        ref::ReferenceKernel k;
        Ptr<IDDDataModel> model = shell::newDataModel();
        k.attach(model.get());
        registration.capture(k);
        k.registerAll();
        registration.stop();
        for (auto& [key, item] : k.items().items())
            if (key.kind == kKindVariable) variables.push_back(key.name);
        requests.capture(k);
        for (const std::string& name : variables) k.computeAttrs(kKindVariable, name);
        requests.stop();
    }
    std::size_t resolved = 0;
    for (const ref::Event& e : requests.events())
        resolved += e.type == ref::Event::Call && std::string_view(e.member) == "ResolveVariable" && e.hr == S_OK;
    ASSERT_GT(resolved, 0u) << "the fixture needs variables whose attributes resolve variables";

    // With the registration replayed first, the requests replay call for call
    // and hand back each object as it is done with (one outcome at a time).
    ref::ReferenceKernel full;
    ref::ReplayCheck check;
    registration.replay(full, &check);
    EXPECT_EQ(check.calls, registration.calls());
    EXPECT_EQ(check.differing, 0u);
    check = {};
    std::size_t outcomes = 0;
    requests.replay(
        full, [&](ref::Outcome& o) { outcomes += o.object.get() != nullptr; }, &check);
    EXPECT_EQ(outcomes, variables.size());
    EXPECT_EQ(check.calls, requests.calls());
    EXPECT_EQ(check.differing, 0u);

    ref::ReferenceKernel bare;
    check = {};
    requests.replay(bare, &check);
    EXPECT_GE(check.differing, resolved) << "each variable the record resolved is not there";
}

}  // namespace
