// What the page of ddhost ui shows, as data: the menu tree with each entry's
// help, the values of its variables, what changed between two trees, and
// the input that fits a variable.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "refkernel/edit.h"
#include "refkernel/kernel.h"

namespace zeb::ddhost {

// The tree under root_menu (menuTree), each variable and method with its
// help, each variable with whether it is dynamic and may be written; and
// every method of the description ("methods": label, help, validity).
nlohmann::json uiTree(ref::ReferenceKernel& kernel, const std::string& lang);
// The variables of a tree by name: shown value, unit, validity.
nlohmann::json uiValues(const nlohmann::json& tree);
// The variables whose shown value, unit or validity differ between two
// trees' values, or whose offered rows an edit changed (`attributes`, from
// the edit's result): [{name, what: ["unit", "rows", ...]}], for the
// variables of the tree only.
nlohmann::json uiChanges(const nlohmann::json& before, const nlohmann::json& after,
                         const std::vector<ref::AttributeChange>& attributes = {});
// The dynamic variables of a tree, each once.
std::vector<std::string> uiDynamicVariables(const nlohmann::json& tree);
// The input that fits a variable under the current state: kind (enum, bits,
// number, text), its rows, bits, range or length, its unit, whether it may
// be written now, and its value (masked for an access code). Throws
// UsageError when no variable has that name.
nlohmann::json uiInput(ref::ReferenceKernel& kernel, const std::string& name, const std::string& lang);

}  // namespace zeb::ddhost
