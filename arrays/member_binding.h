// How a command's data item or a menu entry binds to a member of an item
// array's element: the array's element at a constant index, then the member
// of that element's collection, then a check of the kind of item found.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/com.h"
#include "kernel/interfaces.h"

namespace zeb::arrays {

struct ElementMember {
    const char* array;         // the item array
    std::int16_t element;      // the constant element index
    const char* member;        // the member of the element's collection
    const char* nothing_text;  // added when the element or the member is nothing
    const char* kind_text;     // added when the member refers to a kind not accepted
};

// The member's reference, or nothing. A missing element adds `nothing_text`
// twice (once for the element, once for the member), a missing member once;
// a reference whose kind is not among `accepted` adds `kind_text`. Every
// other failure of the kernel ends the request.
Ptr<IDDItemRef> bindElementMember(IDDKernel* kernel, IDDModelHost* model, const ElementMember& binding,
                                  std::span<const std::int32_t> accepted);

}  // namespace zeb::arrays
