/*
 * Translates between numeric codes and their names, and rewrites exported JSON so that it shows
 * names. The tables are generated from the lists in kernel/codes.h and gathered in kSets, where
 * each is found by its key. namedExport walks the sections of a document and passes each entry to
 * namedEntry, which names the references first and then the fields that belong to the entry's
 * kind. Codes without a name stay numbers.
 */
#include "ddhost/codes.h"

#include <cctype>

#include "kernel/codes.h"

namespace zeb::ddhost {

using nlohmann::json;

namespace {

// Each list in kernel/codes.h applies the macro it is given to every row. This one drops the
// enumerator and keeps code, name and meaning, so a code added there appears here without an edit.
#define ZEB_CODE_NAME(e, code, name, meaning) {code, name, meaning},
constexpr CodeName kItemKinds[] = {ZEB_ITEM_KINDS(ZEB_CODE_NAME)};
constexpr CodeName kTypeCodes[] = {ZEB_TYPE_CODES(ZEB_CODE_NAME)};
constexpr CodeName kClassFlags[] = {ZEB_CLASS_FLAGS(ZEB_CODE_NAME)};
constexpr CodeName kHandling[] = {ZEB_HANDLING_FLAGS(ZEB_CODE_NAME)};
constexpr CodeName kOperations[] = {ZEB_OPERATIONS(ZEB_CODE_NAME)};
constexpr CodeName kDataItemTypes[] = {ZEB_DATA_ITEM_TYPES(ZEB_CODE_NAME)};
constexpr CodeName kResponseTypes[] = {ZEB_RESPONSE_TYPES(ZEB_CODE_NAME)};
constexpr CodeName kOutputKinds[] = {ZEB_OUTPUT_KINDS(ZEB_CODE_NAME)};
constexpr CodeName kOutputFlags[] = {ZEB_OUTPUT_FLAGS(ZEB_CODE_NAME)};
#undef ZEB_CODE_NAME

// The keys are also used as string literals in the functions below, so renaming one here means
// changing those calls too.
constexpr CodeSet kSets[] = {
    {"item_kinds", "Item kinds", "`kind` of references and of `registration.items`", kItemKinds},
    {"type_codes", "Type codes", "`type.code` of variables", kTypeCodes},
    {"class_flags", "Class flags", "`classes` of variables and of bit rows", kClassFlags},
    {"handling", "Handling flags", "`handling` of variables (written by name)", kHandling},
    {"operations", "Command operations", "`operation` of commands", kOperations},
    {"data_item_types", "Data item types", "`item_type` of data items", kDataItemTypes},
    {"response_code_types", "Response code types", "`type` of response codes", kResponseTypes},
    {"output_class_kinds", "Output class kinds", "`kind` of a bit row's `output_classes`", kOutputKinds},
    {"output_class_flags", "Output class flags", "positions of `flags` of `output_classes`", kOutputFlags},
};

// The names are the keys under which namedExport finds the sections of a document, and the order
// is the one in which printAbout counts them.
constexpr KindSection kSections[] = {
    {kKindVariable, "variables"},     {kKindCommand, "commands"},   {kKindMenu, "menus"},
    {kKindMethod, "methods"},         {kKindRelation, "relations"}, {kKindArray, "arrays"},
    {kKindCollection, "collections"},
};

// A value that is no integer comes back as it is, so a code already replaced by its name is not
// changed by a second pass.
json named(const CodeSet& set, const json& code) {
    if (!code.is_number_integer()) return code;
    auto n = codeName(set, code.get<std::int32_t>());
    return n ? json(*n) : code;
}

json namedList(const CodeSet& set, const json& list) {
    if (!list.is_array()) return list;
    json out = json::array();
    for (const json& c : list) out.push_back(named(set, c));
    return out;
}

// For keys written in this file only: an unknown key would dereference a null pointer. Use codeSet
// for a key that comes from outside.
const CodeSet& set(std::string_view key) { return *codeSet(key); }

// References anywhere: {"name", "kind"} with the kind by name.
json namedRefs(const json& j) {
    if (j.is_object()) {
        // Exactly these two members and an integer kind make a reference. An object with a third
        // member is walked like any other, and its own kind stays a number.
        if (j.size() == 2 && j.contains("name") && j.contains("kind") && j["kind"].is_number_integer()) {
            json out = j;
            out["kind"] = named(set("item_kinds"), j["kind"]);
            return out;
        }
        json out = json::object();
        for (auto& [k, v] : j.items()) out[k] = namedRefs(v);
        return out;
    }
    if (j.is_array()) {
        json out = json::array();
        for (const json& v : j) out.push_back(namedRefs(v));
        return out;
    }
    return j;
}

void nameBitRow(json& row) {
    if (row.contains("classes")) row["classes"] = namedList(set("class_flags"), row["classes"]);
    if (auto it = row.find("output_classes"); it != row.end() && it->is_array()) {
        for (json& oc : *it) {
            if (oc.contains("kind")) oc["kind"] = named(set("output_class_kinds"), oc["kind"]);
            if (auto f = oc.find("flags"); f != oc.end() && f->is_array()) {
                // Turns the array into an object whose keys are the names of the positions. A
                // position without a name gets its number as key, so no flag is lost.
                json flags = json::object();
                for (std::size_t i = 0; i < f->size(); ++i)
                    flags[codeText("output_class_flags", static_cast<std::int32_t>(i))] = (*f)[i];
                *f = flags;
            }
        }
    }
}

void nameDataItems(json& list) {
    if (!list.is_array()) return;
    for (json& d : list)
        if (d.contains("item_type")) d["item_type"] = named(set("data_item_types"), d["item_type"]);
}

}  // namespace

std::span<const CodeSet> codeSets() { return kSets; }

const CodeSet* codeSet(std::string_view key) {
    for (const CodeSet& s : kSets)
        if (key == s.key) return &s;
    return nullptr;
}

// Returns the first match, so with a code listed twice the earlier name wins.
std::optional<std::string> codeName(const CodeSet& set, std::int32_t code) {
    for (const CodeName& n : set.names)
        if (n.code == code) return n.name;
    return std::nullopt;
}

// Does not fail: an unknown set or code gives the number as text.
std::string codeText(std::string_view setKey, std::int32_t code) {
    if (const CodeSet* s = codeSet(setKey))
        if (auto n = codeName(*s, code)) return *n;
    return std::to_string(code);
}

// The comparison is case-sensitive; kindFromText lowers its input before it calls this.
std::optional<std::int32_t> codeOf(std::string_view setKey, std::string_view name) {
    if (const CodeSet* s = codeSet(setKey))
        for (const CodeName& n : s->names)
            if (name == n.name) return n.code;
    return std::nullopt;
}

// Accepts a name in any case, its plural or the number. "Methods" is tried as "methods" and, if
// that is no name, as "method".
std::optional<std::int32_t> kindFromText(std::string_view text) {
    std::string t;
    for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto k = codeOf("item_kinds", t)) return k;
    if (t.size() > 1 && t.back() == 's')
        if (auto k = codeOf("item_kinds", std::string_view(t).substr(0, t.size() - 1))) return k;
    // At most three digits reach stoi, so it can neither overflow nor meet a sign. The number
    // counts only if it is a known kind.
    if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos && t.size() < 4) {
        std::int32_t n = std::stoi(t);
        if (codeName(set("item_kinds"), n)) return n;
    }
    return std::nullopt;
}

