// The data model's entry points as a careless or hostile host calls them:
// missing arguments, a name without bytes, an object of the wrong kind, a
// second registration, a model without an item table, error information left
// from earlier calls, and the library's count of what keeps it loaded.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/impl.h"
#include "runtime/registry.h"
#include "tests/support/fixture.h"

using namespace zeb;
using namespace zeb::test;

namespace {

// The error information that a failed call left, taken off the thread.
struct Info {
    bool set = false;
    HRESULT code = S_OK;
    std::string source, description;
};

// Taking the information also removes it from the thread, so a second call without a new failure
// in between reports nothing set. Tests that need several fields must keep the returned value.
Info takeInfo() {
    ErrorDetail d{};
    Info out;
    // The stored result tells whether there was anything to take. Without it, an empty description
    // could not be told from missing information.
    out.set = RtTakeErrorInfo(&d) == S_OK;
    // The two strings are put into Text objects, which own them from here on and release them when
    // the function returns. They are copied to std::string before that happens.
    Text source, description;
    *source.put() = d.source;
    *description.put() = d.description;
    out.code = d.code;
    out.source = source.str();
    out.description = description.str();
    return out;
}

// Every request member, called in one shape; validity and method bodies
// bring their own result and flag.
struct Member {
    // Also the expected error source: the tests compare it with "DDDataModel." plus this text, so
    // it must match the member's name exactly.
    const char* name;
    std::int32_t kind;  // of the object it is handed
    const char* known;  // a name with a handler that needs the kernel
    // Hides the two signatures behind one, so the argument tests can loop over members with and
    // without a flag.
    std::function<HRESULT(IDDDataModel*, IDDKernel*, IDDModelHost*, Str, IUnknown**)> call;
};

// The member pointer is a template argument and not a captured value, so each instantiation yields
// a lambda without state that calls one fixed member.
template <HRESULT (ZEB_CALL IDDDataModel::*M)(IDDKernel*, IDDModelHost*, Str, IUnknown**) noexcept>
auto plain() {
    return [](IDDDataModel* m, IDDKernel* k, IDDModelHost* h, Str n, IUnknown** o) { return (m->*M)(k, h, n, o); };
}

// The extra Bool16 lives in the lambda and is dropped after the call. These tests look at the
// result code and the error information only; a missing flag slot has its own test.
template <HRESULT (ZEB_CALL IDDDataModel::*M)(IDDKernel*, IDDModelHost*, Str, IUnknown**, Bool16*) noexcept>
auto withFlag() {
    return [](IDDDataModel* m, IDDKernel* k, IDDModelHost* h, Str n, IUnknown** o) {
        Bool16 flag = kFalse;
        return (m->*M)(k, h, n, o, &flag);
    };
}

// Built on the first call and shared after that. A new request member belongs in this table, as
// the argument test covers just what is listed here.
const std::vector<Member>& members() {
    static const std::vector<Member> all = {
        {"ComputeVarAttrs", kKindVariable, "CURROUTPASSIGNEDVAL04MA", plain<&IDDDataModel::ComputeVarAttrs>()},
        {"ComputeVarType", kKindVariable, "CURROUTPASSIGNEDVAL04MA", plain<&IDDDataModel::ComputeVarType>()},
        {"ComputeVarValidity", kKindVariable, "FREQOUTPASSIGN", withFlag<&IDDDataModel::ComputeVarValidity>()},
        {"ComputeCmdAttrs", kKindCommand, "read_pv_current_and_percent_range", plain<&IDDDataModel::ComputeCmdAttrs>()},
        {"ComputeMenuAttrs", kKindMenu, "root_menu", plain<&IDDDataModel::ComputeMenuAttrs>()},
        {"ComputeMethodAttrs", kKindMethod, "SetOpMode", plain<&IDDDataModel::ComputeMethodAttrs>()},
        {"ComputeMethodValidity", kKindMethod, "SetOpMode", withFlag<&IDDDataModel::ComputeMethodValidity>()},
        {"ExecuteMethodBody", kKindMethod, "SetOpMode", withFlag<&IDDDataModel::ExecuteMethodBody>()},
        {"ComputeRefreshSpecifier", kKindRelation, "CURROUTPASSIGN_Refresh",
         plain<&IDDDataModel::ComputeRefreshSpecifier>()},
        {"ComputeArrayAttrs", kKindArray, "dynamic_variables", plain<&IDDDataModel::ComputeArrayAttrs>()},
        {"ComputeCollectionAttrs", kKindCollection, "DTMData", plain<&IDDDataModel::ComputeCollectionAttrs>()},
        {"ComputeEditDisplayAttrs", kKindVariable, "tag", plain<&IDDDataModel::ComputeEditDisplayAttrs>()},
        {"ComputeUnitSpecifier", kKindVariable, "tag", plain<&IDDDataModel::ComputeUnitSpecifier>()},
        {"ComputeWriteAsOneSpecifier", kKindVariable, "tag", plain<&IDDDataModel::ComputeWriteAsOneSpecifier>()},
    };
    return all;
}

// A component model whose item table comes back as nothing, or whose
// item table request fails without saying why.
class BrokenHost final : public Object<BrokenHost, IDDModelHost> {
public:
    // The code given here selects the way of breaking: S_OK claims success while handing out no
    // table, and a failure code makes the request itself fail.
    explicit BrokenHost(HRESULT items) : items_(items) {}
    HRESULT ZEB_CALL get_Items(IDDItemTable** out) noexcept override {
        *out = nullptr;
        // The slot was set to null first, so with S_OK the caller has to check the pointer as well
        // as the result.
        return items_;
    }
    HRESULT ZEB_CALL get_Messages(IDDMessageList** out) noexcept override {
        *out = nullptr;
        return S_OK;
    }
    HRESULT ZEB_CALL MethodContext(IUnknown*, Str, IDDMethodContext** out) noexcept override {
        *out = nullptr;
        return E_NOTIMPL;
    }

private:
    HRESULT items_;
};

using Init = HRESULT (ZEB_CALL IDDDataModel::*)(IDDModelHost*, IDDItemRefList*, IDDItemRefList*) noexcept;

// InitEditDisplays is listed although it registers nothing. Loops over this table have to treat it
// apart wherever a missing or failing item table is expected to matter.
const std::vector<std::pair<const char*, Init>> kInits = {
    {"InitVariables", &IDDDataModel::InitVariables},       {"InitCommands", &IDDDataModel::InitCommands},
    {"InitCollections", &IDDDataModel::InitCollections},   {"InitMenus", &IDDDataModel::InitMenus},
    {"InitEditDisplays", &IDDDataModel::InitEditDisplays}, {"InitMethods", &IDDDataModel::InitMethods},
    {"InitRelations", &IDDDataModel::InitRelations},       {"InitArrays", &IDDDataModel::InitArrays},
};

}  // namespace

