// The component as a loadable server: its exports, its identity class, and
// registration through the registry of in-process servers.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kernel/com.h"
#include "runtime/registry.h"
#include "runtime/resources.h"

using namespace zeb;

namespace {

// Both paths are fixed at build time and later placed between single quotes in shell commands, so
// neither may contain a single quote itself.
const std::string kLib = ZEB_COMPONENT_PATH;
const std::string kHost = ZEB_DDHOST_PATH;

// Runs the command through the shell and returns what it wrote to standard output; error text is
// included only where the command itself says 2>&1. If the shell cannot be started, the result is
// empty and *status keeps the caller's value, so callers choose its starting value with care.
std::string run(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose waits for the command to end, so files it writes, such as the registry, are complete
    // when run returns.
    int rc = pclose(p);
    // The wait status is not the exit code: a command ending with exit code 3 gives 3 here, one
    // killed by a signal gives -1, so a crash never looks like success.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Loads the class straight from the library file, without a registry. The factory is released on
// return, so the returned object alone keeps the library in use; the unload test relies on that.
// EXPECT is used because ASSERT cannot return from a function with a result.
Ptr<IKernelInformation> loadIdentity() {
    Ptr<IClassFactory> factory;
    EXPECT_EQ(RtGetClassObjectFromLibrary(str(kLib), CLSID_KernelInformation, IID_IClassFactory,
                                          reinterpret_cast<void**>(factory.put())),
              S_OK);
    Ptr<IKernelInformation> info;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IKernelInformation, reinterpret_cast<void**>(info.put())), S_OK);
    return info;
}

// Calls a member that returns a text and takes the text.
template <class F>
std::string text(F&& call) {
    Text t;
    // The success check is part of every lookup, so a member expected to give "" must also return
    // S_OK; an error that leaves the text empty does not pass.
    EXPECT_EQ(call(t.put()), S_OK);
    return t.str();
}

// There are two results here: whether the entry point could be called, and what it answered. The
// answer starts as E_FAIL so that an entry that was never reached is not taken for S_OK (may
// unload) or S_FALSE (still in use).
HRESULT canUnloadNow() {
    HRESULT result = E_FAIL;
    EXPECT_EQ(RtCallLibraryEntry(str(kLib), str("DllCanUnloadNow"), &result), S_OK);
    return result;
}

// A fresh directory per test or case, removed with its content when the scope ends, also when an
// ASSERT leaves the test early.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/zeb-identity-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

}  // namespace

TEST(ComponentLibrary, ExportsExactlyTheFourEntryPoints) {
    int status = 0;
    // nm prints address, type and name, and awk keeps the name; --defined-only drops the symbols
    // the library imports. The status is that of awk, the last command in the pipe, so a failing
    // nm shows up as an empty set in the comparison below.
    std::string out = run("nm -D --defined-only '" + kLib + "' | awk '{print $3}'", &status);
    ASSERT_EQ(status, 0);
    std::set<std::string> symbols;
    std::string line;
    // A name is stored only at its newline. awk ends every line with one, so the last name is not
    // lost.
    for (char c : out) {
        if (c == '\n') {
            if (!line.empty()) symbols.insert(line);
            line.clear();
        } else {
            line += c;
        }
    }
    EXPECT_EQ(symbols, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                              "DllUnregisterServer"}));
}

