/*
 * Converts between values and wire bytes. put and get handle one field of a given type, high byte
 * first for numbers. walk lays out a whole field list and tells a visitor where each field lies;
 * sizeOf, encode and decode all run on it, so they agree on offsets and shared bytes. Encoding
 * throws EncodeError for a value that does not fit, while decoding stops at the first field it
 * cannot read and returns the values before it. requestData and replyOf apply both to a command's
 * request and reply.
 */
#include "device/wire.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zeb::device::wire {

namespace {

constexpr std::int32_t kFloat = 0, kInteger = 2, kUnsigned = 3, kEnumerated = 4, kBitEnumerated = 5, kIndex = 6,
                       kAscii = 7, kPackedAscii = 8, kDate = 11;

// The value as error messages print it: texts in quotes, numbers in their shortest decimal form.
std::string shown(const Var& v) {
    if (v.isText()) return "\"" + v.textUtf8() + "\"";
    if (auto n = v.number()) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, *n);
        return std::string(buf, r.ptr);
    }
    return "a value that is not a number";
}

// Only builds the error; the caller has to throw it.
EncodeError unfit(const std::string& name, const Var& v, const std::string& why) {
    return EncodeError((name.empty() ? std::string("a field") : name) + ": " + shown(v) + " " + why);
}

// A whole number, or nothing; an empty value counts as 0.
std::optional<double> wholeOf(const Var& v) {
    if (v.isEmpty()) return 0.0;
    auto n = v.number();
    // The finite test comes first because an infinity equals its own floor and would pass for a
    // whole number.
    if (!n || !std::isfinite(*n) || std::floor(*n) != *n) return std::nullopt;
    return *n;
}

void putWhole(std::vector<std::uint8_t>& out, std::uint64_t bits, std::size_t size) {
    // Runs from the highest byte down: 0x0102 with size 2 appends 01, then 02. Bits above `size`
    // bytes are dropped, so callers check the range first.
    for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

std::string textOf(const Var& v, const std::string& name) {
    if (v.isEmpty()) return {};
    if (!v.isText()) throw unfit(name, v, "is not a text");
    return v.textUtf8();
}

// Takes off the padding that put adds at the end; spaces at the start stay.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// The magnitude picks the type, not the width on the wire: 200 becomes an i2, 40000 an i4 and
// 4294967295 an r8.
Var wholeVar(std::int64_t n) {
    if (n >= INT16_MIN && n <= INT16_MAX) return Var::i2(static_cast<std::int16_t>(n));
    if (n >= INT32_MIN && n <= INT32_MAX) return Var::i4(static_cast<std::int32_t>(n));
    return Var::r8(static_cast<double>(n));
}

// The float as the shortest decimal that reads back as the same float, so
// that 10.67 sent reads back as 10.67.
Var floatVar(float f) {
    // Infinities and NaN skip the detour through decimal text and are widened directly.
    if (!std::isfinite(f)) return Var::r8(static_cast<double>(f));
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, r.ptr, d);
    return Var::r8(d);
}

}  // namespace

std::optional<Type> typeOf(std::int32_t code, std::int32_t size) {
    // A size outside 1 to 255 falls back to the default of its type. Float and date have fixed
    // sizes and ignore it.
    const auto bytes = [&](int fallback) {
        return static_cast<std::uint8_t>(size > 0 && size <= 255 ? size : fallback);
    };
    switch (code) {
        case kFloat:
            return Type{Encoding::Float, 4};
        case kInteger:
            return Type{Encoding::Signed, bytes(1)};
        case kUnsigned:
        case kEnumerated:
        case kBitEnumerated:
            return Type{Encoding::Unsigned, bytes(1)};
        case kIndex:
            return Type{Encoding::Unsigned, bytes(2)};
        case kAscii:
            return Type{Encoding::Ascii, bytes(1)};
        case kPackedAscii:
            // Four characters in three bytes.
            if (size <= 0 || size % 4 != 0 || size > 255) return std::nullopt;
            // The size counts characters, the result bytes: 8 characters take 6 bytes.
            return Type{Encoding::PackedAscii, static_cast<std::uint8_t>(size / 4 * 3)};
        case kDate:
            return Type{Encoding::Date, 3};
        default:
            return std::nullopt;
    }
}

