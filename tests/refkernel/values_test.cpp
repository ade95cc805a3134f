// The kernel's values as a refresh cycle relies on them: what a computation
// read is noted, and a kept answer holds only while every value it read is
// the same one.
#include "refkernel/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using namespace zeb;
using namespace zeb::ref;

namespace {

TEST(Values, ACheckOfAKeptAnswerSeesEveryReadIncludingThoseOfANestedOne) {
    Values values;
    values.set("unit", Var::i2(3));
    values.set("index", Var::i2(7));
    Reads outer, inner;
    {
        Values::Noting noting(values, outer);
        values.get("unit");
        {
            Values::Noting nested(values, inner);
            values.get("index");
        }
        values.get("nothing");  // an empty value is a value read too
    }
    values.get("index");  // not noted: no computation runs
    EXPECT_TRUE(outer.hold(values));
    EXPECT_TRUE(inner.readAny(std::set<std::string>{"index"}));
    EXPECT_FALSE(inner.readAny(std::set<std::string>{"unit"}));
    EXPECT_TRUE(outer.readAny(std::set<std::string>{"index"}));

    values.set("index", Var::i2(8));
    EXPECT_FALSE(outer.hold(values));
    EXPECT_FALSE(inner.hold(values));
    values.set("index", Var::i2(7));  // back as it was: the answer holds again
    EXPECT_TRUE(outer.hold(values));

    values.set("nothing", Var::i2(0));
    EXPECT_FALSE(outer.hold(values));
}

TEST(Values, SameValueIsTheSameTypeAndContentNeverANaN) {
    struct Case {
        Var a, b;
        bool same;
    };
    const Case cases[] = {
        {Var::i2(5), Var::i2(5), true},
        {Var::i2(5), Var::i4(5), false},  // the component may tell the types apart
        {Var::r4(4.02f), Var::r4(4.02f), true},
        {Var::r8(std::nan("")), Var::r8(std::nan("")), false},
        {Var::text("kg/h"), Var::text("kg/h"), true},
        {Var::text("kg/h"), Var::text("kg/s"), false},
        {Var(), Var(), true},
        {Var(), Var::i2(0), false},
        {Var::null(), Var::null(), true},
    };
    for (const Case& c : cases) EXPECT_EQ(sameValue(c.a, c.b), c.same);
}

TEST(Values, ACopyNotesNothingForTheOriginal) {
    Values values;
    values.set("a", Var::i2(1));
    Reads reads;
    Values::Noting noting(values, reads);
    const Values copy = values;
    copy.get("a");
    EXPECT_FALSE(reads.readAny(std::set<std::string>{"a"}));
}

}  // namespace