TEST(KernelInformation, MembersAndStandardMenus) {
    Ptr<IKernelInformation> info = loadIdentity();
    // The server name is a fixed .dll name, whatever the loaded file is called; the server path is
    // the directory of the loaded file, without the file name.
    EXPECT_EQ(text([&](BStr* o) { return info->get_ServerName(o); }), "ZEBTVS_H7E2A0401.dll");
    EXPECT_EQ(text([&](BStr* o) { return info->get_ServerPath(o); }),
              std::filesystem::path(kLib).parent_path().string());
    EXPECT_EQ(text([&](BStr* o) { return info->get_DeviceDescription(o); }), "Flow (Coriolis - Mass)");
    EXPECT_EQ(text([&](BStr* o) { return info->get_DeviceName(o); }), "Velqor / 40 / V1.05.0x");
    EXPECT_EQ(text([&](BStr* o) { return info->get_ManufacturerName(o); }), "Tervald");
    EXPECT_EQ(text([&](BStr* o) { return info->get_ExternalHelpFile(o); }), "");
    EXPECT_EQ(text([&](BStr* o) { return info->get_ExtMenuEntry(7, o); }), "");

    // Identifiers outside the known range, below (-1, 0) and above (13, 1000), and those in the
    // gap from 7 to 10 must succeed with an empty text rather than fail. Identifiers 4 and 5 share
    // one menu on purpose of the expected table.
    const std::vector<std::pair<int, std::string>> menus = {{-1, ""},
                                                            {0, ""},
                                                            {1, "UPLOAD_MENU_DTM"},
                                                            {2, "menu_Print_Offline"},
                                                            {3, "menu_Print_Online"},
                                                            {4, "menuObserveTrend"},
                                                            {5, "menuObserveTrend"},
                                                            {6, "__ZEB__status_display"},
                                                            {7, ""},
                                                            {10, ""},
                                                            {11, "menu_Simulation"},
                                                            {12, "__ZEB__connection_menu"},
                                                            {13, ""},
                                                            {1000, ""}};
    for (const auto& entry : menus) {
        const auto id = entry.first;  // lambdas may not capture structured bindings in clang 14
        EXPECT_EQ(text([&](BStr* o) { return info->get_StdMenuEntry(id, o); }), entry.second) << id;
    }

    // The local version is the version record's product version with one leading blank.
    std::string local = text([&](BStr* o) { return info->get_LocalVersion(o); });
    // The expected version is read from the library's own resource, so this check needs no change
    // when the version does.
    Text data;
    ASSERT_EQ(RtLoadResource(str(kLib), str("VERSION"), 1, data.put()), S_OK);
    auto record = res::parseVersion(data.view());
    ASSERT_TRUE(record);
    EXPECT_EQ(local, " " + std::string(*record->string("ProductVersion")));
}

TEST(KernelInformation, ExtMenuDescriptionLeavesItsArgumentsAlone) {
    Ptr<IKernelInformation> info = loadIdentity();
    std::int32_t app = 4711;
    BStr name = allocText("caller's name");
    BStr description = allocText("caller's description");
    // The pointers are kept as well as the contents: an equal pointer shows that the text was not
    // replaced, an equal content that it was not overwritten in place.
    BStr nameBefore = name, descriptionBefore = description;
    EXPECT_EQ(info->GetExtMenuDescription(3, &app, &name, &description), S_OK);
    EXPECT_EQ(app, 4711);
    EXPECT_EQ(name, nameBefore);
    EXPECT_EQ(description, descriptionBefore);
    EXPECT_EQ(std::string(name), "caller's name");
    // As the call took over neither text, both still belong to the test and are freed here.
    RtStrFree(name);
    RtStrFree(description);
}

TEST(KernelInformation, IconsAreNewPicturesOfTheSameImage) {
    Ptr<IKernelInformation> info = loadIdentity();
    Ptr<IPicture> a, b, maker;
    ASSERT_EQ(info->get_DeviceIcon(a.put()), S_OK);
    ASSERT_EQ(info->get_DeviceIcon(b.put()), S_OK);
    ASSERT_EQ(info->get_ManufacturerIcon(maker.put()), S_OK);
    EXPECT_NE(a.get(), b.get());
    // The getters' results are not checked; a failing one leaves its zero, which then differs from
    // the expected size.
    auto size = [](IPicture* p) {
        std::int32_t w = 0, h = 0, bpp = 0;
        p->get_Width(&w);
        p->get_Height(&h);
        p->get_BitsPerPixel(&bpp);
        return std::vector<int>{w, h, bpp};
    };
    EXPECT_EQ(size(a.get()), (std::vector<int>{48, 48, 24}));
    EXPECT_EQ(size(maker.get()), (std::vector<int>{32, 32, 24}));
    // 24 bits are 3 bytes per pixel with no padding between rows: 48 * 48 * 3 = 6912 bytes.
    std::vector<std::uint8_t> pa(48 * 48 * 3), pb(48 * 48 * 3);
    ASSERT_EQ(a->GetPixels(pa.data(), static_cast<std::uint32_t>(pa.size())), S_OK);
    ASSERT_EQ(b->GetPixels(pb.data(), static_cast<std::uint32_t>(pb.size())), S_OK);
    EXPECT_EQ(pa, pb);
    // A buffer of 10 bytes cannot take the 6912 bytes of the image, and the call must refuse it
    // instead of filling part of it.
    EXPECT_EQ(a->GetPixels(pa.data(), 10), E_INVALIDARG);
}

