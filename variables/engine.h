// The engine that writes a variable's row into the kernel's object: reached by
// the dispatch through attrsEntry/validityEntry, and directly by tests with
// rows of their own.
#pragma once

#include "shell/dispatch.h"
#include "variables/model.h"

namespace zeb::vars {

// The whole attribute handler of a row, on call.obj (an IDDVariable).
void writeAttrs(const shell::Call& call, const VariableDef& def);
// The row's validity rule alone, on call.obj.
void writeValidity(const shell::Call& call, const VariableDef& def);

}  // namespace zeb::vars
