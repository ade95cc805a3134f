// The value rules that conditions rely on: comparison across types, null,
// texts, And/Or and truth.
#include "kernel/variant.h"
#include "tests/support/show.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace zeb;

namespace {

using zeb::test::show;

const char* show(Tri t) { return t == Tri::True ? "True" : t == Tri::False ? "False" : "Null"; }

struct Comparison {
    Var a, b;
    Tri eq;
    Tri lt;
};

}  // namespace

TEST(VariantCompare, FollowsTheValueRules) {
    const Tri T = Tri::True, F = Tri::False, N = Tri::Null;
    const std::vector<Comparison> cases = {
        // Numbers compare by value whatever their type.
        {Var::i2(5), Var::i4(5), T, F},
        {Var::ui1(200), Var::i2(200), T, F},
        {Var::ui1(5), Var::r8(5.0), T, F},
        {Var::r4(0.5f), Var::r8(0.5), T, F},
        {Var::r4(0.1f), Var::r8(0.1), F, F},  // the single's own value, not rounded to the double
        {Var::i4(2147483647), Var::r8(2147483647.0), T, F},
        {Var::i2(-1), Var::ui1(0), F, T},
        {Var::r8(1.5), Var::i4(2), F, T},
        {Var::i4(-70000), Var::i2(-32768), F, T},
        // Booleans are -1 and 0.
        {Var::boolean(true), Var::i2(-1), T, F},
        {Var::boolean(true), Var::i4(1), F, T},
        {Var::boolean(false), Var::i4(0), T, F},
        {Var::boolean(true), Var::boolean(false), F, T},
        // Empty counts as 0.
        {Var(), Var::i2(0), T, F},
        {Var(), Var::r8(0.0), T, F},
        {Var(), Var::boolean(false), T, F},
        {Var(), Var(), T, F},
        {Var(), Var::i2(1), F, T},
        {Var::i2(-1), Var(), F, T},
        // Anything with null is null.
        {Var::null(), Var::i2(0), N, N},
        {Var::i2(0), Var::null(), N, N},
        {Var::null(), Var(), N, N},
        {Var::null(), Var::null(), N, N},
        {Var::text("a"), Var::null(), N, N},
        // A text equals no number, and has no order against one.
        {Var::text("5"), Var::i2(5), F, N},
        {Var::i2(5), Var::text("5"), F, N},
        // Texts compare by their bytes.
        {Var::text("abc"), Var::text("abc"), T, F},
        {Var::text("abc"), Var::text("ABC"), F, F},
        {Var::text("ABC"), Var::text("abc"), F, T},
        {Var::text("abc"), Var::text("abc "), F, T},
        {Var::text("ab"), Var::text("abc"), F, T},
        {Var::text("b"), Var::text("ab"), F, F},
        {Var::text(""), Var::text(""), T, F},
        {Var::text("\xC3\xA9"), Var::text("z"), F, F},  // bytes above 0x7F sort after ASCII
        {Var::text(std::string_view("a\0b", 3)), Var::text("a"), F, F},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Comparison& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + show(c.a) + " vs " + show(c.b));
        EXPECT_STREQ(show(equal(c.a, c.b)), show(c.eq));
        const Tri ne = c.eq == N ? N : (c.eq == T ? F : T);
        EXPECT_STREQ(show(notEqual(c.a, c.b)), show(ne));
        EXPECT_STREQ(show(less(c.a, c.b)), show(c.lt));
        // A null comparison counts as false.
        EXPECT_EQ(isTrue(toVar(equal(c.a, c.b))), c.eq == T);
    }
    EXPECT_EQ(show(toVar(T)), "Bool:-1");
    EXPECT_EQ(show(toVar(F)), "Bool:0");
    EXPECT_EQ(show(toVar(N)), "Null");
}

TEST(VariantLogic, AndOrIncludingNull) {
    struct Case {
        Var a, b;
        std::string andResult, orResult;
    };
    const std::vector<Case> cases = {
        // Bitwise on whole numbers; the wider type wins.
        {Var::i2(12), Var::i2(10), "I2:8", "I2:14"},
        {Var::i2(12), Var::i4(10), "I4:8", "I4:14"},
        {Var::i4(0x10000), Var::i4(0x10001), "I4:65536", "I4:65537"},
        {Var::ui1(0xF0), Var::i2(0x3C), "I2:48", "I2:252"},
        {Var::i2(-1), Var::i2(0x1234), "I2:4660", "I2:-1"},
        // Two Booleans give a Boolean; a Boolean with a number gives a number.
        {Var::boolean(true), Var::boolean(true), "Bool:-1", "Bool:-1"},
        {Var::boolean(true), Var::boolean(false), "Bool:0", "Bool:-1"},
        {Var::boolean(false), Var::boolean(false), "Bool:0", "Bool:0"},
        {Var::boolean(true), Var::i2(5), "I2:5", "I2:-1"},
        // Null And 0 is 0; Null Or non-zero is that value; otherwise null.
        {Var::null(), Var::i2(0), "I2:0", "Null"},
        {Var::i2(0), Var::null(), "I2:0", "Null"},
        {Var::null(), Var::boolean(false), "Bool:0", "Null"},
        {Var::boolean(false), Var::null(), "Bool:0", "Null"},
        {Var::null(), Var::i2(4), "Null", "I2:4"},
        {Var::i4(4), Var::null(), "Null", "I4:4"},
        {Var::null(), Var::boolean(true), "Null", "Bool:-1"},
        {Var::boolean(true), Var::null(), "Null", "Bool:-1"},
        {Var::null(), Var::null(), "Null", "Null"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + show(c.a) + ", " + show(c.b));
        EXPECT_EQ(show(varAnd(c.a, c.b)), c.andResult);
        EXPECT_EQ(show(varOr(c.a, c.b)), c.orResult);
    }
}

TEST(VariantLogic, IsTrue) {
    EXPECT_FALSE(isTrue(Var::null()));
    EXPECT_FALSE(isTrue(Var()));
    EXPECT_FALSE(isTrue(Var::i2(0)));
    EXPECT_FALSE(isTrue(Var::r8(0.0)));
    EXPECT_FALSE(isTrue(Var::r8(-0.0)));
    EXPECT_FALSE(isTrue(Var::boolean(false)));
    EXPECT_TRUE(isTrue(Var::boolean(true)));
    EXPECT_TRUE(isTrue(Var::i2(1)));
    EXPECT_TRUE(isTrue(Var::i2(-1)));
    EXPECT_TRUE(isTrue(Var::i4(0x10000)));
    EXPECT_TRUE(isTrue(Var::ui1(0x80)));
    EXPECT_TRUE(isTrue(Var::r8(0.25)));
    EXPECT_TRUE(isTrue(Var::r4(-0.5f)));
}
