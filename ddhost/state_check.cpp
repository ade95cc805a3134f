// Whether the values a user gave fit the types that the component describes.
// The kernel may hold any value, so a misfit is a warning, never a refusal.
#include <cmath>
#include <cstdio>

#include "ddhost/codes.h"
#include "ddhost/host.h"
#include "ddhost/state.h"
#include "refkernel/methods.h"
#include "refkernel/transcript.h"

namespace zeb::ddhost {

using nlohmann::json;

namespace {

// "%.10g" drops trailing zeros, so 2.0 prints as 2, and its ten significant digits are enough for
// 4294967295, the largest unsigned 32-bit value, to print in full.
std::string shortNumber(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", x);
    return buf;
}

// A missing key or a bound that is not a number gives nothing, so the caller leaves that side open
// instead of comparing with zero.
std::optional<double> bound(const json& type, const char* key) {
    auto it = type.find(key);
    if (it == type.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Both bounds are inclusive and either may be missing. With min 0 and no max, -1 gives "outside
// the range 0 to -" and 0 fits.
std::optional<std::string> rangeMisfit(double x, const json& type) {
    auto lo = bound(type, "min"), hi = bound(type, "max");
    if ((lo && x < *lo) || (hi && x > *hi))
        return "outside the range " + (lo ? shortNumber(*lo) : std::string("-")) + " to " +
               (hi ? shortNumber(*hi) : std::string("-"));
    return std::nullopt;
}

// The values that a list of rows offers (or the list's values when key is
// nullptr), "0, 1, 5", at most twelve.
std::string offered(const json& rows, const char* key) {
    std::string out;
    std::size_t n = 0;
    for (const json& r : rows) {
        const json& v = key ? r.value(key, json()) : r;
        // Null entries, among them rows without the key, are skipped before the count and so do
        // not use up one of the twelve places.
        if (v.is_null()) continue;
        // The thirteenth value is replaced by the dots and ends the list.
        if (++n > 12) {
            out += ", ...";
            break;
        }
        out += (out.empty() ? "" : ", ") + v.dump();
    }
    return out;
}

// Why a value does not fit a type, or nothing when it fits (or the type says
// too little to tell).
std::optional<std::string> misfit(const Var& v, const json& type) {
    // An empty or null value has nothing to compare, and typeWarnings passes a null type for a
    // variable whose attributes have none.
    if (v.isEmpty() || v.isNull() || !type.is_object()) return std::nullopt;
    auto codeIt = type.find("code");
    if (codeIt == type.end() || !codeIt->is_number_integer()) return std::nullopt;
    const std::int32_t code = codeIt->get<std::int32_t>();
    const std::int64_t size = type.value("size", 0);
    const bool text = v.isText();
    const std::optional<double> x = v.number();
    // False also when there is no number at all, so the cases below test x first; otherwise the
    // "not a whole number" message would read an empty optional.
    const bool whole = x && std::trunc(*x) == *x;
    switch (code) {
        case kFloat:
            if (text) return "a text where the variable holds a number";
            return x ? rangeMisfit(*x, type) : std::nullopt;
        case kInteger:
        case kUnsigned:
        case kIndex:
            if (text) return "a text where the variable holds a whole number";
            if (!x) return std::nullopt;
            if (!whole) return shortNumber(*x) + " is not a whole number";
            // Tested before the size, so that -1 is reported as negative and not as a misfit of
            // the byte range.
            if (code == kUnsigned && *x < 0) return "a negative number where the variable holds an unsigned one";
            // Only sizes of 1 to 3 bytes are checked here; a size of 0 means that the type gave
            // none.
            if (code != kIndex && size > 0 && size < 4) {
                // For size 1 the span is 256: 0 to 255 unsigned, -128 to 127 signed. Powers of two
                // this small are exact in a double.
                double span = std::ldexp(1.0, static_cast<int>(8 * size));
                double lo = code == kUnsigned ? 0 : -span / 2, hi = code == kUnsigned ? span - 1 : span / 2 - 1;
                if (*x < lo || *x > hi)
                    return "does not fit " + std::to_string(size) + " byte" + (size > 1 ? "s" : "") + " (" +
                           shortNumber(lo) + " to " + shortNumber(hi) + ")";
            }
            // A list of indexes decides alone: a match returns at once and min and max are not
            // consulted. Without a list, or with an empty one, the range check below applies.
            if (code == kIndex)
                if (auto iv = type.find("index_values"); iv != type.end() && iv->is_array() && !iv->empty()) {
                    for (const json& i : *iv)
                        if (i.is_number() && i.get<double>() == *x) return std::nullopt;
                    return "not one of the array's indexes (" + offered(*iv, nullptr) + ")";
                }
            return rangeMisfit(*x, type);
        case kEnumerated: {
            json rows = type.value("enum", json::array());
            if (text)
                return "a text where the variable holds the value of a row (offered: " + offered(rows, "value") + ")";
            if (!x) return std::nullopt;
            if (!whole) return shortNumber(*x) + " is not a whole number";
            // Compared as doubles, so a row's integer 3 matches a value held as 3.0.
            for (const json& r : rows)
                if (r.value("value", json()).is_number() && r["value"].get<double>() == *x) return std::nullopt;
            return "not one of the rows offered (" + offered(rows, "value") + ")";
        }
        case kBitEnumerated: {
            if (text) return "a text where the variable holds bit flags";
            if (!x) return std::nullopt;
            // This must come before the cast to 32 bits below, since converting a double outside
            // the target's range is undefined in C++.
            if (!whole || *x < 0 || *x > 4294967295.0) return shortNumber(*x) + " is not a set of bits";
            // The union of the rows' masks. With masks 1, 2 and 4 it is 7, so the value 9 leaves
            // bit 8 and the reason reads "bits 0x8 have no row".
            std::uint32_t known = 0;
            for (const json& r : type.value("bit_enum", json::array()))
                if (r.value("mask", json()).is_number_integer())
                    known |= static_cast<std::uint32_t>(r["mask"].get<std::int64_t>());
            auto bits = static_cast<std::uint32_t>(*x);
            // Without a single mask there is nothing to compare with, so the value passes.
            if (known != 0 && (bits & ~known) != 0) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "0x%X", bits & ~known);
                return std::string("bits ") + hex + " have no row";
            }
            return std::nullopt;
        }
        case kAscii:
        case kPackedAscii:
            if (!text) return "a number where the variable holds a text (write '\"...\"' for a text)";
            if (size > 0 && static_cast<std::int64_t>(v.textUtf8().size()) > size)
                return "longer than " + std::to_string(size) + " characters";
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Looks up each name's current value and type and lets misfit() judge them. Warnings come out in
// the order of the names, and a name listed twice is checked twice.
std::vector<std::string> typeWarnings(ref::ReferenceKernel& kernel, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& name : names) {
        Var v = kernel.values().get(name);
        Ptr<IUnknown> obj = kernel.registered(kKindVariable, name);
        // A name that is not registered as a variable has no type to check against.
        if (!obj) continue;
        json attrs = ref::jsonOf(obj.get());
        json type = attrs.is_object() ? attrs.value("type", json()) : json();
        if (auto why = misfit(v, type)) {
            // misfit() gives a reason only for a type with an integer code, so the "?" merely
            // keeps this expression valid by itself.
            std::string code = type.is_object() && type.contains("code") && type["code"].is_number_integer()
                                   ? codeText("type_codes", type["code"].get<std::int32_t>())
                                   : "?";
            // A secret's value shows neither in the line nor in the reason.
            if (ref::isSecret(name)) {
                // The reason is dropped along with the value because it may quote it, as in "2.5
                // is not a whole number".
                out.push_back(name + " = " + ref::kMasked + " does not fit its type (" + code +
                              "); the kernel holds it as given");
                continue;
            }
            out.push_back(name + " = " + fromValue(v).dump() + " does not fit its type (" + code + "): " + *why +
                          "; the kernel holds it as given");
        }
    }
    return out;
}

}  // namespace zeb::ddhost
