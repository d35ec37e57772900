// Decoding of 8-bit DIBs (BMP files and bare resource DIBs) and their
// conversion to images.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "host/raster/raster.h"
#include "tests/raster/helpers.h"

namespace {

using rastertest::alpha;

// Writes the low byte first, as these headers store numbers. The vector must already hold at + 2
// bytes, since indexing doesn't grow it.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
// Same low-byte-first order over four bytes: 257 becomes 01 01 00 00. Negative sizes are cast to
// uint32_t by the callers and so land as two's complement.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A DIB with a 40-byte header as a bitmap resource holds it, or a BMP file.
struct DibLayout {
  int width = 5, height = 3;
  bool top_down = false;
  bool file = false;
  uint32_t colours_used = 4;  // written into the header; 0 means 256
  int palette_entries = 4;    // actually written
  uint16_t planes = 1, bit_count = 8;
  uint32_t compression = 0;
  uint32_t header_size = 40;
};

// Pixel (x, y) (top-down) has index (x + 2 * y) % 4; palette i = (i*60, i*40+1, i*20+2) RGB.
std::vector<uint8_t> make_dib(const DibLayout& s) {
  // Stored rows are padded to a multiple of four bytes: width 5 gives (5 + 3) & ~3 = 8, and width
  // 8 stays 8.
  const size_t stride = (size_t(s.width) + 3) & ~size_t(3);
  // The palette follows the header directly, at byte 40 for a default resource and at 54 once the
  // 14-byte file header is in front.
  const size_t palette_at = (s.file ? 14 : 0) + s.header_size;
  const size_t bits_at = palette_at + size_t(s.palette_entries) * 4;
  std::vector<uint8_t> b(bits_at + stride * size_t(s.height), 0xEE);  // 0xEE shows in padding
  if (s.file) {
    b[0] = 'B', b[1] = 'M';
    put32(b, 2, uint32_t(b.size()));
    put32(b, 6, 0);
    put32(b, 10, uint32_t(bits_at));
  }
  const size_t h = s.file ? 14 : 0;
  // Zeroes just the bitmap header, so fields not set below read as zero while the row padding
  // keeps its filler. It has to run before the header fields are written.
  std::fill(b.begin() + h, b.begin() + palette_at, 0);
  put32(b, h, s.header_size);
  put32(b, h + 4, uint32_t(s.width));
  // A negative height marks the rows as stored from the top down.
  put32(b, h + 8, uint32_t(s.top_down ? -s.height : s.height));
  put16(b, h + 12, s.planes);
  put16(b, h + 14, s.bit_count);
  put32(b, h + 16, s.compression);
  // Kept apart from palette_entries so that a header can say 0 while 256 entries really follow.
  put32(b, h + 32, s.colours_used);
  for (int i = 0; i < s.palette_entries; ++i) {
    const size_t p = palette_at + size_t(i) * 4;
    // Entries are stored blue, green, red, then a zero byte. The casts wrap for large i, which
    // matters only in the 256-entry layout; pixels use entries 0 to 3.
    b[p] = uint8_t(i * 20 + 2), b[p + 1] = uint8_t(i * 40 + 1), b[p + 2] = uint8_t(i * 60), b[p + 3] = 0;
  }
  for (int y = 0; y < s.height; ++y) {
    // Bottom-up storage flips the rows: with height 3, the top row y = 0 goes to stored row 2.
    const int stored = s.top_down ? y : s.height - 1 - y;
    for (int x = 0; x < s.width; ++x) b[bits_at + size_t(stored) * stride + x] = uint8_t((x + 2 * y) % 4);
  }
  return b;
}

// The expected colour as 0x00RRGGBB, so i = 1 gives 60, 41, 22, or 0x3C2916. Keep i at 4 or below:
// from 5 on, i * 60 no longer fits in its byte.
uint32_t palette_colour(int i) { return (uint32_t(i * 60) << 16) | (uint32_t(i * 40 + 1) << 8) | (i * 20 + 2); }

// Whatever the storage order, header size or file wrapper, decoding must give the same top-down
// picture, because make_dib places pixels by their top-down position.
TEST(DecodeDib, GoodBitmaps) {
  struct Row {
    const char* name;
    DibLayout layout;
    size_t palette_size;
  };
  const Row rows[] = {
      {"resource, bottom-up", {}, 4},
      {"resource, top-down", {.top_down = true}, 4},
      {"BMP file, bottom-up", {.file = true}, 4},
      {"BMP file, top-down", {.top_down = true, .file = true}, 4},
      {"width a multiple of four", {.width = 8}, 4},
      {"one pixel", {.width = 1, .height = 1}, 4},
      {"no colour count means 256", {.colours_used = 0, .palette_entries = 256}, 256},
      {"larger (V5) header", {.header_size = 124}, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<uint8_t> bytes = make_dib(row.layout);
    raster::IndexedBitmap bitmap;
    std::string error;
    ASSERT_TRUE(raster::decode_dib(bytes, bitmap, error)) << error;
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(bitmap.width, row.layout.width);
    ASSERT_EQ(bitmap.height, row.layout.height);
    // This stops the test before the loop below could index a palette that is too short.
    ASSERT_EQ(bitmap.palette.size(), row.palette_size);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bitmap.palette[i], palette_colour(i));
    // Decoded rows are packed without padding: at width 5, pixel (0, 1) is at index 5, although
    // its stored row begins 8 bytes in.
    for (int y = 0; y < bitmap.height; ++y)
      for (int x = 0; x < bitmap.width; ++x)
        ASSERT_EQ(bitmap.indexes[size_t(y) * bitmap.width + x], (x + 2 * y) % 4) << x << "," << y;
  }
}

// This header form has no colour count field, so the palette is always laid out with its full 256
// entries.
TEST(DecodeDib, CoreHeaderWithThreeBytePalette) {
  // 12-byte header, 16-bit sizes, palette of blue-green-red triples.
  std::vector<uint8_t> b(12 + 256 * 3 + 4 * 2, 0);
  put32(b, 0, 12);
  put16(b, 4, 3);
  put16(b, 6, 2);
  put16(b, 8, 1);
  put16(b, 10, 8);
  // Blue 0x30, green 0x20 and red 0x10 must come back as 0x102030; reading four-byte entries or
  // swapping the order would give another colour.
  b[12 + 3 * 1 + 0] = 0x30, b[12 + 3 * 1 + 1] = 0x20, b[12 + 3 * 1 + 2] = 0x10;  // index 1
  const size_t bits = 12 + 256 * 3;
  // A width of 3 pads to a stride of 4, hence the + 4 to reach the second stored row.
  b[bits + 4 + 2] = 1;  // stored row 1 is the top row: pixel (2, 0)
  raster::IndexedBitmap bitmap;
  std::string error;
  ASSERT_TRUE(raster::decode_dib(b, bitmap, error)) << error;
  ASSERT_EQ(bitmap.width, 3);
  ASSERT_EQ(bitmap.height, 2);
  EXPECT_EQ(bitmap.palette[1], 0x102030u);
  EXPECT_EQ(bitmap.indexes[2], 1);
  // Pixel (2, 1) comes from the first stored row and stays 0, which shows that the rows were
  // flipped.
  EXPECT_EQ(bitmap.indexes[3 + 2], 0);
}

TEST(DecodeDib, BadBitmapsAreRefusedWithAReason) {
  struct Row {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    const char* reason;  // part of the error text
  };
  // Returns a maker that builds the bytes when called. Layout and edit are captured by value
  // because the arguments are gone by then. The edit is tested first, since calling an empty
  // std::function throws.
  const auto with = [](DibLayout layout, std::function<void(std::vector<uint8_t>&)> edit = {}) {
    return [layout, edit] {
      std::vector<uint8_t> b = make_dib(layout);
      if (edit) edit(b);
      return b;
    };
  };
  // Edits poke header fields at their resource offsets: 4 is width, 8 height, 32 the colour count.
  // Only the bits offset row uses a file, where that field is at 10. The default resource has 40 +
  // 16 + 24 = 80 bytes, so 256 colours would need a palette ending at 1064, and a height of 40
  // would need 320 bytes of rows where 24 exist.
  const Row rows[] = {
      {"empty", [] { return std::vector<uint8_t>{}; }, "truncated"},
      {"file header only", [] { return std::vector<uint8_t>{'B', 'M', 0, 0}; }, "truncated"},
      {"header size too small", with({.header_size = 40}, [](auto& b) { put32(b, 0, 20); }), "header size"},
      {"header longer than the data", with({}, [](auto& b) { put32(b, 0, 100000); }), "truncated bitmap header"},
      {"24 bits per pixel", with({.bit_count = 24}), "24 bits per pixel"},
      {"4 bits per pixel", with({.bit_count = 4}), "4 bits per pixel"},
      {"two planes", with({.planes = 2}), "planes"},
      {"RLE compression", with({.compression = 1}), "compress"},
      {"zero width", with({}, [](auto& b) { put32(b, 4, 0); }), "bad bitmap size"},
      {"negative width", with({}, [](auto& b) { put32(b, 4, uint32_t(-5)); }), "bad bitmap size"},
      {"zero height", with({}, [](auto& b) { put32(b, 8, 0); }), "bad bitmap size"},
      {"most negative height", with({}, [](auto& b) { put32(b, 8, uint32_t(INT_MIN)); }), "too large"},
      {"huge width", with({}, [](auto& b) { put32(b, 4, 0x7FFFFFFF); }), "too large"},
      {"huge square", with({}, [](auto& b) { put32(b, 4, 16000), put32(b, 8, 16000); }), "too large"},
      {"more than 256 colours", with({}, [](auto& b) { put32(b, 32, 257); }), "257 colours"},
      {"colour count past the data", with({}, [](auto& b) { put32(b, 32, 256); }), "truncated bitmap palette"},
      {"bits offset past the file", with({.file = true}, [](auto& b) { put32(b, 10, 0xFFFFFFF0u); }),
       "truncated bitmap bits"},
      {"height larger than the bits", with({}, [](auto& b) { put32(b, 8, 40); }), "truncated bitmap bits"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    raster::IndexedBitmap bitmap;
    // A stale width, so that the check for 0 below proves a failed decode resets its output.
    bitmap.width = 99;
    std::string error;
    EXPECT_FALSE(raster::decode_dib(row.bytes(), bitmap, error));
    EXPECT_NE(error.find(row.reason), std::string::npos) << "error: " << error;
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_TRUE(bitmap.indexes.empty());
  }
}

TEST(DecodeDib, EveryTruncationIsRefused) {
  for (bool file : {false, true}) {
    // Six pixels pad to a stride of 8, so the resource has 40 + 16 + 32 = 88 bytes and the file
    // 102.
    const std::vector<uint8_t> whole = make_dib({.width = 6, .height = 4, .file = file});
    // Runs from no bytes to one short of the whole. The last two bytes are only row padding, yet
    // cutting them must be refused as well.
    for (size_t n = 0; n < whole.size(); ++n) {
      SCOPED_TRACE((file ? "file cut to " : "resource cut to ") + std::to_string(n));
      // A copy of exactly n bytes, so any read past the span is caught.
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(n));
      raster::IndexedBitmap bitmap;
      std::string error;
      EXPECT_FALSE(raster::decode_dib(std::span<const uint8_t>(cut.data(), n), bitmap, error));
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(ToImage, PureBlackIsClearOnlyWhenTransparent) {
  raster::IndexedBitmap bitmap;
  bitmap.width = 4, bitmap.height = 1;
  // 0x010101 is the nearest grey to black and must stay opaque: only an exact 0 may turn clear.
  bitmap.palette = {0x000000, 0x010101, 0xFF8040};
  bitmap.indexes = {0, 1, 2, 7};  // 7 is past the palette: black
  struct Row {
    const char* name;
    bool transparent;
    uint32_t expected[4];
  };
  // Palette colours carry no alpha, so opaque pixels gain 0xFF on top. Index 7 counts as black and
  // therefore turns clear along with index 0.
  const Row rows[] = {
      {"opaque", false, {0xFF000000u, 0xFF010101u, 0xFFFF8040u, 0xFF000000u}},
      {"transparent", true, {0, 0xFF010101u, 0xFFFF8040u, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const raster::Image image = raster::to_image(bitmap, row.transparent);
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(image.at(x, 0), row.expected[x]) << x;
  }
}

TEST(ToImage, MalformedBitmapGivesAnEmptyImage) {
  raster::IndexedBitmap bitmap;
  bitmap.width = 4, bitmap.height = 4;
  // Three indexes for a size that needs 16: the conversion must notice this instead of reading
  // past the end.
  bitmap.indexes.resize(3);
  EXPECT_TRUE(raster::to_image(bitmap, true).empty());
}

}  // namespace
