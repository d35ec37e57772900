// The 8-bit BMP files the modules carry, and the PNG previews.
#include <gtest/gtest.h>

#include <stdexcept>

#include "art/painter.h"

namespace {

// Checks the BMP encoder and decoder byte by byte, and the PNG writer by its framing. Small
// bitmaps from numbered() are encoded, then read back through the little-endian helpers, decoded
// again, or spoiled to see that the decoder throws. The encoder in turn must refuse bitmaps whose
// parts disagree. The helpers do not check their offsets, so the file size has to be asserted
// before they are used.
uint32_t u16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// A bitmap whose every pixel differs from its neighbours, so flips and shifts show.
art::Bitmap8 numbered(int w, int h, int colours) {
  art::Bitmap8 b{w, h, {}, {}};
  for (int i = 0; i < colours; ++i) b.palette.push_back({uint8_t(i), uint8_t(100 + i), uint8_t(255 - i)});
  // The remainder keeps each index inside the palette. With 5 colours the indexes run 3, 0, 2, 4,
  // 1, 3.
  for (int i = 0; i < w * h; ++i) b.pixels.push_back(uint8_t((i * 7 + 3) % colours));
  return b;
}

TEST(Bmp, HeaderFieldsAndRowLayout) {
  // The widths cover rows with three, one and no padding bytes, and 256 colours is the largest
  // palette that 8-bit indexes can address.
  const struct {
    int w, h, colours;
  } cases[] = {{1, 1, 1}, {3, 2, 5}, {4, 1, 2}, {5, 3, 256}, {131, 16, 40}};
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << row.w << "x" << row.h << " with " << row.colours << " colours");
    const art::Bitmap8 b = numbered(row.w, row.h, row.colours);
    const std::vector<uint8_t> f = art::encode_bmp(b);
    // Rounds the row up to a multiple of four bytes: 4 stays 4, 5 becomes 8 and 131 becomes 132.
    const uint32_t stride = (row.w + 3) / 4 * 4;
    const uint32_t offset = 14 + 40 + 4 * row.colours;
    // Must be a fatal assertion, because the checks below index the vector directly. With 5
    // colours the rows start at 14 + 40 + 20 = 74.
    ASSERT_EQ(f.size(), offset + stride * row.h);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(u32(f, 2), f.size());          // bfSize
    EXPECT_EQ(u32(f, 6), 0u);                // reserved
    EXPECT_EQ(u32(f, 10), offset);           // bfOffBits
    EXPECT_EQ(u32(f, 14), 40u);              // biSize
    EXPECT_EQ(u32(f, 18), uint32_t(row.w));  // biWidth
    EXPECT_EQ(u32(f, 22), uint32_t(row.h));  // biHeight, positive: bottom-up
    EXPECT_EQ(u16(f, 26), 1u);               // biPlanes
    EXPECT_EQ(u16(f, 28), 8u);               // biBitCount
    EXPECT_EQ(u32(f, 30), 0u);               // BI_RGB
    EXPECT_EQ(u32(f, 34), stride * row.h);   // biSizeImage
    EXPECT_EQ(u32(f, 46), uint32_t(row.colours));  // biClrUsed
    // Palette as blue, green, red, 0.
    const art::Rgb last = b.palette.back();
    const size_t q = 54 + 4 * (row.colours - 1);
    EXPECT_EQ(f[q], last.b);
    EXPECT_EQ(f[q + 1], last.g);
    EXPECT_EQ(f[q + 2], last.r);
    EXPECT_EQ(f[q + 3], 0);
    // The first stored row is the bottom row; padding bytes are 0.
    for (int x = 0; x < row.w; ++x)
      EXPECT_EQ(f[offset + x], b.pixels[size_t(row.h - 1) * row.w + x]);
    for (uint32_t x = row.w; x < stride; ++x) EXPECT_EQ(f[offset + x], 0);
  }
}

TEST(Bmp, RoundTrip) {
  // Two rows of three pixels need both a row flip and one padding byte per row, so the decoder has
  // to undo both.
  const art::Bitmap8 b = numbered(3, 2, 6);
  const art::Bitmap8 back = art::decode_bmp(art::encode_bmp(b));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.palette, b.palette);
  EXPECT_EQ(back.pixels, b.pixels);
}

TEST(Bmp, DecodeRefusesBrokenFiles) {
  // Six colours put the rows at 54 + 24 = 78, and two rows of four bytes end the file at 86.
  const std::vector<uint8_t> good = art::encode_bmp(numbered(3, 2, 6));
  const struct {
    const char* name;
    // Each spoiler gets its own copy of the good file. For the bad index, size - 8 = 78 is the
    // first pixel of the bottom row, and 200 is past the six entries; for the palette, bytes 0x2C
    // and 1 read as 0x12C = 300.
    void (*spoil)(std::vector<uint8_t>&);
  } cases[] = {
      {"truncated rows", [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); }},
      {"headers only", [](std::vector<uint8_t>& f) { f.resize(30); }},
      {"no signature", [](std::vector<uint8_t>& f) { f[0] = 'X'; }},
      {"24 bits per pixel", [](std::vector<uint8_t>& f) { f[28] = 24; }},
      {"compressed", [](std::vector<uint8_t>& f) { f[30] = 1; }},
      {"index beyond palette", [](std::vector<uint8_t>& f) { f.back() = 0; f[f.size() - 8] = 200; }},
      {"palette of 300", [](std::vector<uint8_t>& f) { f[46] = 0x2C; f[47] = 1; }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> f = good;
    row.spoil(f);
    EXPECT_THROW(art::decode_bmp(f), std::runtime_error);
  }
}

TEST(Bmp, EncodeRefusesInconsistentBitmaps) {
  art::Bitmap8 no_palette = numbered(2, 2, 1);
  no_palette.palette.clear();
  art::Bitmap8 short_pixels = numbered(2, 2, 4);
  short_pixels.pixels.pop_back();
  art::Bitmap8 bad_index = numbered(2, 2, 4);
  // The palette has four entries, so index 9 points past its end while the sizes still agree.
  bad_index.pixels[0] = 9;
  for (const art::Bitmap8* b : {&no_palette, &short_pixels, &bad_index})
    EXPECT_THROW(art::encode_bmp(*b), std::invalid_argument);
}

TEST(Png, SignatureSizeAndChunks) {
  const std::vector<uint8_t> png = art::encode_png(numbered(5, 3, 4), 2);
  // The signature takes 8 bytes and the IHDR chunk 25, so past this point the fixed offsets below
  // are in range.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  // PNG stores its numbers with the high byte first, unlike BMP. The width sits at 16, after the
  // signature, the chunk length and the chunk type.
  auto be32 = [&](size_t at) { return uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(be32(16), 10u);  // zoomed width
  EXPECT_EQ(be32(20), 6u);
  // The closing chunk is a length, a type and a checksum of four bytes each, so its type starts 8
  // bytes before the end.
  EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");
}

}  // namespace
