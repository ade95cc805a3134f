// What identity reads of the library on Linux: the version record and the
// type library description from the runtime's resources, and the icons
// written as PNG files.
#include <vector>

#include "ddhost/file_write.h"
#include "ddhost/identity.h"
#include "ddhost/image_write.h"

namespace zeb::ddhost {

namespace {

std::string resource(const std::filesystem::path& library, std::string_view type, std::int32_t id) {
    std::string path = library.string();
    Text data;
    HRESULT hr = RtLoadResource(str(path), str(type), id, data.put());
    if (failed(hr))
        throw Failure("cannot read resource " + std::string(type) + " " + std::to_string(id) + ": " +
                      describe(takeError(hr)));
    return data.str();
}

// The picture as a PNG file's bytes.
std::string iconPng(IPicture* pic, const std::filesystem::path& file) {
    std::int32_t w = 0, h = 0;
    ck(pic->get_Width(&w));
    ck(pic->get_Height(&h));
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096)
        throw Failure("cannot write PNG " + file.string() + ": the icon is " + std::to_string(w) + " x " +
                      std::to_string(h) + " pixels");
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    ck(pic->GetPixels(pixels.data(), static_cast<std::uint32_t>(pixels.size())));
    try {
        return host::encodePng(w, h, pixels);
    } catch (const std::runtime_error& e) {
        throw Failure("cannot write PNG " + file.string() + ": " + e.what());
    }
}

}  // namespace

// Both icons or neither: each is written beside its target first, and only
// when both are there do they take their places.
void writeIcons(IPicture* maker, IPicture* device, const std::filesystem::path& folder) {
    const std::filesystem::path makerFile = folder / "manufacturer-icon.png", deviceFile = folder / "device-icon.png";
    const std::string makerPng = iconPng(maker, makerFile), devicePng = iconPng(device, deviceFile);
    try {
        host::StagedFile first(makerFile, makerPng, host::WriteOptions{"PNG"});
        host::StagedFile second(deviceFile, devicePng, host::WriteOptions{"PNG"});
        first.commit();
        second.commit();
    } catch (const host::WriteError& e) {
        throw Failure(e.what());
    }
}

std::optional<res::VersionRecord> versionRecord(const std::filesystem::path& library) {
    return res::parseVersion(resource(library, res::kTypeVersion, 1));
}

std::optional<res::TypeLibrary> typeLibrary(const std::filesystem::path& library) {
    return res::parseTypeLib(resource(library, res::kTypeTypeLib, 1));
}

}  // namespace zeb::ddhost
