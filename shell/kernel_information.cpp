#include "shell/kernel_information.h"

#include <cstring>
#include <filesystem>

#include "kernel/impl.h"
#include "shell/module.h"
#include "shell/resources.h"

namespace zeb::shell {

namespace {

// The help file that ExternalHelpFile names; this description has none.
constexpr std::string_view kHelpFileName = "";

// Names of the menus behind the kernel's standard menu commands.
std::string_view stdMenu(std::int32_t id) {
    switch (id) {
        case 1:
            return "UPLOAD_MENU_DTM";
        case 2:
            return "menu_Print_Offline";
        case 3:
            return "menu_Print_Online";
        case 4:
        case 5:
            return "menuObserveTrend";
        case 6:
            return "__ZEB__status_display";
        case 11:
            return "menu_Simulation";
        case 12:
            return "__ZEB__connection_menu";
        default:
            return "";
    }
}

// An icon handed to the kernel: a new object on every call.
class IconPicture final : public Object<IconPicture, IPicture> {
public:
    explicit IconPicture(res::Icon icon) : icon_(icon) {}
    HRESULT ZEB_CALL get_Width(std::int32_t* out) noexcept override { return give(out, icon_.width); }
    HRESULT ZEB_CALL get_Height(std::int32_t* out) noexcept override { return give(out, icon_.height); }
    HRESULT ZEB_CALL get_BitsPerPixel(std::int32_t* out) noexcept override { return give(out, icon_.bitsPerPixel); }
    HRESULT ZEB_CALL GetPixels(std::uint8_t* buffer, std::uint32_t size) noexcept override {
        if (!buffer) return E_POINTER;
        if (size < icon_.bgr.size()) return E_INVALIDARG;
        std::memcpy(buffer, icon_.bgr.data(), icon_.bgr.size());
        return S_OK;
    }

private:
    static HRESULT give(std::int32_t* out, int v) {
        if (!out) return E_POINTER;
        *out = v;
        return S_OK;
    }
    res::Icon icon_;
    LiveObject live_;
};

// The folder this library was loaded from, without a closing separator.
std::string libraryFolder() {
    std::string folder = std::filesystem::path(libraryPath()).parent_path().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

class KernelInformation final : public Object<KernelInformation, IKernelInformation> {
public:
    HRESULT ZEB_CALL get_ServerName(BStr* out) noexcept override { return text(out, "ZEBTVS_H7E2A0401.dll"); }
    HRESULT ZEB_CALL get_ServerPath(BStr* out) noexcept override {
        return guarded([&] { ck(text(out, libraryFolder())); });
    }
    HRESULT ZEB_CALL get_ExtMenuEntry(std::int32_t, BStr* out) noexcept override { return text(out, ""); }
    HRESULT ZEB_CALL get_StdMenuEntry(std::int32_t menuId, BStr* out) noexcept override { return text(out, stdMenu(menuId)); }
    HRESULT ZEB_CALL get_ExternalHelpFile(BStr* out) noexcept override {
        if (kHelpFileName.empty()) return text(out, "");
        return guarded([&] { ck(text(out, libraryFolder() + "\\" + std::string(kHelpFileName))); });
    }
    HRESULT ZEB_CALL get_DeviceDescription(BStr* out) noexcept override { return text(out, "Flow (Coriolis - Mass)"); }
    HRESULT ZEB_CALL get_DeviceName(BStr* out) noexcept override { return text(out, "Velqor / 40 / V1.05.0x"); }
    HRESULT ZEB_CALL get_DeviceIcon(IPicture** out) noexcept override { return picture(out, res::kDeviceIcon); }
    HRESULT ZEB_CALL get_ManufacturerName(BStr* out) noexcept override { return text(out, "Tervald"); }
    HRESULT ZEB_CALL get_ManufacturerIcon(IPicture** out) noexcept override { return picture(out, res::kManufacturerIcon); }
    // Leaves all out-parameters as the caller passed them.
    HRESULT ZEB_CALL GetExtMenuDescription(std::int32_t, std::int32_t*, BStr*, BStr*) noexcept override { return S_OK; }
    HRESULT ZEB_CALL get_LocalVersion(BStr* out) noexcept override { return text(out, " 1.4.188.39"); }

private:
    static HRESULT text(BStr* out, std::string_view s) {
        if (!out) return E_POINTER;
        *out = allocText(s);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT picture(IPicture** out, std::int32_t id) {
        if (!out) return E_POINTER;
        *out = nullptr;
        return guarded([&] {
            res::Icon icon = res::icon(id);
            if (icon.width == 0) throw ComError{E_FAIL, "KernelInformation", "icon resource missing"};
            *out = makeObject<IconPicture>(icon).detach();
        });
    }
    LiveObject live_;
};

}  // namespace

Ptr<IKernelInformation> newKernelInformation() { return makeObject<KernelInformation>().as<IKernelInformation>(); }

}  // namespace zeb::shell
