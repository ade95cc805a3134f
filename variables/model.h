// The shape of a variable's description: one constant row per variable, read
// by one engine (engine.cpp). Rows live in one source per function block.
//
// Texts are multilingual texts, stored byte for byte as the kernel receives
// them. A null pointer means "not set": the engine makes no call for it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace zeb::vars {

class Reader;

// A condition on values that the kernel holds. Evaluated at request time,
// reading every variable it names anew.
using Cond = bool (*)(Reader&);

// The validity rule of a variable that is always valid.
bool always(Reader&);

// Type codes of the kernel's type object.
enum TypeCode : std::int32_t {
    kFloat = 0,
    kInteger = 2,
    kUnsigned = 3,
    kEnumerated = 4,
    kBitEnumerated = 5,
    kIndex = 6,
    kAscii = 7,
    kPackedAscii = 8,
    kDate = 11,
};

// Class flag indexes.
enum ClassFlag : std::int8_t {
    kClass2 = 2,
    kClass4 = 4,
    kHart = 7,
    kClass8 = 8,
    kDynamic = 9,
    kDiagnostic = 10,
    kLocal = 12,
};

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
    ReadWrite,  // clear, then Read, then Write (Write only while `writable` holds, if given)
};

struct EnumRow {
    std::int32_t value;
    const char* description;
    const char* help = "";
    Cond when = nullptr;  // the row is offered only while this holds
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

// A number of a range: absent, whole or real.
struct Num {
    enum Kind : std::uint8_t { None, Int, Real } kind = None;
    double value = 0;
};
constexpr Num integer(std::int32_t v) { return Num{Num::Int, static_cast<double>(v)}; }
constexpr Num real(double v) { return Num{Num::Real, v}; }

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

// Unit texts of one unit variable: the text per code, codes ascending.
struct UnitCode {
    std::int16_t code;
    const char* text;
};
struct UnitTable {
    const char* variable;  // the unit variable whose value selects the text
    std::initializer_list<UnitCode> codes;
};
// For units that depend on an assignment: reads the assignment and returns
// the table to follow (nullptr: no table, the unit text stays empty).
using UnitChain = const UnitTable* (*)(Reader&);

struct UnitDef {
    const char* constant = nullptr;
    const UnitTable* table = nullptr;
    UnitChain chain = nullptr;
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
    Cond writable = nullptr;  // with ReadWrite: Write only while this holds
    UnitDef unit{};
    std::initializer_list<ActionList> actions = {};
    bool actions_after_label = false;  // the one variable that sets its list right after the label
    TypeDef type{kAscii};
    // Validity rule: nullptr for none (Valid left as the kernel holds it),
    // `always`, or a condition.
    Cond valid = nullptr;
};

// The tables of each function block, and the lookup over all of them.
struct Block {
    const VariableDef* begin;
    const VariableDef* end;
};
const VariableDef* findVariable(std::string_view name);

}  // namespace zeb::vars