// ---- missing and unreadable arguments ---------------------------------------------

TEST(EntryArguments, EveryMemberRejectsWhatIsMissingForEveryName) {
    Loaded f;
    // One value for each argument that is broken in turn. The others stay valid, so the code
    // returned can be traced to a single cause.
    enum class Bad { Kernel, Model, NameWithoutBytes, ObjectSlot, Object };
    struct Case {
        Bad bad;
        const char* what;
        HRESULT code;
    };
    // A missing slot gives E_POINTER, while a slot that exists but holds null gives E_INVALIDARG,
    // so the two must be checked separately and the slot first.
    const Case cases[] = {
        {Bad::Kernel, "no kernel", E_INVALIDARG},
        {Bad::Model, "no component model", E_INVALIDARG},
        {Bad::NameWithoutBytes, "a name pointer that is null with a length", E_INVALIDARG},
        {Bad::ObjectSlot, "no slot for the object", E_POINTER},
        {Bad::Object, "a slot holding no object", E_INVALIDARG},
    };
    for (const Member& m : members()) {
        // The unknown name matters as much as the known one: for it a member would otherwise
        // return S_OK without touching its arguments, so the checks have to run before the name is
        // looked up. With 14 members, 2 names and 5 cases this makes 140 calls.
        for (const char* name : {m.known, "no_such_item"}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(m.name) + " '" + name + "' with " + c.what);
                Ptr<IUnknown> obj = f.kernel.freshObject(m.kind, name);
                IUnknown* raw = obj.get();
                IDDKernel* kernel = c.bad == Bad::Kernel ? nullptr : f.kernel.kernel();
                IDDModelHost* model = c.bad == Bad::Model ? nullptr : f.kernel.host();
                // A null pointer with length 40 claims bytes that are not there. The member has to
                // reject it before reading, and the pointer alone is not enough to describe an
                // empty name.
                Str n = c.bad == Bad::NameWithoutBytes ? Str{nullptr, 40} : str(name);
                IUnknown* none = nullptr;
                // Three outcomes: no slot at all, a slot whose content is null, or the address of
                // the real object for the remaining cases.
                IUnknown** slot = c.bad == Bad::ObjectSlot ? nullptr : c.bad == Bad::Object ? &none : &raw;
                f.kernel.recorder().clear();
                // Stale information is planted before each call. If the member failed without
                // setting its own, the source check below would find "Earlier" instead.
                RtSetErrorInfo(E_FAIL, str("Earlier"), str("left from an earlier call"));

                EXPECT_EQ(m.call(f.model.get(), kernel, model, n, slot), c.code);
                Info info = takeInfo();
                EXPECT_TRUE(info.set);
                EXPECT_EQ(info.code, c.code);
                EXPECT_EQ(info.source, std::string("DDDataModel.") + m.name);
                EXPECT_FALSE(info.description.empty());
                EXPECT_EQ(f.lines(), std::vector<std::string>{}) << "rejected before any kernel call";
                // A rejected call must neither replace the object in the slot nor write attributes
                // to it.
                EXPECT_EQ(raw, obj.get());
                EXPECT_EQ(ref::jsonOf(obj.get()), json::object());
            }
        }
    }
    EXPECT_TRUE(f.kernel.messages().texts().empty());
}

