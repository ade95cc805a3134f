// The component's data-model class.
#pragma once

#include "kernel/com.h"

namespace zeb::shell {

Ptr<IDDDataModel> newDataModel();

}  // namespace zeb::shell
