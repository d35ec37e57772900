// Full-colour BMP files for panel backgrounds: read (8, 24, 32 bits) and written (24 bits).
#include "host/raster/bmp.h"

#include <fstream>
#include <iterator>

#include "host/file_path.h"
#include "host/read_file.h"

namespace raster {
namespace {

// Decodes BMP bytes into opaque pictures and encodes pictures back to BMP. Reading goes through
// read_header, which checks the header fields and normalises the height. bmp_size stops there,
// while decode_bmp hands 8-bit files to decode_dib and converts 24- and 32-bit rows itself.
// Writing builds the whole file in memory before it opens the target. Failures return false with a
// message in error, and no state is kept between calls.
constexpr int64_t kMaxSide = 16384;
// A second limit beside the side length: 16384 x 16384 is 2^28 pixels, so it passes the side check
// but fails this one.
constexpr int64_t kMaxPixels = int64_t(1) << 26;
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 28;
constexpr uint32_t kRgb = 0, kBitfields = 3;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Returns false so that a caller can set the message and leave in one statement.
bool fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

// The sides are 64-bit so that negating the height and multiplying the two cannot overflow.
struct Header {
  int64_t width = 0, height = 0;  // height positive; top_down says the row order
  bool top_down = false;
  uint32_t bits = 0, compression = 0;
  uint32_t bits_at = 0;           // from the file's start
  uint32_t header_size = 0;
};

// The file and info headers of a BMP file, checked.
bool read_header(std::span<const uint8_t> bytes, Header& h, std::string& error) {
  const uint8_t* d = bytes.data();
  // 18 bytes are the 14-byte file header and the 4-byte header size after it, all that is read
  // before that size is known.
  if (bytes.size() < 18 || d[0] != 'B' || d[1] != 'M') return fail(error, "not a BMP file (no BM header)");
  h.bits_at = u32(d + 10);
  h.header_size = u32(d + 14);
  if (h.header_size < 40) return fail(error, "unsupported BMP header size " + std::to_string(h.header_size));
  // Added in 64 bits, so a huge declared size cannot wrap round and pass.
  if (bytes.size() < 14 + uint64_t(h.header_size)) return fail(error, "truncated BMP header");
  const uint8_t* i = d + 14;
  h.width = int32_t(u32(i + 4));
  h.height = int32_t(u32(i + 8));
  uint32_t planes = u16(i + 12);
  h.bits = u16(i + 14);
  h.compression = u32(i + 16);
  if (planes != 1) return fail(error, "BMP has " + std::to_string(planes) + " planes, not 1");
  if (h.bits != 8 && h.bits != 24 && h.bits != 32)
    return fail(error, "BMP has " + std::to_string(h.bits) + " bits per pixel; 8, 24 and 32 are read");
  bool compression_ok = h.compression == kRgb || (h.bits == 32 && h.compression == kBitfields);
  if (!compression_ok)
    return fail(error, "compressed BMP (compression " + std::to_string(h.compression) + "); save it uncompressed");
  h.top_down = h.height < 0;
  // A height of -2147483648 becomes 2147483648 here, which 32 bits could not hold, and is then
  // refused as too large.
  if (h.top_down) h.height = -h.height;
  if (h.width <= 0 || h.height <= 0)
    return fail(error, "bad BMP size " + std::to_string(h.width) + " x " + std::to_string(h.height));
  if (h.width > kMaxSide || h.height > kMaxSide || h.width * h.height > kMaxPixels)
    return fail(error, "BMP too large (" + std::to_string(h.width) + " x " + std::to_string(h.height) + ")");
  return true;
}

// Where a 32-bit pixel's channel sits, from its mask (0: the channel is not there).
struct Channel {
  int shift = 0;
  uint32_t max = 0;
  uint8_t of(uint32_t pixel, uint32_t mask) const {
    // An absent channel reads as 0, and the division below never sees a zero max.
    if (!max) return 0;
    uint32_t v = (pixel & mask) >> shift;
    // Scales to 0..255, rounding to nearest: with a 5-bit mask (max 31), 16 gives (4080 + 15) / 31
    // = 132.
    return uint8_t((v * 255 + max / 2) / max);
  }
};
Channel channel(uint32_t mask) {
  Channel c;
  // Must come before the loop, which needs a set bit to stop at.
  if (!mask) return c;
  while (!(mask >> c.shift & 1)) ++c.shift;
  // For mask 0xFF0000 the shift is 16 and max is 255.
  c.max = mask >> c.shift;
  return c;
}

}  // namespace

bool decode_bmp(std::span<const uint8_t> bytes, Image& out, std::string& error) {
  // Cleared first, so a failed decode leaves an empty image, not the caller's former picture.
  out = Image{};
  error.clear();
  Header h;
  if (!read_header(bytes, h, error)) return false;
  if (h.bits == 8) {
    IndexedBitmap indexed;
    if (!decode_dib(bytes, indexed, error)) return false;
    out = to_image(indexed, false);
    return true;
  }
  const uint8_t* d = bytes.data();
  // The layout of 32-bit pixels without masks of their own; the top byte is ignored.
  uint32_t red = 0xFF0000, green = 0xFF00, blue = 0xFF;
  // read_header vouches for only 54 bytes when the header is 40 long, so the 12 mask bytes need
  // their own check.
  if (h.compression == kBitfields) {
    // The masks follow a 40-byte header, or lie inside a larger one.
    if (bytes.size() < 14 + 40 + 12) return fail(error, "truncated BMP channel masks");
    red = u32(d + 54);
    green = u32(d + 58);
    blue = u32(d + 62);
  }
  const uint64_t bytes_per_pixel = h.bits / 8;
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, stored as 16.
  const uint64_t stride = (uint64_t(h.width) * bytes_per_pixel + 3) / 4 * 4;
  const uint64_t need = stride * uint64_t(h.height);
  // The offset is compared with the size before the subtraction, which would otherwise wrap.
  if (h.bits_at < 14 + h.header_size || h.bits_at > bytes.size() || bytes.size() - h.bits_at < need)
    return fail(error, "truncated BMP: " + std::to_string(need) + " bytes of pixels declared, " +
                           std::to_string(h.bits_at <= bytes.size() ? bytes.size() - h.bits_at : 0) +
                           " present");
  Channel r = channel(red), g = channel(green), b = channel(blue);
  out = Image(int(h.width), int(h.height));
  for (int64_t y = 0; y < h.height; ++y) {
    // In a bottom-up file of height 3, y = 0 reads stored row 2.
    const uint8_t* row = d + h.bits_at + stride * uint64_t(h.top_down ? y : h.height - 1 - y);
    for (int64_t x = 0; x < h.width; ++x) {
      const uint8_t* p = row + x * bytes_per_pixel;
      uint32_t rgb;
      if (h.bits == 24) {
        rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      } else {
        uint32_t v = u32(p);
        rgb = uint32_t(r.of(v, red)) << 16 | uint32_t(g.of(v, green)) << 8 | b.of(v, blue);
      }
      out.at(int(x), int(y)) = 0xFF000000u | rgb;
    }
  }
  return true;
}

namespace {
// "cannot be read", with why when the system says (no such file, say).
std::string unopened(const std::string& path) {
  const std::string why = host::why_unopened(path);
  return why.empty() ? "cannot be read" : "cannot be read (" + why + ")";
}

bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  // Opened at the end so that tellg gives the size, which is checked before any memory is taken
  // for it.
  std::ifstream in(host::to_path(path), std::ios::binary | std::ios::ate);
  if (!in) return fail(error, unopened(path));
  auto size = in.tellg();
  if (size < 0 || uint64_t(size) > kMaxFileBytes) return fail(error, "not a BMP file (too large)");
  bytes.resize(size_t(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return fail(error, "cannot be read");
  return true;
}
}  // namespace

bool bmp_size(const std::string& path, int& width, int& height, std::string& error) {
  std::ifstream in(host::to_path(path), std::ios::binary);
  if (!in) return fail(error, unopened(path));
  std::vector<uint8_t> head(256);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  // A file shorter than 256 bytes makes the read fail, yet gcount still tells what arrived;
  // trimming to it keeps read_header's length checks true.
  head.resize(size_t(in.gcount()));
  Header h;
  if (!read_header(head, h, error)) return false;
  width = int(h.width);
  height = int(h.height);
  return true;
}

bool read_bmp(const std::string& path, Image& out, std::string& error) {
  std::vector<uint8_t> bytes;
  // If the file cannot be read, out keeps its old contents, as only decode_bmp clears it.
  return read_file(path, bytes, error) && decode_bmp(bytes, out, error);
}

std::vector<uint8_t> encode_bmp24(const Image& image) {
  const uint32_t stride = (uint32_t(image.width) * 3 + 3) / 4 * 4;
  const uint32_t bits = stride * uint32_t(image.height);
  std::vector<uint8_t> out;
  // Low byte first, as BMP stores its numbers and as u16 and u32 read them.
  auto put16 = [&](uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  out.push_back('B');
  out.push_back('M');
  put32(54 + bits);
  put32(0);
  put32(54);
  put32(40);
  put32(uint32_t(image.width));
  // A positive height declares bottom-up rows, so the loop below must start from the last one.
  put32(uint32_t(image.height));
  put16(1);
  put16(24);
  put32(kRgb);
  put32(bits);
  // The field counts pixels per metre: 72 / 0.0254 is about 2835.
  put32(2835);  // 72 dots per inch
  put32(2835);
  put32(0);
  put32(0);
  for (int y = image.height - 1; y >= 0; --y) {
    size_t row = out.size();
    for (int x = 0; x < image.width; ++x) {
      uint32_t p = image.at(x, y);
      // Blue, green, red; the alpha in the top byte is not written.
      out.push_back(uint8_t(p));
      out.push_back(uint8_t(p >> 8));
      out.push_back(uint8_t(p >> 16));
    }
    // Pads the row with zeros to the stride: 3 pixels push 9 bytes and 3 more are added.
    out.resize(row + stride, 0);
  }
  return out;
}

bool write_bmp24(const std::string& path, const Image& image, std::string& error) {
  std::vector<uint8_t> bytes = encode_bmp24(image);
  std::ofstream out(host::to_path(path), std::ios::binary);
  if (!out || !out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size())))
    return fail(error, "cannot be written");
  return true;
}

}  // namespace raster