// Takes the three things that keep the library loaded one after the other, an object, a factory
// and a server lock, with the earlier ones released each time so that only one can be the reason
// for S_FALSE. The inner block releases the last factory before the final check.
TEST(KernelInformation, LibraryCanUnloadOnlyWhenNothingIsHeld) {
    {
        Ptr<IKernelInformation> info = loadIdentity();
        EXPECT_EQ(canUnloadNow(), S_FALSE);
        Ptr<IClassFactory> factory;
        // The factory is fetched while the identity object is still held, so the library is in use
        // without a break.
        ASSERT_EQ(RtGetClassObjectFromLibrary(str(kLib), CLSID_DDDataModel, IID_IClassFactory,
                                              reinterpret_cast<void**>(factory.put())),
                  S_OK);
        info.reset();
        EXPECT_EQ(canUnloadNow(), S_FALSE);  // the factory itself
        factory->LockServer(kTrue);
        factory.reset();
        EXPECT_EQ(canUnloadNow(), S_FALSE);  // the lock
        // The lock belongs to the library, not to the factory that set it, so a new factory can
        // take it back. Without this step the lock would stay and the last check would give
        // S_FALSE.
        ASSERT_EQ(RtGetClassObjectFromLibrary(str(kLib), CLSID_DDDataModel, IID_IClassFactory,
                                              reinterpret_cast<void**>(factory.put())),
                  S_OK);
        factory->LockServer(kFalse);
    }
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST(ComponentLibrary, UnknownClassIsRefused) {
    Ptr<IClassFactory> factory;
    // The expected error is the one for an unknown class, which shows that the library was loaded
    // and asked, not that loading failed.
    HRESULT hr = RtGetClassObjectFromLibrary(str(kLib), makeGuid(0x03, 0x7F), IID_IClassFactory,
                                             reinterpret_cast<void**>(factory.put()));
    EXPECT_EQ(hr, CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(factory);
}

// Registration through ddhost in a fresh registry; loading by programmatic
// identifier; unregistration keeps other servers' entries.
TEST(Registration, RegisterLoadByProgIdExportAndUnregister) {
    TempDir dir;
    const std::string reg = (dir.path / "registry.json").string();
    // An assignment in front of a command holds for that command only, so each run below uses the
    // temporary registry and the test's own environment stays unchanged.
    const std::string env = "ZEB_REGISTRY='" + reg + "' ";
    {
        // Another server's entries are there first.
        std::ofstream(reg)
            << R"({"CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32": {"": "/opt/other.so"},
                                  "Other.Server\\CLSID": {"": "{11111111-2222-3333-4444-555555555555}"}})";
    }
    int status = -1;
    run(env + "'" + kHost + "' export 2>/dev/null", &status);
    EXPECT_NE(status, 0) << "nothing is registered yet";

    run(env + "'" + kHost + "' register '" + kLib + "'", &status);
    ASSERT_EQ(status, 0);
    auto doc = nlohmann::json::parse(std::ifstream(reg));
    const std::string canonical = std::filesystem::canonical(kLib).string();
    // The soname link beside the library file, not the file itself.
    const std::string soname = (std::filesystem::path(canonical).parent_path() / "libZEBTVS_H7E2A0401.so.1").string();
    // The empty name is a key's default value. Indexing a missing key adds a null to this copy, so
    // a missing entry fails the comparison instead of throwing; contains, used for the type
    // library, adds nothing.
    EXPECT_EQ(doc["CLSID\\{5A454254-4832-4A01-8E2A-0401C0110302}\\InprocServer32"][""], soname);
    EXPECT_EQ(doc["CLSID\\{5A454254-4832-4A01-8E2A-0401C0110302}\\InprocServer32"]["ThreadingModel"], "Apartment");
    EXPECT_EQ(doc["ZEBTVS_H7E2A0401.DDDataModel\\CLSID"][""], "{5A454254-4832-4A01-8E2A-0401C0110302}");
    EXPECT_EQ(doc["ZEBTVS_H7E2A0401.KernelInformation\\CLSID"][""], "{5A454254-4832-4A01-8E2A-0401C0110301}");
    EXPECT_TRUE(doc.contains("TypeLib\\{5A454254-4832-4A01-8E2A-0401C0110300}\\1.0"));

    // No library path is given here, so the component must be found through the registry entries
    // just written.
    std::string out = run(env + "'" + kHost + "' export --empty", &status);
    ASSERT_EQ(status, 0);
    auto exported = nlohmann::json::parse(out);
    // The number of registered items is fixed here and has to follow when the description gains or
    // loses one.
    EXPECT_EQ(exported["registration"]["items"].size(), 491u);
    EXPECT_EQ(exported["component"]["device_icon"]["width"], 48);
    EXPECT_EQ(exported["component"]["server_path"], std::filesystem::path(canonical).parent_path().string());

    run(env + "'" + kHost + "' unregister '" + kLib + "'", &status);
    ASSERT_EQ(status, 0);
    // The file must be parsed again, since the earlier copy still shows the state before
    // unregistration.
    doc = nlohmann::json::parse(std::ifstream(reg));
    for (auto& [key, value] : doc.items()) {
        // The name finds leftover programmatic identifiers; the next check finds classes and the
        // type library, whose identifiers share this beginning and differ only in their last
        // digits (0300, 0301, 0302).
        EXPECT_EQ(key.find("ZEBTVS_H7E2A0401"), std::string::npos) << key;
        EXPECT_EQ(key.find("5A454254-4832-4A01"), std::string::npos) << key;
    }
    EXPECT_EQ(doc["CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32"][""], "/opt/other.so");
    EXPECT_EQ(doc["Other.Server\\CLSID"][""], "{11111111-2222-3333-4444-555555555555}");
}

