// Self-registration of the library in the registry of in-process servers.
#pragma once

#include "kernel/abi.h"

namespace zeb::shell {

HRESULT registerServer() noexcept;
HRESULT unregisterServer() noexcept;

}  // namespace zeb::shell
