#include "ddhost/image_write.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zeb::host {
namespace {

// libpng's largest accepted width and height by default.
constexpr int kMaxSide = 1000000;

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& why, const char* what = "PNG") {
    throw std::runtime_error(std::string("cannot write ") + what + " '" + file.string() + "': " + why);
}

struct PngError {
    char text[200];
};

void onError(png_structp png, png_const_charp message) {
    auto* e = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(e->text, sizeof e->text, "%s", message ? message : "unknown libpng error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Encodes into out. Only trivially destructible objects live in this frame,
// so libpng may leave it with longjmp. Returns false with error->text set.
bool encode(std::FILE* out, int width, int height, const std::uint8_t* bgr, PngError* error) {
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
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) png_write_row(png, bgr + static_cast<std::size_t>(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Creates a new file beside target that no one else uses.
std::FILE* createTemp(const std::filesystem::path& target, std::filesystem::path& temp, const char* what = "PNG") {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path dir = target.parent_path();
    const std::string stem = "." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = dir / (stem + std::to_string(counter.fetch_add(1)));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            fail(target, "cannot create a temporary file in '" + dir.string() + "': " + std::strerror(errno), what);
        }
        if (std::FILE* f = ::fdopen(fd, "wb")) return f;
        const int err = errno;
        ::close(fd);
        std::filesystem::remove(temp);
        fail(target, std::string("cannot open the temporary file: ") + std::strerror(err), what);
    }
    fail(target, "cannot find a free temporary file name in '" + dir.string() + "'", what);
}

// Flushes and closes the temporary file, then renames it over the target;
// on any failure removes it and throws.
void commit(const std::filesystem::path& file, const std::filesystem::path& temp, std::FILE* out, bool ok,
            std::string why, const char* what) {
    if (ok && (std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0)) {
        ok = false;
        why = std::strerror(errno);
    }
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temp, file, ec);
        if (ec) {
            ok = false;
            why = "cannot rename the temporary file: " + ec.message();
        }
    }
    if (!ok) {
        std::filesystem::remove(temp, ec);
        fail(file, why, what);
    }
}

}  // namespace

void writePng(const std::filesystem::path& file, int width, int height, std::span<const std::uint8_t> bgr) {
    if (file.empty() || !file.has_filename()) fail(file, "no file name");
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        fail(file, "invalid size " + std::to_string(width) + " x " + std::to_string(height));
    const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    if (bgr.size() != expected)
        fail(file, "a " + std::to_string(width) + " x " + std::to_string(height) + " picture needs " +
                       std::to_string(expected) + " bytes, got " + std::to_string(bgr.size()));

    std::filesystem::path temp;
    std::FILE* out = createTemp(file, temp);
    PngError error{};
    bool ok = encode(out, width, height, bgr.data(), &error);
    std::string why = ok ? std::string() : std::string(error.text);
    commit(file, temp, out, ok, why, "PNG");
}

void writeTextFile(const std::filesystem::path& file, std::string_view text) {
    if (file.empty() || !file.has_filename()) fail(file, "no file name", "file");
    std::filesystem::path temp;
    std::FILE* out = createTemp(file, temp, "file");
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    std::string why = ok ? std::string() : std::string(std::strerror(errno));
    commit(file, temp, out, ok, why, "file");
}

}  // namespace zeb::host
