#include "shell/data_model.h"

#include "kernel/impl.h"
#include "shell/dispatch.h"
#include "shell/module.h"
#include "shell/names.h"

namespace zeb::shell {

namespace {

// Registers one item: a new kernel object of the kind, a reference naming
// it, the list entry (commands and relations) before Ref, then the object's
// item view into the item table.
template <class I>
void registerItems(IDDModelHost* model, std::span<const std::string_view> names, std::int32_t kind,
                   IDDItemRefList* list) {
    Ptr<IDDItemTable> items;
    for (std::string_view name : names) {
        Ptr<I> obj = create<I>();
        Ptr<IDDItemRef> ref = create<IDDItemRef>();
        ck(ref->Init(str(name), kind));
        if (list) {
            std::int32_t position = 0, position2 = 0;
            ck(list->Add(ref.get(), &position, &position2));
        }
        ck(obj->putref_Ref(ref.get()));
        Ptr<IDDItem> item;
        ck(obj->get_Item(item.put()));
        ck(model->get_Items(items.put()));
        ck(items->Add(item.get()));
    }
}

HRESULT dispatch(Aspect aspect, IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj) {
    return guarded([&] {
        const std::string_view copy = view(name);  // the caller's text, alive for the call
        const Entry* e = table(aspect).find(copy);
        if (!e || !e->run) return;
        e->run(Call{kernel, model, obj ? *obj : nullptr, copy}, e->def);
    });
}

template <class I>
HRESULT validity(Aspect aspect, IDDKernel* kernel, IDDModelHost* model, Str name, IUnknown** obj, Bool16* valid) {
    return guarded([&] {
        if (!obj || !valid) throw ComError{E_POINTER, "DDDataModel", "missing argument"};
        const std::string_view copy = view(name);  // the caller's text, alive for the call
        const Entry* e = table(aspect).find(copy);
        if (e && e->run) e->run(Call{kernel, model, *obj, copy}, e->def);
        Ptr<I> target = Ptr<IUnknown>(*obj).as<I>();
        ck(target->get_Valid(valid));
    });
}

class DDDataModel final : public Object<DDDataModel, IDDDataModel> {
public:
    HRESULT ZEB_CALL GetCompilerAttrs(IKeyedCollection** out) noexcept override {
        return guarded([&] {
            if (!out) throw ComError{E_POINTER, "DDDataModel.GetCompilerAttrs", "no result slot"};
            *out = create<IKeyedCollection>().detach();
        });
    }

#define ZEB_INIT(Member, I, names, kind, listExpr)                                                         \
    HRESULT ZEB_CALL Member(IDDModelHost* model, IDDItemRefList* commands, IDDItemRefList* relations) noexcept \
        override {                                                                                         \
        (void)commands;                                                                                    \
        (void)relations;                                                                                   \
        return guarded([&] { registerItems<I>(model, names(), kind, listExpr); });                         \
    }
    ZEB_INIT(InitVariables, IDDVariable, variableNames, kKindVariable, nullptr)
    ZEB_INIT(InitCommands, IDDHartCommand, commandNames, kKindCommand, commands)
    ZEB_INIT(InitCollections, IDDItemCollection, collectionNames, kKindCollection, nullptr)
    ZEB_INIT(InitMenus, IDDMenu, menuNames, kKindMenu, nullptr)
    ZEB_INIT(InitMethods, IDDMethod, methodNames, kKindMethod, nullptr)
    ZEB_INIT(InitRelations, IDDRefreshRelation, relationNames, kKindRelation, relations)
    ZEB_INIT(InitArrays, IDDItemArray, arrayNames, kKindArray, nullptr)
#undef ZEB_INIT

    HRESULT ZEB_CALL InitEditDisplays(IDDModelHost*, IDDItemRefList*, IDDItemRefList*) noexcept override { return S_OK; }

    HRESULT ZEB_CALL ComputeArrayAttrs(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return dispatch(Aspect::Arrays, k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeCmdAttrs(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return dispatch(Aspect::CmdAttrs, k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeCollectionAttrs(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return dispatch(Aspect::Collections, k, m, n, obj);
    }
    // The description has no edit displays, unit relations or write-as-one
    // relations: their requests return the object as given.
    HRESULT ZEB_CALL ComputeEditDisplayAttrs(IDDKernel*, IDDModelHost*, Str, IUnknown**) noexcept override { return S_OK; }
    HRESULT ZEB_CALL ComputeMenuAttrs(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return dispatch(Aspect::MenuAttrs, k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeMethodAttrs(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return dispatch(Aspect::MethodAttrs, k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeRefreshSpecifier(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return dispatch(Aspect::Relations, k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeUnitSpecifier(IDDKernel*, IDDModelHost*, Str, IUnknown**) noexcept override { return S_OK; }
    HRESULT ZEB_CALL ComputeVarAttrs(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return dispatch(Aspect::VarAttrs, k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeWriteAsOneSpecifier(IDDKernel*, IDDModelHost*, Str, IUnknown**) noexcept override { return S_OK; }
    HRESULT ZEB_CALL ExecuteMethodBody(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj, Bool16* inAbort) noexcept override {
        return guarded([&] {
            const std::string_view copy = view(n);
            const Entry* e = table(Aspect::MethodBody).find(copy);
            if (!e || !e->run) return;
            e->run(Call{k, m, obj ? *obj : nullptr, copy, inAbort}, e->def);
        });
    }
    HRESULT ZEB_CALL ComputeMethodValidity(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj, Bool16* valid) noexcept override {
        return validity<IDDMethod>(Aspect::MethodValidity, k, m, n, obj, valid);
    }
    HRESULT ZEB_CALL ComputeVarType(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj) noexcept override {
        return ComputeVarAttrs(k, m, n, obj);
    }
    HRESULT ZEB_CALL ComputeVarValidity(IDDKernel* k, IDDModelHost* m, Str n, IUnknown** obj, Bool16* valid) noexcept override {
        return validity<IDDVariable>(Aspect::VarValidity, k, m, n, obj, valid);
    }

private:
    LiveObject live_;
};

}  // namespace

Ptr<IDDDataModel> newDataModel() { return makeObject<DDDataModel>().as<IDDDataModel>(); }

}  // namespace zeb::shell
