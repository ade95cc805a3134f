// Writes pictures of the component (its icons) as PNG files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace zeb::host {

// A width x height picture given as blue, green, red bytes per pixel, rows
// top to bottom, no padding (bgr.size() == width * height * 3), as an 8-bit
// RGB PNG file's bytes. Throws std::runtime_error saying what is wrong.
std::string encodePng(int width, int height, std::span<const std::uint8_t> bgr);

// Writes the picture to file (host::writeFile: complete or unchanged).
// Throws std::runtime_error (WriteError) saying what failed.
void writePng(const std::filesystem::path& file, int width, int height, std::span<const std::uint8_t> bgr);

}  // namespace zeb::host
