// What each item kind offers the dispatch: the handler entry of the item at a
// position of its registration list ({} when the item has no handler).
#pragma once

#include <cstddef>

#include "shell/dispatch.h"

namespace zeb {

namespace vars {
shell::Entry attrsEntry(std::size_t position);
shell::Entry validityEntry(std::size_t position);
}  // namespace vars

namespace cmds {
shell::Entry attrsEntry(std::size_t position);
}

namespace menus {
shell::Entry attrsEntry(std::size_t position);
}

namespace methods {
shell::Entry attrsEntry(std::size_t position);
shell::Entry validityEntry(std::size_t position);
shell::Entry bodyEntry(std::size_t position);
}  // namespace methods

namespace relations {
shell::Entry attrsEntry(std::size_t position);
}

namespace arrays {
shell::Entry arrayEntry(std::size_t position);
shell::Entry collectionEntry(std::size_t position);
}  // namespace arrays

}  // namespace zeb
