// Bit shifts on whole-number variants and the not-a-finite-number test.
#include "support/numeric.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kernel/com.h"
#include "tests/support/show.h"

using namespace zeb;
using zeb::support::IsNanOrInfinity;
using zeb::support::LShift;
using zeb::support::RShift;

namespace {

using zeb::test::show;

enum class Dir { R, L };

// `d` picks the function called, not the way the bits finally move: with a negative count, RShift
// shifts left.
Var shift(Dir d, const Var& v, std::int32_t n) { return d == Dir::R ? RShift(v, n) : LShift(v, n); }

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

}  // namespace

// Results are compared as show() text, which holds the type as well as the number, so a right
// value in a wrong variant type fails too.
TEST(BinaryShift, KeepsTheTypeAndShiftsLogically) {
    struct Case {
        Dir dir;
        Var value;
        std::int32_t count;
        std::string expected;
    };
    // Worked rows: 0xB4 is 1011 0100, so right by 2 gives 0010 1101, which is 45, and left by 2
    // gives 0x2D0, of which the byte keeps 0xD0, 208. I2 -1 is 0xFFFF and right by 1 gives 0x7FFF,
    // 32767, where a shift that copies the sign would stay at -1. I4 3 left by 31 keeps only its
    // lowest bit, now the sign. Counts at or past the width must give 0; a plain C++ shift is
    // undefined once the count reaches the width of the promoted operand.
    const std::vector<Case> cases = {
        // Byte.
        {Dir::R, Var::ui1(0xB4), 2, "UI1:45"},   // 0x2D
        {Dir::L, Var::ui1(0xB4), 2, "UI1:208"},  // 0xD0
        {Dir::L, Var::ui1(0xB4), 7, "UI1:0"},
        {Dir::L, Var::ui1(0x01), 7, "UI1:128"},
        {Dir::R, Var::ui1(0xB4), 7, "UI1:1"},
        {Dir::L, Var::ui1(0xB4), 8, "UI1:0"},
        {Dir::R, Var::ui1(0xB4), 8, "UI1:0"},
        {Dir::L, Var::ui1(0xFF), 9, "UI1:0"},
        {Dir::R, Var::ui1(0xFF), kMax32, "UI1:0"},
        // Integer (16 bits): zeros enter at the top, the bit reaching bit 15 is the sign.
        {Dir::R, Var::i2(-1), 1, "I2:32767"},
        {Dir::R, Var::i2(-1), 15, "I2:1"},
        {Dir::R, Var::i2(-32768), 15, "I2:1"},
        {Dir::R, Var::i2(-1), 16, "I2:0"},
        {Dir::L, Var::i2(16384), 1, "I2:-32768"},
        {Dir::L, Var::i2(1), 15, "I2:-32768"},
        {Dir::L, Var::i2(1), 16, "I2:0"},
        {Dir::L, Var::i2(-1), 8, "I2:-256"},
        {Dir::L, Var::i2(0x4321), 4, "I2:12816"},   // 0x3210
        {Dir::L, Var::i2(0x00C0), 8, "I2:-16384"},  // 0xC000
        // Long (32 bits).
        {Dir::R, Var::i4(kMin32), 31, "I4:1"},
        {Dir::R, Var::i4(-1), 1, "I4:2147483647"},
        {Dir::R, Var::i4(-1), 31, "I4:1"},
        {Dir::L, Var::i4(1), 31, "I4:-2147483648"},
        {Dir::L, Var::i4(3), 31, "I4:-2147483648"},
        {Dir::L, Var::i4(0x12345678), 4, "I4:591751040"},  // 0x23456780
        {Dir::L, Var::i4(-1), 32, "I4:0"},
        {Dir::L, Var::i4(12345), 40, "I4:0"},
        {Dir::L, Var::i4(kMin32), kMax32, "I4:0"},
        {Dir::R, Var::i4(-1), 32, "I4:0"},
        // A value in a wider variant than its number needs keeps that width.
        {Dir::L, Var::i4(1), 16, "I4:65536"},
        {Dir::L, Var::i2(0x0100), 8, "I2:0"},
        // Negative counts shift the other way.
        {Dir::R, Var::ui1(0xB4), -2, "UI1:208"},
        {Dir::L, Var::ui1(0xB4), -2, "UI1:45"},
        {Dir::R, Var::i2(1), -15, "I2:-32768"},
        {Dir::L, Var::i2(-1), -1, "I2:32767"},
        {Dir::R, Var::i4(1), -31, "I4:-2147483648"},
        {Dir::R, Var::i4(5), kMin32, "I4:0"},
        {Dir::L, Var::i4(5), kMin32, "I4:0"},
        // -2147483648 has no positive counterpart; its magnitude is past
        // every width, so every bit goes out, as for any count that large.
        {Dir::R, Var::ui1(0xFF), kMin32, "UI1:0"},
        {Dir::L, Var::ui1(0xFF), kMin32, "UI1:0"},
        {Dir::R, Var::i2(-1), kMin32, "I2:0"},
        {Dir::L, Var::i2(-1), kMin32, "I2:0"},
        {Dir::R, Var::i4(kMin32), kMin32, "I4:0"},
        {Dir::L, Var::i4(-1), kMin32, "I4:0"},
        {Dir::L, Var::i2(-1), kMax32, "I2:0"},
        {Dir::R, Var::i4(-1), kMin32 + 1, "I4:0"},
        // A count of 0 returns the value as it is, whatever its type.
        {Dir::R, Var::text("abc"), 0, "Text:abc"},
        {Dir::L, Var::text("abc"), 0, "Text:abc"},
        {Dir::R, Var::r8(2.5), 0, "R8:2.500000"},
        {Dir::L, Var::r8(2.5), 0, "R8:2.500000"},
        {Dir::L, Var::null(), 0, "Null"},
        {Dir::R, Var(), 0, "Empty"},
        {Dir::L, Var::boolean(true), 0, "Bool:-1"},
        {Dir::R, Var::i2(-7), 0, "I2:-7"},
        {Dir::L, Var::ui1(0xB4), 0, "UI1:180"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The trace names the function, the value and the count, since the rows share one
        // assertion and a failure would otherwise not tell which one broke.
        SCOPED_TRACE("case " + std::to_string(i) + ": " + (c.dir == Dir::R ? "RShift(" : "LShift(") + show(c.value) +
                     ", " + std::to_string(c.count) + ")");
        EXPECT_EQ(show(shift(c.dir, c.value, c.count)), c.expected);
    }
}

// Checks only that the two functions agree with each other; the table of fixed results above is
// what shows that the shared answer is right.
TEST(BinaryShift, NegativeCountIsTheOtherShift) {
    // The values cover a set top bit, a lone lowest bit and mixed patterns. 0x40000001 has bits 30
    // and 0: left by 1 turns it negative, and left by 31 leaves just the sign bit.
    for (const Var& v :
         {Var::ui1(0xB4), Var::ui1(0x01), Var::i2(0x1234), Var::i2(-5), Var::i4(-5), Var::i4(0x40000001)}) {
        // The counts sit on both sides of the widths 8, 16 and 32. They stay small so that `-n` is
        // defined; negating kMin32 would overflow, which is why that count is tested in the tables
        // instead.
        for (std::int32_t n : {1, 3, 7, 8, 15, 16, 31, 32, 33}) {
            SCOPED_TRACE(show(v) + " by " + std::to_string(n));
            EXPECT_EQ(show(RShift(v, -n)), show(LShift(v, n)));
            EXPECT_EQ(show(LShift(v, -n)), show(RShift(v, n)));
        }
    }
}

// Every count here is nonzero, because a zero count returns even a text or a null unchanged. Text
// "12" must raise although it reads as a number: the shift goes by the variant's type and converts
// nothing.
TEST(BinaryShift, OtherTypesRaiseWrongDataType) {
    struct Case {
        Dir dir;
        Var value;
        std::int32_t count;
        // The function that raises, which for a negative count is not the one called: RShift of
        // "abc" by -1 is reported by LShift.
        const char* source;
    };
    const std::vector<Case> cases = {
        {Dir::R, Var::text("abc"), 1, "BinaryShift.RShift"},
        {Dir::L, Var::text("abc"), 1, "BinaryShift.LShift"},
        {Dir::R, Var::text("12"), 8, "BinaryShift.RShift"},
        {Dir::R, Var::r8(4.0), 1, "BinaryShift.RShift"},
        {Dir::L, Var::r4(4.0f), 1, "BinaryShift.LShift"},
        {Dir::L, Var::boolean(true), 1, "BinaryShift.LShift"},
        {Dir::R, Var::null(), 1, "BinaryShift.RShift"},
        {Dir::L, Var(), 3, "BinaryShift.LShift"},
        // A negative count is the other shift, which then raises.
        {Dir::R, Var::text("abc"), -1, "BinaryShift.LShift"},
        {Dir::L, Var::text("abc"), -1, "BinaryShift.RShift"},
        {Dir::R, Var::r8(1.0), kMin32, "BinaryShift.LShift"},
        {Dir::L, Var::text("abc"), kMin32, "BinaryShift.RShift"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + show(c.value) + " by " + std::to_string(c.count));
        try {
            Var r = shift(c.dir, c.value, c.count);
            // Without this line a shift that returned a value would pass unnoticed, as the checks
            // are all in the handler. The failure does not end the test, so the remaining rows
            // still run.
            ADD_FAILURE() << "no error, result " << show(r);
        } catch (const ComError& e) {
            EXPECT_EQ(e.code, E_INVALIDARG);
            // Pins the number itself, apart from the macro. The code is negative as a signed
            // 32-bit value, so it is cast before being compared with the unsigned literal.
            EXPECT_EQ(static_cast<std::uint32_t>(e.code), 0x80070057u);
            EXPECT_EQ(e.source, c.source);
            EXPECT_EQ(e.description, "wrong data type");
        }
    }
}

// A double is not finite exactly when its eleven exponent bits are all ones, whatever the sign: a
// zero fraction then means infinity, any other fraction a NaN.
TEST(IsNanOrInfinity, TrueExactlyForNonFiniteDoubles) {
    // Builds a double from its exact bits, since a particular NaN payload cannot be written as an
    // ordinary literal.
    auto fromBits = [](std::uint64_t b) { return std::bit_cast<double>(b); };
    using L = std::numeric_limits<double>;
    // Both signs and both ends of the fraction are here, so a test that compared with a single
    // infinity or NaN pattern, or forgot to mask the sign bit, would miss some.
    const std::vector<double> nonFinite = {
        L::infinity(),
        -L::infinity(),
        L::quiet_NaN(),
        -L::quiet_NaN(),
        L::signaling_NaN(),
        fromBits(0x7FF0000000000001ull),  // smallest signalling payload
        fromBits(0x7FF8DEADBEEF0000ull),  // quiet with payload
        fromBits(0xFFF0000000000001ull),  // negative signalling
        fromBits(0xFFFFFFFFFFFFFFFFull),
        fromBits(0x7FFFFFFFFFFFFFFFull),
    };
    // The bits are printed in hex because NaNs with different payloads would all print alike as
    // numbers.
    for (double x : nonFinite) EXPECT_TRUE(IsNanOrInfinity(x)) << std::hex << std::bit_cast<std::uint64_t>(x);

    // The edges of the finite range: the largest value has exponent 0x7FE, one below the reserved
    // 0x7FF, and subnormals have exponent 0 with a nonzero fraction. The last pattern catches a
    // check that reads the wrong 32-bit half.
    const std::vector<double> finite = {
        L::max(),
        -L::max(),
        fromBits(0x7FEFFFFFFFFFFFFFull),  // largest finite, from its pattern
        0.0,
        -0.0,
        1.0,
        -1.0,
        L::min(),
        L::denorm_min(),
        -L::denorm_min(),
        fromBits(0x000FFFFFFFFFFFFFull),  // largest subnormal
        fromBits(0x800FFFFFFFFFFFFFull),
        fromBits(0x000000007FF00000ull),  // the exponent pattern in the lower half only
    };
    for (double x : finite) EXPECT_FALSE(IsNanOrInfinity(x)) << std::hex << std::bit_cast<std::uint64_t>(x);
}
