// The engine that writes a variable's row into the kernel's object: reached by
// the dispatch through attrsEntry/validityEntry, and directly by tests with
// rows of their own.
#pragma once

#include "shell/dispatch.h"
#include "variables/model.h"

namespace zeb::vars {

// The whole attribute handler of a row, on call.obj (an IDDVariable).
void writeAttrs(const shell::Call& call, const VariableDef& def);
// A validity rule on a variable object: nothing for a null rule, else Valid
// true, then (for a condition) the condition's result.
void applyRule(IDDVariable* obj, Cond rule, Reader& reader);

}  // namespace zeb::vars
