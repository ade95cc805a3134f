// Writes pictures of the component (its icons) as PNG files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace zeb::host {

// Writes a width x height picture given as blue, green, red bytes per pixel,
// rows top to bottom, no padding (bgr.size() == width * height * 3), as an
// 8-bit RGB PNG. The picture goes to a temporary file beside the target that
// is then renamed over it, so the target is either complete or unchanged.
// Throws std::runtime_error saying what failed.
void writePng(const std::filesystem::path& file, int width, int height, std::span<const std::uint8_t> bgr);

// Writes `text` to a temporary file beside `file` and renames it over it, so
// that the target is either complete or unchanged. Throws
// std::runtime_error saying what failed.
void writeTextFile(const std::filesystem::path& file, std::string_view text);

}  // namespace zeb::host
