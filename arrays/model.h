// Item arrays and collections as constant rows, read by one engine each
// (engine.cpp). `dynamic_variables`, whose elements are bound at request
// time, has its own handler.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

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

std::span<const ArrayDef> arrayTable();  // the seven fixed arrays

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
const DynamicArrayDef& dynamicVariables();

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

std::span<const CollectionDef> collectionTable();

}  // namespace zeb::arrays
