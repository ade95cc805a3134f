// ddhost show and ddhost list: single items as a person reads them (texts in
// one language, codes by name), and the names of the items with their labels.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "refkernel/kernel.h"

namespace zeb::ddhost {

// {"format": "ddhost-show/1", "language", "items": [Item]}: each named item
// (every kind that has an item of that name) with what its request wrote,
// codes by name, texts in the language; variables add their value and
// validity, methods their validity; `shown` and the text use ddhost's own
// words in the language too. A name that no item has but that
// `standardEntries` (StdMenuEntry's names by menu command) holds is a
// standard menu entry that the kernel supplies: {"name", "kind":
// "standard_menu_entry", "std_menu_entry": N}. UsageError for any other name.
nlohmann::json showItems(ref::ReferenceKernel& kernel, const std::vector<std::string>& names,
                         const std::string& language, const std::map<std::int32_t, std::string>& standardEntries = {});
void writeShowText(const nlohmann::json& view, std::ostream& out);

// {"format": "ddhost-list/1", "language", "items": [{"name", "kind", "label"}]}
// in registration order, of one kind or all.
nlohmann::json listItems(ref::ReferenceKernel& kernel, std::optional<std::int32_t> kind, const std::string& language);
void writeListText(const nlohmann::json& list, std::ostream& out);

// The languages that texts carry, checked: UsageError otherwise.
void checkLanguage(const std::string& language);

}  // namespace zeb::ddhost
