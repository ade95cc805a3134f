// The library on Windows: its file as the system loaded it, and its icons as
// the system's picture objects over its icon resources.
#include <string>

#include "platform/win/module_win.h"
#include "shell/module.h"
// The system's headers after the contract's.
#include <windows.h>
// after windows.h
#include <objbase.h>
#include <olectl.h>

namespace zeb::shell {

namespace {

HMODULE self() {
    static const int anchor = 0;
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&anchor), &module))
        throw ComError{HRESULT_FROM_WIN32(GetLastError()), "", "cannot find the library's own module"};
    return module;
}

}  // namespace

std::wstring libraryPathUnits() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(self(), path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) throw ComError{HRESULT_FROM_WIN32(GetLastError()), "", "cannot read the library's own path"};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string libraryPath() {
    const std::wstring path = libraryPathUnits();
    return utf8Of(path.data(), static_cast<std::uint32_t>(path.size()));
}

std::string libraryFolder() {
    std::string path = libraryPath();
    const std::size_t cut = path.find_last_of("\\/");
    path.resize(cut == std::string::npos ? 0 : cut);
    return path;
}

Ptr<IPicture> iconPicture(std::int32_t id) {
    // Width and height 0: the icon at its own size.
    HANDLE icon = LoadImageW(self(), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, 0);
    if (!icon) throw ComError{E_FAIL, "", "icon resource " + std::to_string(id) + " missing"};
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = PICTYPE_ICON;
    desc.icon.hicon = static_cast<HICON>(icon);
    ::IPicture* picture = nullptr;
    // The picture owns the icon from here on.
    const HRESULT hr = OleCreatePictureIndirect(&desc, ::IID_IPicture, TRUE, reinterpret_cast<void**>(&picture));
    if (FAILED(hr)) {
        DestroyIcon(static_cast<HICON>(icon));
        throw ComError{hr, "", "cannot make a picture of icon resource " + std::to_string(id)};
    }
    // The system's picture object is what the kernel receives on Windows.
    return Ptr<IPicture>(reinterpret_cast<IPicture*>(picture), false);
}

}  // namespace zeb::shell
