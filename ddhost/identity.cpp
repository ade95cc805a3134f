/*
 * Reports what the component says about itself, as a full listing, as a map of menu names and as
 * two lines for a version display. The three public functions start from the object that
 * identity(source) returns and pass the strings of its getters through take, which gives text or
 * throws Failure. What the object does not tell comes from the library file: libraryOf finds its
 * path, and versionRecord and typeLibrary read it. printIdentity writes as it goes, so a Failure
 * part way leaves the earlier lines in the stream.
 */
#include "ddhost/identity.h"

#include <vector>

namespace zeb::ddhost {

namespace {

// Turns one getter's outcome into text. The string goes into a Text before hr is tested, so the
// string of a failed call is held by the same object as that of a good one.
std::string take(HRESULT hr, BStr s, const char* member) {
    Text t;
    *t.put() = s;
    if (failed(hr)) throw Failure(std::string(member) + " failed: " + describe(takeError(hr)));
    return t.str();
}

std::string jsonString(const std::string& s) { return jsonText(nlohmann::json(s)); }

// The length comes from the size of guidText's result, so no terminating zero is relied on.
std::string guid(const Guid& g) {
    auto t = res::guidText(g);
    return std::string(t.data(), t.size());
}

// Joins the four parts with dots: {5, 2, 0, 17} gives 5.2.0.17.
std::string version(const std::array<std::uint16_t, 4>& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

}  // namespace

void printIdentity(const Source& source, std::ostream& out, const std::optional<std::filesystem::path>& iconDir) {
    Ptr<IKernelInformation> info = identity(source);
    BStr s = nullptr;
    // Callers pass c_str() of temporary strings as name. These live until the call ends, and line
    // keeps no pointer to them.
    auto line = [&](const char* name, const std::string& value) { out << name << ": " << value << '\n'; };

    out << "KernelInformation\n";
    HRESULT hr = info->get_ServerName(&s);
    line("  ServerName", jsonString(take(hr, s, "ServerName")));
    hr = info->get_ServerPath(&s);
    line("  ServerPath", jsonString(take(hr, s, "ServerPath")));
    for (std::int32_t i = 0; i <= 1; ++i) {
        hr = info->get_ExtMenuEntry(i, &s);
        line(("  ExtMenuEntry(" + std::to_string(i) + ")").c_str(), jsonString(take(hr, s, "ExtMenuEntry")));
    }
    // Whether each name is a menu of the description, or one the kernel supplies.
    Session session(source);
    // Fifteen commands, the range standardMenuEntries uses too. Here a command with an empty name
    // still gets its line, just without a note on where the menu comes from.
    for (std::int32_t id = -1; id <= 13; ++id) {
        hr = info->get_StdMenuEntry(id, &s);
        std::string name = take(hr, s, "StdMenuEntry");
        std::string what;
        if (!name.empty())
            what = session.kernel().items().find(ref::RefKey{name, kKindMenu})
                       ? " (a menu: ddhost menu " + name + ")"
                       : " (no item of the description: the kernel supplies it)";
        line(("  StdMenuEntry(" + std::to_string(id) + ")").c_str(), jsonString(name) + what);
    }
    hr = info->get_ExternalHelpFile(&s);
    line("  ExternalHelpFile", jsonString(take(hr, s, "ExternalHelpFile")));
    hr = info->get_DeviceDescription(&s);
    line("  DeviceDescription", jsonString(take(hr, s, "DeviceDescription")));
    hr = info->get_DeviceName(&s);
    line("  DeviceName", jsonString(take(hr, s, "DeviceName")));
    Ptr<IPicture> device, maker;
    ckObj(info->get_DeviceIcon(device.put()), device, "DeviceIcon");
    // A picture of 32 by 32 pixels at 24 bits is shown as "32 x 32, 24 bits per pixel".
    auto size = [](IPicture* p) {
        const PictureSize s = pictureSize(p);
        return std::to_string(s.width) + " x " + std::to_string(s.height) + ", " + std::to_string(s.bitsPerPixel) +
               " bits per pixel";
    };
    line("  DeviceIcon", size(device.get()));
    hr = info->get_ManufacturerName(&s);
    line("  ManufacturerName", jsonString(take(hr, s, "ManufacturerName")));
    ckObj(info->get_ManufacturerIcon(maker.put()), maker, "ManufacturerIcon");
    line("  ManufacturerIcon", size(maker.get()));
    {
        std::int32_t app = 0;
        // Both strings are passed by address, so the call may put other pointers in their place.
        // What the variables hold afterwards goes into n and d before hr is tested.
        BStr name = allocText(""), description = allocText("");
        hr = info->GetExtMenuDescription(0, &app, &name, &description);
        Text n, d;
        *n.put() = name;
        *d.put() = description;
        if (failed(hr)) throw Failure("GetExtMenuDescription failed: " + describe(takeError(hr)));
        line("  GetExtMenuDescription(0)", "Name " + jsonString(n.str()) + ", Description " + jsonString(d.str()));
    }
    hr = info->get_LocalVersion(&s);
    line("  LocalVersion", jsonString(take(hr, s, "LocalVersion")));

    std::filesystem::path library = libraryOf(source);
    auto rec = versionRecord(library);
    // Here a malformed record ends the listing, whereas componentVersion merely leaves the file
    // version out.
    if (!rec) throw Failure("the version record is malformed");
    out << "Version record\n";
    line("  FileVersion", version(rec->fileVersion));
    line("  ProductVersion", version(rec->productVersion));
    line("  FileType", rec->fileType + " (" + rec->fileOs + ")");
    char table[16];
    // Language 0x0409 with code page 1200 gives 040904B0. Eight digits and the terminating zero
    // fit well within the 16 characters.
    std::snprintf(table, sizeof table, "%04X%04X", rec->language, rec->codePage);
    line("  StringTable", table);
    for (auto& [k, v] : rec->strings) line(("    " + k).c_str(), jsonString(v));

    auto lib = typeLibrary(library);
    if (!lib) throw Failure("the type library description is malformed");
    out << "Type library\n";
    line("  Name", lib->name);
    line("  Version", std::to_string(lib->major) + "." + std::to_string(lib->minor));
    line("  LibId", guid(lib->libid));
    for (auto& imp : lib->imports) line("  Imports", imp);
    for (auto& c : lib->classes) {
        std::string impl;
        // The separator is put before a name once impl has text, so the first name has none in
        // front.
        for (auto& i : c.implements) impl += (impl.empty() ? "" : ", ") + i;
        line(("  Class " + c.name).c_str(), guid(c.clsid) + ", default " + c.defaultInterface + ", implements " + impl);
    }

    if (iconDir) {
        // A mistyped folder is refused rather than made.
        std::error_code ec;
        // With ec passed, a path that cannot be examined gives false instead of a filesystem
        // exception, and so ends in the Failure below.
        if (!std::filesystem::is_directory(*iconDir, ec))
            throw Failure("--icons: " + iconDir->string() +
                          (std::filesystem::exists(*iconDir, ec) ? " is not a folder" : ": no such folder"));
        // Maker first, device second. Both have the same type, so the compiler would not notice a
        // swap that put the pictures in the wrong files.
        writeIcons(maker.get(), device.get(), *iconDir);
        out << "Icons written to " << iconDir->string() << " (manufacturer-icon.png, device-icon.png)\n";
    }
}

std::map<std::int32_t, std::string> standardMenuEntries(const Source& source) {
    std::map<std::int32_t, std::string> out;
    try {
        Ptr<IKernelInformation> info = identity(source);
        for (std::int32_t id = -1; id <= 13; ++id) {
            BStr s = nullptr;
            HRESULT hr = info->get_StdMenuEntry(id, &s);
            // Empty names are left out, so a command missing from the map is one without a name.
            if (std::string name = take(hr, s, "StdMenuEntry"); !name.empty()) out[id] = name;
        }
    } catch (const Failure&) {
        // One failing command discards the names gathered before it too: the caller gets the
        // complete map or an empty one.
        out.clear();
    }
    return out;
}

std::string componentVersion(const Source& source) {
    Ptr<IKernelInformation> info = identity(source);
    BStr s = nullptr;
    // Calls the getter it is given through a member pointer. The shared s is handed to take before
    // the next getter writes to it.
    auto member = [&](HRESULT (ZEB_CALL IKernelInformation::*get)(BStr*) noexcept, const char* name) {
        HRESULT hr = (info.get()->*get)(&s);
        return take(hr, s, name);
    };
    std::string server = member(&IKernelInformation::get_ServerName, "ServerName");
    std::string local = member(&IKernelInformation::get_LocalVersion, "LocalVersion");
    std::string device = member(&IKernelInformation::get_DeviceName, "DeviceName");
    std::string description = member(&IKernelInformation::get_DeviceDescription, "DeviceDescription");
    std::string maker = member(&IKernelInformation::get_ManufacturerName, "ManufacturerName");
    // Drops leading spaces: "  1.20" becomes "1.20". For a text with nothing but spaces the search
    // gives npos, and erase then empties it.
    local.erase(0, local.find_first_not_of(' '));
    std::filesystem::path library = libraryOf(source);
    std::string file;
    if (auto rec = versionRecord(library)) {
        // The strings are a list of pairs, hence the search by name; if a name occurred twice, the
        // later value would win.
        for (auto& [k, v] : rec->strings)
            if (k == "FileVersion") file = v;
    }
    std::string out = "component " + server + " " + local + (file.empty() ? "" : " (file version " + file + ")") +
                      ", " + library.string() + "\n";
    out += "description " + device + ": " + description + ", " + maker + "\n";
    return out;
}

}  // namespace zeb::ddhost
