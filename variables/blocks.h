// The variable tables, one per function block.
#pragma once

#include <span>

#include "variables/model.h"

namespace zeb::vars {

std::span<const VariableDef> universalVariables();    // HART universal variables
std::span<const VariableDef> statusByteVariables();   // device status bytes
std::span<const VariableDef> auxiliaryVariables();    // the generator's helpers

}  // namespace zeb::vars
