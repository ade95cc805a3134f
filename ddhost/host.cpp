/*
 * Builds a session with the component and writes its description as JSON. A Session attaches the
 * data model to the kernel and registers the items; load then applies the user's values and
 * computes the variables, and exportAll reads that state item by item through itemEntry. Component
 * errors that stop a session become Failure, while an item that fails is reported inside its own
 * entry. The remaining functions check names given by the user and word the messages about them.
 */
#include "ddhost/host.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "ddhost/codes.h"
#include "ddhost/suggest.h"
#include "refkernel/methods.h"
#include "refkernel/transcript.h"

namespace zeb::ddhost {

using nlohmann::json;

// The cast makes a negative HRESULT print as its eight hexadecimal digits.
std::string hexCode(HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return code;
}

std::string describe(const ComError& e) {
    // An error with source "Kernel" and no description reads "Kernel: failed (0x80070057)" for
    // that code.
    std::string out = e.description.empty() ? "failed" : e.description;
    if (!e.source.empty()) out = e.source + ": " + out;
    return out + " (" + hexCode(e.code) + ")";
}

std::filesystem::path checkedLibrary(const std::filesystem::path& library) {
    std::error_code ec;
    // The error code overload does not throw; a path that cannot be examined also counts as not
    // found.
    if (!std::filesystem::exists(library, ec)) throw LoadFailure("component library not found: " + library.string());
    auto canonical = std::filesystem::canonical(library, ec);
    if (ec) throw LoadFailure("component library not readable: " + library.string() + ": " + ec.message());
    return canonical;
}

Session::Session(const Source& source) : source_(source) {
    Ptr<IDDDataModel> model = dataModel(source_);
    kernel_.attach(model.get());
    try {
        kernel_.registerAll();
    } catch (const ComError& e) {
        throw Failure("registration failed: " + describe(e));
    }
}

Session::~Session() = default;

void Session::load(const StateOptions& state) {
    // The order matters: the values are set first, then texts become row numbers, then the
    // variables are computed from them, and the type check comes last so that it sees the
    // converted values.
    std::vector<std::string> given = applyState(kernel_, state);
    // A text given by --set for an enumeration names its row (or bits); one
    // that names none stays a text, which the type check warns of.
    for (const StateChange& c : state.changes) {
        if (c.kind != StateChange::Set) continue;
        const std::string name = c.text.substr(0, c.text.find('='));
        // Read back from the kernel and not cut from the option's text, so if a variable is given
        // twice, its current value counts. Once converted it is no longer a text, and the second
        // pass skips it.
        const Var value = kernel_.values().get(name);
        if (!value.isText()) continue;
        try {
            if (auto named = ref::valueByName(kernel_, name, value.textUtf8())) kernel_.values().set(name, *named);
        } catch (const ComError&) {
            // A failed lookup leaves the text as given; its error information is cleared so that
            // it does not linger into later calls.
            RtClearErrorInfo();
        }
    }
    try {
        kernel_.loadVariables();
    } catch (const ComError& e) {
        throw Failure("computing the registered variables failed: " + describe(e));
    }
    warnings_ = typeWarnings(kernel_, given);
}

namespace {

// The string goes to Text before the result is looked at, so one returned by a failing call is
// taken over too. A failure reads as an empty text.
std::string text(HRESULT hr, BStr s) {
    Text t;
    *t.put() = s;
    if (failed(hr)) return {};
    return t.str();
}

json pictureJson(IPicture* p) {
    if (!p) return nullptr;
    const PictureSize s = pictureSize(p);
    return json{{"width", s.width}, {"height", s.height}, {"bits_per_pixel", s.bitsPerPixel}};
}

json componentJson(Session& session) {
    // Without its identity class the export would describe a component
    // without a name: that is a failure of the export, not an empty section.
    json c = json::object();
    Ptr<IKernelInformation> info;
    try {
        info = identity(session.source());
    } catch (const Failure& e) {
        throw Failure(std::string("the component's identity class is not available: ") + e.what());
    }
    // Takes a pointer to one of the interface's getters, so that each text below is fetched and
    // checked in the same way.
    auto get = [&](auto member) {
        BStr s = nullptr;
        HRESULT hr = (info.get()->*member)(&s);
        return text(hr, s);
    };
    c["server_name"] = get(&IKernelInformation::get_ServerName);
    c["server_path"] = get(&IKernelInformation::get_ServerPath);
    c["device_description"] = get(&IKernelInformation::get_DeviceDescription);
    c["device_name"] = get(&IKernelInformation::get_DeviceName);
    c["manufacturer_name"] = get(&IKernelInformation::get_ManufacturerName);
    c["local_version"] = get(&IKernelInformation::get_LocalVersion);
    c["external_help_file"] = get(&IKernelInformation::get_ExternalHelpFile);
    json std = json::object();
    for (std::int32_t id = -1; id <= 13; ++id) {
        BStr s = nullptr;
        HRESULT hr = info->get_StdMenuEntry(id, &s);
        // An entry that fails is still written, as an empty text, so the keys from -1 to 13 are
        // present in every export.
        std[std::to_string(id)] = text(hr, s);
    }
    c["std_menu_entries"] = std;
    json ext = json::object();
    for (std::int32_t id = 0; id <= 1; ++id) {
        BStr s = nullptr;
        HRESULT hr = info->get_ExtMenuEntry(id, &s);
        ext[std::to_string(id)] = text(hr, s);
    }
    c["ext_menu_entries"] = ext;
    Ptr<IPicture> pic;
    // A getter that fails leaves its key out, while one that succeeds without a picture gives
    // null.
    if (succeeded(info->get_DeviceIcon(pic.put()))) c["device_icon"] = pictureJson(pic.get());
    if (succeeded(info->get_ManufacturerIcon(pic.put()))) c["manufacturer_icon"] = pictureJson(pic.get());
    return c;
}

}  // namespace

json itemEntry(ref::ReferenceKernel& k, std::int32_t kind, const std::string& name) {
    // Whatever attributes the request wrote are kept even when it failed, with the error beside
    // them, so one bad item does not end an export.
    ref::Outcome o = k.computeAttrs(kind, name);
    json entry = ref::jsonOf(o.object.get());
    if (entry.is_null()) entry = json::object();
    entry["messages"] = o.messages;
    if (failed(o.hr))
        entry["error"] =
            json{{"code", hexCode(o.hr)}, {"source", o.error.source}, {"description", o.error.description}};
    return entry;
}

std::string jsonText(const json& doc, int indent) {
    return doc.dump(indent, ' ', false, json::error_handler_t::replace);
}

std::string printable(std::string_view text) {
    std::string out;
    // Judged over the whole text: one invalid byte makes all bytes from 0x80 up appear escaped, so
    // a valid é followed by a stray 0xFF becomes \xc3\xa9\xff.
    const bool utf8 = ref::isUtf8(text);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Doubled so that a typed backslash and n can be told from an escaped line break.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

std::string noItemNamed(ref::ReferenceKernel& kernel, std::int32_t kind, const std::string& what,
                        const std::string& name) {
    std::vector<std::string> names;
    // Suggestions come only from items of the kind asked for; the name is compared as given and
    // escaped only for display.
    for (auto& [key, item] : kernel.items().items())
        if (key.kind == kind) names.push_back(key.name);
    return "no " + what + " named '" + printable(name) + "'" + didYouMean(name, names);
}

json valueShown(std::string_view variable, const Var& value) {
    return ref::isSecret(variable) ? json(ref::kMasked) : fromValue(value);
}

json exportAll(Session& session, const ExportFilter& filter) {
    ref::ReferenceKernel& k = session.kernel();
    json out = json::object();
    out["format"] = "ddhost-export/1";
    json state = json::object();
    // A variable's value can appear here and again in its own entry below, so the masking is done
    // in both places.
    for (auto& [name, value] : k.values().all())
        state[name] = filter.showSecrets ? fromValue(value) : valueShown(name, value);
    out["state"] = state;
    out["component"] = componentJson(session);

    json items = json::array();
    // The registration lists hold everything registered, whatever the filter says; only the
    // sections below are cut.
    for (auto& [key, item] : k.items().items()) items.push_back(json{{"name", key.name}, {"kind", key.kind}});
    json commandList = json::array();
    for (auto& r : k.commandList().items()) commandList.push_back(ref::keyOf(r.get()).name);
    json relationList = json::array();
    for (auto& r : k.relationList().items()) relationList.push_back(ref::keyOf(r.get()).name);
    out["registration"] = json{{"items", items}, {"command_list", commandList}, {"relation_list", relationList}};

    for (const KindSection& section : kindSections()) {
        if (!filter.kinds.empty() && !filter.kinds.count(section.kind)) continue;
        json group = json::object();
        for (auto& [key, item] : k.items().items()) {
            if (key.kind != section.kind) continue;
            // Both filters must let an item through; an empty one lets everything pass.
            if (!filter.items.empty() && !filter.items.count(key.name)) continue;
            json entry = itemEntry(k, section.kind, key.name);
            // The mask replaces a value that is there and adds none to an entry without one.
            if (!filter.showSecrets && key.kind == kKindVariable && ref::isSecret(key.name) && entry.contains("value"))
                entry["value"] = ref::kMasked;
            group[key.name] = std::move(entry);
        }
        // With an item filter, sections without a match are dropped; without one, an empty section
        // stays as an empty object.
        if (!filter.items.empty() && group.empty()) continue;
        out[section.section] = group;
    }
    out["legend"] = legendJson();
    return out;
}

std::set<std::int32_t> kindsOf(const std::string& list) {
    std::set<std::int32_t> kinds;
    std::vector<std::string> names;
    for (const CodeName& n : codeSet("item_kinds")->names) names.emplace_back(n.name);
    // Checked before splitting, because getline gives no last word for "a," and no word at all for
    // an empty list. The resulting empty set would make the export hold every kind.
    if (list.empty() || list.front() == ',' || list.back() == ',' || list.find(",,") != std::string::npos)
        throw UsageError("expected item kinds separated by commas, got '" + printable(list) + "'");
    std::stringstream in(list);
    for (std::string word; std::getline(in, word, ',');) {
        auto k = kindFromText(word);
        if (!k) throw UsageError("unknown item kind '" + printable(word) + "'" + didYouMean(word, names));
        // A kind named twice counts once.
        kinds.insert(*k);
    }
    return kinds;
}

void checkItems(Session& session, const std::vector<std::string>& names) {
    std::vector<std::string> all;
    // Names of all kinds are accepted, so an item passes here even if a kind filter later leaves
    // it out of the export.
    for (auto& [key, item] : session.kernel().items().items()) all.push_back(key.name);
    for (const std::string& n : names)
        if (std::find(all.begin(), all.end(), n) == all.end())
            throw UsageError("--item: no item named '" + printable(n) + "'" + didYouMean(n, all));
}

}  // namespace zeb::ddhost
