// ddhost identity: what the component says about itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "ddhost/host.h"

namespace zeb::ddhost {

// Prints every member of the identity class, the version record and the
// type library description; with iconDir, writes both icons as PNG files.
void printIdentity(const Source& source, std::ostream& out, const std::optional<std::filesystem::path>& iconDir);

// The names that StdMenuEntry gives for the kernel's standard menu commands
// (-1 to 13; empty ones left out), by menu command. Empty when the identity
// class cannot be loaded.
std::map<std::int32_t, std::string> standardMenuEntries(const Source& source);

// The lines of --version after ddhost's own: the component (its name and
// version from the identity class and its version record, and its path) and
// the device it describes. Throws Failure when the component cannot be loaded.
std::string componentVersion(const Source& source);

}  // namespace zeb::ddhost
