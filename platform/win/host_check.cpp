// A Windows host of the component, for the tests under wine: creates both
// classes by programmatic identifier through COM only, checks the identity
// members, the version record (GetFileVersionInfo, VerQueryValue) and the
// icons (LoadImage, and the picture objects of the identity class), and that
// a data-model request in a process without a kernel fails with the system's
// error information. Prints one line per check; exit 0 when all hold.
//
//     host_check.exe PATH-OF-THE-REGISTERED-DLL
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/com.h"
// The system's headers after the contract's.
#include <windows.h>
// after windows.h
#include <objbase.h>
#include <olectl.h>

namespace {

// Shared by all checks and turned into the exit code at the end of wmain.
int failures = 0;

// A failed check is counted and the run goes on, so one run can report several failures. Both
// labels are four characters wide to keep the output aligned.
void expect(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

// SysStringLen gives the stored length, and 0 for a null BSTR, so no terminator is searched for.
std::string utf8(BSTR s) { return zeb::utf8Of(s, SysStringLen(s)); }

// Returns an empty pointer both when the identifier is not registered and when creation fails;
// callers test the pointer, as the error code is not kept. The cast of the interface identifier
// relies on the contract's Guid having the same layout as the system's GUID.
template <class I>
zeb::Ptr<I> createByProgId(const wchar_t* progId) {
    CLSID clsid{};
    zeb::Ptr<I> out;
    if (FAILED(CLSIDFromProgID(progId, &clsid))) return out;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, reinterpret_cast<const GUID&>(zeb::iidOf<I>()),
                     reinterpret_cast<void**>(out.put()));
    return out;
}

// Runs a getter that hands over a BSTR, copies it to UTF-8 and frees it. A failing getter yields
// "(failed)", which keeps it distinct from a getter that succeeds with an empty string.
template <class F>
std::string text(F get) {
    BSTR s = nullptr;
    if (FAILED(get(&s))) return "(failed)";
    std::string out = utf8(s);
    SysFreeString(s);
    return out;
}

// The size of a picture object's icon, in pixels.
SIZE iconSize(zeb::IPicture* picture) {
    // Stays 0 x 0 on each early return, so the caller's size comparison fails without separate
    // error handling.
    SIZE size{0, 0};
    auto* p = reinterpret_cast<::IPicture*>(picture);
    OLE_HANDLE handle = 0;
    SHORT type = 0;
    if (FAILED(p->get_Type(&type)) || type != PICTYPE_ICON || FAILED(p->get_Handle(&handle))) return size;
    ICONINFO info{};
    if (!GetIconInfo(reinterpret_cast<HICON>(static_cast<UINT_PTR>(handle)), &info)) return size;
    BITMAP bm{};
    // The size is taken from the colour bitmap; an icon without one would leave bm zeroed and
    // report 0 x 0.
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    size = {bm.bmWidth, bm.bmHeight};
    // GetIconInfo creates both bitmaps for the caller, so they are deleted here. The icon itself
    // belongs to the picture and is left alone.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return size;
}

void identity(const std::wstring& dll) {
    auto info = createByProgId<zeb::IKernelInformation>(L"ZEBTVS_H7E2A0401.KernelInformation");
    expect(bool(info), "CoCreateInstance of ZEBTVS_H7E2A0401.KernelInformation");
    if (!info) return;
    zeb::IKernelInformation* k = info.get();
    expect(text([&](BSTR* s) { return k->get_ServerName(s); }) == "ZEBTVS_H7E2A0401.dll", "ServerName");
    // The index of the last backslash serves as the length, so the backslash is dropped: for
    // C:\a\x.dll it is 4, giving C:\a. The argument must be a full path, spelled as the component
    // reports it, because the comparison is exact.
    const std::string folder = zeb::utf8Of(dll.data(), static_cast<std::uint32_t>(dll.find_last_of(L'\\')));
    expect(text([&](BSTR* s) { return k->get_ServerPath(s); }) == folder, "ServerPath is the library's folder");
    expect(text([&](BSTR* s) { return k->get_DeviceName(s); }) == "Velqor / 40 / V1.05.0x", "DeviceName");
    expect(text([&](BSTR* s) { return k->get_DeviceDescription(s); }) == "Flow (Coriolis - Mass)", "DeviceDescription");
    expect(text([&](BSTR* s) { return k->get_ManufacturerName(s); }) == "Tervald", "ManufacturerName");
    expect(text([&](BSTR* s) { return k->get_LocalVersion(s); }) == " 1.4.188.39", "LocalVersion");
    expect(text([&](BSTR* s) { return k->get_ExternalHelpFile(s); }).empty(), "ExternalHelpFile");
    const char* menus[] = {"",
                           "UPLOAD_MENU_DTM",
                           "menu_Print_Offline",
                           "menu_Print_Online",
                           "menuObserveTrend",
                           "menuObserveTrend",
                           "__ZEB__status_display",
                           "",
                           "",
                           "",
                           "",
                           "menu_Simulation",
                           "__ZEB__connection_menu",
                           ""};
    bool all = true;
    // Once an entry differs, && skips the remaining calls, so the single result line does not tell
    // which index failed.
    for (int id = 0; id < 14; ++id) all = all && text([&](BSTR* s) { return k->get_StdMenuEntry(id, s); }) == menus[id];
    expect(all, "StdMenuEntry 0 to 13");
    zeb::Ptr<zeb::IPicture> a, b, logo;
    expect(
        SUCCEEDED(k->get_DeviceIcon(a.put())) && SUCCEEDED(k->get_DeviceIcon(b.put())) && a && b && a.get() != b.get(),
        "DeviceIcon: two calls, two picture objects");
    if (a) {
        const SIZE s = iconSize(a.get());
        expect(s.cx == 48 && s.cy == 48, "DeviceIcon is a 48 x 48 icon");
    }
    if (SUCCEEDED(k->get_ManufacturerIcon(logo.put())) && logo) {
        const SIZE s = iconSize(logo.get());
        expect(s.cx == 32 && s.cy == 32, "ManufacturerIcon is a 32 x 32 icon");
    } else {
        // Unlike the device icon, this one has no earlier check of the call itself, so its failure
        // is reported here.
        expect(false, "ManufacturerIcon");
    }
}

void versionAndIcons(const std::wstring& dll) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(dll.c_str(), &ignored);
    std::vector<unsigned char> data(size);
    // A size of 0 means no version data was found; the test on size then skips the calls that
    // would read the empty buffer.
    expect(size && GetFileVersionInfoW(dll.c_str(), 0, size, data.data()), "GetFileVersionInfo");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT n = 0;
    // Each version number is a pair of 16-bit halves: 0x00010004 is 1.4, and 0x00BC0027 is 188.39
    // because 0xBC is 188 and 0x27 is 39. The pointer returned in fixed leads into data, so data
    // must stay alive while it is read.
    expect(size && VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &n) && fixed &&
               fixed->dwFileVersionMS == 0x00010004 && fixed->dwFileVersionLS == 0x00BC0027 &&
               fixed->dwProductVersionMS == 0x00010004 && fixed->dwProductVersionLS == 0x000000BC &&
               fixed->dwFileType == VFT_DLL,
           "version record: file version 1.4.188.39, product version 1.4.0.188, a DLL");
    const wchar_t* keys[][2] = {{L"CompanyName", L"Tervald"},
                                {L"ProductName", L"Velqor / 40 / V1.05.0x"},
                                {L"FileVersion", L"1.04.0188"},
                                {L"ProductVersion", L"1.4.188.39"},
                                {L"InternalName", L"ZEBTVS_H7E2A0401"},
                                {L"OriginalFilename", L"ZEBTVS_H7E2A0401.dll"},
                                {L"OLESelfRegister", L""}};
    bool all = size != 0;
    for (auto& kv : keys) {
        wchar_t* value = nullptr;
        // Builds a query such as \StringFileInfo\040904B0\CompanyName, where the middle part
        // selects the string table.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + kv[0];
        all = all && VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &n) && value &&
              std::wstring(value) == kv[1];
    }
    expect(all, "version record: the seven strings of string table 040904B0");

    // Loading as a data file gives access to the resources without running the library's code.
    HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    for (int id : {100, 101}) {
        // With zero sizes and no default-size flag, LoadImage keeps the icon's own size, which is
        // what the check measures. The icon is not shared, so it is destroyed below.
        HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, 0));
        ICONINFO info{};
        // Zeroed so that an icon that cannot be loaded or read fails the size comparison.
        BITMAP bm{};
        if (icon && GetIconInfo(icon, &info)) {
            GetObjectW(info.hbmColor, sizeof bm, &bm);
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
        const int want = id == 100 ? 32 : 48;
        expect(icon && bm.bmWidth == want && bm.bmHeight == want,
               id == 100 ? "LoadImage: icon 100, 32 x 32" : "LoadImage: icon 101, 48 x 48");
        if (icon) DestroyIcon(icon);
    }
    wchar_t maker[16] = {};
    // LoadString returns the number of characters without the terminator, 7 here, and the array of
    // 16 leaves room for a longer text to show up as a mismatch.
    expect(LoadStringW(module, 1000, maker, 16) == 7 && std::wstring(maker) == L"TERVALD", "string 1000");
    if (module) FreeLibrary(module);
}

