// Full-colour BMP files, as panel backgrounds: 8, 24 and 32 bits, both row
// orders, the channel masks of 32-bit files, the 24-bit writer, and what is
// refused with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "host/raster/bmp.h"

namespace {

// Builds BMP files byte by byte in memory and checks what the decoder makes of them. A layout
// describes the file, make_bmp writes headers, palette or masks and pixel rows from it, and a
// colour computed from the coordinates serves both as input and as expected result. Refusals are
// provoked by patching or shortening such files and comparing the whole error text. The writer is
// tested through a real file that is read back.
void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// The low half goes first, which makes the number little-endian: 0x04030201 comes out as 01 02 03
// 04.
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// The colour of pixel (x, y), counted from the top: a different one at every pixel.
uint32_t colour(int x, int y) { return uint32_t(0x10 + 40 * x) << 16 | uint32_t(0x20 + 50 * y) << 8 | uint32_t(7 * x + 3 * y); }

// The defaults describe a valid 3 x 2 file of 24 bits. Masks are written whenever they are given,
// so a layout with masks must also set the matching compression.
struct Layout {
  int width = 3, height = 2;
  int bits = 24;
  bool top_down = false;
  uint32_t compression = 0;
  std::vector<uint32_t> masks;  // BI_BITFIELDS: red, green, blue
  int bits_cut = 0;             // bytes of pixels left out at the end
};

// A BMP file with colour(x, y) at each pixel; 8-bit files index a palette of them.
std::vector<uint8_t> make_bmp(const Layout& l) {
  const int bpp = l.bits / 8;
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored in
  // 16.
  const uint32_t stride = (uint32_t(l.width * bpp) + 3) / 4 * 4;
  // The palette has one 4-byte entry per pixel, so an 8-bit layout can have at most 256 pixels
  // before the one-byte index wraps.
  const uint32_t palette = l.bits == 8 ? uint32_t(l.width * l.height) * 4 : 0;
  // Pixels start after the 14-byte and 40-byte headers, the masks and the palette: at 54 for plain
  // 24 bits, at 66 with three masks.
  const uint32_t bits_at = 14 + 40 + uint32_t(l.masks.size()) * 4 + palette;
  std::vector<uint8_t> b = {'B', 'M'};
  put32(b, bits_at + stride * uint32_t(l.height));
  put32(b, 0);
  put32(b, bits_at);
  put32(b, 40);
  put32(b, uint32_t(l.width));
  // A negative height marks rows stored from the top down; the cast keeps its two's complement
  // bits.
  put32(b, uint32_t(l.top_down ? -l.height : l.height));
  put16(b, 1);
  put16(b, uint32_t(l.bits));
  put32(b, l.compression);
  put32(b, stride * uint32_t(l.height));
  put32(b, 2835);
  put32(b, 2835);
  put32(b, l.bits == 8 ? uint32_t(l.width * l.height) : 0);
  put32(b, 0);
  for (uint32_t m : l.masks) put32(b, m);
  for (int y = 0; y < l.height && l.bits == 8; ++y)
    for (int x = 0; x < l.width; ++x) put32(b, colour(x, y));  // B, G, R, 0
  for (int row = 0; row < l.height; ++row) {
    // Bottom-up files begin with the last row of the picture, so the first row written for a
    // height of 2 is y = 1.
    int y = l.top_down ? row : l.height - 1 - row;
    size_t start = b.size();
    for (int x = 0; x < l.width; ++x) {
      uint32_t c = colour(x, y);
      if (l.bits == 8) {
        // The palette was filled row by row from the top, so this index finds the pixel's own
        // colour in either row order.
        b.push_back(uint8_t(y * l.width + x));
      } else if (l.bits == 24) {
        b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8)), b.push_back(uint8_t(c >> 16));
      } else if (l.masks.empty()) {
        put32(b, c | 0xAB000000u);  // the fourth byte is not alpha: the picture stays opaque
      } else {
        // Masks 0xF800 / 0x07E0 / 0x001F style, but 10 bits a channel: R 29..20, G 19..10, B 9..0.
        uint32_t r = (c >> 16 & 0xFF) * 1023 / 255, g = (c >> 8 & 0xFF) * 1023 / 255, bl = (c & 0xFF) * 1023 / 255;
        // Widening to 10 bits loses nothing: 16 becomes 16 * 1023 / 255 = 64, and its upper eight
        // bits are 16 again.
        put32(b, r << 20 | g << 10 | bl);
      }
    }
    // Padding is measured from the row's start, not from the file's, because the pixels may begin
    // at an offset such as 54 that is no multiple of 4.
    b.resize(start + stride, 0);
  }
  // Only the pixel bytes shrink; the sizes in the headers still declare the full picture.
  b.resize(b.size() - size_t(l.bits_cut));
  return b;
}

