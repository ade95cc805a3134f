// The codes that the kernel's object model carries as numbers: item kinds,
// type codes, class flags, handling flags, command operations, data item
// types, response code types and output classes. One list per family,
// X(enumerator, code, name, meaning); the enumerations below, the
// component's rows, the reference kernel and ddhost's legend are all views of
// these lists, so a code is written in exactly one place.
#pragma once

#include <cstdint>

// Kinds of registered items (IDDItemRef::get_Kind).
#define ZEB_ITEM_KINDS(X)                                                       \
    X(kKindVariable, 0, "variable", "a device or host variable")                \
    X(kKindCommand, 1, "command", "a HART command")                             \
    X(kKindMenu, 2, "menu", "a menu")                                           \
    X(kKindEditDisplay, 3, "edit_display", "an edit display (none registered)") \
    X(kKindMethod, 4, "method", "a method")                                     \
    X(kKindRelation, 5, "relation", "a refresh relation")                       \
    X(kKindArray, 8, "array", "an item array")                                  \
    X(kKindCollection, 9, "collection", "a collection")

// Type codes of a variable's type object (IDDTypeSpec::put_TypeCode).
#define ZEB_TYPE_CODES(X)                                                     \
    X(kFloat, 0, "Float", "a real number")                                    \
    X(kInteger, 2, "Integer", "a signed whole number")                        \
    X(kUnsigned, 3, "Unsigned", "an unsigned whole number")                   \
    X(kEnumerated, 4, "Enumerated", "one value of a list of rows")            \
    X(kBitEnumerated, 5, "BitEnumerated", "bit flags, one row per mask")      \
    X(kIndex, 6, "Index", "an index into an item array")                      \
    X(kAscii, 7, "Ascii", "a text")                                           \
    X(kPackedAscii, 8, "PackedAscii", "a text packed six bits per character") \
    X(kDate, 11, "Date", "a date")

// Class flag indexes of a variable or bit row (IDDVarClassFlags::put_Flag).
#define ZEB_CLASS_FLAGS(X)                                                           \
    X(kClass2, 2, "class 2", "device-specific parameter")                            \
    X(kClass4, 4, "class 4", "transfer function")                                    \
    X(kHart, 7, "Hart", "HART identity and response value")                          \
    X(kClass8, 8, "class 8", "device identification and status value")               \
    X(kDynamic, 9, "Dynamic", "changes by itself (measured values, totals, status)") \
    X(kDiagnostic, 10, "Diagnostic", "diagnostic value")                             \
    X(kLocal, 12, "Local", "held by the kernel only, never transferred")

// Handling flag indexes of a variable (IDDVariable::put_Handling).
#define ZEB_HANDLING_FLAGS(X)                                               \
    X(kHandlingWrite, 0, "write", "the value may be written to the device") \
    X(kHandlingRead, 1, "read", "the value may be read from the device")

// Operations of a command (IDDHartCommand::put_Operation).
#define ZEB_OPERATIONS(X)                                                       \
    X(kOperationRead, 0, "read", "the reply brings values of device variables") \
    X(kOperationWrite, 1, "write", "the request carries values to the device")  \
    X(kOperationCommand, 2, "command", "the device carries out a command")

// Types of a command's data item (IDDDataItem::put_ItemType).
#define ZEB_DATA_ITEM_TYPES(X)                              \
    X(kDataItemConstant, 0, "constant", "a constant value") \
    X(kDataItemVariable, 1, "variable", "a variable's value")

// Types of a response code (IDDResponseCode::put_Type).
#define ZEB_RESPONSE_TYPES(X)                                                   \
    X(kResponseSuccess, 0, "success", "no error")                               \
    X(kResponseWarning, 2, "warning", "done, with a warning")                   \
    X(kResponseDataEntryError, 3, "data entry error", "a value was refused")    \
    X(kResponseModeError, 4, "mode error", "not possible in the device's mode") \
    X(kResponseMiscError, 6, "miscellaneous error", "another error")

// Kinds of an output class of a bit row (IDDOutputClass::put_Kind).
#define ZEB_OUTPUT_KINDS(X)                                                                      \
    X(kOutputProcessVariables, 0, "process variables", "the row is about the process variables") \
    X(kOutputAnalog1, 2, "analog output 1", "the row is about analog output 1")

// Flag indexes of an output class (IDDOutputClass::put_Flag).
#define ZEB_OUTPUT_FLAGS(X)                                    \
    X(kOutputFixed, 0, "fixed", "the output is in fixed mode") \
    X(kOutputNotGood, 1, "not good", "the value is not good")

namespace zeb {

#define ZEB_CODE_ENUMERATOR(e, code, name, meaning) e = code,

enum ItemKind : std::int32_t { ZEB_ITEM_KINDS(ZEB_CODE_ENUMERATOR) };
enum TypeCode : std::int32_t { ZEB_TYPE_CODES(ZEB_CODE_ENUMERATOR) };
enum ClassFlag : std::int8_t { ZEB_CLASS_FLAGS(ZEB_CODE_ENUMERATOR) };
enum HandlingFlag : std::int32_t { ZEB_HANDLING_FLAGS(ZEB_CODE_ENUMERATOR) };
enum Operation : std::int32_t { ZEB_OPERATIONS(ZEB_CODE_ENUMERATOR) };
enum DataItemType : std::int32_t { ZEB_DATA_ITEM_TYPES(ZEB_CODE_ENUMERATOR) };
enum ResponseType : std::int32_t { ZEB_RESPONSE_TYPES(ZEB_CODE_ENUMERATOR) };
enum OutputKind : std::int32_t { ZEB_OUTPUT_KINDS(ZEB_CODE_ENUMERATOR) };
enum OutputFlag : std::int32_t { ZEB_OUTPUT_FLAGS(ZEB_CODE_ENUMERATOR) };

#undef ZEB_CODE_ENUMERATOR

// The largest class flag index and method class flag index that a clearing
// of all flags writes.
inline constexpr std::int32_t kLastClassFlag = 12;
inline constexpr std::int32_t kLastMethodClassFlag = 10;

// Type codes whose values are texts.
constexpr bool isTextType(std::int32_t code) { return code == kAscii || code == kPackedAscii || code == kDate; }

}  // namespace zeb