TEST(EntryArguments, ValidityWithoutAResultSlotFails) {
    Loaded f;
    using Validity = HRESULT (ZEB_CALL IDDDataModel::*)(IDDKernel*, IDDModelHost*, Str, IUnknown**, Bool16*) noexcept;
    const std::tuple<const char*, Validity, std::int32_t, const char*> cases[] = {
        {"ComputeVarValidity", &IDDDataModel::ComputeVarValidity, kKindVariable, "FREQOUTPASSIGN"},
        {"ComputeMethodValidity", &IDDDataModel::ComputeMethodValidity, kKindMethod, "SetOpMode"},
    };
    for (auto& [member, call, kind, name] : cases) {
        SCOPED_TRACE(member);
        Ptr<IUnknown> obj = f.kernel.freshObject(kind, name);
        IUnknown* raw = obj.get();
        // All arguments but the result slot are valid here, so E_POINTER can come only from the
        // null in the last place.
        EXPECT_EQ((f.model.get()->*call)(f.kernel.kernel(), f.kernel.host(), str(name), &raw, nullptr), E_POINTER);
        EXPECT_EQ(takeInfo().source, std::string("DDDataModel.") + member);
    }
}

TEST(EntryArguments, AnObjectOfTheWrongKindFailsWithItsOwnInformation) {
    Loaded f;
    struct Case {
        const char* member;
        std::int32_t request;  // kind of the request
        const char* name;
        std::int32_t given;  // kind of the object handed in
        const char* lacks;
    };
    // In each row the name has a handler for the requested kind but the object is of another kind,
    // so the failure arises when the handler asks for the interface named in the last column.
    const Case cases[] = {
        {"ComputeVarAttrs", kKindVariable, "tag", kKindMenu, "IDDVariable"},
        {"ComputeCmdAttrs", kKindCommand, "read_message", kKindVariable, "IDDHartCommand"},
        {"ComputeArrayAttrs", kKindArray, "loop_warning_variables", kKindCollection, "IDDItemArray"},
        {"ComputeCollectionAttrs", kKindCollection, "off_collection", kKindArray, "IDDItemCollection"},
        {"ComputeRefreshSpecifier", kKindRelation, "HMITST_Refresh", kKindMethod, "IDDRefreshRelation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        // The planted information carries the same code as the expected failure. The code
        // therefore cannot show whether it was replaced; the source and the description can.
        RtSetErrorInfo(E_NOINTERFACE, str("Earlier"), str("left from an earlier call"));
        ref::Outcome o = f.kernel.computeAttrs(c.request, c.name, f.kernel.freshObject(c.given, c.name));
        EXPECT_EQ(o.hr, E_NOINTERFACE);
        EXPECT_EQ(o.error.source, std::string("DDDataModel.") + c.member);
        EXPECT_EQ(o.error.description, std::string("the object is not an ") + c.lacks);
    }
    // Validity reads Valid from the object, whatever the name.
    for (const char* name : {"FREQOUTPASSIGN", "no_such_variable"}) {
        // A menu is handed in for a variable. The second name has no rule and still fails, unlike
        // an attribute request, which returns S_OK for a name it does not know.
        ref::Outcome o = f.kernel.computeVarValidity(name, f.kernel.freshObject(kKindMenu, name));
        EXPECT_EQ(o.hr, E_NOINTERFACE) << name;
        EXPECT_EQ(o.error.description, "the object is not an IDDVariable") << name;
    }
    // A name without a handler still leaves any object untouched.
    EXPECT_EQ(f.kernel.computeAttrs(kKindVariable, "Tag", f.kernel.freshObject(kKindMenu, "Tag")).hr, S_OK);
}

// ---- error information ---------------------------------------------------------------

TEST(EntryErrorInfo, ClearedOnEntrySetOnFailure) {
    Loaded f;
    // Success leaves nothing behind, whatever an earlier call left.
    RtSetErrorInfo(E_FAIL, str("Earlier"), str("left from an earlier call"));
    // A successful request has to clear what was planted, or a caller that looks at the
    // information later would blame the wrong call.
    ASSERT_EQ(f.kernel.computeAttrs(kKindVariable, "tag").hr, S_OK);
    EXPECT_FALSE(takeInfo().set);

    RtSetErrorInfo(E_FAIL, str("Earlier"), str("left from an earlier call"));
    Ptr<IKeyedCollection> attrs;
    // GetCompilerAttrs takes neither kernel nor name, yet it follows the same rule and clears the
    // information on entry.
    ASSERT_EQ(f.model->GetCompilerAttrs(attrs.put()), S_OK);
    EXPECT_FALSE(takeInfo().set);

    // A kernel call that fails without saying why: the failure names the
    // member and its code, never the earlier call.
    Ptr<IDDModelHost> silent = makeObject<BrokenHost>(E_FAIL).as<IDDModelHost>();
    for (auto& [member, init] : kInits) {
        if (std::string(member) == "InitEditDisplays") continue;  // registers nothing, asks for nothing
        SCOPED_TRACE(member);
        RtSetErrorInfo(E_FAIL, str("Earlier"), str("left from an earlier call"));
        // The host's get_Items returns E_FAIL and sets no error information, so the member must
        // supply its own and pass the code through.
        EXPECT_EQ((f.model.get()->*init)(silent.get(), &f.kernel.commandList(), &f.kernel.relationList()), E_FAIL);
        Info info = takeInfo();
        EXPECT_TRUE(info.set);
        EXPECT_EQ(info.code, E_FAIL);
        EXPECT_EQ(info.source, std::string("DDDataModel.") + member);
        // The description is made from the result code in hexadecimal: E_FAIL is 0x80004005.
        EXPECT_EQ(info.description, "failed with 0x80004005");
    }

    // A kernel failure with its own information passes it on unchanged.
    ref::ReferenceKernel k;
    Ptr<IDDDataModel> model = shell::newDataModel();
    k.attach(model.get());
    // Arrays are the only items registered, so the handler runs but the variable it has to resolve
    // does not exist in this kernel.
    ASSERT_EQ(model->InitArrays(k.host(), &k.commandList(), &k.relationList()), S_OK);
    RtSetErrorInfo(E_FAIL, str("Earlier"), str("left from an earlier call"));
    ref::Outcome o = k.computeAttrs(kKindArray, "dynamic_variables");
    EXPECT_EQ(o.hr, ZEB_E_NOTFOUND);
    // Neither "Earlier" nor the member's name appears: information set by the kernel during the
    // call takes precedence over the general text used for a silent failure.
    EXPECT_EQ(o.error.source, "Kernel.ResolveVariable");
}

// ---- registration --------------------------------------------------------------------

TEST(EntryRegistration, MissingModelOrItemTableFailsEveryInit) {
    Loaded f;
    // This host reports success and leaves the table null, the case in which looking at the result
    // code alone would lead to a null dereference.
    Ptr<IDDModelHost> noTable = makeObject<BrokenHost>(S_OK).as<IDDModelHost>();
    for (auto& [member, init] : kInits) {
        SCOPED_TRACE(member);
        IDDDataModel* m = f.model.get();
        // A null host is refused by each member, InitEditDisplays included, even though that one
        // would never have used it.
        EXPECT_EQ((m->*init)(nullptr, &f.kernel.commandList(), &f.kernel.relationList()), E_INVALIDARG);
        EXPECT_EQ(takeInfo().source, std::string("DDDataModel.") + member);
        // InitEditDisplays does not need the table, so it succeeds on a host without one. The
        // other members report ZEB_E_NOOBJECT.
        const HRESULT expected = std::string(member) == "InitEditDisplays" ? S_OK : ZEB_E_NOOBJECT;
        EXPECT_EQ((m->*init)(noTable.get(), &f.kernel.commandList(), &f.kernel.relationList()), expected);
    }
    // Only the member that fills a list needs it.
    ref::ReferenceKernel k;
    Ptr<IDDDataModel> model = shell::newDataModel();
    EXPECT_EQ(model->InitCommands(k.host(), nullptr, &k.relationList()), E_INVALIDARG);
    EXPECT_EQ(model->InitRelations(k.host(), &k.commandList(), nullptr), E_INVALIDARG);
    // Both calls were refused before any item was added. Otherwise the table would hold commands
    // that appear in no list.
    EXPECT_TRUE(k.items().items().empty());
    // Variables go to the item table alone, so both lists may be null here.
    EXPECT_EQ(model->InitVariables(k.host(), nullptr, nullptr), S_OK);
    EXPECT_EQ(k.items().items().size(), 363u);
}

TEST(EntryRegistration, AFailedInitLeavesTheListsAsTheyWere) {
    ref::ReferenceKernel k;
    Ptr<IDDDataModel> model = shell::newDataModel();
    k.attach(model.get());
    ASSERT_EQ(model->InitCommands(k.host(), &k.commandList(), &k.relationList()), S_OK);
    ASSERT_EQ(model->InitRelations(k.host(), &k.commandList(), &k.relationList()), S_OK);
    ASSERT_EQ(k.commandList().items().size(), 17u);
    ASSERT_EQ(k.relationList().items().size(), 29u);

    // Called again, into the same lists or fresh ones: the items are there
    // already, the call fails and no list gains an entry.
    Ptr<ref::ItemRefList> fresh = ref::make<ref::ItemRefList>(k.context());
    // The first list already has the commands and the second is empty, yet both calls fail alike:
    // what counts is the item table of the host, not the list passed in.
    for (IDDItemRefList* list :
         {static_cast<IDDItemRefList*>(&k.commandList()), static_cast<IDDItemRefList*>(fresh.get())}) {
        EXPECT_EQ(model->InitCommands(k.host(), list, &k.relationList()), E_INVALIDARG);
        Info info = takeInfo();
        EXPECT_EQ(info.source, "DDDataModel.InitCommands");
        // Names are looked up in registration order, so the first command is the one reported.
        EXPECT_EQ(info.description, "the item read_unique_identifier is registered already");
    }
    Ptr<ref::ItemRefList> freshRelations = ref::make<ref::ItemRefList>(k.context());
    EXPECT_EQ(model->InitRelations(k.host(), &k.commandList(), &k.relationList()), E_INVALIDARG);
    EXPECT_EQ(model->InitRelations(k.host(), &k.commandList(), freshRelations.get()), E_INVALIDARG);
    EXPECT_EQ(k.commandList().items().size(), 17u);
    EXPECT_EQ(k.relationList().items().size(), 29u);
    EXPECT_TRUE(fresh->items().empty());
    EXPECT_TRUE(freshRelations->items().empty());
    // Still 46 items after four failed calls, so the table did not gain a second set either.
    EXPECT_EQ(k.items().items().size(), 17u + 29u);

    // One relation that the host holds already is enough.
    ref::ReferenceKernel other;
    Ptr<IDDDataModel> second = shell::newDataModel();
    ASSERT_EQ(second->InitRelations(other.host(), &other.commandList(), &other.relationList()), S_OK);
    std::vector<ref::RefKey> keys;
    // The keys are copied first, because removing entries while iterating over the same container
    // would invalidate the iteration.
    for (auto& [key, item] : other.items().items()) keys.push_back(key);
    // Stops one short of the end: of 29 relations the first 28 are removed and the last stays. A
    // check made item by item would add 28 entries before it met the duplicate.
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) ASSERT_TRUE(other.items().remove(keys[i]));
    Ptr<ref::ItemRefList> list = ref::make<ref::ItemRefList>(other.context());
    EXPECT_EQ(second->InitRelations(other.host(), &other.commandList(), list.get()), E_INVALIDARG);
    EXPECT_EQ(takeInfo().description, "the item SERVICECORIOLISGASTYPE_Refresh is registered already");
    // An empty list shows that the whole set is checked before the first addition, even when the
    // duplicate is the very last name.
    EXPECT_TRUE(list->items().empty());
    EXPECT_EQ(other.items().items().size(), 1u);
}

