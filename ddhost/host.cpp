#include "ddhost/host.h"

#include <climits>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

#include "ddhost/codes.h"
#include "ddhost/registry_view.h"
#include "ddhost/suggest.h"
#include "refkernel/methods.h"
#include "refkernel/transcript.h"
#include "runtime/registry.h"

namespace zeb::ddhost {

using nlohmann::json;

std::string hexCode(HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return code;
}

std::string describe(const ComError& e) {
    std::string out = e.description.empty() ? "failed" : e.description;
    if (!e.source.empty()) out = e.source + ": " + out;
    return out + " (" + hexCode(e.code) + ")";
}

#ifndef ZEB_SERVERS_FROM_BINDIR
#define ZEB_SERVERS_FROM_BINDIR "."
#endif

std::filesystem::path defaultComponentPath() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw Failure("cannot find this program's folder: " + ec.message());
    // In the build tree the component lies beside ddhost; installed, in the
    // folder of in-process servers, at the same place relative to ddhost's.
    const char* name = "libZEBTVS_H7E2A0401.so";
    auto beside = self.parent_path() / name;
    auto installed = (self.parent_path() / ZEB_SERVERS_FROM_BINDIR / name).lexically_normal();
    if (std::filesystem::exists(beside, ec) || !std::filesystem::exists(installed, ec)) return beside;
    return installed;
}

std::filesystem::path checkedLibrary(const std::filesystem::path& library) {
    std::error_code ec;
    if (!std::filesystem::exists(library, ec)) throw LoadFailure("component library not found: " + library.string());
    auto canonical = std::filesystem::canonical(library, ec);
    if (ec) throw LoadFailure("component library not readable: " + library.string() + ": " + ec.message());
    return canonical;
}

namespace {

Guid registeredClass(const char* progId) {
    Guid clsid{};
    RtClearErrorInfo();
    HRESULT hr = RtCLSIDFromProgID(str(progId), &clsid);
    if (hr == REGDB_E_CLASSNOTREG) {
        takeError(hr);
        Text where;
        RtRegLocation(where.put());
        throw LoadFailure(std::string(progId) + " is not registered in " + where.str() +
                          " (run 'ddhost register', or pass --component PATH)");
    }
    // The registry itself failed (unreadable, corrupt, not a file, refused):
    // its own reason, not the advice to register.
    if (failed(hr)) throw Failure(std::string("cannot look up ") + progId + ": " + describe(takeError(hr)));
    return clsid;
}

}  // namespace

Ptr<IClassFactory> classFactory(const Source& source, const Guid& clsid, const char* progId) {
    Ptr<IClassFactory> factory;
    RtClearErrorInfo();
    HRESULT hr;
    if (!source.library.empty()) {
        std::string path = checkedLibrary(source.library).string();
        hr = RtGetClassObjectFromLibrary(str(path), clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.put()));
    } else {
        Guid registered = registeredClass(progId);
        if (auto library = registeredLibrary(registered)) warnIfNotBeside(progId, *library);
        hr = RtGetClassObject(registered, IID_IClassFactory, reinterpret_cast<void**>(factory.put()));
    }
    if (failed(hr)) throw LoadFailure(std::string("cannot load ") + progId + ": " + describe(takeError(hr)));
    return factory;
}

std::filesystem::path libraryOf(const Source& source) {
    if (!source.library.empty()) return checkedLibrary(source.library);
    Guid clsid = registeredClass(kDataModelProgId);
    Text key, path;
    ck(RtGuidToString(clsid, key.put()));
    std::string k = "CLSID\\" + key.str() + "\\InprocServer32";
    HRESULT hr = RtRegGetValue(str(k), str(""), path.put());
    if (failed(hr)) throw Failure(std::string("cannot look up ") + kDataModelProgId + ": " + describe(takeError(hr)));
    if (hr != S_OK) throw Failure(std::string(kDataModelProgId) + " has no library registered");
    return path.str();
}

Ptr<IKernelInformation> identity(const Source& source) {
    Ptr<IClassFactory> factory = classFactory(source, CLSID_KernelInformation, kKernelInformationProgId);
    Ptr<IKernelInformation> info;
    HRESULT hr = factory->CreateInstance(nullptr, IID_IKernelInformation, reinterpret_cast<void**>(info.put()));
    if (failed(hr)) throw Failure("cannot create the identity class: " + describe(takeError(hr)));
    return info;
}