void dataModel() {
    auto model = createByProgId<zeb::IDDDataModel>(L"ZEBTVS_H7E2A0401.DDDataModel");
    expect(bool(model), "CoCreateInstance of ZEBTVS_H7E2A0401.DDDataModel");
    if (!model) return;
    // No kernel offers its classes in this process: the request fails with
    // the system's error information, whose source is the failing step.
    zeb::IKeyedCollection* attrs = nullptr;
    // The error information belongs to the thread and GetErrorInfo clears it when fetching, so it
    // is read straight after this call.
    const HRESULT hr = model->GetCompilerAttrs(&attrs);
    IErrorInfo* error = nullptr;
    std::string source;
    if (GetErrorInfo(0, &error) == S_OK && error) {
        BSTR s = nullptr;
        error->GetSource(&s);
        source = utf8(s);
        SysFreeString(s);
        // GetErrorInfo passes its reference to the caller, so it is released here. Had there been
        // no error object, source would stay empty and the check below would fail.
        error->Release();
    }
    expect(hr == REGDB_E_CLASSNOTREG && !attrs && source == "RtCreateInstance",
           "GetCompilerAttrs without a kernel fails with the system's error information");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: host_check DLL\n");
        // Wrong usage exits with 2, apart from the 1 that stands for failed checks.
        return 2;
    }
    // COM must be ready before the first object is created. The check functions hold their objects
    // in local pointers, which are released on return and so before CoUninitialize.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    identity(argv[1]);
    versionAndIcons(argv[1]);
    dataModel();
    CoUninitialize();
    std::printf("%d failure(s)\n", failures);
    return failures ? 1 : 0;
}
