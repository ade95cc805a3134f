#include "shell/data_model.h"

#include "kernel/impl.h"
#include "shell/dispatch.h"
#include "shell/module.h"
#include "shell/names.h"

namespace zeb::shell {

namespace {

// ---- checks at the entry --------------------------------------------------------
//
// Every member starts with the same checks, whatever the name: a request
// needs the kernel, the component model, the object slot and an object in
// it, and a name whose bytes can be read. A missing argument fails the call
// with E_INVALIDARG (E_POINTER for a missing result slot) before anything
// is looked up or called; the member's name is the error's source.

[[noreturn]] void reject(HRESULT code, std::string text) { throw ComError{code, "", std::move(text)}; }

TextIn checkRequest(IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj) {
    if (!kernel) reject(E_INVALIDARG, "no kernel");
    if (!model) reject(E_INVALIDARG, "no component model");
    TextIn copy(name, "the name");  // the caller's text as UTF-8, alive for the call
    if (!obj) reject(E_POINTER, "no slot for the object");
    if (!*obj) reject(E_INVALIDARG, "no object");
    return copy;
}

// The component model's item table; a model without one fails the call.
Ptr<IDDItemTable> itemTable(IDDModelHost* model) {
    Ptr<IDDItemTable> items;
    ckObj(model->get_Items(items.put()), items, "Items");
    return items;
}

// ---- registration -----------------------------------------------------------------

// Fails, before anything is added anywhere, when the table holds one of the
// names with this kind already: a call that fails leaves the caller's list as
// it was. A lookup that fails counts as not found.
void checkNotRegistered(IDDItemTable* items, NameList names, std::int32_t kind) {
    for (const std::string_view name : names) {
        Ptr<IDDItemRef> ref = create<IDDItemRef>();
        ck(ref->Init(str(name), kind));
        Ptr<IDDItem> found;
        if (succeeded(items->Lookup(ref.get(), found.put())) && found)
            reject(E_INVALIDARG, "the item " + std::string(name) + " is registered already");
        RtClearErrorInfo();
    }
}

// Registers one item: a new kernel object of the kind, a reference naming
// it, the list entry (commands and relations) before Ref, then the object's
// item view into the item table. The names are read from the packed list
// itself: a first registration after loading touches no page beyond it.
template <class I>
void registerItems(IDDModelHost* model, const NameIndex& index, std::int32_t kind, IDDItemRefList* list) {
    const NameList names = index.names();
    if (list) checkNotRegistered(itemTable(model).get(), names, kind);
    for (const std::string_view name : names) {
        Ptr<I> obj = create<I>();
        Ptr<IDDItemRef> ref = create<IDDItemRef>();
        ck(ref->Init(str(name), kind));
        if (list) {
            std::int32_t position = 0, position2 = 0;
            ck(list->Add(ref.get(), &position, &position2));
        }
        ck(obj->putref_Ref(ref.get()));
        Ptr<IDDItem> item;
        ckObj(obj->get_Item(item.put()), item, "Item");
        ck(itemTable(model)->Add(item.get()));
    }
}

// The list that an Init member needs (`what` names it), or nullptr when it
// needs none.
IDDItemRefList* listOf(IDDItemRefList* list, const char* what) {
    if (what && !list) reject(E_INVALIDARG, std::string("no ") + what);
    return what ? list : nullptr;
}

// ---- requests ---------------------------------------------------------------------

HRESULT dispatch(const char* member, Aspect aspect, IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj) {
    return guarded(member, [&] {
        const TextIn copy = checkRequest(kernel, model, name, obj);
        const std::optional<Entry> e = table(aspect).find(copy.view());
        if (!e || !e->run) return;
        e->run(Call{kernel, model, *obj, copy.view()}, *e);
    });
}

template <class I>
HRESULT validity(const char* member, Aspect aspect, IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj,
                 Bool16* valid) {
    return guarded(member, [&] {
        const TextIn copy = checkRequest(kernel, model, name, obj);
        if (!valid) reject(E_POINTER, "no slot for the result");
        const std::optional<Entry> e = table(aspect).find(copy.view());
        if (e && e->run) e->run(Call{kernel, model, *obj, copy.view()}, *e);
        Ptr<I> target = Ptr<IUnknown>(*obj).as<I>();
        ck(target->get_Valid(valid));
    });
}

// Registration and the requests of the kinds this description has none of.
template <class F>
HRESULT init(const char* member, IDDModelHost* model, F&& body) {
    return guarded(member, [&] {
        if (!model) reject(E_INVALIDARG, "no component model");
        body();
    });
}

HRESULT untouched(const char* member, IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj) {
    return guarded(member, [&] { checkRequest(kernel, model, name, obj); });
}

class DDDataModel final : private LiveObject, public Object<DDDataModel, IDDDataModel> {
public:
    HRESULT ZEB_CALL GetCompilerAttrs(IKeyedCollection** out) noexcept override {
        return guarded("DDDataModel.GetCompilerAttrs", [&] {
            if (!out) reject(E_POINTER, "no slot for the result");
            *out = create<IKeyedCollection>().detach();
        });
    }

