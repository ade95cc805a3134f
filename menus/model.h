// The shape of a menu's description: constant rows, packed at compile time
// and read by one engine (engine.cpp). Entries are listed in display order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "arrays/member_binding.h"
#include "support/packing.h"
#include "variables/model.h"

namespace zeb::menus {

enum class EntryKind : std::uint8_t {
    Variable,
    Menu,
    Method,
    ElementMember,     // a member of an item array's element (`binding`)
    CollectionMember,  // member `name` of collection `collection`
};

struct EntryDef {
    EntryKind kind;
    const char* name = nullptr;                      // the target item; the member's name for CollectionMember
    bool qualifier0 = false;                         // Qualifier(0) set to true
    bool qualifier1 = false;                         // Qualifier(1) set to true
    vars::Cond when = nullptr;                       // the entry is shown only while this holds
    const arrays::ElementMember* binding = nullptr;  // ElementMember
    const char* collection = nullptr;                // CollectionMember
};

struct MenuDef {
    const char* name;
    const char* label;  // nullptr: Label is not set
    std::initializer_list<EntryDef> entries;
};

// The menus as packed at compile time (table.cpp): texts are offsets into
// `pool`, lists ranges of `entries`, conditions indexes into `conds`.
struct PackedBinding {
    packing::TextAt array;
    std::int16_t element;
    packing::TextAt member;
    packing::TextAt nothing_text;
    packing::TextAt kind_text;
};
struct PackedEntry {
    EntryKind kind;
    bool qualifier0;
    bool qualifier1;
    std::uint8_t when;     // of conds, or kNoFunction
    std::int16_t binding;  // of bindings, or -1
    packing::TextAt name;
    packing::TextAt collection;
};
struct PackedMenu {
    packing::TextAt name;
    packing::TextAt label;
    packing::Range entries;
};
struct MenuTable {
    std::span<const char> pool;
    std::span<const PackedMenu> menus;
    std::span<const PackedEntry> entries;
    std::span<const PackedBinding> bindings;
    std::span<const vars::Cond> conds;

    const char* text(packing::TextAt at) const { return packing::textAt(pool.data(), at); }
};
MenuTable menuTable();

}  // namespace zeb::menus
