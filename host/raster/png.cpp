// PNG output through libpng: 8-bit RGBA with straight (un-premultiplied) alpha.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "host/raster/pixel.h"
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

bool read_png(const std::string& path, Image& out, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = image.message[0] ? image.message : "not a PNG file";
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
    error = image.message[0] ? image.message : "cannot decode the picture";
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