// Appends exactly t.size bytes for the types that typeOf makes. encode relies on this, as walk
// moves its offset by that size. An empty value is written as zero, as blanks, or as the zero
// date.
void put(std::vector<std::uint8_t>& out, const Type& t, const Var& v, const std::string& name) {
    switch (t.encoding) {
        case Encoding::Unsigned:
        case Encoding::Signed: {
            auto n = wholeOf(v);
            if (!n) throw unfit(name, v, "is not a whole number");
            // Two bytes give a span of 65536, so signed values run from -32768 to 32767 and
            // unsigned ones from 0 to 65535.
            const double span = std::ldexp(1.0, 8 * t.size);
            const double lo = t.encoding == Encoding::Signed ? -span / 2 : 0;
            const double hi = t.encoding == Encoding::Signed ? span / 2 - 1 : span - 1;
            // Integers wider than four bytes are refused whatever their value.
            if (t.size > 4 || *n < lo || *n > hi)
                throw unfit(name, v, "does not fit " + std::to_string(t.size) + " byte(s)");
            // Going through the signed type first keeps the two's complement bits of a negative
            // number: -2 in two bytes is FF FE.
            putWhole(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(*n)), t.size);
            return;
        }
        case Encoding::Float: {
            auto n = v.isEmpty() ? std::optional<double>(0.0) : v.number();
            if (!n) throw unfit(name, v, "is not a number");
            // Infinities and NaN pass on purpose of this test, as a float can hold them; only
            // finite numbers can be too large.
            if (std::isfinite(*n) && std::fabs(*n) > std::numeric_limits<float>::max())
                throw unfit(name, v, "does not fit a single-precision float");
            const float f = static_cast<float>(*n);
            putWhole(out, std::bit_cast<std::uint32_t>(f), 4);
            return;
        }
        case Encoding::Ascii: {
            std::string s = textOf(v, name);
            if (s.size() > t.size) throw unfit(name, v, "is longer than " + std::to_string(t.size) + " characters");
            s.resize(t.size, ' ');
            out.insert(out.end(), s.begin(), s.end());
            return;
        }
        case Encoding::PackedAscii: {
            std::string s = textOf(v, name);
            // Undoes the reckoning of typeOf: 6 bytes hold 8 characters.
            const std::size_t chars = t.size / 3 * 4;
            if (s.size() > chars) throw unfit(name, v, "is longer than " + std::to_string(chars) + " characters");
            s.resize(chars, ' ');
            for (std::size_t i = 0; i < chars; i += 4) {
                std::uint32_t group = 0;
                for (std::size_t k = 0; k < 4; ++k) {
                    auto c = static_cast<unsigned char>(s[i + k]);
                    // Lower case is raised first, since packed ASCII has only the characters 0x20
                    // to 0x5F. Such text therefore reads back in upper case.
                    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
                    if (c < 0x20 || c > 0x5F) throw unfit(name, v, "holds a character that packed ASCII lacks");
                    // Six bits of each character are kept: "ABCD" gives 1, 2, 3, 4, which pack
                    // into 04 20 C4.
                    group = group << 6 | (c & 0x3Fu);
                }
                putWhole(out, group, 3);
            }
            return;
        }
        case Encoding::Date: {
            const std::string s = textOf(v, name);
            if (s.empty()) {
                putWhole(out, 0, 3);
                return;
            }
            unsigned y = 0, m = 0, d = 0;
            // Catches a leftover character: "2024-3-15x" has ten characters too, but fills four
            // items instead of three and is refused.
            char tail = 0;
            if (s.size() != 10 || std::sscanf(s.c_str(), "%4u-%2u-%2u%c", &y, &m, &d, &tail) != 3 || y < 1900 ||
                y > 2155 || m < 1 || m > 12 || d < 1 || d > 31)
                throw unfit(name, v, "is not a date YYYY-MM-DD from 1900 to 2155");
            out.push_back(static_cast<std::uint8_t>(d));
            out.push_back(static_cast<std::uint8_t>(m));
            // The year is stored as its distance from 1900, so 2155 is the last that fits a byte.
            out.push_back(static_cast<std::uint8_t>(y - 1900));
            return;
        }
    }
}

