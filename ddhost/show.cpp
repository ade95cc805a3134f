// Items as a person reads them: each one asked of the component through the
// reference kernel on a fresh object, as the export does, then shown with
// codes by name and texts in one language.
#include "ddhost/show.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ddhost/codes.h"
#include "ddhost/host.h"
#include "ddhost/suggest.h"
#include "ddhost/words.h"
#include "refkernel/language.h"
#include "refkernel/methods.h"
#include "refkernel/object_json.h"
#include "refkernel/transcript.h"

namespace zeb::ddhost {

using nlohmann::json;

namespace {

// Each CR and LF becomes its own space, so a CRLF pair leaves two and the length stays the same.
// The text output is one field per line, and a raw break inside a label would look like the start
// of another field.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

// Every multilingual text of an entry in the language.
void localize(json& j, const std::string& lang) {
    // Works in place and goes down through arrays and objects. A scalar that arrives here matches
    // neither branch and stays as it is.
    if (j.is_array()) {
        for (json& v : j) localize(v, lang);
    } else if (j.is_object()) {
        for (auto& [k, v] : j.items()) {
            // Only strings under these four keys count as multilingual; a string under another
            // key, such as a name, goes through the recursion unchanged. The whole "messages"
            // subtree is left out, so its texts keep every language.
            if (v.is_string() && (k == "label" || k == "help" || k == "unit_text" || k == "description"))
                v = oneLine(ref::localText(v.get<std::string>(), lang));
            else if (k != "messages")
                localize(v, lang);
        }
    }
}

// The kind of a name that is no item but a standard menu entry the kernel supplies.
constexpr const char* kStandardEntry = "standard_menu_entry";

// At least two digits, more when needed: 5 gives 0x05 and 0x1234 gives 0x1234. The longest result,
// 0x and eight digits, fits the buffer.
std::string hex(std::uint32_t x) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", x);
    return buf;
}

// The kernel's value as a person reads it, by the variable's (named) type.
std::string shown(const Var& v, const json& type, const std::string& lang) {
    // The empty value, null and text are settled first, so that number() is asked only about what
    // is left.
    if (v.isEmpty()) return word(Word::NoValue, lang);
    if (v.isNull()) return word(Word::Null, lang);
    if (v.isText()) return "\"" + oneLine(v.textUtf8()) + "\"";
    std::optional<double> x = v.number();
    if (!x) return word(Word::NotShown, lang);
    // A missing code, or one that is not a string, becomes an empty string, which skips both
    // enumeration branches and shows the bare value.
    std::string code = type.value("code", json()).is_string() ? type["code"].get<std::string>() : "";
    // The bound of 2^32 keeps the casts below in range and also rules out infinity, which equals
    // its own truncation. NaN fails the first test. Negative numbers may pass here, so the bit
    // branch checks the sign itself.
    bool whole = std::trunc(*x) == *x && std::fabs(*x) < 4294967296.0;
    if (code == "Enumerated" && whole) {
        std::string n = std::to_string(static_cast<long long>(*x));
        // The first row with an equal value wins: 3 with a row {value: 3, description: "Off"} is
        // shown as "3 = Off". A number that no row lists is reported with the NoSuchRow words
        // instead of failing.
        for (const json& row : type.value("enum", json::array()))
            if (row.value("value", json()).is_number() && row["value"].get<double>() == *x)
                return n + " = " + row.value("description", "");
        return word(Word::NoSuchRow, lang, {n});
    }
    if (code == "BitEnumerated" && whole && *x >= 0) {
        auto bits = static_cast<std::uint32_t>(*x);
        std::string set;
        for (const json& row : type.value("bit_enum", json::array())) {
            // A mask with bit 31 set passes through int as a negative number; the cast brings back
            // the same bits.
            auto mask = static_cast<std::uint32_t>(row.value("mask", 0));
            // A row counts only when every bit of its mask is set, and a zero mask is skipped
            // because it would match any value. With bits 0x05 and masks 0x01 "A", 0x04 "B" and
            // 0x06 "C", the result is "0x05: A; B". Bits that no row names show up only in the hex
            // number.
            if (mask != 0 && (bits & mask) == mask) set += (set.empty() ? ": " : "; ") + row.value("description", "");
        }
        return hex(bits) + set;
    }
    // Reached by numbers of other types and by fractional, negative or too large values of the
    // enumerated types that the branches above did not take.
    json j = fromValue(v);
    return jsonText(j);
}

// Builds the JSON for one item: its entry is put into names, then localized, and then copied over
// the name and kind, so an equal key in the entry would win. Variables then get their value and
// validity, methods their validity alone. The localizing has to come before shown(), which takes
// the row descriptions from this entry.
json entryView(ref::ReferenceKernel& k, std::int32_t kind, const std::string& name, const std::string& lang) {
    json entry = namedEntry(kind, itemEntry(k, kind, name));
    localize(entry, lang);
    json view = {{"name", name}, {"kind", codeText("item_kinds", kind)}};
    for (auto& [key, v] : entry.items()) view[key] = v;
    if (kind == kKindVariable) {
        Var value = k.values().get(name);
        const bool secret = ref::isSecret(name);
        view["value"] = valueShown(name, value);
        // For a secret the mask is chosen before shown() is called, so the value is not formatted
        // at all. "value" leaves its handling of the name to valueShown.
        view["shown"] = secret ? json(ref::kMasked) : json(shown(value, entry.value("type", json::object()), lang));
        ref::Outcome v = k.computeVarValidity(name, k.freshObject(kind, name));
        // "valid" is added only when the request succeeded. A missing key therefore means that
        // validity is not known, which is different from false, and Writer::valid prints no line
        // for it.
        if (succeeded(v.hr)) view["valid"] = v.valid != kFalse;
    } else if (kind == kKindMethod) {
        ref::Outcome v = k.computeMethodValidity(name, k.freshObject(kind, name));
        if (succeeded(v.hr)) view["valid"] = v.valid != kFalse;
    }
    return view;
}

// ---- text ------------------------------------------------------------------

std::string str(const json& j, const char* key) {
    // A missing key and a null both give an empty string, so callers can test for emptiness
    // without checking the key first. Strings come back without quotes, anything else as JSON
    // text.
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : jsonText(*it);
}

std::string plain(const json& v) { return v.is_string() ? v.get<std::string>() : jsonText(v); }
// A class that is still a number has no name to show, so 12 is written as "class 12".
std::string classText(const json& v) { return v.is_string() ? v.get<std::string>() : "class " + jsonText(v); }

// Characters, not bytes: the words of other languages are not all ASCII.
std::size_t width(const std::string& s) {
    // In UTF-8 every byte after the first of a character has the form 10xxxxxx; counting the
    // others counts characters. An "é" is two bytes but counts as one, so the columns in field()
    // stay aligned.
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Writes the fields of one item with ddhost's words in one language.
class Writer {
public:
    // Keeps a reference to the stream, which must outlive the writer, but owns its copy of the
    // language.
    Writer(std::ostream& out, std::string lang) : out_(out), lang_(std::move(lang)) {}

    std::string say(Word w, std::initializer_list<std::string_view> args = {}) const { return word(w, lang_, args); }
    void field(const std::string& name, const std::string& value) {
        // Pads the name to 18 characters: a name of 5 is followed by 13 spaces. From 18 on, one
        // space still separates it from the value, which then starts further right.
        const std::size_t n = width(name);
        out_ << "  " << name << std::string(n < 18 ? 18 - n : 1, ' ') << value << '\n';
    }
    void field(Word name, const std::string& value) { field(say(name), value); }
    void lines(const std::string& name, const std::vector<std::string>& values) {
        // An empty list writes nothing, not even the name, so callers can pass their rows without
        // testing them. Later values go under an empty name and line up with the first.
        if (values.empty()) return;
        field(name, values.front());
        for (std::size_t i = 1; i < values.size(); ++i) field("", values[i]);
    }
    void lines(Word name, const std::vector<std::string>& values) { lines(say(name), values); }
    void maybe(const json& j, const char* key, Word name) {
        // Only a missing key suppresses the line; a key that holds null still writes the name with
        // an empty value.
        if (j.contains(key)) field(name, str(j, key));
    }
    void valid(const json& j) {
        if (j.contains("valid")) field(Word::Valid, say(j["valid"] == true ? Word::Yes : Word::No));
    }
    void classes(const json& j) {
        // An empty list of classes is a known answer and is written with the word for none, while
        // an absent list writes no line.
        if (j.contains("classes"))
            field(Word::Classes, j["classes"].empty() ? say(Word::None) : joined(j["classes"], classText));
    }

    // An entry can point at nothing; any reference that is not an object gets the word for that,
    // the others read "name (kind)".
    std::string refText(const json& ref) const {
        if (!ref.is_object()) return say(Word::Nothing);
        return str(ref, "name") + " (" + str(ref, "kind") + ")";
    }
    std::string refs(const json& list) const {
        std::string out;
        if (list.is_array())
            for (const json& v : list) out += (out.empty() ? "" : ", ") + refText(v);
        return out;
    }
    // Takes a plain function pointer, such as plain or classText, so a lambda that captures
    // something cannot be passed. A list that is not an array gives an empty string.
    static std::string joined(const json& list, std::string (*each)(const json&)) {
        std::string out;
        if (list.is_array())
            for (const json& v : list) out += (out.empty() ? "" : ", ") + each(v);
        return out;
    }

private:
    std::ostream& out_;
    std::string lang_;
};

std::string typeLine(const json& t, const Writer& w) {
    std::string line = str(t, "code");
    // Each attribute is appended only when its key is present, in the order of the calls below, so
    // a type with nothing but a code is just that code.
    auto add = [&](const char* key, Word what) {
        if (t.contains(key)) line += ", " + w.say(what, {str(t, key)});
    };
    add("size", Word::Size);
    add("display_format", Word::Display);
    add("edit_format", Word::Edit);
    // One limit alone is enough for a range, and the missing side is a dash: a minimum of 0
    // without a maximum passes "0" and "-".
    if (t.contains("min") || t.contains("max"))
        line += ", " +
                w.say(Word::Range, {t.contains("min") ? str(t, "min") : "-", t.contains("max") ? str(t, "max") : "-"});
    add("scaling_factor", Word::Scaling);
    add("indexed_array", Word::IndexesArray);
    return line;
}

void writeVariable(const json& v, Writer& w) {
    w.maybe(v, "label", Word::Label);
    w.maybe(v, "help", Word::Help);
    // Uses the text that entryView prepared, already masked for a secret, rather than the raw
    // "value".
    w.field(Word::Value, str(v, "shown"));
    const json t = v.value("type", json::object());
    if (!t.empty()) w.field(Word::Type, typeLine(t, w));
    // A type may carry "enum" or "bit_enum"; both loops fill the same list, and an absent key
    // simply adds no rows.
    std::vector<std::string> rows;
    for (const json& r : t.value("enum", json::array())) {
        std::string row = str(r, "value") + "  " + str(r, "description");
        if (!str(r, "help").empty()) row += " (" + str(r, "help") + ")";
        rows.push_back(row);
    }
    for (const json& r : t.value("bit_enum", json::array())) {
        std::string row = hex(static_cast<std::uint32_t>(r.value("mask", 0))) + "  " + str(r, "description");
        // The key is looked up with value() first because operator[] on a const object requires
        // the key to exist. Keep that order when adding fields.
        if (r.value("status_classes", json()).is_array() && !r["status_classes"].empty())
            row += "  " + w.say(Word::StatusClasses, {Writer::joined(r["status_classes"], plain)});
        for (const json& oc : r.value("output_classes", json::array())) {
            std::string flags;
            // Lists only the flags that are true, after the kind of the output class.
            if (oc.value("flags", json()).is_object())
                for (auto& [f, on] : oc["flags"].items())
                    if (on == true) flags += " " + f;
            row += "  " + w.say(Word::Output, {str(oc, "kind") + flags});
        }
        rows.push_back(row);
    }
    w.lines(Word::Rows, rows);
    if (t.contains("index_values")) w.field(Word::Indexes, Writer::joined(t["index_values"], plain));
    // An empty unit text says that there is no unit; without the key there is no unit line at all.
    if (v.contains("unit_text"))
        w.field(Word::Unit, str(v, "unit_text").empty() ? w.say(Word::None) : str(v, "unit_text"));
    if (auto h = v.find("handling"); h != v.end() && h->is_object()) {
        // The handling flags by their names.
        std::string hs;
        // An absent flag counts as false. With both unset, a phrase is written instead of a blank,
        // so the line still tells something.
        if (h->value("read", false)) hs += "read";
        if (h->value("write", false)) hs += std::string(hs.empty() ? "" : ", ") + "write";
        w.field(Word::Handling, hs.empty() ? w.say(Word::NeitherReadNorWrite) : hs);
    }
    w.valid(v);
    w.classes(v);
    for (auto [key, name] : {std::pair{"pre_edit_actions", Word::PreEditActions},
                             {"post_edit_actions", Word::PostEditActions},
                             {"post_read_actions", Word::PostReadActions},
                             {"post_write_actions", Word::PostWriteActions}})
        if (v.contains(key)) w.field(name, w.refs(v[key]));
}

// The order of the tests decides what is shown: a constant first, then a reference, which may be
// null, and otherwise the bare item type in parentheses. Mask and marks are appended to whichever
// was chosen.
std::string dataItem(const json& d, const Writer& w) {
    std::string out;
    if (d.contains("constant"))
        out = w.say(Word::Constant, {str(d, "constant")});
    else if (d.contains("ref"))
        out = d["ref"].is_null() ? w.say(Word::NoReference) : str(d["ref"], "name");
    else
        out = "(" + str(d, "item_type") + ")";
    // A mask of 0 stands for the same as no mask here and is not shown.
    if (d.value("mask", 0) != 0) out += " " + w.say(Word::Mask, {hex(static_cast<std::uint32_t>(d.value("mask", 0)))});
    if (d.value("is_index", false) == true) out += " " + w.say(Word::IndexMark);
    if (d.value("is_info", false) == true) out += " " + w.say(Word::InfoMark);
    return out;
}

std::string dataItems(const json& list, const Writer& w) {
    std::string out;
    if (list.is_array())
        for (const json& d : list) out += (out.empty() ? "" : ", ") + dataItem(d, w);
    return out;
}

void writeCommand(const json& c, Writer& w) {
    w.maybe(c, "number", Word::Number);
    w.maybe(c, "operation", Word::Operation);
    for (const json& t : c.value("transactions", json::array())) {
        const std::string n = str(t, "number");
        // One line for the request and one for the reply of each transaction, both labelled with
        // its number. A missing or empty request is spelled out as empty, whereas an empty reply
        // leaves the value blank.
        w.field(w.say(Word::TransactionRequest, {n}),
                t.value("request", json::array()).empty() ? w.say(Word::Empty) : dataItems(t["request"], w));
        w.field(w.say(Word::TransactionReply, {n}), dataItems(t.value("reply", json::array()), w));
    }
    std::vector<std::string> codes;
    for (const json& r : c.value("response_codes", json::array()))
        codes.push_back(str(r, "code") + "  " + str(r, "type") + "  " + str(r, "description"));
    w.lines(Word::ResponseCodes, codes);
}

// Serves every kind without a writer of its own. Each part writes nothing when its key is absent,
// so a new kind needs a branch only for keys not handled here.
void writeOther(const json& j, Writer& w) {
    w.maybe(j, "label", Word::Label);
    w.maybe(j, "help", Word::Help);
    w.valid(j);
    w.classes(j);
    std::vector<std::string> rows;
    for (const json& e : j.value("items", json::array())) {
        std::string row = e.contains("ref") && e["ref"].is_object() ? w.refText(e["ref"]) : w.say(Word::NoTarget);
        if (e.value("qualifiers", json()).is_array() && !e["qualifiers"].empty())
            row += "  " + w.say(Word::Qualifiers, {Writer::joined(e["qualifiers"], plain)});
        rows.push_back(row);
    }
    w.lines(Word::Entries, rows);
    // Both lists print as "first -> name (kind)" plus any description; elements are led by their
    // index and members by their name.
    for (auto [key, first, name] :
         {std::tuple{"elements", "index", Word::Elements}, {"members", "name", Word::Members}}) {
        // The list is shared with the menu entries above; without the clear, earlier rows would
        // appear again under the next heading.
        rows.clear();
        for (const json& e : j.value(key, json::array()))
            rows.push_back(str(e, first) + " -> " + w.refText(e.value("ref", json())) +
                           (str(e, "description").empty() ? "" : "  " + str(e, "description")));
        w.lines(name, rows);
    }
    if (j.contains("watch")) w.field(Word::Watch, w.refs(j["watch"]));
    if (j.contains("update")) w.field(Word::Update, w.refs(j["update"]));
}

// A name that the component gives as a standard menu entry and that the
// kernel supplies: no item, but shown for what it is.
void writeStandardEntry(const json& j, Writer& w) {
    w.field(Word::MenuCommand, str(j, "std_menu_entry") + " (StdMenuEntry)");
    w.field(Word::SuppliedBy, w.say(Word::TheKernel));
}

}  // namespace

// An exact, case-sensitive match. showItems and listItems call it before any work, so a wrong
// language fails before the kernel is asked anything.
void checkLanguage(const std::string& language) {
    auto known = ref::languages();
    if (std::find(known.begin(), known.end(), language) == known.end())
        throw UsageError("unknown language '" + printable(language) + "' (expected en, de, fr, it or kt)");
}

json showItems(ref::ReferenceKernel& k, const std::vector<std::string>& names, const std::string& language,
               const std::map<std::int32_t, std::string>& standardEntries) {
    checkLanguage(language);
    // Used only to suggest a similar name. A name that exists in two kinds is in the list twice.
    std::vector<std::string> all;
    for (auto& [key, item] : k.items().items()) all.push_back(key.name);
    json items = json::array();
    for (const std::string& name : names) {
        bool found = false;
        // No break after a match: items are keyed by kind and name together, so one name can yield
        // several entries, in the order of the kernel's items.
        for (auto& [key, item] : k.items().items())
            if (key.name == name) {
                items.push_back(entryView(k, key.kind, name, language));
                found = true;
            }
        if (found) continue;
        // Consulted only when no item has the name, so a real item hides a standard entry. If two
        // ids share a name, the lowest one is taken, as the map is sorted by id.
        for (auto& [id, entry] : standardEntries)
            if (entry == name && !found) {
                items.push_back({{"name", name}, {"kind", kStandardEntry}, {"std_menu_entry", id}});
                found = true;
            }
        if (found) continue;
        // One unknown name ends the whole request; entries already built for earlier names are
        // dropped.
        throw UsageError("no item named '" + printable(name) + "'" + didYouMean(name, all));
    }
    return json{{"format", "ddhost-show/1"}, {"language", language}, {"items", items}};
}

void writeShowText(const json& view, std::ostream& out) {
    bool first = true;
    for (const json& item : view.at("items")) {
        if (!first) out << '\n';
        first = false;
        out << str(item, "name") << "  (" << str(item, "kind") << ")\n";
        // The language comes from the view itself, so the field names match the texts that
        // showItems localized.
        Writer w(out, view.value("language", "en"));
        const std::string kind = item.value("kind", "");
        if (kind == "variable")
            writeVariable(item, w);
        else if (kind == "command")
            writeCommand(item, w);
        else if (kind == kStandardEntry)
            writeStandardEntry(item, w);
        else
            writeOther(item, w);
        // Messages and the error can belong to an item of any kind, so they are written here,
        // after the kind's own fields. localize left the messages alone, and their line breaks are
        // removed only now.
        std::vector<std::string> messages;
        for (const json& m : item.value("messages", json::array())) messages.push_back(oneLine(plain(m)));
        w.lines(Word::Messages, messages);
        if (auto e = item.find("error"); e != item.end())
            w.field(Word::Error, str(*e, "source") + ": " + str(*e, "description") + " (" + str(*e, "code") + ")");
    }
}

json listItems(ref::ReferenceKernel& k, std::optional<std::int32_t> kind, const std::string& language) {
    checkLanguage(language);
    json items = json::array();
    for (auto& [key, item] : k.items().items()) {
        if (kind && key.kind != *kind) continue;
        // The label is set to null at once so that every entry has the key, even when no label is
        // found.
        json entry = {{"name", key.name}, {"kind", codeText("item_kinds", key.kind)}, {"label", nullptr}};
        // Commands and relations are not asked for attributes, so their label stays null. For the
        // other kinds, a result without a string label leaves it null too.
        if (key.kind != kKindCommand && key.kind != kKindRelation) {
            ref::Outcome o = k.computeAttrs(key.kind, key.name);
            json attrs = ref::jsonOf(o.object.get());
            if (attrs.is_object() && attrs.value("label", json()).is_string())
                entry["label"] = oneLine(ref::localText(attrs["label"].get<std::string>(), language));
        }
        items.push_back(entry);
    }
    return json{{"format", "ddhost-list/1"}, {"language", language}, {"items", items}};
}

void writeListText(const json& list, std::ostream& out) {
    // The widest name is needed before the first line can be padded. Names are measured in bytes
    // both here and below, so the subtraction cannot go below zero.
    std::size_t width = 0;
    for (const json& i : list.at("items")) width = std::max(width, str(i, "name").size());
    for (const json& i : list.at("items")) {
        std::string name = str(i, "name"), kind = str(i, "kind"), label = str(i, "label");
        std::string line = name + std::string(width - name.size() + 2, ' ') + kind;
        // The kind is padded to 12 columns, or followed by one space if longer, and only when a
        // label follows, which avoids trailing blanks.
        if (!label.empty()) line += std::string(kind.size() < 12 ? 12 - kind.size() : 1, ' ') + label;
        out << line << '\n';
    }
}

}  // namespace zeb::ddhost
