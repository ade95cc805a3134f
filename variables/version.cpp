// Not described yet: the block's variables answer validity only.
#include "variables/blocks.h"

namespace zeb::vars {

std::span<const VariableDef> versionVariables() { return {}; }

}  // namespace zeb::vars
