// ddhost why: the component's own calls on the kernel while it answers a
// request, recorded by the kernel's layer and read back as the reasons for
// what it answered: which values a rule read, which variable chose a unit,
// which reads came before a row or a menu entry.
#include "ddhost/why.h"

#include <functional>

#include "ddhost/config_view.h"
#include "ddhost/suggest.h"
#include "refkernel/language.h"
#include "refkernel/transcript.h"

namespace zeb::ddhost {

using nlohmann::json;

namespace {

// One recorded call, as far as the explanation needs it.
struct Call {
    // The other fields have a meaning only for the kinds named beside them. Lines that match no
    // kind are dropped by parse, so Other does not occur in its result.
    enum Kind { Other, Read, Valid, Handling, Unit, Row, MaxRow, Entry } kind = Other;
    std::string name;         // Read: the variable; Entry: the target
    std::string value;        // Read: the value as recorded; Unit: the text
    std::int32_t number = 0;  // Row: its value; Handling: the index; MaxRow
    bool flag = false;        // Valid, Handling
};

// The text of a recorded argument in double quotes.
std::string quoted(const std::string& line, std::size_t open) {
    std::string out;
    // Begins one past open and ends at the next unescaped quote, or at the end of the line. A
    // backslash is dropped and the character after it kept as it stands, so an escaped quote does
    // not end the text.
    for (std::size_t i = open + 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        out += line[i];
    }
    return out;
}

std::int32_t numberAfter(const std::string& line, std::size_t at) {
    // strtol stops at the first character that is no digit, so "3, true)" gives 3; text without a
    // leading number gives 0. The offset must not lie beyond the end of the line.
    return static_cast<std::int32_t>(std::strtol(line.c_str() + at, nullptr, 10));
}

// Keeps the calls in recorded order. The explanations depend on it: they take what was read
// between two calls as the reason for the later one.
std::vector<Call> parse(const std::vector<std::string>& lines, const std::string& self) {
    std::vector<Call> out;
    // Limits the validity, handling and unit matches to calls on the explained item itself, so
    // that calls on other items don't count as its own.
    const std::string own = "(" + self + ").";
    for (const std::string& l : lines) {
        Call c;
        std::size_t at;
        if (l.starts_with("Variable(") && (at = l.find(").get_Value -> ")) != std::string::npos) {
            c.kind = Call::Read;
            // The offsets are the lengths of the matched pieces: 9 for "Variable(" and 15 for
            // ").get_Value -> ". So "Variable(A).get_Value -> x:5" gives the name A and the text
            // "x:5", of which the part after the first colon, "5", is kept. The offsets in the
            // other branches work alike and must change with their search strings.
            c.name = l.substr(9, at - 9);
            std::string v = l.substr(at + 15);
            if (auto colon = v.find(':'); colon != std::string::npos) v = v.substr(colon + 1);
            c.value = v;
            // An item's read of its own value is not listed as a reason.
            if (c.name == self) continue;
        } else if (l.find(own + "put_Valid(") != std::string::npos) {
            c.kind = Call::Valid;
            c.flag = l.find("(true)") != std::string::npos;
        } else if ((at = l.find(own + "put_Handling(")) != std::string::npos) {
            c.kind = Call::Handling;
            c.number = numberAfter(l, at + own.size() + 13);
            c.flag = l.find(", true)") != std::string::npos;
        } else if ((at = l.find(own + "put_UnitText(")) != std::string::npos) {
            c.kind = Call::Unit;
            c.value = quoted(l, at + own.size() + 12);
        } else if ((at = l.find(".AddEnumValue(")) != std::string::npos) {
            c.kind = Call::Row;
            c.number = numberAfter(l, at + 14);
        } else if ((at = l.find(".put_MaxEnumValue(")) != std::string::npos) {
            c.kind = Call::MaxRow;
            c.number = numberAfter(l, at + 18);
        } else if (l.starts_with("MenuItem#") && (at = l.find(".putref_Ref(ItemRef(")) != std::string::npos) {
            c.kind = Call::Entry;
            // The target's name runs up to the first comma: "ItemRef(A, ..." gives A.
            c.name = l.substr(at + 20, l.find(',', at) - at - 20);
        } else {
            continue;
        }
        out.push_back(std::move(c));
    }
    return out;
}

// Borrows the kernel's one recorder: lines recorded earlier are discarded, and the enabled state
// is put back after the request. The request must not call recorded itself, since the inner call
// would clear the outer one's lines.
std::vector<std::string> recorded(ref::ReferenceKernel& kernel, const std::function<void()>& request) {
    ref::Recorder& rec = kernel.recorder();
    const bool was = rec.enabled();
    rec.clear();
    rec.enable(true);
    request();
    rec.enable(was);
    // Copied before the clear, so the caller's lines stay intact when a later request records
    // again.
    std::vector<std::string> lines = rec.lines();
    rec.clear();
    return lines;
}

// The variables read, each once, in the order first read, with the value
// read and the row it stands for.
class Reads {
public:
    // Holds a reference to the kernel, which must outlive this object.
    Reads(ref::ReferenceKernel& kernel, const std::string& lang) : kernel_(kernel), lang_(lang) {}
    json list(const std::vector<Call>& calls, std::size_t from, std::size_t to) {
        json out = json::array();
        std::vector<std::string> seen;
        // Covers from up to but not including to, and stops at the end of calls, so the "not
        // found" result of findFirst gives an empty list. Repeats are dropped within one call
        // only; a variable may appear again under another row or entry.
        for (std::size_t i = from; i < to && i < calls.size(); ++i) {
            const Call& c = calls[i];
            if (c.kind != Call::Read || std::find(seen.begin(), seen.end(), c.name) != seen.end()) continue;
            seen.push_back(c.name);
            out.push_back(read(c));
        }
        return out;
    }
    json read(const Call& c) {
        // The value comes from the kernel's current values, not from the recorded text in c.value.
        // The two agree only as long as the values stay unchanged since the recording.
        const Var v = kernel_.values().get(c.name);
        std::string shown = ref::showValue(c.name, v);
        // A secret, or a name that is no variable of the description, keeps the text from
        // showValue. Others are shown through their view, in the chosen language.
        if (!ref::isSecret(c.name) && kernel_.items().find(ref::RefKey{c.name, kKindVariable}))
            shown = shownValue(viewVariable(kernel_, c.name), v, lang_);
        return json{{"name", c.name}, {"value", ref::isSecret(c.name) ? json("***") : fromValue(v)}, {"shown", shown}};
    }

private:
    ref::ReferenceKernel& kernel_;
    std::string lang_;
};

std::size_t findFirst(const std::vector<Call>& calls, Call::Kind kind, std::size_t from = 0) {
    for (std::size_t i = from; i < calls.size(); ++i)
        if (calls[i].kind == kind) return i;
    // The size means "not found"; callers compare with it or use it as a loop bound.
    return calls.size();
}

std::size_t findLast(const std::vector<Call>& calls, Call::Kind kind) {
    // The index is unsigned, so it is tested before it is decremented. Index 0 is still looked at,
    // and an empty list ends at once.
    for (std::size_t i = calls.size(); i-- > 0;)
        if (calls[i].kind == kind) return i;
    return calls.size();
}

// Runs a recorded request of its own, apart from the one for the attributes, so the reads listed
// here belong to validity alone.
json validityOf(ref::ReferenceKernel& kernel, const std::string& name, std::int32_t kind, Reads& reads) {
    ref::Outcome o;
    auto lines = recorded(kernel, [&] {
        o = kind == kKindVariable ? kernel.computeVarValidity(name, kernel.freshObject(kind, name))
                                  : kernel.computeMethodValidity(name, kernel.freshObject(kind, name));
    });
    // A failure is thrown as the kernel's error and is not reported as "not valid".
    if (failed(o.hr)) throw o.error;
    const auto calls = parse(lines, name);
    json v = json{{"valid", o.valid != kFalse}, {"read", reads.list(calls, 0, calls.size())}};
    std::size_t sets = 0;
    // Counts the put_Valid calls on the item. The count tells a rule that set the validity from a
    // default nobody touched.
    for (const Call& c : calls) sets += c.kind == Call::Valid;
    // For a method without such a call, the reads decide: if any value was read, a rule is taken
    // to have run. A variable without one falls to the next branch, whatever it read.
    if (kind == kKindMethod && sets == 0)
        v["rule"] = v["read"].empty() ? "none: the method is valid as the kernel holds it" : "its validity rule";
    else if (sets == 0)
        v["rule"] = "none: the kernel's own validity stands";
    else if (v["read"].empty())
        v["rule"] = "always valid";
    else
        v["rule"] = "the validity rule of " + name;
    return v;
}

json explainVariable(ref::ReferenceKernel& kernel, const std::string& name, const std::string& lang) {
    Reads reads(kernel, lang);
    json out = json{{"format", "ddhost-why/1"}, {"name", name}, {"kind", "variable"}};
    ref::Outcome o;
    // One recording serves unit, writability and rows, each of which searches the same calls for
    // its own kind.
    auto lines = recorded(kernel, [&] { o = kernel.computeAttrs(kKindVariable, name); });
    if (failed(o.hr)) throw o.error;
    const auto calls = parse(lines, name);
    // Taken after the recording has ended, so the kernel calls this may make don't mix with the
    // reasons.
    const VariableView view = viewVariable(kernel, name);
    const Var value = kernel.values().get(name);
    out["label"] = ref::localText(view.label, lang);
    out["value"] = ref::isSecret(name) ? json("***") : fromValue(value);
    out["shown"] = ref::isSecret(name) ? std::string("****") : shownValue(view, value, lang);
    out["validity"] = validityOf(kernel, name, kKindVariable, reads);

    // Unit: an empty text first, then the text the values read chose.
    const std::size_t u0 = findFirst(calls, Call::Unit), u1 = findLast(calls, Call::Unit);
    json unit = json{{"text", ref::localText(view.unit, lang)}};
    // Must be tested before u0 == u1, which also holds when there is no unit call, as both are
    // then the size.
    if (u0 == calls.size()) {
        unit["how"] = "none";
    } else if (u0 == u1) {
        unit["how"] = "constant";
    } else {
        json read = reads.list(calls, u0, u1);
        unit["how"] = view.unit.empty() ? "no unit matched the values read" : "chosen by the values read";
        if (!read.empty() && !view.unit.empty()) {
            // The roles follow from the position, counted from the end: the last variable read is
            // the unit variable, the one before it the selector, the third from the end the gate.
            // With A and B read, B is the unit variable and A the selector. Repeats are already
            // dropped, so a variable holds the place of its first read.
            unit["unit_variable"] = read.back();
            if (read.size() >= 2) unit["selector"] = read[read.size() - 2];
            if (read.size() >= 3) unit["gate"] = read[read.size() - 3];
        }
        unit["read"] = read;
    }
    out["unit"] = unit;

    // Writability: the flags set, and what was read between clearing them and the last.
    const std::size_t h0 = findFirst(calls, Call::Handling), h1 = findLast(calls, Call::Handling);
    json write = json{{"writable", view.writable}, {"handling_set", view.handlingSet}};
    // With a single handling call h0 equals h1, the range is empty, and the rule below takes the
    // writability as unconditional.
    json hread = h0 < calls.size() ? reads.list(calls, h0, h1) : json::array();
    write["read"] = hread;
    // A call made up by hand: read uses only its name, so the empty value does not matter. The
    // access state is reported whether or not the handling rule read it.
    write["access_state"] = reads.read(Call{Call::Read, "HMISTATELOCKING", "", 0, false});
    write["rule"] = !view.handlingSet ? "the kernel's default"
                    : hread.empty()   ? (view.writable ? "always writable" : "read only")
                                      : "writable only while its condition holds";
    out["writability"] = write;

    if (view.enumerated) {
        json rows = json{{"offered", json::array()}, {"conditions", json::array()}};
        for (const auto& [v, d] : view.rows)
            rows["offered"].push_back(json{{"value", v}, {"description", ref::localText(d, lang)}});
        // Stays -1 when no maximum was recorded; the search for rows not offered then finds
        // nothing to do.
        std::int32_t maxRow = -1;
        std::size_t from = findFirst(calls, Call::MaxRow);
        if (from < calls.size()) maxRow = calls[from].number;
        // Reads that came before a row (or before the end): the row's condition.
        std::size_t start = from;
        // For MaxRow, Read A, Row 1, Row 2, Read B, this gives A before row 1, nothing for row 2,
        // and B with a null next_row. The last call closes a group even when it is no row, so
        // reads at the end are not lost. Without a maximum, from is the size and no conditions are
        // collected.
        for (std::size_t i = from; i < calls.size(); ++i) {
            const bool end = i + 1 == calls.size();
            if (calls[i].kind != Call::Row && !end) continue;
            // The bound is i + 1 because the last call may itself be a read; a row inside the
            // range is ignored by list.
            json read = reads.list(calls, start, i + 1);
            if (!read.empty())
                rows["conditions"].push_back(
                    json{{"read", read}, {"next_row", calls[i].kind == Call::Row ? json(calls[i].number) : json()}});
            start = i + 1;
        }
        json left = json::array();
        // With a maximum of 3 and rows 1 and 2 offered, 0 and 3 are left. A maximum of 256 or more
        // gives an empty list instead of a very long one.
        for (std::int32_t v = 0; v <= maxRow && maxRow < 256; ++v)
            if (!view.row(v)) left.push_back(v);
        rows["max_enum_value"] = maxRow;
        rows["not_offered"] = left;
        out["rows"] = rows;
    }
    return out;
}

json explainMenu(ref::ReferenceKernel& kernel, const std::string& name, const std::string& lang) {
    Reads reads(kernel, lang);
    ref::Outcome o;
    auto lines = recorded(kernel, [&] { o = kernel.computeAttrs(kKindMenu, name); });
    if (failed(o.hr)) throw o.error;
    const auto calls = parse(lines, name);
    json out = json{{"format", "ddhost-why/1"}, {"name", name}, {"kind", "menu"}};
    json entries = json::array();
    std::size_t start = 0;
    // Goes one step past the last call, to collect the reads that no entry followed. Read A, Entry
    // X, Entry Y, Read B gives X with A before it, Y alone, and a null entry with B before it.
    for (std::size_t i = 0; i <= calls.size(); ++i) {
        // The bound is tested first, since calls[i] does not exist in the extra step.
        if (i < calls.size() && calls[i].kind != Call::Entry) continue;
        json read = reads.list(calls, start, i);
        json e = json{{"entry", i < calls.size() ? json(calls[i].name) : json()}};
        if (!read.empty()) e["read_before"] = read;
        // The extra step adds an item only if it found reads, so a menu without calls has an empty
        // list.
        if (i < calls.size() || !read.empty()) entries.push_back(e);
        start = i + 1;
    }
    out["entries"] = entries;
    return out;
}

std::string readsText(const json& read) {
    std::string out;
    for (const json& r : read)
        out += (out.empty() ? "" : ", ") + r["name"].get<std::string>() + " = " + r["shown"].get<std::string>();
    return out;
}

// "the validity rule of X, which read A = 1 (...)": the rule and the values it read.
std::string validityText(const json& v) {
    std::string out = v["rule"].get<std::string>();
    // A rule that read nothing stands alone, without an empty "which read".
    if (!v["read"].empty()) out += ", which read " + readsText(v["read"]);
    return out;
}

}  // namespace

// An empty result means the variable is valid. A failed computation throws, so it can't be
// mistaken for that.
std::optional<std::string> whyNotValid(ref::ReferenceKernel& kernel, const std::string& variable,
                                       const std::string& lang) {
    Reads reads(kernel, lang);
    const json v = validityOf(kernel, variable, kKindVariable, reads);
    if (v["valid"].get<bool>()) return std::nullopt;
    return validityText(v);
}

json explainItem(ref::ReferenceKernel& kernel, const std::string& name, const std::string& lang) {
    // The order matters if kinds share a name: the variable is explained first, then the menu,
    // then the method.
    if (kernel.items().find(ref::RefKey{name, kKindVariable})) return explainVariable(kernel, name, lang);
    if (kernel.items().find(ref::RefKey{name, kKindMenu})) return explainMenu(kernel, name, lang);
    if (kernel.items().find(ref::RefKey{name, kKindMethod})) {
        Reads reads(kernel, lang);
        return json{{"format", "ddhost-why/1"},
                    {"name", name},
                    {"kind", "method"},
                    {"validity", validityOf(kernel, name, kKindMethod, reads)}};
    }
    std::vector<std::string> names;
    // Collected only after the three lookups failed, and only from the kinds that can be
    // explained, so a suggestion is a name this function accepts.
    for (const auto& [key, item] : kernel.items().items())
        if (key.kind == kKindVariable || key.kind == kKindMenu || key.kind == kKindMethod) names.push_back(key.name);
    throw UsageError("no variable, menu or method named '" + name + "'" + didYouMean(name, names));
}

// Relies on the shape explainItem builds: indexing a const json by a key it lacks is undefined, so
// the keys that may be absent are tested with contains.
void writeWhyText(const json& why, std::ostream& out) {
    const std::string name = why["name"];
    // Handled first because a menu's explanation has no validity to print.
    if (why["kind"] == "menu") {
        out << "menu " << name << ": its entries, with the values read before each\n";
        for (const json& e : why["entries"]) {
            if (e.contains("read_before"))
                out << "  read " << readsText(e["read_before"]) << (e["entry"].is_null() ? " (no entry followed)" : "")
                    << '\n';
            if (!e["entry"].is_null()) out << "  entry " << e["entry"].get<std::string>() << '\n';
        }
        return;
    }
    const json& v = why["validity"];
    if (why["kind"] == "method")
        out << "method " << name << '\n';
    else
        out << name << " (" << why["label"].get<std::string>() << ") = " << why["shown"].get<std::string>() << '\n';
    out << "validity: " << (v["valid"].get<bool>() ? "valid" : "not valid") << " - " << validityText(v) << '\n';
    // A method's explanation ends with its validity; the keys read below exist for variables only.
    if (why["kind"] == "method") return;

    const json& u = why["unit"];
    out << "unit: ";
    if (u["how"] == "none")
        out << "none\n";
    else if (u["how"] == "constant")
        out << '"' << u["text"].get<std::string>() << "\" (constant)\n";
    else {
        out << '"' << u["text"].get<std::string>() << "\", " << u["how"].get<std::string>();
        // readsText takes a list, so a single read is wrapped in an array.
        if (u.contains("selector")) out << "; selector " << readsText(json::array({u["selector"]}));
        if (u.contains("unit_variable")) out << "; unit variable " << readsText(json::array({u["unit_variable"]}));
        // With no unit variable, as when no unit matched, the values read are listed without
        // roles.
        if (!u.contains("unit_variable")) out << ": " << readsText(u["read"]);
        out << '\n';
    }
    const json& w = why["writability"];
    out << "writable: " << (w["writable"].get<bool>() ? "yes" : "no") << " - " << w["rule"].get<std::string>();
    if (!w["read"].empty()) out << ", which read " << readsText(w["read"]);
    out << "; access state " << readsText(json::array({w["access_state"]})) << '\n';
    // Present only for an enumerated variable.
    if (why.contains("rows")) {
        const json& r = why["rows"];
        std::string offered;
        for (const json& row : r["offered"])
            offered += (offered.empty() ? "" : ", ") + std::to_string(row["value"].get<int>()) + " (" +
                       row["description"].get<std::string>() + ")";
        out << "rows offered: " << offered << '\n';
        for (const json& c : r["conditions"])
            out << "  read " << readsText(c["read"])
                << (c["next_row"].is_null() ? std::string(" after the last row offered")
                                            : " before row " + std::to_string(c["next_row"].get<int>()))
                << '\n';
        // The line is left out when all rows up to the maximum are offered, or when the list was
        // not built.
        if (!r["not_offered"].empty()) {
            std::string left;
            for (const json& n : r["not_offered"]) left += (left.empty() ? "" : ", ") + n.dump();
            out << "not offered now (up to " << r["max_enum_value"].get<int>() << "): " << left << '\n';
        }
    }
}

}  // namespace zeb::ddhost
