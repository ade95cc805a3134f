// The library on Linux: its file as the runtime finds it, and its icons as
// picture objects over the pixels of its ELF resources.
#include <cstring>
#include <filesystem>

#include "kernel/impl.h"
#include "runtime/registry.h"
#include "shell/module.h"
#include "shell/resources.h"

namespace zeb::shell {

namespace {

// An icon handed to the kernel: a new object on every call.
class IconPicture final : private LiveObject, public Object<IconPicture, IPicture> {
public:
    // The icon's description is kept in the object, so the getters answer without another resource
    // lookup.
    explicit IconPicture(res::Icon icon) : icon_(icon) {}
    HRESULT ZEB_CALL get_Width(std::int32_t* out) noexcept override { return give("Picture.Width", out, icon_.width); }
    HRESULT ZEB_CALL get_Height(std::int32_t* out) noexcept override {
        return give("Picture.Height", out, icon_.height);
    }
    HRESULT ZEB_CALL get_BitsPerPixel(std::int32_t* out) noexcept override {
        return give("Picture.BitsPerPixel", out, icon_.bitsPerPixel);
    }
    HRESULT ZEB_CALL GetPixels(std::uint8_t* buffer, std::uint32_t size) noexcept override {
        return guarded("Picture.GetPixels", [&] {
            if (!buffer) throw ComError{E_POINTER, "", "no buffer for the pixels"};
            // size is a minimum: with 3072 bytes of pixels, a buffer of 4096 is accepted and its
            // last 1024 bytes stay untouched, while 3071 is refused before anything is copied.
            if (size < icon_.bgr.size())
                throw ComError{E_INVALIDARG, "",
                               "the buffer holds " + std::to_string(size) + " bytes, the pixels take " +
                                   std::to_string(icon_.bgr.size())};
            std::memcpy(buffer, icon_.bgr.data(), icon_.bgr.size());
        });
    }

private:
    static HRESULT give(const char* member, std::int32_t* out, int v) {
        return guarded(member, [&] {
            if (!out) throw ComError{E_POINTER, "", "no slot for the result"};
            *out = v;
        });
    }
    res::Icon icon_;
};

}  // namespace

std::string libraryPath() {
    // A static object lies inside this library's own image, so its address tells the runtime which
    // loaded file is meant.
    static const int anchor = 0;
    Text path;
    ck(RtModulePath(&anchor, path.put()));
    return path.str();
}

std::string libraryFolder() {
    // For /opt/x/lib.so this gives /opt/x. The size test in the loop keeps a lone "/" for a
    // library in the root folder, where stripping would leave an empty path.
    std::string folder = std::filesystem::path(libraryPath()).parent_path().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

Ptr<IPicture> iconPicture(std::int32_t id) {
    res::Icon icon = res::icon(id);
    // A width of zero marks an icon that was not found; the check comes before any picture object
    // is made.
    if (icon.width == 0) throw ComError{E_FAIL, "", "icon resource " + std::to_string(id) + " missing"};
    return makeObject<IconPicture>(icon);
}

}  // namespace zeb::shell
