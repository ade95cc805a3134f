// What the Windows side of the shell shares: the library's own path in the
// system's text units.
#pragma once

#include <string>

namespace zeb::shell {

std::wstring libraryPathUnits();

}  // namespace zeb::shell
