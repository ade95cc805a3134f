// ddhost registry: which registry file a host reads and why, and which
// library each of the component's classes is registered to; and the warning
// when a host loads a library other than the one beside ddhost.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "ddhost/host.h"

namespace zeb::ddhost {

// The library registered for a class (InprocServer32), or nothing when the
// class has none. Throws Failure when the registry cannot be read.
std::optional<std::string> registeredLibrary(const Guid& clsid);

// Whether two paths name the same existing file.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Once per library: a warning on stderr when a class is loaded through the
// registry from a library that is not the one beside ddhost.
void warnIfNotBeside(const char* progId, const std::string& library);

// Before unregistering a library: a Failure when none of the component's
// classes is registered, or when they are registered to another library that
// exists (unregistering would remove that one's registration).
void checkRegisteredTo(const std::filesystem::path& library);

// The registry report. `option` is the --registry value ("" when not given).
void printRegistry(const std::string& option, const Source& source, std::ostream& out);

}  // namespace zeb::ddhost
