#include "kernel/calls.h"

namespace zeb {

Ptr<IDDItemRef> makeRef(std::string_view name, std::int32_t kind) {
    Ptr<IDDItemRef> ref = create<IDDItemRef>();
    ck(ref->Init(str(name), kind));
    return ref;
}

Ptr<IDDVariable> resolveVariable(IDDKernel* kernel, std::string_view name) {
    Ptr<IDDItemRef> ref = makeRef(name, kKindVariable);
    Ptr<IDDVariable> v;
    ck(kernel->ResolveVariable(ref.get(), v.put()));
    if (!v) throw ComError{ZEB_E_NOOBJECT, "ResolveVariable", "object variable not set"};
    return v;
}

Var readValue(IDDKernel* kernel, std::string_view name) {
    Ptr<IDDVariable> v = resolveVariable(kernel, name);
    Var out;
    ck(v->get_Value(out.put()));
    return out;
}

Ptr<IDDItem> resolveArrayItem(IDDKernel* kernel, std::string_view name) {
    Ptr<IDDItemRef> ref = makeRef(name, kKindArray);
    Ptr<IDDItemArray> array;
    ck(kernel->ResolveArray(ref.get(), array.put()));
    if (!array) throw ComError{ZEB_E_NOOBJECT, "ResolveArray", "object variable not set"};
    Ptr<IDDItem> item;
    ck(array->get_Item(item.put()));
    return item;
}

Ptr<IDDItem> resolveCollectionItem(IDDKernel* kernel, std::string_view name) {
    Ptr<IDDItemRef> ref = makeRef(name, kKindCollection);
    Ptr<IDDItemCollection> collection;
    ck(kernel->ResolveCollection(ref.get(), collection.put()));
    if (!collection) throw ComError{ZEB_E_NOOBJECT, "ResolveCollection", "object variable not set"};
    Ptr<IDDItem> item;
    ck(collection->get_Item(item.put()));
    return item;
}

Ptr<IDDItemArray> asArray(IDDItem* item) {
    if (!item) throw ComError{ZEB_E_NOOBJECT, "AsArray", "object variable not set"};
    Ptr<IDDItemArray> view;
    ck(item->get_AsArray(view.put()));
    return view;
}

Ptr<IDDItemCollection> asCollection(IDDItem* item) {
    if (!item) throw ComError{ZEB_E_NOOBJECT, "AsCollection", "object variable not set"};
    Ptr<IDDItemCollection> view;
    ck(item->get_AsCollection(view.put()));
    return view;
}

void addMessage(IDDModelHost* model, std::string_view text) {
    Ptr<IDDMessageList> messages;
    ck(model->get_Messages(messages.put()));
    ck(messages->Add(str(text)));
}

}  // namespace zeb
