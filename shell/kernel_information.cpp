/*
 * Answers the kernel's questions about the component's identity: names, version, folder, menus and
 * icons. The getters go through two private helpers, one for texts and one for pictures, which
 * check the caller's slot, produce the value inside guarded and hand over ownership. The object
 * keeps no state of its own, so answers come from constants, the library's location or its icon
 * resources.
 */
#include "shell/kernel_information.h"

#include "kernel/impl.h"
#include "shell/module.h"
#include "shell/resource_ids.h"

namespace zeb::shell {

namespace {

// The help file that ExternalHelpFile names; this description has none.
constexpr std::string_view kHelpFileName = "";

// Names of the menus behind the kernel's standard menu commands.
std::string_view stdMenu(std::int32_t id) {
    // Ids 4 and 5 share one menu. Ids without a case, such as 7 to 10, give an empty text rather
    // than an error.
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

// Throws instead of returning a code, so it may be called only inside a guarded body.
[[noreturn]] void noSlot() { throw ComError{E_POINTER, "", "no slot for the result"}; }

class KernelInformation final : private LiveObject, public Object<KernelInformation, IKernelInformation> {
public:
    HRESULT ZEB_CALL get_ServerName(BStr* out) noexcept override {
        // A fixed text, not derived from the loaded file; renaming the library changes libraryPath
        // but not this answer.
        return text("KernelInformation.ServerName", out, [] { return "ZEBTVS_H7E2A0401.dll"; });
    }
    HRESULT ZEB_CALL get_ServerPath(BStr* out) noexcept override {
        return text("KernelInformation.ServerPath", out, [] { return libraryFolder(); });
    }
    HRESULT ZEB_CALL get_ExtMenuEntry(std::int32_t, BStr* out) noexcept override {
        return text("KernelInformation.ExtMenuEntry", out, [] { return ""; });
    }
    HRESULT ZEB_CALL get_StdMenuEntry(std::int32_t menuId, BStr* out) noexcept override {
        return text("KernelInformation.StdMenuEntry", out, [&] { return stdMenu(menuId); });
    }
    HRESULT ZEB_CALL get_ExternalHelpFile(BStr* out) noexcept override {
        return text("KernelInformation.ExternalHelpFile", out, [] {
            // Without a file name the result is an empty text, not the bare folder, which a caller
            // could take for a help file.
            return kHelpFileName.empty() ? std::string() : libraryFolder() + "\\" + std::string(kHelpFileName);
        });
    }
    HRESULT ZEB_CALL get_DeviceDescription(BStr* out) noexcept override {
        return text("KernelInformation.DeviceDescription", out, [] { return "Flow (Coriolis - Mass)"; });
    }
    HRESULT ZEB_CALL get_DeviceName(BStr* out) noexcept override {
        return text("KernelInformation.DeviceName", out, [] { return "Velqor / 40 / V1.05.0x"; });
    }
    HRESULT ZEB_CALL get_DeviceIcon(IPicture** out) noexcept override {
        return picture("KernelInformation.DeviceIcon", out, res::kDeviceIcon);
    }
    HRESULT ZEB_CALL get_ManufacturerName(BStr* out) noexcept override {
        return text("KernelInformation.ManufacturerName", out, [] { return "Tervald"; });
    }
    HRESULT ZEB_CALL get_ManufacturerIcon(IPicture** out) noexcept override {
        return picture("KernelInformation.ManufacturerIcon", out, res::kManufacturerIcon);
    }
    // Leaves all out-parameters as the caller passed them.
    HRESULT ZEB_CALL GetExtMenuDescription(std::int32_t, std::int32_t*, BStr*, BStr*) noexcept override {
        // The pointers are not even tested, so null is accepted here, unlike in the getters.
        return guarded("KernelInformation.GetExtMenuDescription", [] {});
    }
    HRESULT ZEB_CALL get_LocalVersion(BStr* out) noexcept override {
        // The text begins with a space, which counts in an exact comparison.
        return text("KernelInformation.LocalVersion", out, [] { return " 1.4.188.39"; });
    }

private:
    // make may return any type that allocText accepts; here these are literals, strings and views.
    // The text is allocated before the slot is written, so a failure leaves the caller's value as
    // it was. On success the caller owns the text.
    template <class Make>
    static HRESULT text(const char* member, BStr* out, Make make) {
        return guarded(member, [&] {
            if (!out) noSlot();
            BStr t = allocText(make());
            if (!t) throw std::bad_alloc();
            *out = t;
        });
    }
    // Unlike text, this clears the slot first, so a missing icon leaves null there. detach gives
    // the new object's reference to the caller without releasing it.
    static HRESULT picture(const char* member, IPicture** out, std::int32_t id) {
        return guarded(member, [&] {
            if (!out) noSlot();
            *out = nullptr;
            *out = iconPicture(id).detach();
        });
    }
};

}  // namespace

Ptr<IKernelInformation> newKernelInformation() { return makeObject<KernelInformation>().as<IKernelInformation>(); }

}  // namespace zeb::shell
