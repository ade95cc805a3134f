#include "shell/handlers.h"

namespace zeb::menus {

shell::Entry attrsEntry(std::string_view) { return {}; }

}  // namespace zeb::menus
