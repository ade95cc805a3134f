// The packed form of the variable rows: what reaches the library. The rows are
// written as VariableDef (model.h), readable, with their texts in place; a
// constant evaluation packs a block's rows into plain numbers: each text an
// offset into the block's one text pool, each list a range of one array of
// the block, each condition and handling rule an index into the block's small
// table of functions. No packed row holds a pointer, so the loader has nothing
// to write into the tables when it loads the library.
//
//   written:  {.name = "HMIDAMPING", .label = "|en|DISPLAY DAMPING|de|...", .classes = {kClass2}, ...}
//   packed:   {.name = 3431, .label = 3442, .classes = {.at = 9, .count = 1}, ...}
// (docs/architecture.md shows the whole row.)
//
// The same packing runs at run time on rows that tests make (packRows).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "shell/name_index.h"
#include "shell/name_lists.h"
#include "support/packing.h"
#include "variables/model.h"

namespace zeb::vars {

namespace packing {
using namespace zeb::packing;
}  // namespace packing

using packing::kNoFunction;
using packing::kNoText;
using packing::Range;
using packing::TextAt;

struct PackedEnumRow {
    std::int32_t value;
    TextAt description;
    TextAt help;
    std::uint8_t when;  // condition index, or kNoFunction
    bool with_previous;
};

struct PackedBitRow {
    std::int32_t mask;
    TextAt description;
    Range status;   // of ints
    Range outputs;  // of outputs
};

struct PackedUnitCode {
    std::int16_t code;
    TextAt text;
};

struct PackedUnitTable {
    TextAt variable;
    Range codes;
};

struct PackedUnitCase {
    std::int16_t value;
    std::int16_t table;  // -1: no table
};

struct PackedUnitRule {
    TextAt gate;
    std::int16_t gate_value;
    TextAt selector;
    Range cases;
};

struct PackedNum {
    Num::Kind kind;
    double value;
    TextAt variable;
};

struct PackedAction {
    ActionKind kind;
    Range methods;  // of texts
};

struct PackedType {
    TypeCode code;
    std::int16_t size;
    TextAt display;
    TextAt edit;
    PackedNum min;
    PackedNum max;
    double second_scaling;
    std::int32_t max_enum;
    std::int32_t max_bit_mask;
    Range rows;       // of enums
    Range unit_rows;  // of codes
    TextAt copy_from;
    Range copy_values;  // of ints
    Range bit_rows;     // of bits
    TextAt copy_bits_from;
    Range copy_bit_values;  // of ints
    TextAt indexed_array;
};

struct PackedVariable {
    TextAt name;
    Style style;
    TextAt label;
    TextAt help;
    Range classes;  // of ints
    Handling handling;
    std::uint8_t writable;       // condition index, or kNoFunction
    std::uint8_t handling_rule;  // handling rule index, or kNoFunction
    TextAt unit_constant;
    std::int16_t unit_table;  // -1: none
    std::int16_t unit_rule;   // -1: none
    Range actions;
    bool actions_after_label;
    PackedType type;
};

// A packed block as the engine reads it, wherever its arrays are.
struct BlockView {
    std::span<const char> pool;
    std::span<const PackedVariable> rows;
    std::span<const PackedEnumRow> enums;
    std::span<const PackedBitRow> bits;
    std::span<const std::int32_t> ints;
    std::span<const OutputClassDef> outputs;
    std::span<const PackedUnitCode> codes;
    std::span<const PackedUnitTable> tables;
    std::span<const PackedUnitCase> cases;
    std::span<const PackedUnitRule> rules;
    std::span<const PackedAction> actions;
    std::span<const TextAt> texts;
    std::span<const Cond> conds;
    std::span<const HandlingRule> handlers;
    // Which variables of the registration list the block holds, one bit per
    // position; the held ones before each word; the row of each held one, in
    // the list's order. Empty in a block packed at run time.
    std::span<const std::uint64_t> held;
    std::span<const std::uint16_t> held_before;
    std::span<const std::uint8_t> row_of_held;

    const char* text(TextAt at) const { return packing::textAt(pool.data(), at); }
    // The row of the variable at a position of the registration list, or -1
    // when the block does not hold it.
    int rowAt(std::size_t position) const {
        const std::size_t word = position / 64;
        if (word >= held.size()) return -1;
        const std::uint64_t bit = std::uint64_t{1} << (position % 64);
        if (!(held[word] & bit)) return -1;
        return row_of_held[held_before[word] + static_cast<std::size_t>(std::popcount(held[word] & (bit - 1)))];
    }
    template <class T>
    static std::span<const T> of(std::span<const T> all, Range r) {
        return packing::of(all, r);
    }
    std::size_t size() const { return rows.size(); }
    const char* name(std::size_t i) const { return text(rows[i].name); }
};

namespace packing {

// The block being packed, in growing arrays (constant evaluation allows them
// as long as nothing of them outlives it).
struct Builder {
    Pool pool;
    std::vector<PackedVariable> rows;
    std::vector<PackedEnumRow> enums;
    std::vector<PackedBitRow> bits;
    std::vector<std::int32_t> ints;
    std::vector<OutputClassDef> outputs;
    std::vector<PackedUnitCode> codes;
    std::vector<PackedUnitTable> tables;
    std::vector<PackedUnitCase> cases;
    std::vector<PackedUnitRule> rules;
    std::vector<PackedAction> actions;
    std::vector<TextAt> texts;
    std::vector<Cond> conds;
    std::vector<HandlingRule> handlers;
    std::vector<const UnitTable*> table_of;  // which table each packed table is
    std::vector<const UnitRule*> rule_of;