// ---- the library's count of what keeps it loaded -----------------------------------

TEST(EntryModule, ObjectsAndLocksKeepTheLibraryLoaded) {
    const std::string lib = ZEB_COMPONENT_PATH;
    // Asks the library through its exported entry. The result starts as E_FAIL, so a call that
    // never reached the entry cannot be mistaken for S_OK or S_FALSE.
    auto canUnload = [&] {
        HRESULT result = E_FAIL;
        EXPECT_EQ(RtCallLibraryEntry(str(lib), str("DllCanUnloadNow"), &result), S_OK);
        return result;
    };
    // Uses EXPECT and not ASSERT because the lambda returns a value, while ASSERT needs a function
    // returning void.
    auto factoryOf = [&](const Guid& clsid) {
        Ptr<IClassFactory> factory;
        EXPECT_EQ(
            RtGetClassObjectFromLibrary(str(lib), clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.put())),
            S_OK);
        return factory;
    };
    // The baseline: the answers below mean something only if nothing holds the library at the
    // start.
    ASSERT_EQ(canUnload(), S_OK);
    {
        Ptr<IClassFactory> models = factoryOf(CLSID_DDDataModel);
        Ptr<IDDDataModel> model;
        ASSERT_EQ(models->CreateInstance(nullptr, IID_IDDDataModel, reinterpret_cast<void**>(model.put())), S_OK);
        // A failed creation leaves nothing alive.
        Ptr<IUnknown> wrong;
        // The class is right but the interface is not, so the object has to be destroyed again
        // inside the call. Had it stayed alive, the S_OK expected after model.reset() below would
        // not come.
        EXPECT_EQ(models->CreateInstance(nullptr, IID_IKernelInformation, reinterpret_cast<void**>(wrong.put())),
                  E_NOINTERFACE);
        // A non-null outer object asks for aggregation, which the factory refuses. The slot stays
        // empty and the model used as the outer object is not affected.
        EXPECT_EQ(models->CreateInstance(model.get(), IID_IDDDataModel, reinterpret_cast<void**>(wrong.put())),
                  CLASS_E_NOAGGREGATION);
        EXPECT_EQ(takeInfo().source, "IClassFactory.CreateInstance");
        // The factory has to go first, so that the S_FALSE that follows can be put down to the
        // data model alone.
        models.reset();
        EXPECT_EQ(canUnload(), S_FALSE);  // the data model
        model.reset();
        EXPECT_EQ(canUnload(), S_OK);

        Ptr<IKernelInformation> info;
        ASSERT_EQ(factoryOf(CLSID_KernelInformation)
                      ->CreateInstance(nullptr, IID_IKernelInformation, reinterpret_cast<void**>(info.put())),
                  S_OK);
        Ptr<IPicture> icon;
        ASSERT_EQ(info->get_DeviceIcon(icon.put()), S_OK);
        // The picture outlives the object that produced it, so it must count for itself. Otherwise
        // the library could be unloaded while its code is still needed to release the picture.
        info.reset();
        EXPECT_EQ(canUnload(), S_FALSE);  // the picture
        icon.reset();
        EXPECT_EQ(canUnload(), S_OK);
    }
    // Unlocking more often than locking never counts below zero: the next
    // lock still holds the library.
    Ptr<IClassFactory> factory = factoryOf(CLSID_DDDataModel);
    EXPECT_EQ(factory->LockServer(kTrue), S_OK);
    // One lock and three unlocks: the count goes 1, 0, 0, 0, and the next lock makes it 1. Without
    // the floor it would be -2 and then -1.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(factory->LockServer(kFalse), S_OK);
    EXPECT_EQ(factory->LockServer(kTrue), S_OK);
    // With the factory released, the lock is the only thing left that can keep the library loaded.
    factory.reset();
    EXPECT_EQ(canUnload(), S_FALSE);
    factory = factoryOf(CLSID_DDDataModel);
    // Takes back the remaining lock through a new factory, so the count returns to zero and the
    // test ends in the state it started from.
    EXPECT_EQ(factory->LockServer(kFalse), S_OK);
    factory.reset();
    EXPECT_EQ(canUnload(), S_OK);
}
