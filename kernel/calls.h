// Small steps that handlers repeat against the kernel. Each throws ComError
// when a kernel call fails.
#pragma once

#include <string_view>

#include "kernel/com.h"
#include "kernel/variant.h"

namespace zeb {

// A new item reference naming an item.
Ptr<IDDItemRef> makeRef(std::string_view name, std::int32_t kind);

// The current value of a variable, resolved anew.
Var readValue(IDDKernel* kernel, std::string_view name);

// The variable itself, resolved anew.
Ptr<IDDVariable> resolveVariable(IDDKernel* kernel, std::string_view name);

// The item view of an item array (ResolveArray, then its Item).
Ptr<IDDItem> resolveArrayItem(IDDKernel* kernel, std::string_view name);
// The item view of a collection (ResolveCollection, then its Item).
Ptr<IDDItem> resolveCollectionItem(IDDKernel* kernel, std::string_view name);
// An item seen as an array or a collection.
Ptr<IDDItemArray> asArray(IDDItem* item);
Ptr<IDDItemCollection> asCollection(IDDItem* item);

// Adds a text to the model's message list.
void addMessage(IDDModelHost* model, std::string_view text);

// Lists whose Add takes two position arguments by reference.
template <class List, class Item>
void addAt(List* list, Item* item, std::int32_t position) {
    std::int32_t p = position, p2 = 0;
    ck(list->Add(item, &p, &p2));
}

// The item's reference (nothing when the item is nothing).
template <class I>
Ptr<IDDItemRef> refOf(I* item) {
    Ptr<IDDItemRef> ref;
    if (item) ckObj(item->get_Ref(ref.put()), ref, "Ref");
    return ref;
}

}  // namespace zeb
