// ddhost menu: the menu tree that the component describes, read through the
// reference kernel in its current state and shown in one language, as text a
// person reads, as JSON, or as a Graphviz graph.
#pragma once

#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "refkernel/kernel.h"

namespace zeb::ddhost {

// The tree under a menu (format "ddhost-menu/1", docs/menu-format.md). Every
// entry is shown: menus are expanded (a menu that would contain itself is
// named, not expanded again), variables carry their current value, methods
// their label, and entries without a target stay in place. Throws Failure
// when no menu has that name or the language is not one the texts carry.
// With a depth of 0 or more, menus that many levels below the first are not
// expanded: they carry the number of their entries instead.
nlohmann::json menuTree(ref::ReferenceKernel& kernel, const std::string& menu, const std::string& language,
                        int depth = -1);

// The tree as an indented outline, one entry per line.
void writeMenuText(const nlohmann::json& tree, std::ostream& out);
// The tree as a Graphviz digraph (render with `dot -Tsvg`).
void writeMenuDot(const nlohmann::json& tree, std::ostream& out);

}  // namespace zeb::ddhost