    constexpr TextAt text(const char* t) { return pool.add(t); }
    template <class T>
    static constexpr Range range(std::size_t from, const std::vector<T>& v) {
        return Range{static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(v.size() - from)};
    }
    template <class F>
    static constexpr std::uint8_t function(std::vector<F>& table, F f) {
        return indexOf(table, f);
    }
    template <class List>
    constexpr Range numbers(const List& list) {
        const std::size_t from = ints.size();
        for (auto v : list) ints.push_back(static_cast<std::int32_t>(v));
        return range(from, ints);
    }
    constexpr Range unitCodes(std::span<const UnitCode> list) {
        const std::size_t from = codes.size();
        for (const UnitCode& c : list) codes.push_back({c.code, text(c.text)});
        return range(from, codes);
    }
    constexpr std::int16_t table(const UnitTable* t) {
        if (!t) return -1;
        for (std::size_t i = 0; i < table_of.size(); ++i)
            if (table_of[i] == t) return static_cast<std::int16_t>(i);
        const TextAt variable = text(t->variable);
        const Range r = unitCodes(t->codes);
        table_of.push_back(t);
        tables.push_back({variable, r});
        return static_cast<std::int16_t>(tables.size() - 1);
    }
    constexpr std::int16_t rule(const UnitRule* u) {
        if (!u) return -1;
        for (std::size_t i = 0; i < rule_of.size(); ++i)
            if (rule_of[i] == u) return static_cast<std::int16_t>(i);
        std::vector<PackedUnitCase> mine;
        for (const UnitCase& c : u->cases) mine.push_back({c.value, table(c.table)});
        const std::size_t from = cases.size();
        for (const PackedUnitCase& c : mine) cases.push_back(c);
        rule_of.push_back(u);
        rules.push_back({text(u->gate), u->gate_value, text(u->selector), range(from, cases)});
        return static_cast<std::int16_t>(rules.size() - 1);
    }
    constexpr PackedNum num(const Num& n) { return {n.kind, n.value, text(n.variable)}; }

    constexpr PackedType type(const TypeDef& t) {
        PackedType p{};
        p.code = t.code;
        p.size = t.size;
        p.display = text(t.display);
        p.edit = text(t.edit);
        p.min = num(t.min);
        p.max = num(t.max);
        p.second_scaling = t.second_scaling;
        p.max_enum = t.max_enum;
        p.max_bit_mask = t.max_bit_mask;
        std::vector<PackedEnumRow> rowsHere;
        for (const EnumRow& r : t.rows)
            rowsHere.push_back({r.value, text(r.description), text(r.help), function(conds, r.when), r.with_previous});
        std::size_t from = enums.size();
        for (const PackedEnumRow& r : rowsHere) enums.push_back(r);
        p.rows = range(from, enums);
        p.unit_rows = unitCodes(t.unit_rows);
        p.copy_from = text(t.copy_from);
        p.copy_values = numbers(t.copy_values);
        std::vector<PackedBitRow> bitsHere;
        for (const BitRow& b : t.bit_rows) {
            const std::size_t at = outputs.size();
            for (const OutputClassDef& o : b.outputs) outputs.push_back(o);
            bitsHere.push_back({b.mask, text(b.description), numbers(b.status), range(at, outputs)});
        }
        from = bits.size();
        for (const PackedBitRow& b : bitsHere) bits.push_back(b);
        p.bit_rows = range(from, bits);
        p.copy_bits_from = text(t.copy_bits_from);
        p.copy_bit_values = numbers(t.copy_bit_values);
        p.indexed_array = text(t.indexed_array);
        return p;
    }

    constexpr void add(const VariableDef& d) {
        PackedVariable p{};
        p.name = text(d.name);
        p.style = d.style;
        p.label = text(d.label);
        p.help = text(d.help);
        p.classes = numbers(d.classes);
        p.handling = d.handling;
        p.writable = function(conds, d.writable);
        p.handling_rule = function(handlers, d.handling_rule);
        p.unit_constant = text(d.unit.constant);
        p.unit_table = table(d.unit.table);
        p.unit_rule = rule(d.unit.rule);
        std::vector<PackedAction> mine;
        for (const ActionList& a : d.actions) {
            const std::size_t from = texts.size();
            for (const char* m : a.methods) texts.push_back(text(m));
            mine.push_back({a.kind, range(from, texts)});
        }
        const std::size_t from = actions.size();
        for (const PackedAction& a : mine) actions.push_back(a);
        p.actions = range(from, actions);
        p.actions_after_label = d.actions_after_label;
        p.type = type(d.type);
        rows.push_back(p);
    }

