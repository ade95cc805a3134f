// What each item kind offers the dispatch: the handler entry of a name
// ({} when the item has no handler).
#pragma once

#include <string_view>

#include "shell/dispatch.h"

namespace zeb {

namespace vars {
shell::Entry attrsEntry(std::string_view name);
shell::Entry validityEntry(std::string_view name);
}  // namespace vars

namespace cmds {
shell::Entry attrsEntry(std::string_view name);
}

namespace menus {
shell::Entry attrsEntry(std::string_view name);
}

namespace methods {
shell::Entry attrsEntry(std::string_view name);
shell::Entry validityEntry(std::string_view name);
shell::Entry bodyEntry(std::string_view name);
}  // namespace methods

namespace relations {
shell::Entry attrsEntry(std::string_view name);
}

namespace arrays {
shell::Entry arrayEntry(std::string_view name);
shell::Entry collectionEntry(std::string_view name);
}  // namespace arrays

}  // namespace zeb
