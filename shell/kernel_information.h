// The component's identity class.
#pragma once

#include "kernel/com.h"

namespace zeb::shell {

Ptr<IKernelInformation> newKernelInformation();

}  // namespace zeb::shell