// Registration names the library by the link that an upgrade keeps: the
// soname link when it leads to the registering file, else the unversioned
// link, else the file itself.
TEST(Registration, NamesTheLinkThatOutlivesAnUpgrade) {
    namespace fs = std::filesystem;
    const std::string file = "libZEBTVS_H7E2A0401.so.1.4.188";
    const std::string soname = "libZEBTVS_H7E2A0401.so.1", plain = "libZEBTVS_H7E2A0401.so";
    // load is the name handed to the register command and expected the name the registry must then
    // hold, both relative to the case's directory.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link -> target
        std::string load, expected;
    };
    // In the first case the unversioned link leads to the soname link and that to the file, so
    // loading through the former still registers the latter. In the last case the soname link
    // leads to 1.4.187 while 1.4.188 registers, so it is passed over for the unversioned link.
    const Case cases[] = {
        {"installed links", {{soname, file}, {plain, soname}}, plain, soname},
        {"loaded through the soname link", {{soname, file}}, soname, soname},
        {"only the unversioned link", {{plain, file}}, plain, plain},
        {"no link", {}, file, file},
        {"soname link to another version", {{soname, "libZEBTVS_H7E2A0401.so.1.4.187"}, {plain, file}}, file, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string reg = (dir.path / "registry.json").string();
        fs::copy_file(kLib, dir.path / file);
        // This copy gives the soname link of the last case an existing target, so the link is
        // rejected for leading to another file and not for leading nowhere.
        fs::copy_file(kLib, dir.path / "libZEBTVS_H7E2A0401.so.1.4.187");
        // The targets are bare file names, which resolve against the directory of the link.
        for (const auto& [link, target] : c.links) fs::create_symlink(target, dir.path / link);
        int status = -1;
        std::string out = run(
            "ZEB_REGISTRY='" + reg + "' '" + kHost + "' register '" + (dir.path / c.load).string() + "' 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
        auto doc = nlohmann::json::parse(std::ifstream(reg));
        EXPECT_EQ(doc["CLSID\\{5A454254-4832-4A01-8E2A-0401C0110302}\\InprocServer32"][""],
                  (dir.path / c.expected).string());
        EXPECT_EQ(doc["CLSID\\{5A454254-4832-4A01-8E2A-0401C0110301}\\InprocServer32"][""],
                  (dir.path / c.expected).string());
    }

    // An upgrade replaces the file and moves the soname link onto the new one;
    // the classes still load by programmatic identifier.
    TempDir dir;
    const std::string reg = (dir.path / "registry.json").string();
    fs::copy_file(kLib, dir.path / file);
    fs::create_symlink(file, dir.path / soname);
    int status = -1;
    run("ZEB_REGISTRY='" + reg + "' '" + kHost + "' register '" + (dir.path / soname).string() + "'", &status);
    ASSERT_EQ(status, 0);
    // This removes the link, not its target. It has to go first in any case, as create_symlink
    // throws when the name already exists.
    fs::remove(dir.path / soname);
    fs::remove(dir.path / file);
    fs::copy_file(kLib, dir.path / "libZEBTVS_H7E2A0401.so.1.4.189");
    fs::create_symlink("libZEBTVS_H7E2A0401.so.1.4.189", dir.path / soname);
    // The registry has not been written since the upgrade, and no component is named, so this
    // works only if the registered path is the link. Had the removed 1.4.188 file been registered,
    // loading would fail.
    std::string out = run("ZEB_REGISTRY='" + reg + "' '" + kHost + "' identity 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Velqor / 40 / V1.05.0x"), std::string::npos) << out;
}

