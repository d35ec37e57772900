// PNG output through libpng: 8-bit RGBA with straight (un-premultiplied) alpha.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "host/raster/pixel.h"
#include "host/read_file.h"
#include "host/raster/raster.h"

namespace raster {
namespace {

struct WriteState {
  std::string message;
};

void on_png_error(png_structp png, png_const_charp message) {
  if (auto* state = static_cast<WriteState*>(png_get_error_ptr(png))) state->message = message;
  png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

// Straight-alpha RGBA bytes of one row.
void unpremultiply_row(const uint32_t* src, int width, uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    const uint32_t p = src[x], a = p >> 24;
    uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (a == 0) {
      r = g = b = 0;
    } else if (a < 255) {
      r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
      g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
      b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
    }
    out[4 * x] = uint8_t(r), out[4 * x + 1] = uint8_t(g), out[4 * x + 2] = uint8_t(b),
    out[4 * x + 3] = uint8_t(a);
  }
}

// Everything libpng touches after setjmp lives here, outside the function that
// calls setjmp, so nothing needs to be volatile.
bool write_rows(png_structp png, png_infop info, FILE* file, const Image& image,
                std::vector<uint8_t>& row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // A fast zlib level and no filter: about four times faster than libpng's
  // default (level 6 trying every filter on every row), within a few percent
  // of its size on pictures of flat panel paint and gauge faces.
  png_set_compression_level(png, 2);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    unpremultiply_row(&image.pixels[size_t(y) * image.width], image.width, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const Image& image, std::string& error) {
  error.clear();
  if (!detail::usable(image)) {
    error = "cannot write " + path + ": the image is empty";
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot open " + path + " for writing: " + std::strerror(errno);
    return false;
  }
  WriteState state;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(size_t(image.width) * 4);
  bool ok = png && info && write_rows(png, info, file, image, row);
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    state.message = std::strerror(errno);
  }
  if (!ok) {
    error = "cannot write " + path + ": " + (state.message.empty() ? "PNG encoder failure" : state.message);
    std::remove(path.c_str());
  }
  return ok;
}

// libpng's own words for what is wrong, where they are cryptic ("Read Error"
// for a file that ends early), in the host's.
static std::string png_problem(const char* message) {
  const std::string m = message && *message ? message : "cannot decode the picture";
  if (m == "Read Error" || m.find("beyond end of data") != std::string::npos ||
      m.find("Not enough image data") != std::string::npos)
    return "cut short: the PNG data ends before the picture does";
  return "not a readable PNG picture (" + m + ")";
}

bool read_png(const std::string& path, Image& out, std::string& error) {
  // At most 8192 x 8192 RGBA, uncompressed, and a little more.
  constexpr size_t kMaxPngBytes = size_t(8192) * 8192 * 4 + (1 << 20);
  std::string bytes_in;
  error = host::read_whole_file(path, kMaxPngBytes, {"a PNG picture", "cannot be read"}, bytes_in);
  if (!error.empty()) return false;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes_in.empty()) {
    error = "an empty file, not a PNG picture";
    return false;
  }
  if (bytes_in.size() < sizeof kSignature || std::memcmp(bytes_in.data(), kSignature, sizeof kSignature) != 0) {
    error = std::memcmp(bytes_in.data(), kSignature, std::min(bytes_in.size(), sizeof kSignature)) == 0
                ? "cut short: the PNG data ends before the picture does"
                : "not a PNG picture (it does not begin with the PNG signature)";
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes_in.data(), bytes_in.size())) {
    error = png_problem(image.message);
    return false;
  }
  if (image.width == 0 || image.height == 0 || image.width > 8192 || image.height > 8192) {
    png_image_free(&image);
    error = "picture size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
            " is not 1 to 8192 a side";
    return false;
  }
  image.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A: one little-endian 0xAARRGGBB
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
    error = png_problem(image.message);
    png_image_free(&image);
    return false;
  }
  out = Image(int(image.width), int(image.height));
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    const uint8_t* p = &bytes[i * 4];
    uint32_t a = p[3];
    auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
    out.pixels[i] = (a << 24) | (pre(p[2]) << 16) | (pre(p[1]) << 8) | pre(p[0]);
  }
  return true;
}

}  // namespace raster
