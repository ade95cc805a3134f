// The data bytes of a HART request or reply, built from and read into the
// values of a command layout's fields. Sizes and encodings follow each
// variable's type; a constant is one byte; two fields with disjoint masks
// share one byte. The same codec serves the host and the device.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/model.h"

namespace zeb::device::wire {

enum class Encoding : std::uint8_t { Unsigned, Signed, Float, Ascii, PackedAscii, Date };

// A field's form on the wire: its encoding and its size in bytes.
struct Type {
    Encoding encoding = Encoding::Unsigned;
    std::uint8_t size = 1;
    bool operator==(const Type&) const = default;
};

// The wire type of a variable of type `code` and `size` (in the component's
// terms: a packed text's size counts characters), or nothing for a type
// that has no form on the wire.
std::optional<Type> typeOf(std::int32_t code, std::int32_t size);

// Wire types by variable name.
using Types = std::map<std::string, Type>;

// A value that does not fit its field, or a field whose size is unknown.
struct EncodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The bytes of `values` (one per field, in wire order) in `fields`.
std::vector<std::uint8_t> encode(const std::vector<Field>& fields, const std::vector<Var>& values, const Types& types);

struct Decoded {
    std::vector<Var> values;  // one per field that the bytes held whole
    std::size_t used = 0;     // bytes read
};

// Reads the fields from `bytes` in wire order and stops at the first field
// that does not fit whole, or whose size is unknown; bytes beyond the last
// field are left unread.
Decoded decode(const std::vector<Field>& fields, std::span<const std::uint8_t> bytes, const Types& types);

// The number of bytes the fields take, or nothing when a size is unknown.
std::optional<std::size_t> sizeOf(const std::vector<Field>& fields, const Types& types);

// The data bytes of a request frame: the request's values in its layout's
// request fields.
std::vector<std::uint8_t> requestData(const Request& request, const Types& types);
// A reply from the data bytes of a reply frame: response code and device
// status, then as many of the layout's reply fields as the bytes hold.
Reply replyOf(const TransactionLayout& layout, std::span<const std::uint8_t> data, const Types& types);

// One value on its own, as a field of type `t` carries it.
void put(std::vector<std::uint8_t>& out, const Type& t, const Var& v, const std::string& name);
Var get(const Type& t, std::span<const std::uint8_t> bytes);

}  // namespace zeb::device::wire