std::span<const KindSection> kindSections() { return kSections; }

json legendJson() {
    json out = json::object();
    for (const CodeSet& s : kSets) {
        json table = json::object();
        // JSON keys must be strings, so the code is written in decimal. The inner braces become an
        // object because each pair starts with a string.
        for (const CodeName& n : s.names) table[std::to_string(n.code)] = {{"name", n.name}, {"meaning", n.meaning}};
        out[s.key] = table;
    }
    return out;
}

json namedEntry(std::int32_t kind, const json& entry) {
    // namedRefs builds a new value, so the edits below do not touch the caller's entry.
    json e = namedRefs(entry);
    if (!e.is_object()) return e;
    switch (kind) {
        case kKindVariable:
            if (e.contains("classes")) e["classes"] = namedList(set("class_flags"), e["classes"]);
            // The iterator points into e, so the codes are replaced in place. Here type is an
            // object with a code inside; in a response code it is the code itself.
            if (auto t = e.find("type"); t != e.end() && t->is_object()) {
                if (t->contains("code")) (*t)["code"] = named(set("type_codes"), (*t)["code"]);
                if (auto rows = t->find("bit_enum"); rows != t->end() && rows->is_array())
                    for (json& row : *rows) nameBitRow(row);
            }
            break;
        case kKindCommand:
            if (e.contains("operation")) e["operation"] = named(set("operations"), e["operation"]);
            if (auto ts = e.find("transactions"); ts != e.end() && ts->is_array())
                for (json& t : *ts) {
                    if (t.contains("request")) nameDataItems(t["request"]);
                    if (t.contains("reply")) nameDataItems(t["reply"]);
                }
            if (auto rc = e.find("response_codes"); rc != e.end() && rc->is_array())
                for (json& c : *rc)
                    if (c.contains("type")) c["type"] = named(set("response_code_types"), c["type"]);
            break;
        default:
            break;
    }
    return e;
}

// Works on a copy and skips sections that are missing or are no objects, so a partial document
// passes through.
json namedExport(const json& doc) {
    json out = doc;
    if (auto reg = out.find("registration"); reg != out.end()) *reg = namedRefs(*reg);
    for (const KindSection& s : kSections) {
        auto it = out.find(s.section);
        if (it == out.end() || !it->is_object()) continue;
        // entry refers to the value inside out, so the assignment replaces it there.
        for (auto& [name, entry] : it->items()) entry = namedEntry(s.kind, entry);
    }
    return out;
}

}  // namespace zeb::ddhost
