// Every registered variable has an attribute handler.
//
// COMPLETE DESCRIPTION ONLY: this test fails for as long as any function
// block's table is still empty; it then lists the variables without a
// handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/calls.h"
#include "shell/names.h"
#include "tests/support/fixture.h"

using namespace zeb;
using zeb::test::Loaded;

namespace {

TEST(HandlerCoverage, EveryVariableWritesItsLabelOrItsType) {
    Loaded d;
    std::vector<std::string> missing;
    for (std::string_view name : shell::variableNames()) {
        d.kernel.recorder().clear();
        d.attrs(kKindVariable, std::string(name));
        bool written = false;
        for (const std::string& l : d.lines())
            written =
                written || l.find(".put_Label(") != std::string::npos || l.find(".put_TypeCode(") != std::string::npos;
        if (!written) missing.emplace_back(name);
    }
    std::string list;
    for (const std::string& n : missing) list += " " + n;
    EXPECT_TRUE(missing.empty()) << missing.size() << " variables without a handler:" << list;
}

}  // namespace
