// The bitmap painter: an RGB canvas with anti-aliased shapes and text, and the
// palette building that turns a canvas into an 8-bit bitmap.
//
// Anti-aliased shapes blend their colour over the pixels already there, by
// coverage. Exact operations (set, fill_rect, mirror, replace) touch only the
// pixels named, so pure black surrounds and pinned colours stay exact.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace art {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(Rgb, Rgb) = default;
};
constexpr Rgb kPureBlack{0, 0, 0};
constexpr Rgb kMaskColour{1, 1, 1};  // "shows" colour of sprite masks

struct PointF {
  double x = 0, y = 0;
};

enum class Font {
  Sans,       // Liberation Sans
  SansBold,   // Liberation Sans Bold
  Mono,       // Liberation Mono
  Narrow,     // Liberation Sans Narrow (condensed lettering)
  NarrowBold, // Liberation Sans Narrow Bold
};

// The point at `radius` from (cx, cy) in the direction `degrees` clockwise from
// straight up (the way dial angles are read).
PointF polar(double cx, double cy, double degrees, double radius);

class Canvas {
 public:
  Canvas(int width, int height, Rgb fill = kPureBlack);
  int width() const { return width_; }
  int height() const { return height_; }

  // Exact pixel operations.
  Rgb get(int x, int y) const;
  void set(int x, int y, Rgb colour);  // ignored outside the canvas
  void fill_rect(int x, int y, int w, int h, Rgb colour);
  void mirror_horizontal();            // exact left-right mirror image
  void replace(Rgb from, Rgb to);      // every pixel equal to `from`
  // Sets, without blending, every pixel whose middle lies within `radius` of
  // (cx, cy): a hard-edged disc, as sprite masks want.
  void fill_circle_exact(double cx, double cy, double radius, Rgb colour);

  // Anti-aliased shapes (coordinates in pixels; pixel (i,j) covers [i,i+1)x[j,j+1)).
  void fill_polygon(std::span<const PointF> points, Rgb colour);
  void fill_circle(double cx, double cy, double radius, Rgb colour);
  void fill_ring(double cx, double cy, double inner_radius, double outer_radius, Rgb colour);
  void line(PointF from, PointF to, double width, Rgb colour);  // butt ends
  // Several closed contours filled as one shape under the non-zero rule, so a
  // contour wound the other way cuts a hole.
  void fill_contours(std::span<const std::vector<PointF>> contours, Rgb colour);
  void fill_rounded_rect(double x, double y, double w, double h, double radius, Rgb colour);
  // A dial mark: the band from `inner_radius` to `outer_radius` along the
  // direction `degrees` clockwise from straight up, `width` wide, butt ends.
  void radial_line(double cx, double cy, double degrees, double inner_radius,
                   double outer_radius, double width, Rgb colour);
  // An arc band between two radii from `from_degrees` to `to_degrees`
  // (clockwise from straight up, drawn clockwise).
  void arc(double cx, double cy, double inner_radius, double outer_radius, double from_degrees,
           double to_degrees, Rgb colour);
  // Blends `colour` over pixel (x, y) by `coverage` (0..1); ignored outside.
  void blend_pixel(int x, int y, Rgb colour, double coverage) { blend(x, y, colour, coverage); }
  // Text (UTF-8) in the given font, `pixel_height` the cap height in pixels, its ink box
  // centred on (cx, cy), turned clockwise by `rotation_degrees` about that centre.
  void text(std::string_view text, double cx, double cy, double pixel_height, Rgb colour,
            Font font = Font::SansBold, double rotation_degrees = 0.0);
  // Width in pixels of the ink box `text` would have at `pixel_height`.
  double text_width(std::string_view text, double pixel_height, Font font = Font::SansBold) const;

 private:
  void blend(int x, int y, Rgb colour, double coverage);
  int width_, height_;
  std::vector<Rgb> pixels_;
};

// An 8-bit palettised bitmap, rows top-down.
struct Bitmap8 {
  int width = 0, height = 0;
  std::vector<Rgb> palette;      // at most 256 entries
  std::vector<uint8_t> pixels;   // width * height palette indexes
  Rgb colour(int x, int y) const { return palette[pixels[static_cast<size_t>(y) * width + x]]; }
};

// Builds the palette. With at most 256 distinct colours every colour is kept
// exactly. Otherwise pure black and the `pinned` colours keep exact entries,
// only pixels of exactly those colours use them, and every other pixel maps to
// the nearest of the remaining entries (so a near-black never becomes black).
Bitmap8 quantize(const Canvas& canvas, std::span<const Rgb> pinned = {});

// A Windows BMP file (BITMAPFILEHEADER + BITMAPINFOHEADER, 8 bits per pixel,
// bottom-up rows padded to 4 bytes, the palette as RGBQUADs).
std::vector<uint8_t> encode_bmp(const Bitmap8& bitmap);

// Reads back a file written by encode_bmp (8 bits per pixel, uncompressed).
// Throws std::runtime_error naming what is wrong on anything else.
Bitmap8 decode_bmp(std::span<const uint8_t> file);

// A PNG file (8-bit RGB) of the bitmap, each pixel drawn `zoom` x `zoom`, for
// looking at what was painted.
std::vector<uint8_t> encode_png(const Bitmap8& bitmap, int zoom = 1);

}  // namespace art
