/*
 * Shifts variants as plain bit patterns and tests doubles by their exponent bits. Both public
 * shifts go through one helper, which takes the width from the variant's type and wraps the result
 * in that type again.
 */
#include "support/numeric.h"

#include <cstring>

#include "kernel/com.h"

namespace zeb::support {

namespace {

enum class Dir { Right, Left };

Var shift(const Var& value, std::int32_t count, Dir dir) {
    if (count < 0) {
        // -INT32_MIN does not exist; any count of 32 or more clears all bits anyway.
        std::int32_t other = count == INT32_MIN ? INT32_MAX : -count;
        return shift(value, other, dir == Dir::Right ? Dir::Left : Dir::Right);
    }
    // Returns before the type check, so a zero count accepts types that would otherwise throw.
    if (count == 0) return value;
    const Variant& v = value.raw();
    // Works on unsigned patterns, so right shifts bring in zeros: I2 -2 is 0xFFFE, and one step
    // right gives 0x7FFF, 32767.
    auto move = [&](std::uint32_t pattern, int width) -> std::uint32_t {
        // C++ leaves shifting a 32-bit value by 32 or more undefined.
        if (count >= width) return 0;
        std::uint32_t mask = width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
        return (dir == Dir::Right ? (pattern & mask) >> count : (pattern << count)) & mask;
    };
    switch (v.vt) {
        case VT_UI1:
            return Var::ui1(static_cast<std::uint8_t>(move(v.bVal, 8)));
        case VT_I2:
            return Var::i2(
                static_cast<std::int16_t>(static_cast<std::uint16_t>(move(static_cast<std::uint16_t>(v.iVal), 16))));
        case VT_I4:
            return Var::i4(static_cast<std::int32_t>(move(static_cast<std::uint32_t>(v.lVal), 32)));
        default:
            throw ComError{E_INVALIDARG, dir == Dir::Right ? "BinaryShift.RShift" : "BinaryShift.LShift",
                           "wrong data type"};
    }
}

}  // namespace

Var RShift(const Var& value, std::int32_t count) { return shift(value, count, Dir::Right); }

Var LShift(const Var& value, std::int32_t count) { return shift(value, count, Dir::Left); }

bool IsNanOrInfinity(double x) {
    std::uint64_t bitsOf;
    std::memcpy(&bitsOf, &x, sizeof bitsOf);
    // All eleven exponent bits set means infinity or NaN; the mask ignores sign and mantissa.
    return (static_cast<std::uint32_t>(bitsOf >> 32) & 0x7FF00000u) == 0x7FF00000u;
}

}  // namespace zeb::support
