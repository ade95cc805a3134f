// The kernel's refresh relations, item arrays, collections and pictures.
#include "refkernel/object_impl.h"

namespace zeb::ref {

using namespace detail;

// Each of these three classes gets its item-view methods from the one shared macro, so only what
// differs between them is written out below.
ZEB_REF_ITEM_VIEW_IMPL(RefreshRelation)
ZEB_REF_ITEM_VIEW_IMPL(ItemArray)
ZEB_REF_ITEM_VIEW_IMPL(ItemCollection)

// ---- relations, arrays, collections -----------------------------------------

ZEB_SET_OBJ(RefreshRelation, putref_WatchList, IDDRefList, watch_)
ZEB_GET_OBJ(RefreshRelation, get_WatchList, IDDRefList, watch_)
ZEB_SET_OBJ(RefreshRelation, putref_UpdateList, IDDRefList, update_)
ZEB_GET_OBJ(RefreshRelation, get_UpdateList, IDDRefList, update_)
ZEB_SET_VALUE(ArrayElement, put_Index, std::int16_t, index_)
HRESULT ArrayElement::get_Index(std::int16_t* out) noexcept {
    // An index never written is reported as 0 with S_OK, so this getter cannot tell it from a
    // written 0; elementsOf reads index() instead, where an unset index stays empty and the
    // element can be skipped.
    if (!out) return E_POINTER;
    *out = index_.value_or(0);
    return S_OK;
}
ZEB_SET_OBJ(ArrayElement, putref_Ref, IDDItemRef, ref_)
ZEB_SET_TEXT(ArrayElement, put_Description, description_)
ZEB_SET_TEXT(ArrayElement, put_Help, help_)
HRESULT ArrayElement::get_Ref(IDDItemRef** out) noexcept { return giveOut(ref_ ? *ref_ : Ptr<IDDItemRef>(), out); }
HRESULT ArrayElementList::Add(IDDArrayElement* element, std::int32_t* position, std::int32_t*) noexcept {
    // No position counts as 0. The position is copied into a local, so the caller's variable is
    // not updated, and the third parameter is ignored. The work runs inside guarded because an
    // exception leaving a noexcept method would end the program.
    return guarded([&] {
        std::int32_t pos = position ? *position : 0;
        list_.add(element, pos);
    });
}
HRESULT ArrayElementList::get_Count(std::int32_t* out) noexcept {
    if (!out) return E_POINTER;
    *out = static_cast<std::int32_t>(list_.items().size());
    return S_OK;
}
HRESULT ArrayElementList::get_Item(std::int32_t index, IDDArrayElement** out) noexcept {
    // Valid indexes run from 0 to the count less one: with three elements 2 is the last, and 3 or
    // -1 gives E_INVALIDARG without touching out.
    if (index < 0 || static_cast<std::size_t>(index) >= list_.items().size())
        return publish(ComError{E_INVALIDARG, "Kernel.ArrayElementList", "index out of range"});
    return giveOut(list_.items()[static_cast<std::size_t>(index)], out);
}

ZEB_SET_TEXT(ItemArray, put_Help, help_)
ZEB_SET_OBJ(ItemArray, putref_Elements, IDDArrayElementList, elements_)
ZEB_GET_OBJ(ItemArray, get_Elements, IDDArrayElementList, elements_)
ZEB_SET_TEXT(Member, put_Name, name_)
ZEB_SET_OBJ(Member, putref_Ref, IDDItemRef, ref_)
ZEB_SET_TEXT(Member, put_Description, description_)
ZEB_SET_TEXT(Member, put_Help, help_)
HRESULT Member::get_Name(BStr* out) noexcept { return giveText(name_.value_or(""), out); }
// A reference never written and one written as null both go out as an empty pointer.
HRESULT Member::get_Ref(IDDItemRef** out) noexcept { return giveOut(ref_ ? *ref_ : Ptr<IDDItemRef>(), out); }
HRESULT MemberList::get_Count(std::int32_t* out) noexcept {
    if (!out) return E_POINTER;
    *out = static_cast<std::int32_t>(list_.items().size());
    return S_OK;
}
HRESULT MemberList::get_Item(std::int32_t index, IDDMember** out) noexcept {
    if (index < 0 || static_cast<std::size_t>(index) >= list_.items().size())
        return publish(ComError{E_INVALIDARG, "Kernel.MemberList", "index out of range"});
    return giveOut(list_.items()[static_cast<std::size_t>(index)], out);
}

HRESULT MemberList::Add(IDDMember* member) noexcept {
    // This interface takes no position, so 0 is passed, the same value ArrayElementList::Add uses
    // when its caller gives none.
    return guarded([&] { list_.add(member, 0); });
}

ZEB_SET_TEXT(ItemCollection, put_Label, label_)
ZEB_SET_OBJ(ItemCollection, putref_Members, IDDMemberList, members_)
ZEB_GET_OBJ(ItemCollection, get_Members, IDDMemberList, members_)
// A picture made by the kernel holds nothing; the component's pictures are
// its own objects.
HRESULT Picture::get_Width(std::int32_t* out) noexcept {
    if (!out) return E_POINTER;
    *out = width_;
    return S_OK;
}
HRESULT Picture::get_Height(std::int32_t* out) noexcept {
    if (!out) return E_POINTER;
    *out = height_;
    return S_OK;
}
HRESULT Picture::get_BitsPerPixel(std::int32_t* out) noexcept {
    if (!out) return E_POINTER;
    *out = 24;
    return S_OK;
}
// Succeeds without writing to the buffer, which keeps whatever the caller had in it; S_OK here
// does not mean that pixels were delivered.
HRESULT Picture::GetPixels(std::uint8_t*, std::uint32_t) noexcept { return S_OK; }
}  // namespace zeb::ref