void callRegistrationEntry(const std::filesystem::path& library, const char* entry) {
    std::string path = checkedLibrary(library).string();
    HRESULT result = S_OK;
    RtClearErrorInfo();
    HRESULT hr = RtCallLibraryEntry(str(path), str(entry), &result);
    // The library could not be loaded or has no such entry point.
    if (failed(hr))
        throw LoadFailure(std::string("cannot call ") + entry + " of " + path + ": " + describe(takeError(hr)));
    if (failed(result)) throw Failure(std::string(entry) + " failed: " + describe(takeError(result)));
}

std::filesystem::path registerLibrary(const std::filesystem::path& library) {
    const std::filesystem::path path = checkedLibrary(library);
    HRESULT result = S_OK;
    Text written;
    RtClearErrorInfo();
    HRESULT hr = RtRegisterLibrary(str(path.string()), &result, written.put());
    if (failed(hr))
        throw LoadFailure("cannot call DllRegisterServer of " + path.string() + ": " + describe(takeError(hr)));
    if (failed(result)) throw Failure("DllRegisterServer failed: " + describe(takeError(result)));
    return written.str().empty() ? path : std::filesystem::path(written.str());
}

Session::Session(const Source& source) : source_(source) {
    Ptr<IClassFactory> factory = classFactory(source_, CLSID_DDDataModel, kDataModelProgId);
    Ptr<IDDDataModel> model;
    HRESULT hr = factory->CreateInstance(nullptr, IID_IDDDataModel, reinterpret_cast<void**>(model.put()));
    if (failed(hr)) throw Failure("cannot create the data model: " + describe(takeError(hr)));
    kernel_.attach(model.get());
    try {
        kernel_.registerAll();
    } catch (const ComError& e) {
        throw Failure("registration failed: " + describe(e));
    }
}

Session::~Session() = default;

void Session::load(const StateOptions& state) {
    std::vector<std::string> given = applyState(kernel_, state);
    // A text given by --set for an enumeration names its row (or bits); one
    // that names none stays a text, which the type check warns of.
    for (const StateChange& c : state.changes) {
        if (c.kind != StateChange::Set) continue;
        const std::string name = c.text.substr(0, c.text.find('='));
        const Var value = kernel_.values().get(name);
        if (!value.isText()) continue;
        try {
            if (auto named = ref::valueByName(kernel_, name, std::string(value.textView())))
                kernel_.values().set(name, *named);
        } catch (const ComError&) {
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

std::string text(HRESULT hr, BStr s) {
    Text t;
    *t.put() = s;
    if (failed(hr)) return {};
    return t.str();
}

json pictureJson(IPicture* p) {
    if (!p) return nullptr;
    std::int32_t w = 0, h = 0, bpp = 0;
    p->get_Width(&w);
    p->get_Height(&h);
    p->get_BitsPerPixel(&bpp);
    return json{{"width", w}, {"height", h}, {"bits_per_pixel", bpp}};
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
    if (succeeded(info->get_DeviceIcon(pic.put()))) c["device_icon"] = pictureJson(pic.get());
    if (succeeded(info->get_ManufacturerIcon(pic.put()))) c["manufacturer_icon"] = pictureJson(pic.get());
    return c;
}

}  // namespace

json itemEntry(ref::ReferenceKernel& k, std::int32_t kind, const std::string& name) {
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
    const bool utf8 = ref::isUtf8(text);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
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
    for (auto& [name, value] : k.values().all())
        state[name] = filter.showSecrets ? fromValue(value) : valueShown(name, value);
    out["state"] = state;
    out["component"] = componentJson(session);

    json items = json::array();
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
            if (!filter.items.empty() && !filter.items.count(key.name)) continue;
            json entry = itemEntry(k, section.kind, key.name);
            if (!filter.showSecrets && key.kind == kKindVariable && ref::isSecret(key.name) && entry.contains("value"))
                entry["value"] = ref::kMasked;
            group[key.name] = std::move(entry);
        }
        if (!filter.items.empty() && group.empty()) continue;
        out[section.section] = group;
    }
    out["legend"] = legendJson();
    return out;
}

}  // namespace zeb::ddhost