TEST(Registration, CorruptRegistryIsReportedAndKept) {
    TempDir dir;
    const std::string reg = (dir.path / "registry.json").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the command starts.
    std::ofstream(reg) << "{ not json";
    // Starts at 0 so that a command that could not be started fails the check for a nonzero
    // status.
    int status = 0;
    std::string out = run("ZEB_REGISTRY='" + reg + "' '" + kHost + "' register '" + kLib + "' 2>&1", &status);
    EXPECT_NE(status, 0);
    // The message must name the registry file, so that the user can tell which file is damaged.
    EXPECT_NE(out.find(reg), std::string::npos) << out;
    std::ifstream in(reg);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The damaged content must survive byte for byte; replacing it with a new registry would lose
    // other servers' entries.
    EXPECT_EQ(content, "{ not json");
}

TEST(Identity, PrintsMembersVersionTypeLibraryAndWritesIcons) {
    TempDir dir;
    int status = -1;
    std::string out =
        run("'" + kHost + "' identity --component '" + kLib + "' --icons '" + dir.path.string() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    // Each part is looked for on its own, so the order of the output does not matter. The local
    // version keeps its leading blank inside the quotes.
    for (const char* part : {"ServerName: \"ZEBTVS_H7E2A0401.dll\"", "StdMenuEntry(12): \"__ZEB__connection_menu\"",
                             "LocalVersion: \" 1.4.188.39\"", "FileVersion: 1.4.188.39", "ProductVersion: 1.4.0.188",
                             "OLESelfRegister: \"\"", "Class DDDataModel", "implements IDDDataModel"})
        EXPECT_NE(out.find(part), std::string::npos) << part;
    for (const char* file : {"manufacturer-icon.png", "device-icon.png"}) {
        auto path = dir.path / file;
        ASSERT_TRUE(std::filesystem::exists(path)) << file;
        std::ifstream in(path, std::ios::binary);
        char sig[8] = {};
        in.read(sig, 8);
        // A PNG file starts with a byte that is not text, followed by the letters PNG, hence the
        // three characters from index 1. The zeroed buffer makes an empty or too short file fail
        // here.
        EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    }
}
