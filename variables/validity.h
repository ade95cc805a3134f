// The validity rule of every variable, in one table: the attribute request
// (its first step) and the validity request both apply the rule found here,
// so the two cannot disagree.
#pragma once

#include <span>
#include <string_view>

#include "variables/model.h"

namespace zeb::vars {

// A rule and the variables that follow it. A null rule means no rule: the
// request leaves Valid as the kernel's object holds it.
struct RuleGroup {
    Cond rule;
    std::initializer_list<const char*> variables;
};
std::span<const RuleGroup> validityRules();

// The rule of a variable: nullptr when it has none (or is unknown).
// Otherwise a pointer into the table above, `always` or a condition.
const Cond* validityRule(std::string_view name);

}  // namespace zeb::vars
