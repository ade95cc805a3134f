// Item arrays and collections as constant rows, packed at compile time and
// read by one engine each (engine.cpp). `dynamic_variables`, whose elements are bound at request
// time, has its own handler.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "support/packing.h"

namespace zeb::arrays {

struct ElementDef {
    std::int16_t index;
    const char* target;  // the item the element refers to
};

struct ArrayDef {
    const char* name;
    const char* help;          // nullptr: Help is not set
    std::int32_t target_kind;  // kind code of every element's target
    std::initializer_list<ElementDef> elements;
};

// The seven fixed arrays and dynamic_variables as packed at compile time
// (table.cpp): texts are offsets into `pool`, lists ranges of the arrays.
struct PackedElement {
    std::int16_t index;
    packing::TextAt target;
};
struct PackedArray {
    packing::TextAt name;
    packing::TextAt help;
    std::int32_t target_kind;
    packing::Range elements;
};

// dynamic_variables: element 1 follows CURROUTPASSIGN, element 2 index 12.
struct DynamicElementDef {
    std::int16_t index;
    const char* index_var;  // nullptr: use fixed_index
    std::int16_t fixed_index;
    const char* nothing_text;
    const char* description;
    const char* help;
};
struct DynamicArrayDef {
    const char* name;
    const char* help;
    const char* source_array;  // the array the elements are taken from
    std::initializer_list<DynamicElementDef> elements;
};
struct PackedDynamicElement {
    std::int16_t index;
    std::int16_t fixed_index;
    packing::TextAt index_var;
    packing::TextAt nothing_text;
    packing::TextAt description;
    packing::TextAt help;
};
struct PackedDynamicArray {
    packing::TextAt name;
    packing::TextAt help;
    packing::TextAt source_array;
    packing::Range elements;
};
inline constexpr std::uint8_t kDynamicRow = 0xff;  // row_of: dynamic_variables
struct ArrayTable {
    std::span<const char> pool;
    std::span<const PackedArray> arrays;
    std::span<const PackedElement> elements;
    const PackedDynamicArray* dynamic;
    std::span<const PackedDynamicElement> dynamic_elements;
    std::span<const std::uint8_t> row_of;  // by position in the registration list

    const char* text(packing::TextAt at) const { return packing::textAt(pool.data(), at); }
};
ArrayTable arrayTable();

struct MemberDef {
    const char* name;
    const char* target;  // a variable
    const char* description;
    const char* help;
};

struct CollectionDef {
    const char* name;
    const char* label;  // nullptr: Label is not set
    std::initializer_list<MemberDef> members;
};

// The collections as packed at compile time (collections.cpp).
struct PackedMember {
    packing::TextAt name;
    packing::TextAt target;
    packing::TextAt description;
    packing::TextAt help;
};
struct PackedCollection {
    packing::TextAt name;
    packing::TextAt label;
    packing::Range members;
};
struct CollectionTable {
    std::span<const char> pool;
    std::span<const PackedCollection> collections;
    std::span<const PackedMember> members;

    const char* text(packing::TextAt at) const { return packing::textAt(pool.data(), at); }
};
CollectionTable collectionTable();

}  // namespace zeb::arrays
