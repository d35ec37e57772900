// Decoding of 8-bit Windows device-independent bitmaps, whole BMP files or the
// bare header + palette + bits of a bitmap resource, and their conversion to
// premultiplied images.
#include <cstring>

#include "host/raster/pixel.h"
#include "host/raster/raster.h"

namespace raster {
namespace {

// Larger bitmaps are refused: a gauge bitmap is a few hundred pixels a side.
constexpr int64_t kMaxSide = 16384;
constexpr int64_t kMaxPixels = int64_t(1) << 26;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

}  // namespace

bool decode_dib(std::span<const uint8_t> bytes, IndexedBitmap& out, std::string& error) {
  out = IndexedBitmap{};
  error.clear();
  const uint8_t* data = bytes.data();
  const uint64_t size = bytes.size();

  // A BMP file puts a 14-byte file header in front of the DIB and says where
  // the bits start; a resource's DIB has the bits right after the palette.
  uint64_t header_at = 0;
  bool file = false;
  uint64_t bits_at_file = 0;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    if (size < 14) return fail(error, "truncated BMP file header (" + std::to_string(size) + " bytes)");
    file = true;
    bits_at_file = u32(data + 10);
    header_at = 14;
  }
  if (size < header_at + 4) return fail(error, "truncated bitmap header: no header size");
  const uint32_t header_size = u32(data + header_at);
  const bool core = header_size == 12;  // the old OS/2 header: 16-bit sizes, 3-byte palette entries
  if (!core && header_size < 40)
    return fail(error, "unsupported bitmap header size " + std::to_string(header_size));
  if (header_size > size - header_at)
    return fail(error, "truncated bitmap header: " + std::to_string(header_size) + " bytes declared, " +
                           std::to_string(size - header_at) + " present");
  const uint8_t* h = data + header_at;

  int64_t width, height;
  uint32_t planes, bit_count, compression = 0, colours_used = 0;
  if (core) {
    width = u16(h + 4);
    height = u16(h + 6);
    planes = u16(h + 8);
    bit_count = u16(h + 10);
  } else {
    width = int32_t(u32(h + 4));
    height = int32_t(u32(h + 8));
    planes = u16(h + 12);
    bit_count = u16(h + 14);
    compression = u32(h + 16);
    colours_used = u32(h + 32);
  }
  if (planes != 1) return fail(error, "bitmap has " + std::to_string(planes) + " planes, not 1");
  if (bit_count != 8)
    return fail(error, "bitmap has " + std::to_string(bit_count) + " bits per pixel, not 8");
  if (compression != 0)
    return fail(error, "compressed bitmap (compression " + std::to_string(compression) +
                           "); only uncompressed 8-bit bitmaps are read");
  const bool top_down = height < 0;
  if (top_down) height = -height;  // int64: no overflow for the most negative int32
  if (width <= 0 || height <= 0)
    return fail(error, "bad bitmap size " + std::to_string(width) + " x " + std::to_string(height));
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
    return fail(error, "bitmap too large: " + std::to_string(width) + " x " + std::to_string(height));
  if (colours_used == 0) colours_used = 256;
  if (colours_used > 256)
    return fail(error, "bitmap palette of " + std::to_string(colours_used) + " colours (at most 256)");

  const uint64_t entry = core ? 3 : 4;
  const uint64_t palette_at = header_at + header_size;
  const uint64_t palette_bytes = uint64_t(colours_used) * entry;
  if (palette_bytes > size - palette_at)
    return fail(error, "truncated bitmap palette: " + std::to_string(colours_used) + " colours declared");

  const uint64_t stride = (uint64_t(width) + 3) & ~uint64_t(3);
  const uint64_t bits_bytes = stride * uint64_t(height);
  const uint64_t bits_at = file ? bits_at_file : palette_at + palette_bytes;
  if (bits_at > size || bits_bytes > size - bits_at)
    return fail(error, "truncated bitmap bits: " + std::to_string(bits_bytes) + " bytes needed at offset " +
                           std::to_string(bits_at) + ", " + std::to_string(size) + " bytes in all");

  out.width = int(width);
  out.height = int(height);
  out.palette.resize(colours_used);
  for (uint32_t i = 0; i < colours_used; ++i) {
    const uint8_t* q = data + palette_at + i * entry;  // blue, green, red[, reserved]
    out.palette[i] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
  }
  out.indexes.resize(size_t(width) * size_t(height));
  for (int64_t row = 0; row < height; ++row) {
    const int64_t stored = top_down ? row : height - 1 - row;
    std::memcpy(out.indexes.data() + row * width, data + bits_at + uint64_t(stored) * stride,
                size_t(width));
  }
  return true;
}

Image to_image(const IndexedBitmap& bitmap, bool transparent) {
  if (bitmap.width <= 0 || bitmap.height <= 0 ||
      bitmap.indexes.size() < size_t(bitmap.width) * size_t(bitmap.height))
    return Image{};
  // Indexes past the palette read as black, as the system draws them.
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) {
    const uint32_t rgb = size_t(i) < bitmap.palette.size() ? bitmap.palette[i] & 0xFFFFFFu : 0;
    lut[i] = transparent && rgb == 0 ? 0 : 0xFF000000u | rgb;
  }
  Image image(bitmap.width, bitmap.height);
  const size_t n = image.pixels.size();
  for (size_t i = 0; i < n; ++i) image.pixels[i] = lut[bitmap.indexes[i]];
  return image;
}

}  // namespace raster
