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
#include "refkernel/language.h"
#include "refkernel/methods.h"
#include "refkernel/object_json.h"
#include "refkernel/transcript.h"

namespace zeb::ddhost {

using nlohmann::json;

namespace {

std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

// Every multilingual text of an entry in the language.
void localize(json& j, const std::string& lang) {
    if (j.is_array()) {
        for (json& v : j) localize(v, lang);
    } else if (j.is_object()) {
        for (auto& [k, v] : j.items()) {
            if (v.is_string() && (k == "label" || k == "help" || k == "unit_text" || k == "description"))
                v = oneLine(ref::localText(v.get<std::string>(), lang));
            else if (k != "messages")
                localize(v, lang);
        }
    }
}

std::string hex(std::uint32_t x) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", x);
    return buf;
}

// The kernel's value as a person reads it, by the variable's (named) type.
std::string shown(const Var& v, const json& type) {
    if (v.isEmpty()) return "(no value)";
    if (v.isNull()) return "(null)";
    if (v.isText()) return "\"" + oneLine(std::string(v.textView())) + "\"";
    std::optional<double> x = v.number();
    if (!x) return "(not shown)";
    std::string code = type.value("code", json()).is_string() ? type["code"].get<std::string>() : "";
    bool whole = std::trunc(*x) == *x && std::fabs(*x) < 4294967296.0;
    if (code == "Enumerated" && whole) {
        std::string n = std::to_string(static_cast<long long>(*x));
        for (const json& row : type.value("enum", json::array()))
            if (row.value("value", json()).is_number() && row["value"].get<double>() == *x)
                return n + " = " + row.value("description", "");
        return n + " (no such row)";
    }
    if (code == "BitEnumerated" && whole && *x >= 0) {
        auto bits = static_cast<std::uint32_t>(*x);
        std::string set;
        for (const json& row : type.value("bit_enum", json::array())) {
            auto mask = static_cast<std::uint32_t>(row.value("mask", 0));
            if (mask != 0 && (bits & mask) == mask) set += (set.empty() ? ": " : "; ") + row.value("description", "");
        }
        return hex(bits) + set;
    }
    json j = fromValue(v);
    return jsonText(j);
}

json entryView(ref::ReferenceKernel& k, std::int32_t kind, const std::string& name, const std::string& lang) {
    json entry = namedEntry(kind, itemEntry(k, kind, name));
    localize(entry, lang);
    json view = {{"name", name}, {"kind", codeText("item_kinds", kind)}};
    for (auto& [key, v] : entry.items()) view[key] = v;
    if (kind == kKindVariable) {
        Var value = k.values().get(name);
        const bool secret = ref::isSecret(name);
        view["value"] = valueShown(name, value);
        view["shown"] = secret ? json(ref::kMasked) : json(shown(value, entry.value("type", json::object())));
        ref::Outcome v = k.computeVarValidity(name, k.freshObject(kind, name));
        if (succeeded(v.hr)) view["valid"] = v.valid != kFalse;
    } else if (kind == kKindMethod) {
        ref::Outcome v = k.computeMethodValidity(name, k.freshObject(kind, name));
        if (succeeded(v.hr)) view["valid"] = v.valid != kFalse;
    }
    return view;
}

// ---- text ------------------------------------------------------------------

std::string str(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : jsonText(*it);
}

std::string refText(const json& ref) {
    if (!ref.is_object()) return "(nothing)";
    return str(ref, "name") + " (" + str(ref, "kind") + ")";
}

std::string joined(const json& list, std::string (*each)(const json&), const char* sep = ", ") {
    std::string out;
    if (!list.is_array()) return out;
    for (const json& v : list) out += (out.empty() ? "" : sep) + each(v);
    return out;
}

std::string plain(const json& v) { return v.is_string() ? v.get<std::string>() : jsonText(v); }
std::string classText(const json& v) { return v.is_string() ? v.get<std::string>() : "class " + jsonText(v); }

class Writer {
public:
    explicit Writer(std::ostream& out) : out_(out) {}
    void field(const std::string& name, const std::string& value) {
        out_ << "  " << name << std::string(name.size() < 18 ? 18 - name.size() : 1, ' ') << value << '\n';
    }
    void lines(const std::string& name, const std::vector<std::string>& values) {
        if (values.empty()) return;
        field(name, values.front());
        for (std::size_t i = 1; i < values.size(); ++i) field("", values[i]);
    }
    void maybe(const json& j, const char* key, const std::string& name) {
        if (j.contains(key)) field(name, str(j, key));
    }

private:
    std::ostream& out_;
};

std::string typeLine(const json& t) {
    std::string line = str(t, "code");
    if (t.contains("size")) line += ", size " + str(t, "size");
    if (t.contains("display_format")) line += ", display " + str(t, "display_format");
    if (t.contains("edit_format")) line += ", edit " + str(t, "edit_format");
    if (t.contains("min") || t.contains("max"))
        line +=
            ", range " + (t.contains("min") ? str(t, "min") : "-") + " to " + (t.contains("max") ? str(t, "max") : "-");
    if (t.contains("scaling_factor")) line += ", scaling " + str(t, "scaling_factor");
    if (t.contains("indexed_array")) line += ", indexes array " + str(t, "indexed_array");
    return line;
}

void writeVariable(const json& v, Writer& w) {
    w.maybe(v, "label", "label");
    w.maybe(v, "help", "help");
    w.field("value", str(v, "shown"));
    const json t = v.value("type", json::object());
    if (!t.empty()) w.field("type", typeLine(t));
    std::vector<std::string> rows;
    for (const json& r : t.value("enum", json::array())) {
        std::string row = str(r, "value") + "  " + str(r, "description");
        if (!str(r, "help").empty()) row += " (" + str(r, "help") + ")";
        rows.push_back(row);
    }
    for (const json& r : t.value("bit_enum", json::array())) {
        std::string row = hex(static_cast<std::uint32_t>(r.value("mask", 0))) + "  " + str(r, "description");
        if (r.value("status_classes", json()).is_array() && !r["status_classes"].empty())
            row += "  [status classes " + joined(r["status_classes"], plain) + "]";
        for (const json& oc : r.value("output_classes", json::array())) {
            std::string flags;
            if (oc.value("flags", json()).is_object())
                for (auto& [f, on] : oc["flags"].items())
                    if (on == true) flags += " " + f;
            row += "  [output " + str(oc, "kind") + flags + "]";
        }
        rows.push_back(row);
    }
    w.lines("rows", rows);
    if (t.contains("index_values")) w.field("indexes", joined(t["index_values"], plain));
    if (v.contains("unit_text")) w.field("unit", str(v, "unit_text").empty() ? "(none)" : str(v, "unit_text"));
    if (auto h = v.find("handling"); h != v.end() && h->is_object()) {
        std::string hs;
        if (h->value("read", false)) hs += "read";
        if (h->value("write", false)) hs += std::string(hs.empty() ? "" : ", ") + "write";
        w.field("handling", hs.empty() ? "(neither read nor write)" : hs);
    }
    if (v.contains("valid")) w.field("valid", v["valid"] == true ? "yes" : "no");
    if (v.contains("classes")) w.field("classes", v["classes"].empty() ? "(none)" : joined(v["classes"], classText));
    for (auto [key, name] : {std::pair{"pre_edit_actions", "pre-edit actions"},
                             {"post_edit_actions", "post-edit actions"},
                             {"post_read_actions", "post-read actions"},
                             {"post_write_actions", "post-write actions"}})
        if (v.contains(key)) w.field(name, joined(v[key], refText));
}

std::string dataItem(const json& d) {
    std::string out;
    if (d.contains("constant"))
        out = "constant " + str(d, "constant");
    else if (d.contains("ref"))
        out = d["ref"].is_null() ? "(no reference)" : str(d["ref"], "name");
    else
        out = "(" + str(d, "item_type") + ")";
    if (d.value("mask", 0) != 0) out += " mask " + hex(static_cast<std::uint32_t>(d.value("mask", 0)));
    if (d.value("is_index", false) == true) out += " [index]";
    if (d.value("is_info", false) == true) out += " [info]";
    return out;
}

void writeCommand(const json& c, Writer& w) {
    w.maybe(c, "number", "number");
    w.maybe(c, "operation", "operation");
    for (const json& t : c.value("transactions", json::array())) {
        std::string n = "transaction " + str(t, "number");
        w.lines(n + " request",
                {t.value("request", json::array()).empty() ? "(empty)" : joined(t["request"], dataItem)});
        w.lines(n + " reply", {joined(t.value("reply", json::array()), dataItem)});
    }
    std::vector<std::string> codes;
    for (const json& r : c.value("response_codes", json::array()))
        codes.push_back(str(r, "code") + "  " + str(r, "type") + "  " + str(r, "description"));
    w.lines("response codes", codes);
}

void writeOther(const json& j, Writer& w) {
    w.maybe(j, "label", "label");
    w.maybe(j, "help", "help");
    if (j.contains("valid")) w.field("valid", j["valid"] == true ? "yes" : "no");
    if (j.contains("classes")) w.field("classes", j["classes"].empty() ? "(none)" : joined(j["classes"], classText));
    std::vector<std::string> rows;
    for (const json& e : j.value("items", json::array())) {
        std::string row = e.contains("ref") && e["ref"].is_object() ? refText(e["ref"]) : "(no target)";
        if (e.value("qualifiers", json()).is_array() && !e["qualifiers"].empty())
            row += "  [qualifiers " + joined(e["qualifiers"], plain) + "]";
        rows.push_back(row);
    }
    w.lines("entries", rows);
    rows.clear();
    for (const json& e : j.value("elements", json::array()))
        rows.push_back(str(e, "index") + " -> " + (e.contains("ref") ? refText(e["ref"]) : "(nothing)") +
                       (str(e, "description").empty() ? "" : "  " + str(e, "description")));
    w.lines("elements", rows);
    rows.clear();
    for (const json& m : j.value("members", json::array()))
        rows.push_back(str(m, "name") + " -> " + (m.contains("ref") ? refText(m["ref"]) : "(nothing)") +
                       (str(m, "description").empty() ? "" : "  " + str(m, "description")));
    w.lines("members", rows);
    if (j.contains("watch")) w.field("watch", joined(j["watch"], refText));
    if (j.contains("update")) w.field("update", joined(j["update"], refText));
}

}  // namespace

