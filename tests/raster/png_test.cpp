// PNG output: straight alpha RGBA, read back through libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

#include "host/raster/raster.h"
#include "tests/raster/helpers.h"

namespace {

using namespace rastertest;

// Image pixels hold premultiplied colour while the PNG holds straight colour, so writing divides
// by alpha: green 64 at alpha 128 becomes 64 * 255 / 128 = 127.5, expected as 128.
TEST(WritePng, RoundTripsStraightAlpha) {
  std::filesystem::create_directories(picture_path(""));
  raster::Image image(3, 2);
  image.at(0, 0) = 0xFFFF8000u;                 // opaque orange
  image.at(1, 0) = argb(128, 128, 64, 0);      // half-covered orange
  image.at(2, 0) = 0;                          // clear
  image.at(0, 1) = argb(51, 51, 51, 51);       // 20 % white
  image.at(1, 1) = 0xFF000000u;                // opaque black
  image.at(2, 1) = argb(1, 1, 0, 0);
  const std::string path = picture_path("roundtrip.png");
  std::string error;
  ASSERT_TRUE(raster::write_png(path, image, error)) << error;

  // libpng wants this struct zeroed and its version set before reading begins.
  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str()));
  // Set after the header is read, which fills in the file's own format, and before the buffer is
  // sized from it: 3 * 2 * 4 = 24 bytes.
  read.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(read));
  ASSERT_TRUE(png_image_finish_read(&read, nullptr, rgba.data(), 0, nullptr));
  ASSERT_EQ(read.width, 3u);
  ASSERT_EQ(read.height, 2u);
  const uint8_t expected[6][4] = {{255, 128, 0, 255}, {255, 128, 0, 128}, {0, 0, 0, 0},
                                  {255, 255, 255, 51}, {0, 0, 0, 255},     {255, 0, 0, 1}};
  // A difference of one is allowed for rounding in the division.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("pixel " + std::to_string(i));
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(rgba[4 * i + c], expected[i][c], 1) << "channel " << c;
  }
}

TEST(WritePng, FailuresSayWhy) {
  std::string error;
  EXPECT_FALSE(raster::write_png("/nonexistent-folder/x.png", raster::Image(2, 2), error));
  EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos) << error;
  // Cleared so that the next check can't be met by the first message.
  error.clear();
  EXPECT_FALSE(raster::write_png(picture_path("empty.png"), raster::Image{}, error));
  EXPECT_NE(error.find("empty"), std::string::npos) << error;
}

TEST(Fill, OpaqueEverywhere) {
  // Starts from a translucent colour, so a pixel that fill missed would show.
  raster::Image image(5, 4, 0x12345678u);
  raster::fill(image, 0xFFA0B0C0u);  // the top byte is ignored
  for (uint32_t p : image.pixels) EXPECT_EQ(p, 0xFFA0B0C0u);
}

}  // namespace
