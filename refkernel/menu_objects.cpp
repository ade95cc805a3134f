// The kernel's menu objects: menu items, their lists, menus.
#include "refkernel/object_impl.h"

namespace zeb::ref {

using namespace detail;

ZEB_REF_ITEM_VIEW_IMPL(Menu)

// ---- menus -------------------------------------------------------------------

ZEB_SET_OBJ(MenuItem, putref_Ref, IDDItemRef, ref_)
HRESULT MenuItem::put_Qualifier(std::int32_t* index, Bool16 value) noexcept {
    if (!index) return E_POINTER;
    // Setting the same index again replaces the earlier value, and a nonzero flag of whatever
    // value counts as true.
    return guarded([&] { qualifiers_[*index] = value != 0; });
}
HRESULT MenuItemList::Add(IDDMenuItem* item, std::int32_t* position, std::int32_t*) noexcept {
    return guarded([&] {
        // A null position is the same as a position of 0; list_.add gets a plain number in both
        // cases.
        std::int32_t pos = position ? *position : 0;
        list_.add(item, pos);
    });
}

ZEB_SET_TEXT(Menu, put_Label, label_)
ZEB_SET_OBJ(Menu, putref_Items, IDDMenuItemList, items_)
ZEB_GET_OBJ(Menu, get_Items, IDDMenuItemList, items_)
}  // namespace zeb::ref
