// ddhost identity: what the component says about itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "ddhost/host.h"
#include "runtime/resources.h"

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

// What identity reads of the library file itself, one file per platform:
// ddhost/identity_posix.cpp through the runtime's resources,
// ddhost/identity_win.cpp through the system's version and type-library
// functions. nullopt when the record is malformed.
std::optional<res::VersionRecord> versionRecord(const std::filesystem::path& library);
std::optional<res::TypeLibrary> typeLibrary(const std::filesystem::path& library);
// Writes both icons as PNG files into folder: both or neither (Failure).
void writeIcons(IPicture* maker, IPicture* device, const std::filesystem::path& folder);

}  // namespace zeb::ddhost