    // What the library keeps: every list but the functions (the only pointers).
    constexpr auto lists() const {
        return std::tie(pool.bytes, rows, enums, bits, ints, outputs, codes, tables, cases, rules, actions, texts);
    }
    // The block as packed so far, read in place (a block packed at run time).
    BlockView view() const {
        return zeb::packing::view<BlockView>(lists(), conds, handlers, std::span<const std::uint64_t>{},
                                             std::span<const std::uint16_t>{}, std::span<const std::uint8_t>{});
    }
};

constexpr Builder build(std::span<const VariableDef> rows) {
    Builder b;
    for (const VariableDef& d : rows) b.add(d);
    return b;
}

// The functions that a packed block names, each once, in the order build()
// finds them, without the rest.
struct FunctionsBuilder {
    std::vector<Cond> conds;
    std::vector<HandlingRule> handlers;

    constexpr auto lists() const { return std::tie(conds, handlers); }
};
constexpr FunctionsBuilder functions(std::span<const VariableDef> rows) {
    FunctionsBuilder b;
    for (const VariableDef& d : rows) {
        indexOf(b.conds, d.writable);
        indexOf(b.handlers, d.handling_rule);
        for (const EnumRow& r : d.type.rows) indexOf(b.conds, r.when);
    }
    return b;
}

// Where a block's rows are in the registration list (BlockView::held…),
// and whether each row names a registered variable and none twice.
inline constexpr std::size_t kListWords = (std::size(shell::lists::kVariables) + 63) / 64;
template <std::size_t N>
struct Positions {
    std::array<std::uint64_t, kListWords> held{};
    std::array<std::uint16_t, kListWords> held_before{};
    std::array<std::uint8_t, N> row_of_held{};
    bool registered = true;
};
template <std::size_t N>
constexpr Positions<N> positions(const VariableDef (&rows)[N]) {
    static_assert(N < 0xff, "rows are 8-bit");
    Positions<N> p;
    std::array<int, N> at{};
    for (std::size_t r = 0; r < N; ++r) {
        at[r] = shell::positionIn(shell::lists::kVariables, rows[r].name);
        if (at[r] < 0) return p.registered = false, p;
        const std::uint64_t bit = std::uint64_t{1} << (at[r] % 64);
        if (p.held[at[r] / 64] & bit) return p.registered = false, p;
        p.held[at[r] / 64] |= bit;
    }
    for (std::size_t w = 1; w < kListWords; ++w)
        p.held_before[w] = static_cast<std::uint16_t>(p.held_before[w - 1] + std::popcount(p.held[w - 1]));
    for (std::size_t r = 0; r < N; ++r) {
        const auto w = static_cast<std::size_t>(at[r] / 64);
        const std::uint64_t below = (std::uint64_t{1} << (at[r] % 64)) - 1;
        p.row_of_held[p.held_before[w] + static_cast<std::size_t>(std::popcount(p.held[w] & below))] =
            static_cast<std::uint8_t>(r);
    }
    return p;
}

template <class Packed, class Functions, std::size_t N>
BlockView view(const Packed& packed, const Functions& functions, const Positions<N>& positions) {
    const auto& [conds, handlers] = functions;
    return zeb::packing::view<BlockView>(packed, conds, handlers, std::span<const std::uint64_t>(positions.held),
                                         std::span<const std::uint16_t>(positions.held_before),
                                         std::span<const std::uint8_t>(positions.row_of_held));
}

}  // namespace packing

}  // namespace zeb::vars

// Packs the rows of one block at compile time and defines `function`, which
// gives the packed block. The readable rows are read by the constant
// evaluation only: they do not reach the library.
#define ZEB_VARIABLE_BLOCK(function, rows)                                                          \
    namespace {                                                                                     \
    constexpr auto rows##Build() { return ::zeb::vars::packing::build(rows); }                      \
    constexpr auto rows##FunctionsBuild() { return ::zeb::vars::packing::functions(rows); }         \
    constexpr auto rows##Packed = ::zeb::packing::frozen<rows##Build>();                            \
    constexpr auto rows##Functions = ::zeb::packing::frozen<rows##FunctionsBuild>();                \
    constexpr auto rows##Positions = ::zeb::vars::packing::positions(rows);                         \
    static_assert(rows##Positions.registered, "a row of " #rows " is not registered, or is twice"); \
    }                                                                                               \
    ::zeb::vars::BlockView function() {                                                             \
        return ::zeb::vars::packing::view(rows##Packed, rows##Functions, rows##Positions);          \
    }