TEST(Bmp, DecodesEveryDepthAndRowOrder) {
  struct Row {
    const char* name;
    Layout layout;
  } rows[] = {
      {"24 bits, bottom-up", {.bits = 24}},
      {"24 bits, top-down", {.bits = 24, .top_down = true}},
      {"24 bits, rows padded", {.width = 5, .height = 3, .bits = 24}},
      {"32 bits", {.bits = 32}},
      {"32 bits, top-down", {.bits = 32, .top_down = true}},
      {"32 bits with masks", {.bits = 32, .compression = 3, .masks = {0x3FF00000, 0xFFC00, 0x3FF}}},
      {"8 bits", {.width = 4, .height = 3, .bits = 8}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    raster::Image image;
    std::string error;
    ASSERT_TRUE(raster::decode_bmp(make_bmp(r.layout), image, error)) << error;
    ASSERT_EQ(image.width, r.layout.width);
    ASSERT_EQ(image.height, r.layout.height);
    // The expected alpha is 0xFF for every layout, also for the 32-bit files whose fourth byte was
    // written as 0xAB.
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) EXPECT_EQ(image.at(x, y), 0xFF000000u | colour(x, y)) << x << "," << y;
  }
}

TEST(Bmp, RefusesWhatItCannotReadSayingWhy) {
  std::vector<uint8_t> four_bits = make_bmp({});
  // Patches single header bytes of a valid file: 28 holds the bits per pixel, 30 the compression
  // and 18 the width, each the low byte of its field.
  four_bits[28] = 4;
  std::vector<uint8_t> rle = make_bmp({.bits = 8});
  rle[30] = 1;
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1};
  std::vector<uint8_t> zero_width = make_bmp({});
  zero_width[18] = 0;
  std::vector<uint8_t> header_cut = make_bmp({});
  header_cut.resize(30);
  // The PNG has only 20 bytes yet is reported as lacking the BM header, so the signature is judged
  // before the length. The cut file declares 2 rows of 12 bytes, 24 in all, and has 21 left.
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  } rows[] = {
      {"a PNG", png, "not a BMP file (no BM header)"},
      {"4 bits", four_bits, "BMP has 4 bits per pixel; 8, 24 and 32 are read"},
      {"run-length coded", rle, "compressed BMP (compression 1); save it uncompressed"},
      {"no width", zero_width, "bad BMP size 0 x 2"},
      {"pixels cut short", make_bmp({.bits_cut = 3}), "truncated BMP: 24 bytes of pixels declared, 21 present"},
      {"header cut short", header_cut, "truncated BMP header"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    raster::Image image;
    std::string error;
    EXPECT_FALSE(raster::decode_bmp(r.bytes, image, error));
    EXPECT_EQ(error, r.error);
  }
}

TEST(Bmp, WritesWhatItReadsAndItsSizeFromTheHeader) {
  // All pixels are opaque because a 24-bit file has no room for alpha; any other value would not
  // survive the round trip.
  raster::Image image(7, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) image.at(x, y) = 0xFF000000u | colour(x, y);
  std::filesystem::path file = std::filesystem::path(GAUGESET_BINARY_DIR) / "bmp_test.bmp";
  std::string error;
  ASSERT_TRUE(raster::write_bmp24(file.string(), image, error)) << error;
  EXPECT_EQ(std::filesystem::file_size(file), 54u + 3 * 24);  // rows of 21 bytes padded to 24
  int w = 0, h = 0;
  ASSERT_TRUE(raster::bmp_size(file.string(), w, h, error)) << error;
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 3);
  raster::Image back;
  ASSERT_TRUE(raster::read_bmp(file.string(), back, error)) << error;
  EXPECT_EQ(back.pixels, image.pixels);
  // Reuses the error variable, so the text checked next must have been set by this failed read.
  EXPECT_FALSE(raster::read_bmp((file.string() + ".none"), back, error));
  EXPECT_EQ(error, "cannot be read (no such file)");
}

}  // namespace
