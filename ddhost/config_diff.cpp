// ddhost diff: two configurations (files, or the device) compared.
#include <map>

#include "ddhost/config.h"
#include "ddhost/config_view.h"
#include "refkernel/language.h"
#include "refkernel/transcript.h"

namespace zeb::ddhost {

using nlohmann::json;

namespace {

// "-" stands for the device, which is connected for the length of this call and read like an
// upload. Any other text is a file path.
ConfigFile loadSide(Session& session, const DeviceOptions& device, const std::string& side) {
    if (side != "-") return readConfig(side);
    DeviceConnection connection(session, device);
    return uploadConfig(session, connection);
}

// The pointer leads into the configuration's own list, so it is valid as long as that list lives
// unchanged. If a name occurs twice the first entry counts; parseConfig does not reject
// duplicates.
const ConfigEntry* entryOf(const ConfigFile& c, const std::string& name) {
    for (const ConfigEntry& e : c.variables)
        if (e.name == name) return &e;
    return nullptr;
}

// One side of a difference: the value as written, as a person reads it, and
// the unit in the language.
json sideOf(const ConfigEntry* e, const VariableView* view, const std::string& lang) {
    // A side without the variable becomes null, which sideText prints as "(none)".
    if (!e) return nullptr;
    // The JSON text is the fallback: texts keep their quotes, and numbers of a variable the
    // description does not know are shown bare.
    std::string shown = e->value.dump();
    if (view && e->value.is_number()) {
        shown = shownValue(*view, toValue(e->value, e->name), lang);
    }
    return json{{"value", e->value}, {"shown", shown}, {"unit", ref::localText(e->unit, lang)}};
}

std::string sideText(const json& s) {
    if (s.is_null()) return "(none)";
    std::string out = s["shown"].get<std::string>();
    if (!s["unit"].get<std::string>().empty()) out += " " + s["unit"].get<std::string>();
    return out;
}

}  // namespace

json diffConfigs(Session& session, const ConfigFile& left, const ConfigFile& right, const std::string& lang) {
    ref::ReferenceKernel& kernel = session.kernel();

    // Takes the keys of both sides, the left ones first. A key missing on one side is compared as
    // null, so it differs from any value except null. The component part is not compared: a
    // different component version alone leaves the configurations equal.
    json identity = json::array();
    std::vector<std::string> keys;
    for (const auto& [k, v] : left.device.items()) keys.push_back(k);
    for (const auto& [k, v] : right.device.items())
        if (!left.device.contains(k)) keys.push_back(k);
    for (const std::string& k : keys) {
        const json x = left.device.value(k, json()), y = right.device.value(k, json());
        if (x != y) identity.push_back(json{{"name", k}, {"a", x}, {"b", y}});
    }

    std::vector<std::string> names;
    for (const ConfigEntry& e : left.variables) names.push_back(e.name);
    for (const ConfigEntry& e : right.variables)
        if (!entryOf(left, e.name)) names.push_back(e.name);
    json variables = json::array();
    for (const std::string& n : names) {
        const ConfigEntry* x = entryOf(left, n);
        const ConfigEntry* y = entryOf(right, n);
        // Value and unit decide; a differing label is not a difference. 20 with one unit and 20
        // with another are listed, while 5 and 5.0 count as the same number. The units are
        // compared in their multilingual form, before a language is chosen.
        if (x && y && x->value == y->value && x->unit == y->unit) continue;
        std::optional<VariableView> view;
        if (kernel.items().find(ref::RefKey{n, kKindVariable})) view = viewVariable(kernel, n);
        // At least one side exists, as the name came from one of the two lists, so the right one
        // can be used when the left is null.
        const std::string label = x ? x->label : y->label;
        variables.push_back(json{{"name", n},
                                 {"label", ref::localText(label, lang)},
                                 {"a", sideOf(x, view ? &*view : nullptr, lang)},
                                 {"b", sideOf(y, view ? &*view : nullptr, lang)}});
    }
    return json{{"equal", identity.empty() && variables.empty()}, {"device", identity}, {"variables", variables}};
}

int diffCommand(Session& session, const DeviceOptions& device, const std::string& a, const std::string& b,
                const std::string& lang, const std::string& format, std::ostream& out) {
    // Checked first, so that a mistyped format is reported before a file or the device is read.
    if (format != "text" && format != "json") throw UsageError("--format " + format + ": expected text or json");
    const ConfigFile left = loadSide(session, device, a);
    const ConfigFile right = loadSide(session, device, b);
    const json diff = diffConfigs(session, left, right, lang);
    const bool equal = diff["equal"];
    const json& identity = diff["device"];
    const json& variables = diff["variables"];
    if (format == "json") {
        // The sides are named as the user gave them, so the device appears as "-".
        out << json{{"format", "ddhost-diff/1"}, {"a", a}, {"b", b}, {"equal", equal}, {"device", identity},
                    {"variables", variables}}
                   .dump(2)
            << '\n';
    } else {
        for (const json& d : identity)
            out << d["name"].get<std::string>() << ": " << d["a"].dump() << " -> " << d["b"].dump() << '\n';
        for (const json& d : variables) {
            const std::string label = d["label"].get<std::string>();
            out << d["name"].get<std::string>() << (label.empty() ? "" : " (" + label + ")") << ": " << sideText(d["a"])
                << " -> " << sideText(d["b"]) << '\n';
        }
    }
    // Becomes the exit status: 0 when nothing differs, 1 otherwise, in both output formats.
    return equal ? kDiffEqual : kDiffDiffers;
}

}  // namespace zeb::ddhost
