/*
 * Encodes pixels as a PNG in memory and, for writePng, hands the finished bytes to writeFile.
 * encodePng checks the size and the byte count, then calls encode, which drives libpng. libpng
 * reports errors by longjmp, so encode returns them as a flag and a text, and encodePng turns
 * these into an exception once libpng's frames are gone.
 */
#include "ddhost/image_write.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "ddhost/file_write.h"

namespace zeb::host {
namespace {

// libpng's largest accepted width and height by default.
constexpr int kMaxSide = 1000000;

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

// A plain array needs no destructor, so a longjmp may pass over it. Longer messages are cut to 199
// characters.
struct PngError {
    char text[200];
};

// libpng requires that its error handler does not return. The message is saved first, then the
// jump lands at the setjmp in encode.
void onError(png_structp png, png_const_charp message) {
    auto* e = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(e->text, sizeof e->text, "%s", message ? message : "unknown libpng error");
    png_longjmp(png, 1);
}

// Without a handler of its own, libpng would print warnings to stderr.
void onWarning(png_structp, png_const_charp) {}

void toText(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

void noFlush(png_structp) {}

// Encodes into out. Only trivially destructible objects live in this frame,
// so libpng may leave it with longjmp. Returns false with error->text set.
bool encode(std::string* out, int width, int height, const std::uint8_t* bgr, PngError* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, onError, onWarning);
    if (!png) {
        std::snprintf(error->text, sizeof error->text, "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(error->text, sizeof error->text, "libpng could not start");
        return false;
    }
    // Reached a second time, with a nonzero value, when onError jumps. It must stand before the
    // calls below, which may fail; out may then hold part of a file, which encodePng does not
    // return.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, toText, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The rows come as blue, green, red, and PNG stores red first; libpng swaps them while
    // writing.
    png_set_bgr(png);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    // For a width of 32 the stride is 96 bytes, so row 2 starts at byte 192.
    for (int y = 0; y < height; ++y) png_write_row(png, bgr + static_cast<std::size_t>(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string encodePng(int width, int height, std::span<const std::uint8_t> bgr) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        fail("invalid size " + std::to_string(width) + " x " + std::to_string(height));
    // Widened before multiplying, so the product is not formed in int. A 32 x 32 picture needs
    // 3072 bytes; the comparison below keeps encode from reading past the span.
    const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    if (bgr.size() != expected)
        fail("a " + std::to_string(width) + " x " + std::to_string(height) + " picture needs " +
             std::to_string(expected) + " bytes, got " + std::to_string(bgr.size()));
    std::string out;
    PngError error{};
    if (!encode(&out, width, height, bgr.data(), &error)) fail(error.text);
    return out;
}

void writePng(const std::filesystem::path& file, int width, int height, std::span<const std::uint8_t> bgr) {
    std::string png;
    try {
        png = encodePng(width, height, bgr);
    } catch (const std::runtime_error& e) {
        // Adds the file's name to the encoder's reason. Encoding is finished before writeFile
        // starts, so a bad picture leaves the file untouched.
        throw WriteError("cannot write PNG " + file.string() + ": " + e.what());
    }
    writeFile(file, png, WriteOptions{"PNG"});
}

}  // namespace zeb::host