// The caller must pass at least t.size bytes, as nothing here checks the length; decode does so
// before it calls.
Var get(const Type& t, std::span<const std::uint8_t> b) {
    std::uint64_t bits = 0;
    // Only the number cases use these bits. A text may be longer than eight bytes and is read from
    // `b` again.
    for (std::size_t i = 0; i < t.size && i < 8; ++i) bits = bits << 8 | b[i];
    switch (t.encoding) {
        case Encoding::Unsigned:
            return wholeVar(static_cast<std::int64_t>(bits));
        case Encoding::Signed: {
            const unsigned width = 8u * t.size;
            auto n = static_cast<std::int64_t>(bits);
            // With the sign bit set, 2^width is taken off: FF FE reads as 65534 - 65536 = -2.
            if (width < 64 && (bits >> (width - 1)) & 1) n -= static_cast<std::int64_t>(1) << width;
            return wholeVar(n);
        }
        case Encoding::Float:
            return floatVar(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
        case Encoding::Ascii:
            return Var::text(trimmed(std::string(b.begin(), b.begin() + t.size)));
        case Encoding::PackedAscii: {
            std::string s;
            for (std::size_t i = 0; i + 3 <= t.size; i += 3) {
                const std::uint32_t group = std::uint32_t{b[i]} << 16 | std::uint32_t{b[i + 1]} << 8 | b[i + 2];
                for (int k = 3; k >= 0; --k) {
                    const auto c = static_cast<char>(group >> (6 * k) & 0x3F);
                    // Codes below 0x20 stand for 0x40 to 0x5F, so 1 becomes 'A'; the others, such
                    // as digits and the space, are their own characters.
                    s.push_back(c < 0x20 ? static_cast<char>(c + 0x40) : c);
                }
            }
            return Var::text(trimmed(std::move(s)));
        }
        case Encoding::Date: {
            // Three zero bytes are what put writes for an empty date, so they read back as an
            // empty text.
            if (b[0] == 0 && b[1] == 0 && b[2] == 0) return Var::text("");
            char buf[16];
            // Bytes 0F 03 7C give day 15, month 3 and year 1900 + 124: "2024-03-15".
            std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", 1900u + b[2], unsigned{b[1]}, unsigned{b[0]});
            return Var::text(buf);
        }
    }
    return Var();
}

namespace {

// Walks the fields as they lie on the wire: `visit(i, offset, type, mask)`
// for each field; a masked field shares the byte of the masked field before
// it when their masks do not overlap. Stops at a field of unknown size and
// returns false then.
template <class Visit>
bool walk(const std::vector<Field>& fields, const Types& types, std::size_t& offset, Visit visit) {
    std::uint32_t used = 0;  // mask bits taken in the byte before `offset`
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        const auto mask = static_cast<std::uint32_t>(f.mask) & 0xFF;
        if (!f.constant && mask != 0) {
            // Masks 0xF0 and 0x0F in a row share one byte; a second 0x0F after them overlaps and
            // opens the next one.
            if (used == 0 || (used & mask) != 0) {
                offset += 1;
                used = 0;
            }
            used |= mask;
            // The offset already points past the shared byte, hence the step back.
            if (!visit(i, offset - 1, Type{Encoding::Unsigned, 1}, mask)) return false;
            continue;
        }
        // A field without a mask ends the shared byte, so a masked field after it starts a new
        // one.
        used = 0;
        // Constants take one byte and need no entry in `types`; their mask is ignored.
        Type t{Encoding::Unsigned, 1};
        if (!f.constant) {
            auto it = f.name.empty() ? types.end() : types.find(f.name);
            // The visitor is still called, without a type, so that encode can name the field in
            // its error. The result is false whatever it returns.
            if (it == types.end()) return visit(i, offset, std::nullopt, 0u) && false;
            t = it->second;
        }
        if (!visit(i, offset, t, 0u)) return false;
        offset += t.size;
    }
    return true;
}

}  // namespace

// Gives the bytes that the fields take together, or nothing as soon as one of them has no known
// type. An empty list takes 0.
std::optional<std::size_t> sizeOf(const std::vector<Field>& fields, const Types& types) {
    std::size_t offset = 0;
    if (!walk(fields, types, offset,
              [](std::size_t, std::size_t, std::optional<Type> t, std::uint32_t) { return t.has_value(); }))
        return std::nullopt;
    return offset;
}

