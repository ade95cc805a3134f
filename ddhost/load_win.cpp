// Loading the component on Windows: through the system's component services
// only. regsvr32 registers the library; both classes are created with
// CoCreateInstance by programmatic identifier (ddhost/load_posix.cpp is the
// Linux side).
#include <vector>

#include "ddhost/host.h"
// The system's headers after the contract's: their macros replace nothing of ours.
#include <windows.h>
// after windows.h
#include <objbase.h>
#include <olectl.h>

namespace zeb::ddhost {

namespace {

std::wstring units(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

CLSID registeredClass(const char* progId) {
    CLSID clsid{};
    const HRESULT hr = CLSIDFromProgID(units(progId).c_str(), &clsid);
    if (hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG || hr == REGDB_E_READREGDB)
        throw LoadFailure(std::string(progId) + " is not registered (run regsvr32 ZEBTVS_H7E2A0401.dll)");
    if (FAILED(hr)) throw LoadFailure(std::string("cannot look up ") + progId + " (" + hexCode(hr) + ")");
    return clsid;
}

template <class I>
Ptr<I> create(const char* progId) {
    const CLSID clsid = registeredClass(progId);
    Ptr<I> out;
    RtClearErrorInfo();
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, reinterpret_cast<const GUID&>(iidOf<I>()),
                                        reinterpret_cast<void**>(out.put()));
    if (FAILED(hr)) throw LoadFailure(std::string("cannot load ") + progId + ": " + describe(takeError(hr)));
    if (!out) throw LoadFailure(std::string("cannot load ") + progId + ": no object");
    return out;
}

}  // namespace

Ptr<IDDDataModel> dataModel(const Source&) { return create<IDDDataModel>(kDataModelProgId); }

Ptr<IKernelInformation> identity(const Source&) { return create<IKernelInformation>(kKernelInformationProgId); }

std::filesystem::path libraryOf(const Source&) {
    const CLSID clsid = registeredClass(kDataModelProgId);
    wchar_t text[40] = {};
    StringFromGUID2(clsid, text, 40);
    const std::wstring key = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
    DWORD bytes = 0;
    LSTATUS status = RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
    std::wstring path(bytes / sizeof(wchar_t), L'\0');
    if (status == ERROR_SUCCESS)
        status = RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path.data(), &bytes);
    if (status != ERROR_SUCCESS) throw Failure(std::string(kDataModelProgId) + " has no library registered");
    path.resize(wcsnlen(path.c_str(), path.size()));
    return std::filesystem::path(path);
}

namespace {

// The depth of an icon's colour: the system holds it at the display's 32
// bits per pixel, whose fourth byte (alpha) is 0 throughout when the icon
// has only colour, 24 bits of it.
std::int32_t colourDepth(HBITMAP colour, const BITMAP& bm) {
    if (bm.bmBitsPixel != 32) return bm.bmBitsPixel;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bm.bmWidth) * static_cast<std::size_t>(bm.bmHeight) * 4);
    HDC dc = GetDC(nullptr);
    const int rows = GetDIBits(dc, colour, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    if (rows != bm.bmHeight) return bm.bmBitsPixel;
    for (std::size_t k = 3; k < pixels.size(); k += 4)
        if (pixels[k] != 0) return 32;
    return 24;
}

}  // namespace

// The component's pictures are the system's picture objects over an icon:
// the size and depth are those of the icon's colour bitmap.
PictureSize pictureSize(IPicture* picture) {
    PictureSize s;
    auto* p = reinterpret_cast<::IPicture*>(picture);
    OLE_HANDLE handle = 0;
    SHORT type = 0;
    if (FAILED(p->get_Type(&type)) || type != PICTYPE_ICON || FAILED(p->get_Handle(&handle))) return s;
    ICONINFO info{};
    if (!GetIconInfo(reinterpret_cast<HICON>(static_cast<UINT_PTR>(handle)), &info)) return s;
    BITMAP bm{};
    if (GetObjectW(info.hbmColor, sizeof bm, &bm)) s = {bm.bmWidth, bm.bmHeight, colourDepth(info.hbmColor, bm)};
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return s;
}

}  // namespace zeb::ddhost
