// The shape of a variable's description: one constant row per variable, read
// by one engine (engine.cpp). Rows live in one source per function block,
// which packs them at compile time (packed.h): the engine reads the packed form.
//
// Texts are multilingual texts, stored byte for byte as the kernel receives
// them. A null pointer means "not set": the engine makes no call for it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "kernel/codes.h"

namespace zeb::vars {

class Reader;

// A condition on values that the kernel holds. Evaluated at request time,
// reading every variable it names anew.
using Cond = bool (*)(Reader&);

// The validity rule of a variable that is always valid (validity.h holds
// every variable's rule).
bool always(Reader&);

// Which handler shape the engine follows.
enum class Style : std::uint8_t {
    // Device-specific variables: Valid, classes, label, handling, unit text,
    // method lists, type.
    Device,
    // HART universal variables and the generator's helpers: Valid untouched;
    // help, label, handling, classes, unit text, type, method lists.
    Universal,
};

enum class Handling : std::uint8_t {
    Untouched,  // the kernel's default stays
    Read,       // clear, then Read
    Write,      // clear, then Write only
    ReadWrite,  // clear, then Read, then Write (Write only while `writable` holds, if given;
                // the condition is read right after clearing, before Read is set)
    ByRule,     // clear, then the flags that `handling_rule` chooses, Read before Write
};

// Which handling flags a rule sets.
struct HandlingFlags {
    bool read;
    bool write;
};
using HandlingRule = HandlingFlags (*)(Reader&);

struct EnumRow {
    std::int32_t value;
    const char* description;
    const char* help = "";
    Cond when = nullptr;  // the row is offered only while this holds
    // The row is offered exactly when the row before it was: one condition
    // for a group of rows, evaluated once, on the group's first row.
    bool with_previous = false;
};

struct OutputClassDef {
    std::int32_t kind;
    bool flag0;
    bool flag1;
};

struct BitRow {
    std::int32_t mask;
    const char* description;
    std::initializer_list<std::int32_t> status = {};  // status class flags, in setting order
    std::initializer_list<OutputClassDef> outputs = {};
};

// A unit code with its text (a unit text, or the description of a unit
// variable's row). Tables list the codes ascending.
struct UnitCode {
    std::int16_t code;
    const char* text;
};

// A number of a range: absent, whole, real, or a variable's current value
// times a factor (a double product, the variable read once for the bound).
struct Num {
    enum Kind : std::uint8_t { None, Int, Real, Scaled } kind = None;
    double value = 0;                // the number, or the factor of Scaled
    const char* variable = nullptr;  // Scaled: the variable whose value is scaled
};
constexpr Num integer(std::int32_t v) { return Num{Num::Int, static_cast<double>(v)}; }
constexpr Num real(double v) { return Num{Num::Real, v}; }
constexpr Num scaled(const char* variable, double factor) { return Num{Num::Scaled, factor, variable}; }

struct TypeDef {
    TypeCode code;
    std::int16_t size = 0;  // 0: Size is not set
    // Arithmetic types: the variable's own formats, set after the "%G" defaults.
    const char* display = nullptr;
    const char* edit = nullptr;
    Num min{};
    Num max{};
    double second_scaling = 0;  // set again at the very end when not 0
    // Enumerations.
    std::int32_t max_enum = -1;  // MaxEnumValue; -1: not set
    std::int32_t max_bit_mask = -1;
    std::initializer_list<EnumRow> rows = {};
    // Rows that are the codes of a unit table: each code with its text.
    std::span<const UnitCode> unit_rows = {};
    // Rows copied from a code-table variable: these values, in this order.
    const char* copy_from = nullptr;
    std::initializer_list<std::int32_t> copy_values = {};
    std::initializer_list<BitRow> bit_rows = {};
    // Bit rows copied from an enumerated table variable: one per value, the
    // value used as mask.
    const char* copy_bits_from = nullptr;
    std::initializer_list<std::int32_t> copy_bit_values = {};
    // Index variables: the item array they index.
    const char* indexed_array = nullptr;
};

// The unit texts that follow one unit variable. The unit variable is read
// once and its value compared with the codes in turn.
struct UnitTable {
    const char* variable;  // the unit variable whose value selects the text
    std::span<const UnitCode> codes;
};

// A unit that follows an assignment: an optional gate (the gate variable
// must equal `gate_value`), then a selector whose value picks the table of
// the first equal case. A case without a table sets the empty text again.
// Gate and selector are each read once; a failed gate, a selector value
// without a case or a unit code without a text leave the unit text empty.
struct UnitCase {
    std::int16_t value;
    const UnitTable* table;
};
struct UnitRule {
    const char* gate = nullptr;
    std::int16_t gate_value = 0;
    const char* selector = nullptr;
    std::initializer_list<UnitCase> cases;
};

// At most one of the three: a constant text, a table, or a rule. A table or
// a rule sets the empty text first.
struct UnitDef {
    const char* constant = nullptr;
    const UnitTable* table = nullptr;
    const UnitRule* rule = nullptr;
};

enum class ActionKind : std::uint8_t { PreEdit, PostEdit, PostRead, PostWrite };

struct ActionList {
    ActionKind kind;
    std::initializer_list<const char*> methods;  // in adding order
};

struct VariableDef {
    const char* name;
    Style style = Style::Device;
    const char* label = nullptr;
    const char* help = nullptr;
    std::initializer_list<ClassFlag> classes = {};  // empty: classes untouched
    Handling handling = Handling::Untouched;
    Cond writable = nullptr;               // with ReadWrite: Write only while this holds
    HandlingRule handling_rule = nullptr;  // with ByRule
    UnitDef unit{};
    std::initializer_list<ActionList> actions = {};
    bool actions_after_label = false;  // the one variable that sets its list right after the label
    TypeDef type{kAscii};
    // The validity rule is not part of the row: every variable's rule,
    // including those of variables whose attributes follow later, is in one
    // table (validity.h), read by both the attribute and the validity request.
};

}  // namespace zeb::vars
