#include "ddhost/host.h"

#include <climits>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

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

Var toValue(const json& v, const std::string& what) {
    switch (v.type()) {
        case json::value_t::null:
            return Var::null();
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: {
            if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX))
                throw Failure(what + ": " + v.dump() + " does not fit a 32-bit integer");
            auto n = v.get<std::int64_t>();
            if (n < INT32_MIN || n > INT32_MAX) throw Failure(what + ": " + v.dump() + " does not fit a 32-bit integer");
            if (n >= INT16_MIN && n <= INT16_MAX) return Var::i2(static_cast<std::int16_t>(n));
            return Var::i4(static_cast<std::int32_t>(n));
        }
        case json::value_t::number_float:
            return Var::r8(v.get<double>());
        case json::value_t::string:
            return Var::text(v.get<std::string>());
        default:
            throw Failure(what + ": the kernel holds integers, reals, texts and null, not " + std::string(v.type_name()));
    }
}

json fromValue(const Var& v) { return ref::valueJson(v); }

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

namespace {

std::filesystem::path checkedLibrary(const std::filesystem::path& library) {
    std::error_code ec;
    if (!std::filesystem::exists(library, ec)) throw Failure("component library not found: " + library.string());
    auto canonical = std::filesystem::canonical(library, ec);
    if (ec) throw Failure("component library not readable: " + library.string() + ": " + ec.message());
    return canonical;
}

Guid registeredClass(const char* progId) {
    Guid clsid{};
    RtClearErrorInfo();
    HRESULT hr = RtCLSIDFromProgID(str(progId), &clsid);
    if (hr == REGDB_E_CLASSNOTREG) {
        takeError(hr);
        Text where;
        RtRegLocation(where.put());
        throw Failure(std::string(progId) + " is not registered in " + where.str() +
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
        hr = RtGetClassObject(registered, IID_IClassFactory, reinterpret_cast<void**>(factory.put()));
    }
    if (failed(hr)) throw Failure(std::string("cannot load ") + progId + ": " + describe(takeError(hr)));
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
    if (failed(hr)) throw Failure(std::string("cannot call ") + entry + " of " + path + ": " + describe(takeError(hr)));
    if (failed(result)) throw Failure(std::string(entry) + " failed: " + describe(takeError(result)));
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
    std::set<std::string> known;
    for (auto& [key, item] : kernel_.items().items())
        if (key.kind == kKindVariable) known.insert(key.name);
    auto checkName = [&](const std::string& name, const std::string& where) {
        if (!known.count(name)) throw Failure(where + ": no variable named '" + name + "'");
    };
    auto apply = [&](const json& doc, const std::string& where) {
        if (!doc.is_object()) throw Failure(where + ": expected a JSON object of variable names and values");
        for (auto& [name, value] : doc.items()) {
            checkName(name, where);
            kernel_.values().set(name, toValue(value, where + ": " + name));
        }
    };
    auto parse = [](std::string_view text, const std::string& where) {
        try {
            return json::parse(text);
        } catch (const json::parse_error& e) {
            throw Failure(where + ": malformed JSON: " + e.what());
        }
    };

    ref::Values& values = kernel_.values();
    values.clear();
    if (!state.empty) apply(parse(defaultDeviceJson(), "built-in default device"), "built-in default device");
    if (state.state_file) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*state.state_file, ec))
            throw Failure("cannot read state file " + state.state_file->string() + ": not a readable file");
        std::ifstream in(*state.state_file, std::ios::binary);
        if (!in) throw Failure("cannot read state file " + state.state_file->string());
        std::stringstream buffer;
        buffer << in.rdbuf();
        if (in.bad()) throw Failure("cannot read state file " + state.state_file->string());
        std::string where = state.state_file->string();
        apply(parse(buffer.str(), where), where);
    }
    for (const std::string& s : state.sets) {
        auto eq = s.find('=');
        if (eq == std::string::npos || eq == 0) throw Failure("--set " + s + ": expected NAME=VALUE");
        std::string name = s.substr(0, eq);
        checkName(name, "--set");
        json value = parse(s.substr(eq + 1), "--set " + name);
        if (value.is_structured()) throw Failure("--set " + name + ": VALUE must be a JSON scalar");
        values.set(name, toValue(value, "--set " + name));
    }
    for (const std::string& name : state.unsets) {
        checkName(name, "--unset");
        values.unset(name);
    }
    try {
        kernel_.loadVariables();
    } catch (const ComError& e) {
        throw Failure("computing the registered variables failed: " + describe(e));
    }
}

namespace {

struct KindSection {
    std::int32_t kind;
    const char* key;
};
constexpr KindSection kSections[] = {
    {kKindVariable, "variables"}, {kKindCommand, "commands"},  {kKindMenu, "menus"},
    {kKindMethod, "methods"},     {kKindRelation, "relations"}, {kKindArray, "arrays"},
    {kKindCollection, "collections"},
};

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

json exportAll(Session& session) {
    ref::ReferenceKernel& k = session.kernel();
    json out = json::object();
    out["format"] = "ddhost-export/1";
    json state = json::object();
    for (auto& [name, value] : k.values().all()) state[name] = fromValue(value);
    out["state"] = state;
    out["component"] = componentJson(session);

    json items = json::array();
    for (auto& [key, item] : k.items().items()) items.push_back(json{{"name", key.name}, {"kind", key.kind}});
    json commandList = json::array();
    for (auto& r : k.commandList().items()) commandList.push_back(ref::keyOf(r.get()).name);
    json relationList = json::array();
    for (auto& r : k.relationList().items()) relationList.push_back(ref::keyOf(r.get()).name);
    out["registration"] = json{{"items", items}, {"command_list", commandList}, {"relation_list", relationList}};

    for (const auto& section : kSections) {
        json group = json::object();
        for (auto& [key, item] : k.items().items()) {
            if (key.kind != section.kind) continue;
            ref::Outcome o = k.computeAttrs(section.kind, key.name);
            json entry = ref::jsonOf(o.object.get());
            if (entry.is_null()) entry = json::object();
            entry["messages"] = o.messages;
            if (failed(o.hr)) {
                entry["error"] = json{{"code", hexCode(o.hr)}, {"source", o.error.source}, {"description", o.error.description}};
            }
            group[key.name] = entry;
        }
        out[section.key] = group;
    }
    return out;
}

}  // namespace zeb::ddhost
