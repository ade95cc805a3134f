// The shape of a menu's description: constant rows read by one engine
// (engine.cpp). Entries are listed in display order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "arrays/member_binding.h"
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

std::span<const MenuDef> menuTable();

}  // namespace zeb::menus
