// ddhost about: a first page for a person new to the tool: the device and
// component, what the description holds, the top of the menu tree and the
// commands to try next.
#pragma once

#include <ostream>
#include <string>

#include "ddhost/host.h"

namespace zeb::ddhost {

// The page, for a loaded session (its state applied) in one language.
void printAbout(Session& session, const std::string& language, std::ostream& out);

}  // namespace zeb::ddhost
