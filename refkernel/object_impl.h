// Shared by the files that implement the kernel's objects (not for other
// code): out-parameter helpers and the macros of the common
// property shapes.
#pragma once

#include <string>

#include "refkernel/objects.h"

namespace zeb::ref::detail {

// Hands an interface pointer to a caller under the COM rule for out-parameters: the caller
// receives a reference of its own and must release it. An empty `p` is no error; the caller then
// gets null together with S_OK.
template <class I>
inline HRESULT giveOut(const Ptr<I>& p, I** out) {
    if (!out) return E_POINTER;
    *out = p.get();
    // The added reference belongs to the caller, apart from the one that `p` holds; without it the
    // caller's release would take away the holder's.
    if (*out) (*out)->AddRef();
    return S_OK;
}

// Allocates a new string for the caller on each call, so later changes to `s` do not reach it. A
// null from allocText is read as exhausted memory.
inline HRESULT giveText(const std::string& s, BStr* out) {
    if (!out) return E_POINTER;
    *out = allocText(s);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Goes through publish() instead of returning the bare code, so that the failure carries a
// message, for instance "the item is no variable".
inline HRESULT noInterface(const std::string& what) {
    return publish(ComError{E_NOINTERFACE, "Kernel.Item", "the item is no " + what});
}

}  // namespace zeb::ref::detail

// Defines the five view getters of an item class T, which must derive from IDDItem. get_Item adds
// a reference itself, while the others leave that to QueryInterface, which adds one on success; a
// further AddRef there would leak. They clear `*out` first and replace the failure code of
// QueryInterface with the published error. The name `detail` is looked up where the macro is used,
// so it belongs in namespace zeb::ref.
#define ZEB_REF_ITEM_VIEW_IMPL(T)                                                                                   \
    HRESULT T::get_Item(IDDItem** out) noexcept {                                                                   \
        if (!out) return E_POINTER;                                                                                 \
        *out = static_cast<IDDItem*>(this);                                                                         \
        AddRef();                                                                                                   \
        return S_OK;                                                                                                \
    }                                                                                                               \
    HRESULT T::get_AsVariable(IDDVariable** out) noexcept {                                                         \
        if (!out) return E_POINTER;                                                                                 \
        *out = nullptr;                                                                                             \
        return failed(QueryInterface(IID_IDDVariable, reinterpret_cast<void**>(out)))                               \
                   ? detail::noInterface("variable")                                                                \
                   : S_OK;                                                                                          \
    }                                                                                                               \
    HRESULT T::get_AsMethod(IDDMethod** out) noexcept {                                                             \
        if (!out) return E_POINTER;                                                                                 \
        *out = nullptr;                                                                                             \
        return failed(QueryInterface(IID_IDDMethod, reinterpret_cast<void**>(out))) ? detail::noInterface("method") \
                                                                                    : S_OK;                         \
    }                                                                                                               \
    HRESULT T::get_AsArray(IDDItemArray** out) noexcept {                                                           \
        if (!out) return E_POINTER;                                                                                 \
        *out = nullptr;                                                                                             \
        return failed(QueryInterface(IID_IDDItemArray, reinterpret_cast<void**>(out)))                              \
                   ? detail::noInterface("item array")                                                              \
                   : S_OK;                                                                                          \
    }                                                                                                               \
    HRESULT T::get_AsCollection(IDDItemCollection** out) noexcept {                                                 \
        if (!out) return E_POINTER;                                                                                 \
        *out = nullptr;                                                                                             \
        return failed(QueryInterface(IID_IDDItemCollection, reinterpret_cast<void**>(out)))                         \
                   ? detail::noInterface("collection")                                                              \
                   : S_OK;                                                                                          \
    }

// Common property shapes.
#define ZEB_SET_TEXT(T, Member, field)                   \
    HRESULT T::Member(Str text) noexcept {               \
        return guarded([&] { field = utf8Text(text); }); \
    }
// Stores without guarded(), so it suits only types whose assignment cannot throw: an exception
// leaving a noexcept method ends the process. If the field is a Written, storing 0 still counts as
// written.
#define ZEB_SET_VALUE(T, Member, Type, field) \
    HRESULT T::Member(Type v) noexcept {      \
        field = v;                            \
        return S_OK;                          \
    }
// Any nonzero number means true, so both COM's -1 and a plain 1 are accepted.
#define ZEB_SET_BOOL(T, Member, field)     \
    HRESULT T::Member(Bool16 v) noexcept { \
        field = v != 0;                    \
        return S_OK;                       \
    }
// Null is a legal argument and is stored as a null Ptr. In a Written field that differs from never
// having been set: the export shows null for the first and leaves the key out for the second.
#define ZEB_SET_OBJ(T, Member, I, field)            \
    HRESULT T::Member(I* p) noexcept {              \
        return guarded([&] { field = Ptr<I>(p); }); \
    }
// A field that was never set and one that was set to null look the same here: both give null and
// S_OK.
#define ZEB_GET_OBJ(T, Member, I, field) \
    HRESULT T::Member(I** out) noexcept { return detail::giveOut(field ? *field : Ptr<I>(), out); }
// Setting a flag to false stores an entry and does not erase one. A map that holds only index 3 as
// false is therefore not empty, and a variable with such class flags exports "classes" as an empty
// list. Adding an entry may allocate, hence guarded().
#define ZEB_SET_FLAG(T, Member, field)                         \
    HRESULT T::Member(std::int32_t index, Bool16 v) noexcept { \
        return guarded([&] { field[index] = v != 0; });        \
    }
