// The shape of a command's description: constant rows, packed at compile time
// and read by one engine (engine.cpp). Items are listed in wire order; the engine adds them to the
// kernel's lists last-first.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "kernel/codes.h"
#include "support/packing.h"

namespace zeb::cmds {

enum class ItemKind : std::uint8_t {
    Constant,  // a byte on the wire
    Variable,  // a variable's value
    Element,   // the element of `array` that the index variable `index_var` selects
    Member,    // member `member` of element `element` of `array`
};

struct DataItemDef {
    ItemKind kind;
    std::int16_t constant = 0;           // Constant
    const char* name = nullptr;          // Variable
    std::int32_t mask = 0;               // Variable
    bool is_index = false;               // Variable: IsIndex
    bool is_info = false;                // Variable: IsInfo
    const char* array = nullptr;         // Element, Member
    const char* index_var = nullptr;     // Element
    std::int16_t element = 0;            // Member: the constant element index
    const char* member = nullptr;        // Member
    const char* nothing_text = nullptr;  // Element, Member: message when nothing resolves
    const char* kind_text = nullptr;     // Member: message when the member is no variable
};

struct TransactionDef {
    std::int16_t number;
    std::initializer_list<DataItemDef> request;  // wire order
    std::initializer_list<DataItemDef> reply;    // wire order, response_code and device_status first
};

struct ResponseCodeDef {
    std::int16_t code;
    ResponseType type;
    const char* description;
};

struct CommandDef {
    const char* name;
    std::int16_t number;
    Operation operation;
    std::initializer_list<TransactionDef> transactions;  // ascending number
    std::initializer_list<ResponseCodeDef> codes;        // ascending code
};

// The commands as packed at compile time (table.cpp): texts are offsets into
// `pool`, lists ranges of the other arrays.
struct PackedItem {
    ItemKind kind;
    bool is_index;
    bool is_info;
    std::int16_t constant;
    std::int16_t element;
    std::int32_t mask;
    packing::TextAt name;
    packing::TextAt array;
    packing::TextAt index_var;
    packing::TextAt member;
    packing::TextAt nothing_text;
    packing::TextAt kind_text;
};
struct PackedTransaction {
    std::int16_t number;
    packing::Range request;  // of items
    packing::Range reply;    // of items
};
struct PackedResponseCode {
    std::int16_t code;
    std::int32_t type;
    packing::TextAt description;
};
struct PackedCommand {
    packing::TextAt name;
    std::int16_t number;
    std::int32_t operation;
    packing::Range transactions;
    packing::Range codes;
};
struct CommandTable {
    std::span<const char> pool;
    std::span<const PackedCommand> commands;
    std::span<const PackedTransaction> transactions;
    std::span<const PackedItem> items;
    std::span<const PackedResponseCode> codes;

    const char* text(packing::TextAt at) const { return packing::textAt(pool.data(), at); }
};
CommandTable commandTable();

}  // namespace zeb::cmds
