// A simulated field device. It answers the commands of the description from
// the layouts that the component gives (fields in wire order), keeps its
// parameters in a value image, and answers with the response codes that each
// command declares. It knows nothing of the kernel's objects: whoever builds
// it hands it plain layouts, parameter tables and limits.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/codes.h"
#include "kernel/variant.h"

namespace zeb::device {

// One field of a request or a reply.
struct Field {
    bool constant = false;
    std::int16_t value = 0;  // constant fields
    std::string name;        // variable fields; empty when no variable is bound
    bool index = false;
    bool info = false;
    std::int32_t mask = 0;
};

struct TransactionLayout {
    std::int16_t number = 0;
    std::vector<Field> request, reply;
};

struct ResponseCode {
    std::int16_t code = 0;
    std::int32_t type = 0;
    std::string description;  // multilingual
};

struct CommandLayout {
    std::string name;
    std::int16_t number = 0;
    std::int32_t operation = kOperationRead;
    std::vector<TransactionLayout> transactions;
    std::vector<ResponseCode> codes;

    const TransactionLayout* transaction(std::int16_t n) const;
    bool declares(std::int16_t code) const;
    const ResponseCode* code(std::int16_t c) const;
};

enum class ValueKind { Integer, Float, Text };

// What a parameter accepts.
struct Limits {
    ValueKind kind = ValueKind::Integer;
    std::optional<double> min, max;
    std::optional<std::vector<std::int32_t>> rows;  // enumerations: the values accepted
    // Enumerations whose rows follow the device's state: any whole number
    // from 0 up to this value is a code the device knows.
    std::optional<std::int32_t> maxRow;
};

// A value that the device checks in a base unit of its own: the value
// written is in the unit that the selector variable holds at that moment,
// converted with that unit's factor. A unit without a factor is not checked.
struct UnitRange {
    std::string selector;                   // the unit variable
    std::map<std::int32_t, double> toBase;  // unit code -> base units per unit
    std::optional<double> min, max;         // in the base unit
};

// The device's own measuring range: the mass-flow values it checks against
// the largest flow its sensor measures (2000 t/h either way), whatever
// mass-flow unit (SYSUNITMASSFLOW) is selected.
std::map<std::string, UnitRange> measuringRanges();

// Parameter group (1 for commands 174/175, 2 for 176/177) and sub-index.
using TableKey = std::pair<int, int>;
// The parameter group of an array-member command, or 0 for any other.
int parameterGroup(std::int16_t command);

struct Description {
    std::vector<CommandLayout> commands;
    std::map<TableKey, std::map<std::int32_t, std::string>> parameters;  // number -> variable
    std::map<std::string, Limits> limits;                                // by variable
    std::map<std::string, UnitRange> unitRanges;                         // by variable
};

using Image = std::map<std::string, Var>;

// A request as it goes on the wire: the values of the request fields in
// wire order (constants included).
struct Request {
    std::int16_t command = 0;
    std::int16_t transaction = 0;
    std::vector<Var> values;
    // The transaction's layout as the host computed it, for a device that
    // needs the fields to put the values on the wire (and read the reply).
    const TransactionLayout* layout = nullptr;
};

// The reply's values in wire order. On an error only the response code and
// the device status come back.
struct Reply {
    std::vector<Var> values;
    std::uint8_t code() const;
};

// Bit 6 of the device status: the configuration changed.
inline constexpr std::uint8_t kConfigChanged = 0x40;

}  // namespace zeb::device
