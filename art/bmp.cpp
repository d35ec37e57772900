// File formats: the 8-bit Windows BMP the modules carry, and a plain PNG
// writer for looking at pictures.
#include <array>
#include <stdexcept>
#include <string>

#include "art/painter.h"

namespace art {

namespace {

// Converts a Bitmap8 into BMP or PNG bytes and parses BMP bytes back into a Bitmap8. Both encoders
// run the same validity check first, so the code after it looks up rows and palette entries
// without testing again. Multi-byte BMP and deflate fields go out little-endian, PNG and zlib
// fields big-endian. The decoder tests the header fields in an order that keeps each later read
// inside the span.
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr int32_t kPixelsPerMetre = 2835;  // 72 dots per inch

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put32be(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// Neither reader tests bounds, so the caller must already know that at + 1, or at + 3 for get32,
// lies within the span.
uint32_t get16(std::span<const uint8_t> b, size_t at) { return b[at] | uint32_t(b[at + 1]) << 8; }
uint32_t get32(std::span<const uint8_t> b, size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

// Rounds up to a multiple of four by adding 3 and clearing the two low bits: width 5 gives 8,
// width 8 stays 8.
size_t row_stride(int width) { return (static_cast<size_t>(width) + 3) & ~size_t(3); }

void check(const Bitmap8& bitmap) {
  if (bitmap.width <= 0 || bitmap.height <= 0) throw std::invalid_argument("bitmap has no pixels");
  if (bitmap.palette.empty() || bitmap.palette.size() > 256)
    throw std::invalid_argument("palette must hold 1 to 256 colours");
  if (bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * bitmap.height)
    throw std::invalid_argument("pixel count does not match the size");
  for (uint8_t index : bitmap.pixels)
    if (index >= bitmap.palette.size()) throw std::invalid_argument("pixel index beyond the palette");
}

// The register is inverted on entry and again on return, so passing an earlier result as crc
// continues that checksum over more bytes.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void png_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32be(out, static_cast<uint32_t>(data.size()));
  // An index rather than a pointer, because the inserts may move the buffer. The checksum covers
  // the type and data from here on, not the length before them.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32be(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

std::vector<uint8_t> encode_bmp(const Bitmap8& bitmap) {
  check(bitmap);
  const size_t stride = row_stride(bitmap.width);
  const uint32_t palette_bytes = static_cast<uint32_t>(bitmap.palette.size() * 4);
  // With 2 colours the pixels start at 14 + 40 + 8 = 62; a 3 by 2 image adds two rows of 4 bytes,
  // making a 70-byte file.
  const uint32_t bits_offset = kFileHeaderSize + kInfoHeaderSize + palette_bytes;
  const uint32_t image_bytes = static_cast<uint32_t>(stride * bitmap.height);
  std::vector<uint8_t> out;
  out.reserve(bits_offset + image_bytes);
  // BITMAPFILEHEADER
  out.push_back('B');
  out.push_back('M');
  put32(out, bits_offset + image_bytes);
  put32(out, 0);  // two reserved words
  put32(out, bits_offset);
  // BITMAPINFOHEADER, positive height: rows bottom-up
  put32(out, kInfoHeaderSize);
  put32(out, static_cast<uint32_t>(bitmap.width));
  put32(out, static_cast<uint32_t>(bitmap.height));
  put16(out, 1);  // planes
  put16(out, 8);  // bits per pixel
  put32(out, 0);  // BI_RGB
  put32(out, image_bytes);
  put32(out, kPixelsPerMetre);
  put32(out, kPixelsPerMetre);
  put32(out, static_cast<uint32_t>(bitmap.palette.size()));  // colours used
  put32(out, 0);                                             // all colours important
  for (Rgb c : bitmap.palette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  for (int y = bitmap.height - 1; y >= 0; --y) {
    const auto row = bitmap.pixels.begin() + static_cast<ptrdiff_t>(y) * bitmap.width;
    out.insert(out.end(), row, row + bitmap.width);
    out.insert(out.end(), stride - bitmap.width, 0);
  }
  return out;
}

Bitmap8 decode_bmp(std::span<const uint8_t> file) {
  auto fail = [](const std::string& why) { throw std::runtime_error("bad BMP: " + why); };
  // Has to come first: the fixed header fields read below all end before byte 54.
  if (file.size() < kFileHeaderSize + kInfoHeaderSize) fail("shorter than its headers");
  if (file[0] != 'B' || file[1] != 'M') fail("no BM signature");
  const uint32_t bits_offset = get32(file, 10);
  if (get32(file, 14) != kInfoHeaderSize) fail("info header is not 40 bytes");
  const int32_t width = static_cast<int32_t>(get32(file, 18));
  const int32_t height = static_cast<int32_t>(get32(file, 22));
  if (get16(file, 28) != 8) fail("not 8 bits per pixel");
  if (get32(file, 30) != 0) fail("compressed");
  // Also refuses negative heights, which BMP uses for top-down rows. Past this test both sizes are
  // positive and small enough to multiply.
  if (width <= 0 || height <= 0 || width > 1 << 14 || height > 1 << 14) fail("size out of range");
  uint32_t colours = get32(file, 46);
  if (colours == 0) colours = 256;
  if (colours > 256) fail("more than 256 palette colours");
  const size_t palette_at = kFileHeaderSize + kInfoHeaderSize;
  // Together with the length test below, this proves that the palette entries lie inside the file.
  if (bits_offset < palette_at + colours * 4) fail("pixels overlap the palette");
  const size_t stride = row_stride(width);
  // The offset is compared first so that the unsigned subtraction cannot wrap.
  if (bits_offset > file.size() || file.size() - bits_offset < stride * height)
    fail("truncated pixel rows");
  Bitmap8 out{width, height, {}, {}};
  for (uint32_t i = 0; i < colours; ++i) {
    const size_t at = palette_at + i * 4;
    out.palette.push_back({file[at + 2], file[at + 1], file[at]});
  }
  out.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // Stored rows run bottom-up: in a 3-row image y = 0 reads stored row 2.
    const size_t row = bits_offset + static_cast<size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const uint8_t index = file[row + x];
      if (index >= colours) fail("pixel index beyond the palette");
      out.pixels[static_cast<size_t>(y) * width + x] = index;
    }
  }
  return out;
}

std::vector<uint8_t> encode_png(const Bitmap8& bitmap, int zoom) {
  check(bitmap);
  if (zoom < 1 || zoom > 16) throw std::invalid_argument("zoom out of range");
  const uint32_t w = static_cast<uint32_t>(bitmap.width * zoom);
  const uint32_t h = static_cast<uint32_t>(bitmap.height * zoom);
  // Filter byte 0 then RGB triples, per row.
  std::vector<uint8_t> raw;
  raw.reserve((w * 3 + 1) * h);
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < w; ++x) {
      // Integer division repeats source pixels: at zoom 3, output columns 0 to 2 read source
      // column 0.
      const Rgb c = bitmap.colour(static_cast<int>(x) / zoom, static_cast<int>(y) / zoom);
      raw.insert(raw.end(), {c.r, c.g, c.b});
    }
  }
  // zlib stream of stored (uncompressed) deflate blocks.
  std::vector<uint8_t> z{0x78, 0x01};
  uint32_t a = 1, b = 0;
  // Adler-32 of the raw bytes: a sums the bytes, b sums the successive values of a. Reducing at
  // each step keeps both within the 16-bit halves they are joined from.
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  // A stored block has a 16-bit length, hence the step: 70000 raw bytes become blocks of 65535 and
  // 4465.
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    // The low bit marks the last block; the zero bits above it select the stored type.
    z.push_back(at + n >= raw.size() ? 1 : 0);
    put16(z, static_cast<uint32_t>(n));
    put16(z, static_cast<uint32_t>(~n & 0xFFFF));
    z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at),
             raw.begin() + static_cast<ptrdiff_t>(at + n));
  }
  put32be(z, b << 16 | a);

  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  put32be(ihdr, w);
  put32be(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter choice, no interlace
  png_chunk(out, "IHDR", ihdr);
  png_chunk(out, "IDAT", z);
  png_chunk(out, "IEND", {});
  return out;
}

}  // namespace art
