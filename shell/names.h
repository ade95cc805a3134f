// Registration lists of the description's items.
#pragma once

#include <span>
#include <string_view>

#include "shell/name_index.h"

namespace zeb::shell {

// A span doesn't own its elements, nor a string_view its characters, so callers depend on the
// storage behind both staying alive.
std::span<const std::string_view> variableNames();    // 363
std::span<const std::string_view> commandNames();     // 17
std::span<const std::string_view> collectionNames();  // 8
std::span<const std::string_view> menuNames();        // 45
std::span<const std::string_view> methodNames();      // 21
std::span<const std::string_view> relationNames();    // 29
std::span<const std::string_view> arrayNames();       // 8

// The same lists as exact-match indexes.
const NameIndex& variableIndex();
// Handed out by const reference: bind the result to a reference, since plain auto would ask for a
// copy of the index.
const NameIndex& commandIndex();
const NameIndex& collectionIndex();
const NameIndex& menuIndex();
const NameIndex& methodIndex();
const NameIndex& relationIndex();
const NameIndex& arrayIndex();

}  // namespace zeb::shell
