// The validity rule of every variable, in one table: the attribute request
// (its first step) and the validity request both apply the rule found here,
// so the two cannot disagree.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "variables/model.h"

namespace zeb::vars {

// A rule and the variables that follow it, as the table is written. A null
// rule means no rule: the request leaves Valid as the kernel's object holds it.
struct RuleRow {
    Cond rule;
    std::initializer_list<const char*> variables;
};
// The table as it is packed, unfolded again (for tests and tools).
struct RuleGroup {
    Cond rule;
    std::vector<const char*> variables;
};
const std::vector<RuleGroup>& validityRules();

// The rule of a variable: nullptr when it has none (or is unknown).
// Otherwise a pointer into the table above, `always` or a condition.
const Cond* validityRule(std::string_view name);
// The same, of the variable at a position of the registration list.
const Cond* validityRuleAt(std::size_t position);

}  // namespace zeb::vars
