/*
 * Looks up kernel items by name: a fresh reference carries the name and kind into a resolve call,
 * whose object then yields the value or item view. Each step is checked before the next uses its
 * result, and counted pointers release earlier objects if a later step throws.
 */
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
    // ckObj takes v by reference, so it tests what the call stored through put(), whatever the
    // argument evaluation order.
    ckObj(kernel->ResolveVariable(ref.get(), v.put()), v, "ResolveVariable");
    return v;
}

Var readValue(IDDKernel* kernel, std::string_view name) {
    Ptr<IDDVariable> v = resolveVariable(kernel, name);
    Var out;
    // Only the result code is checked, so a variable holding VT_EMPTY returns that value instead
    // of throwing.
    ck(v->get_Value(out.put()));
    return out;
}

Ptr<IDDItem> resolveArrayItem(IDDKernel* kernel, std::string_view name) {
    Ptr<IDDItemRef> ref = makeRef(name, kKindArray);
    Ptr<IDDItemArray> array;
    ckObj(kernel->ResolveArray(ref.get(), array.put()), array, "ResolveArray");
    Ptr<IDDItem> item;
    // The item holds its own reference and stays valid after array is released on return.
    ckObj(array->get_Item(item.put()), item, "Item");
    return item;
}

Ptr<IDDItem> resolveCollectionItem(IDDKernel* kernel, std::string_view name) {
    Ptr<IDDItemRef> ref = makeRef(name, kKindCollection);
    Ptr<IDDItemCollection> collection;
    ckObj(kernel->ResolveCollection(ref.get(), collection.put()), collection, "ResolveCollection");
    Ptr<IDDItem> item;
    ckObj(collection->get_Item(item.put()), item, "Item");
    return item;
}

Ptr<IDDItemArray> asArray(IDDItem* item) {
    // A null item cannot be called through, so it raises the same ZEB_E_NOOBJECT as a missing
    // view.
    if (!item) throw noObject("AsArray");
    Ptr<IDDItemArray> view;
    ckObj(item->get_AsArray(view.put()), view, "AsArray");
    return view;
}

Ptr<IDDItemCollection> asCollection(IDDItem* item) {
    if (!item) throw noObject("AsCollection");
    Ptr<IDDItemCollection> view;
    ckObj(item->get_AsCollection(view.put()), view, "AsCollection");
    return view;
}

void addMessage(IDDModelHost* model, std::string_view text) {
    Ptr<IDDMessageList> messages;
    ckObj(model->get_Messages(messages.put()), messages, "Messages");
    // A refused text throws, so a normal return means Add succeeded.
    ck(messages->Add(str(text)));
}

}  // namespace zeb