void checkLanguage(const std::string& language) {
    auto known = ref::languages();
    if (std::find(known.begin(), known.end(), language) == known.end())
        throw UsageError("unknown language '" + printable(language) + "' (expected en, de, fr, it or kt)");
}

json showItems(ref::ReferenceKernel& k, const std::vector<std::string>& names, const std::string& language,
               const std::map<std::int32_t, std::string>& standardEntries) {
    checkLanguage(language);
    std::vector<std::string> all;
    for (auto& [key, item] : k.items().items()) all.push_back(key.name);
    json items = json::array();
    for (const std::string& name : names) {
        bool found = false;
        for (auto& [key, item] : k.items().items())
            if (key.name == name) {
                items.push_back(entryView(k, key.kind, name, language));
                found = true;
            }
        if (found) continue;
        for (auto& [id, entry] : standardEntries)
            if (entry == name)
                throw UsageError("'" + printable(name) +
                                 "' is no item of the description: it is the standard menu entry " +
                                 std::to_string(id) + " (StdMenuEntry), which the kernel supplies");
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
        Writer w(out);
        if (item.value("kind", "") == "variable")
            writeVariable(item, w);
        else if (item.value("kind", "") == "command")
            writeCommand(item, w);
        else
            writeOther(item, w);
        std::vector<std::string> messages;
        for (const json& m : item.value("messages", json::array())) messages.push_back(oneLine(plain(m)));
        w.lines("messages", messages);
        if (auto e = item.find("error"); e != item.end())
            w.field("error", str(*e, "source") + ": " + str(*e, "description") + " (" + str(*e, "code") + ")");
    }
}

json listItems(ref::ReferenceKernel& k, std::optional<std::int32_t> kind, const std::string& language) {
    checkLanguage(language);
    json items = json::array();
    for (auto& [key, item] : k.items().items()) {
        if (kind && key.kind != *kind) continue;
        json entry = {{"name", key.name}, {"kind", codeText("item_kinds", key.kind)}, {"label", nullptr}};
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
    std::size_t width = 0;
    for (const json& i : list.at("items")) width = std::max(width, str(i, "name").size());
    for (const json& i : list.at("items")) {
        std::string name = str(i, "name"), kind = str(i, "kind"), label = str(i, "label");
        std::string line = name + std::string(width - name.size() + 2, ' ') + kind;
        if (!label.empty()) line += std::string(kind.size() < 12 ? 12 - kind.size() : 1, ' ') + label;
        out << line << '\n';
    }
}

}  // namespace zeb::ddhost
