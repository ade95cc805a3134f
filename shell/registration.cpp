#include "shell/registration.h"

#include "kernel/com.h"

namespace zeb::shell {

HRESULT registerServer() noexcept { return publish(ComError{E_NOTIMPL, "DllRegisterServer", "not available yet"}); }
HRESULT unregisterServer() noexcept { return publish(ComError{E_NOTIMPL, "DllUnregisterServer", "not available yet"}); }

}  // namespace zeb::shell
