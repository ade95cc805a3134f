/*
 * Supplies three entry lookups that ignore the name and return a default-constructed entry.
 */
#include "shell/handlers.h"

namespace zeb::methods {

shell::Entry attrsEntry(std::string_view) { return {}; }
shell::Entry validityEntry(std::string_view) { return {}; }
shell::Entry bodyEntry(std::string_view) { return {}; }

}  // namespace zeb::methods
