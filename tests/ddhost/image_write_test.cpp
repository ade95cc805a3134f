// PNG output of pictures: what is written reads back, and a failure leaves
// nothing behind.
#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "ddhost/image_write.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Writes a small picture through writePng, decodes it again with libpng and compares size and
// pixels, then gives writePng three inputs that must fail and looks at what is left in the folder.
// Each test works in an empty folder of its own, named after the process and the test, which is
// created before it and removed after it.
class WritePng : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zeb_png_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(WritePng, ReadsBackWithTheSamePixels) {
    const int width = 5, height = 3;  // not square, so rows and columns cannot swap unnoticed
    Bytes bgr(width * height * 3);
    // 37 is odd, so k * 37 + 11 modulo 256 gives 45 different bytes (11, 48, 85, ...), and a
    // shifted or swapped byte shows.
    for (std::size_t k = 0; k < bgr.size(); ++k) bgr[k] = static_cast<std::uint8_t>(k * 37 + 11);
    const fs::path file = dir_ / "picture.png";
    zeb::host::writePng(file, width, height, bgr);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str())) << image.message;
    EXPECT_EQ(image.width, static_cast<png_uint_32>(width));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(height));
    EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
    // Asking libpng for BGR lets the result be compared with the input directly. It must be set
    // before PNG_IMAGE_SIZE, which works from the format: 5 * 3 * 3 = 45 bytes.
    image.format = PNG_FORMAT_BGR;
    Bytes back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(back, bgr);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(WritePng, FailureLeavesNothingBehind) {
    const Bytes bgr(2 * 2 * 3, 0x80);
    // The target is a folder: the picture is written, then cannot take its place.
    fs::create_directory(dir_ / "taken.png");
    EXPECT_THROW(zeb::host::writePng(dir_ / "taken.png", 2, 2, bgr), std::runtime_error);
    EXPECT_THROW(zeb::host::writePng(dir_ / "short.png", 2, 3, bgr), std::runtime_error);
    EXPECT_THROW(zeb::host::writePng(dir_ / "none" / "x.png", 2, 2, bgr), std::runtime_error);
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"taken.png"});
    try {
        // EXPECT_THROW cannot look at the message, so the call is repeated: 2 * 3 * 3 = 18 bytes
        // needed, 12 given.
        zeb::host::writePng(dir_ / "short.png", 2, 3, bgr);
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("needs 18 bytes, got 12"), std::string::npos) << e.what();
    }
}

}  // namespace
