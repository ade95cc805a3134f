// Writes the library's two icons as icon files (one 24-bit image each, from
// the same pixels as every other build of the library) for the resource
// compiler. Runs on the build machine: make_icons FOLDER writes FOLDER/100.ico
// and FOLDER/101.ico.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/art.h"

namespace {

using zeb::res::art::Art;

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}

std::vector<std::uint8_t> iconFile(const Art& art) {
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(art.width) * 3 + 3) & ~3u;
    const std::uint32_t maskBytes = ((static_cast<std::uint32_t>(art.width) + 31) / 32) * 4;
    const std::uint32_t image = 40 + (rowBytes + maskBytes) * static_cast<std::uint32_t>(art.height);
    std::vector<std::uint8_t> out;
    // The directory: one image.
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    out.push_back(static_cast<std::uint8_t>(art.width));
    out.push_back(static_cast<std::uint8_t>(art.height));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);   // planes
    put16(out, 24);  // bits per pixel
    put32(out, image);
    put32(out, 6 + 16);
    // The image: a bitmap header of twice the height (colour, then mask).
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(art.width));
    put32(out, static_cast<std::uint32_t>(art.height) * 2);
    put16(out, 1);
    put16(out, 24);
    for (int i = 0; i < 6; ++i) put32(out, 0);
    // Colour rows bottom to top, blue, green, red.
    for (int y = art.height - 1; y >= 0; --y) {
        std::uint32_t n = 0;
        for (char key : art.rows[static_cast<std::size_t>(y)]) {
            const auto* c = zeb::res::art::colourOf(art, key);
            out.push_back(c->b);
            out.push_back(c->g);
            out.push_back(c->r);
            n += 3;
        }
        for (; n < rowBytes; ++n) out.push_back(0);
    }
    // The mask: every pixel opaque.
    out.insert(out.end(), static_cast<std::size_t>(maskBytes) * static_cast<std::size_t>(art.height), 0);
    return out;
}

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!write(folder + "/100.ico", iconFile(zeb::res::art::kLogo)) ||
        !write(folder + "/101.ico", iconFile(zeb::res::art::kDevice))) {
        std::fprintf(stderr, "make_icons: cannot write the icons into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