    // Only InitCommands needs CommandList and only InitRelations RelationList.
#define ZEB_INIT(Member, I, index, kind, listExpr, listName)                                      \
    HRESULT ZEB_CALL Member(IDDModelHost* model, IDDItemRefList* commands,                        \
                            IDDItemRefList* relations) noexcept override {                        \
        (void)commands;                                                                           \
        (void)relations;                                                                          \
        return init("DDDataModel." #Member, model,                                                \
                    [&] { registerItems<I>(model, index(), kind, listOf(listExpr, listName)); }); \
    }
    ZEB_INIT(InitVariables, IDDVariable, variableIndex, kKindVariable, nullptr, nullptr)
    ZEB_INIT(InitCommands, IDDHartCommand, commandIndex, kKindCommand, commands, "command list")
    ZEB_INIT(InitCollections, IDDItemCollection, collectionIndex, kKindCollection, nullptr, nullptr)
    ZEB_INIT(InitMenus, IDDMenu, menuIndex, kKindMenu, nullptr, nullptr)
    ZEB_INIT(InitMethods, IDDMethod, methodIndex, kKindMethod, nullptr, nullptr)
    ZEB_INIT(InitRelations, IDDRefreshRelation, relationIndex, kKindRelation, relations, "relation list")
    ZEB_INIT(InitArrays, IDDItemArray, arrayIndex, kKindArray, nullptr, nullptr)
#undef ZEB_INIT

    HRESULT ZEB_CALL InitEditDisplays(IDDModelHost* model, IDDItemRefList*, IDDItemRefList*) noexcept override {
        return init("DDDataModel.InitEditDisplays", model, [] {});
    }

    HRESULT ZEB_CALL ComputeArrayAttrs(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return dispatch("DDDataModel.ComputeArrayAttrs", Aspect::Arrays, k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeCmdAttrs(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return dispatch("DDDataModel.ComputeCmdAttrs", Aspect::CmdAttrs, k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeCollectionAttrs(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return dispatch("DDDataModel.ComputeCollectionAttrs", Aspect::Collections, k, m, n, obj);
    }
    // The description has no edit displays, unit relations or write-as-one
    // relations: their requests return the object as given.
    HRESULT ZEB_CALL ComputeEditDisplayAttrs(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return untouched("DDDataModel.ComputeEditDisplayAttrs", k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeMenuAttrs(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return dispatch("DDDataModel.ComputeMenuAttrs", Aspect::MenuAttrs, k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeMethodAttrs(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return dispatch("DDDataModel.ComputeMethodAttrs", Aspect::MethodAttrs, k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeRefreshSpecifier(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return dispatch("DDDataModel.ComputeRefreshSpecifier", Aspect::Relations, k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeUnitSpecifier(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return untouched("DDDataModel.ComputeUnitSpecifier", k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeVarAttrs(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return dispatch("DDDataModel.ComputeVarAttrs", Aspect::VarAttrs, k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeWriteAsOneSpecifier(IDDKernel* k, IDDModelHost* m, Str n,
                                                IUnknown** obj) noexcept override {
        return untouched("DDDataModel.ComputeWriteAsOneSpecifier", k, m, n, obj);
    }
    HRESULT ZEB_CALL ExecuteMethodBody(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj,
                                       Bool16* inAbort) noexcept override {
        return guarded("DDDataModel.ExecuteMethodBody", [&] {
            const TextIn copy = checkRequest(k, m, n, obj);
            const std::optional<Entry> e = table(Aspect::MethodBody).find(copy.view());
            if (!e || !e->run) return;
            e->run(Call{k, m, *obj, copy.view(), inAbort}, *e);
        });
    }
    HRESULT ZEB_CALL ComputeMethodValidity(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj,
                                           Bool16* valid) noexcept override {
        return validity<IDDMethod>("DDDataModel.ComputeMethodValidity", Aspect::MethodValidity, k, m, n, obj, valid);
    }
    HRESULT ZEB_CALL ComputeVarType(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return dispatch("DDDataModel.ComputeVarType", Aspect::VarAttrs, k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeVarValidity(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj,
                                        Bool16* valid) noexcept override {
        return validity<IDDVariable>("DDDataModel.ComputeVarValidity", Aspect::VarValidity, k, m, n, obj, valid);
    }
};

}  // namespace

Ptr<IDDDataModel> newDataModel() { return makeObject<DDDataModel>().as<IDDDataModel>(); }

}  // namespace zeb::shell
