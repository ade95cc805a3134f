// The registration lists (name_lists.h), each with its lookup index, built at
// compile time.
#include "shell/names.h"

#include <algorithm>
#include <array>

#include "shell/name_lists.h"

namespace zeb::shell {

namespace {

using namespace lists;

// Each list is checked, then packed with its index; the readable list itself
// is read at compile time only.
#define ZEB_NAME_INDEX(list)                                                \
    static_assert(distinct(list), "a name occurs twice in " #list);         \
    static_assert(distinctHashes(list), "two names tie in hash in " #list); \
    constexpr auto list##Packed = packNames<poolFor(list)>(list);           \
    constexpr NameIndex list##Index{list##Packed};
ZEB_NAME_INDEX(kVariables)
ZEB_NAME_INDEX(kCommands)
ZEB_NAME_INDEX(kCollections)
ZEB_NAME_INDEX(kMenus)
ZEB_NAME_INDEX(kMethods)
ZEB_NAME_INDEX(kRelations)
ZEB_NAME_INDEX(kArrays)
#undef ZEB_NAME_INDEX

// A list's names as views, made on first use.
template <const NameIndex& index>
std::span<const std::string_view> unpacked() {
    static const auto names = [] {
        std::array<std::string_view, index.size()> out{};
        std::copy(index.names().begin(), index.names().end(), out.begin());
        return out;
    }();
    return names;
}

}  // namespace

std::span<const std::string_view> variableNames() { return unpacked<kVariablesIndex>(); }
std::span<const std::string_view> commandNames() { return unpacked<kCommandsIndex>(); }
std::span<const std::string_view> collectionNames() { return unpacked<kCollectionsIndex>(); }
std::span<const std::string_view> menuNames() { return unpacked<kMenusIndex>(); }
std::span<const std::string_view> methodNames() { return unpacked<kMethodsIndex>(); }
std::span<const std::string_view> relationNames() { return unpacked<kRelationsIndex>(); }
std::span<const std::string_view> arrayNames() { return unpacked<kArraysIndex>(); }

const NameIndex& variableIndex() { return kVariablesIndex; }
const NameIndex& commandIndex() { return kCommandsIndex; }
const NameIndex& collectionIndex() { return kCollectionsIndex; }
const NameIndex& menuIndex() { return kMenusIndex; }
const NameIndex& methodIndex() { return kMethodsIndex; }
const NameIndex& relationIndex() { return kRelationsIndex; }
const NameIndex& arrayIndex() { return kArraysIndex; }

}  // namespace zeb::shell
