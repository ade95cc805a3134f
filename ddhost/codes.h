// The names of the codes that the description writes as numbers (item kinds,
// type codes, class flags, handling flags, command operations, data item
// types, response code types, output class kinds and flags): one table, used
// by `ddhost show`, `ddhost export --names` and the export's legend.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zeb::ddhost {

struct CodeName {
    std::int32_t code;
    const char* name;
    const char* meaning;
};

// One family of codes: where the export writes them and what they are.
struct CodeSet {
    const char* key;    // the legend's key, e.g. "item_kinds"
    const char* title;  // e.g. "Item kinds"
    const char* where;  // the export's properties that hold these codes
    std::span<const CodeName> names;
};

std::span<const CodeSet> codeSets();
// The code set of a legend key; nullptr when there is none.
const CodeSet* codeSet(std::string_view key);

// The name of a code, or nothing when the set has no name for it.
std::optional<std::string> codeName(const CodeSet& set, std::int32_t code);
// The name of a code, else the code as a decimal number.
std::string codeText(std::string_view setKey, std::int32_t code);
// The code of a name (compared exactly), or nothing.
std::optional<std::int32_t> codeOf(std::string_view setKey, std::string_view name);

// The item kind of a name as a user writes it: "variable", "variables",
// or the kind code; nothing when it is none of them.
std::optional<std::int32_t> kindFromText(std::string_view text);
// The kinds of the export, in its order, with their section keys.
struct KindSection {
    std::int32_t kind;
    const char* section;  // "variables", ...
};
std::span<const KindSection> kindSections();

// {"item_kinds": {"0": {"name", "meaning"}, ...}, ...}: the export's legend.
nlohmann::json legendJson();

// An export entry of the given kind (or the whole export document) with its
// codes written by name where they have one. References, flag lists,
// operations, data item and response code types, output classes.
nlohmann::json namedEntry(std::int32_t kind, const nlohmann::json& entry);
nlohmann::json namedExport(const nlohmann::json& exportDoc);

}  // namespace zeb::ddhost