std::vector<std::uint8_t> encode(const std::vector<Field>& fields, const std::vector<Var>& values, const Types& types) {
    std::vector<std::uint8_t> out;
    std::size_t offset = 0;
    // The result of walk can be ignored: this visitor throws where it cannot go on and otherwise
    // returns true.
    walk(fields, types, offset, [&](std::size_t i, std::size_t at, std::optional<Type> t, std::uint32_t mask) {
        const Field& f = fields[i];
        if (!t)
            throw EncodeError("field " + std::to_string(i + 1) + (f.name.empty() ? "" : " (" + f.name + ")") +
                              " has no variable of known size");
        // A missing value at the end of the list counts as empty and is encoded as such; surplus
        // values are ignored.
        const Var v = f.constant ? Var::i2(f.value) : (i < values.size() ? values[i] : Var());
        if (mask == 0) {
            if (f.constant) {
                out.push_back(static_cast<std::uint8_t>(f.value));
                return true;
            }
            put(out, *t, v, f.name);
            return true;
        }
        const unsigned shift = static_cast<unsigned>(std::countr_zero(mask));
        auto n = wholeOf(v);
        // The largest value is the mask moved down to bit 0: mask 0x30 allows 0 to 3.
        if (!n || *n < 0 || *n > static_cast<double>(mask >> shift))
            throw unfit(f.name, v, "does not fit its bits of a shared byte");
        // The first field of a shared byte adds it as zero, and the later ones only set their own
        // bits. With mask 0x30 the value 2 sets 0x20.
        if (out.size() <= at) out.resize(at + 1, 0);
        out[at] = static_cast<std::uint8_t>(out[at] | ((static_cast<std::uint32_t>(*n) << shift) & mask));
        return true;
    });
    return out;
}

// Returns fewer values than fields when the bytes run out or a type is unknown, so callers compare
// the counts. `used` ends just behind the last field read.
Decoded decode(const std::vector<Field>& fields, std::span<const std::uint8_t> bytes, const Types& types) {
    Decoded d;
    std::size_t offset = 0;
    walk(fields, types, offset, [&](std::size_t i, std::size_t at, std::optional<Type> t, std::uint32_t mask) {
        // The missing type is tested first, because the length test reads its size.
        if (!t || at + (mask ? 1 : t->size) > bytes.size()) return false;
        if (mask) {
            const unsigned shift = static_cast<unsigned>(std::countr_zero(mask));
            d.values.push_back(Var::i2(static_cast<std::int16_t>((bytes[at] & mask) >> shift)));
            d.used = at + 1;
        } else if (fields[i].constant) {
            // Returns the byte that arrived, not the constant expected; comparing them is up to
            // the caller.
            d.values.push_back(Var::i2(bytes[at]));
            d.used = at + 1;
        } else {
            d.values.push_back(get(*t, bytes.subspan(at, t->size)));
            d.used = at + t->size;
        }
        return true;
    });
    return d;
}

std::vector<std::uint8_t> requestData(const Request& request, const Types& types) {
    // The layout pointer may be null in a Request, and without fields the values cannot be placed.
    if (!request.layout) throw EncodeError("command " + std::to_string(request.command) + " has no layout");
    return encode(request.layout->request, request.values, types);
}

Reply replyOf(const TransactionLayout& layout, std::span<const std::uint8_t> data, const Types& types) {
    Reply out;
    // Response code and status are read without the layout, so a reply that carries only an error
    // still yields them.
    for (std::size_t i = 0; i < 2 && i < data.size(); ++i) out.values.push_back(Var::ui1(data[i]));
    if (data.size() > 2 && layout.reply.size() > 2) {
        // The layout lists those two bytes first, so fields and data both skip them. A body cut
        // short yields only the values that are whole.
        const std::vector<Field> rest(layout.reply.begin() + 2, layout.reply.end());
        for (auto& v : decode(rest, data.subspan(2), types).values) out.values.push_back(std::move(v));
    }
    return out;
}

}  // namespace zeb::device::wire
