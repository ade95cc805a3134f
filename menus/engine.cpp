// One engine for every menu: the label, a fresh item list, then each entry in
// display order. An entry's condition is evaluated first (it may hide the
// entry); then the item is made, its target bound, its qualifiers set and
// the item appended.
#include "kernel/calls.h"
#include "menus/model.h"
#include "shell/handlers.h"
#include "variables/reader.h"

namespace zeb::menus {

namespace {

// What a menu entry may lead to: variables, menus, edit displays, methods.
constexpr std::int32_t kEntryKinds[] = {kKindVariable, kKindMenu, kKindEditDisplay, kKindMethod};

// A member of a collection. The member must exist: a member that the kernel
// does not find ends the request.
Ptr<IDDItemRef> collectionMember(const shell::Call& call, const MenuTable& t, const PackedEntry& e) {
    Ptr<IDDItem> collection = resolveCollectionItem(call.kernel, t.text(e.collection));
    Ptr<IDDItem> member;
    ckObj(call.kernel->ResolveMember(asCollection(collection.get()).get(), str(t.text(e.name)), member.put()), member,
          "ResolveMember");
    return refOf(member.get());
}

Ptr<IDDItemRef> target(const shell::Call& call, const MenuTable& t, const PackedEntry& e) {
    switch (e.kind) {
        case EntryKind::Variable:
            return makeRef(t.text(e.name), kKindVariable);
        case EntryKind::Menu:
            return makeRef(t.text(e.name), kKindMenu);
        case EntryKind::Method:
            return makeRef(t.text(e.name), kKindMethod);
        case EntryKind::ElementMember: {
            const PackedBinding& b = t.bindings[static_cast<std::size_t>(e.binding)];
            const arrays::ElementMember binding{t.text(b.array), b.element, t.text(b.member), t.text(b.nothing_text),
                                                t.text(b.kind_text)};
            return arrays::bindElementMember(call.kernel, call.model, binding, kEntryKinds);
        }
        case EntryKind::CollectionMember:
            return collectionMember(call, t, e);
    }
    return {};
}

void setQualifier(IDDMenuItem* item, std::int32_t index) { ck(item->put_Qualifier(&index, kTrue)); }

void compute(const shell::Call& call, const shell::Entry& entry) {
    const auto& m = *static_cast<const PackedMenu*>(entry.def);
    const MenuTable t = menuTable();
    Ptr<IDDMenu> menu = Ptr<IUnknown>(call.obj).as<IDDMenu>();
    if (m.label != packing::kNoText) ck(menu->put_Label(str(t.text(m.label))));
    ck(menu->putref_Items(create<IDDMenuItemList>().get()));
    vars::Reader reader(call.kernel);
    for (const PackedEntry& e : packing::of(t.entries, m.entries)) {
        if (e.when != packing::kNoFunction && !t.conds[e.when](reader)) continue;
        Ptr<IDDMenuItem> item = create<IDDMenuItem>();
        Ptr<IDDItemRef> ref = target(call, t, e);
        ck(item->putref_Ref(ref.get()));
        if (e.qualifier0) setQualifier(item.get(), 0);
        if (e.qualifier1) setQualifier(item.get(), 1);
        Ptr<IDDMenuItemList> items;
        ckObj(menu->get_Items(items.put()), items, "Items");
        addAt(items.get(), item.get(), 0);
    }
}

}  // namespace

shell::Entry attrsEntry(std::size_t position) { return {compute, &menuTable().menus[position]}; }

}  // namespace zeb::menus
