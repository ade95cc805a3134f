// ddhost identity: what the component says about itself.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>

#include "ddhost/host.h"

namespace zeb::ddhost {

// Prints every member of the identity class, the version record and the
// type library description; with iconDir, writes both icons as PNG files.
void printIdentity(const Source& source, std::ostream& out, const std::optional<std::filesystem::path>& iconDir);

}  // namespace zeb::ddhost
