// The host's raster layer: images, bitmap decoding, scaling and the drawing of
// every element kind onto a canvas. Pure pixel work; it knows nothing of gauges.
#pragma once
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace raster {

// Premultiplied RGBA, one uint32 per pixel: 0xAARRGGBB. Alpha 0 is fully clear.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  Image() = default;
  Image(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
  uint32_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  bool empty() const { return width <= 0 || height <= 0; }
};

// An 8-bit palettised bitmap as read from a module's resources.
struct IndexedBitmap {
  int width = 0, height = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint8_t> indexes;   // rows top-down
};

// Decodes a Windows 8-bit DIB: a whole BMP file or a resource's bare
// BITMAPINFOHEADER + palette + bits. Returns false (and says why) on anything
// malformed, truncated or not 8 bits per pixel; never reads past `bytes`.
bool decode_dib(std::span<const uint8_t> bytes, IndexedBitmap& out, std::string& error);

// Converts to premultiplied RGBA. With `transparent`, pure-black pixels are clear.
Image to_image(const IndexedBitmap& bitmap, bool transparent);

// Resamples to the given size with an area (box) filter on premultiplied
// pixels, so clear pixels never bleed colour into edges (each axis that grows
// is filtered linearly, its edge pixels repeated).
Image scale_image(const Image& source, int width, int height);

// A rectangle of pixels, half-open: x0 <= x < x1, y0 <= y < y1.
struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  int64_t area() const { return empty() ? 0 : int64_t(x1 - x0) * (y1 - y0); }
  bool intersects(const Rect& o) const {
    return !empty() && !o.empty() && x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
  }
  bool operator==(const Rect&) const = default;
};
inline constexpr Rect kEverywhere{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
Rect intersection(const Rect& a, const Rect& b);   // empty when they do not meet
Rect bounding_union(const Rect& a, const Rect& b);  // the smallest rectangle holding both

// Night lighting and other dimming: colour channels multiplied by `brightness`.
// `clip` limits the pixels a drawing writes; every pixel inside it gets
// exactly the value the unclipped drawing gives it, so a picture can be
// redrawn a rectangle at a time.
struct DrawOptions {
  float brightness = 1.0f;  // 1 full, e.g. 0.35 dimmed at night; held to 0..1
  Rect clip = kEverywhere;
};

// Source-over composition of `source` with its top-left corner at (x, y).
void blit(Image& target, const Image& source, int x, int y, const DrawOptions& options = {});

// Coordinates are continuous: pixel (i, j) covers [i, i+1) x [j, j+1), so its
// centre is (i + 0.5, j + 0.5); the host passes pixel centres for pixel points.
//
// Turns `source` clockwise by `degrees` about the point (pivot_x, pivot_y) of
// the source and draws it so the pivot lands on (at_x, at_y) of the target.
// Bilinear filtering on premultiplied pixels.
void draw_rotated(Image& target, const Image& source, double pivot_x, double pivot_y, double at_x,
                  double at_y, double degrees, const DrawOptions& options = {});

// The same for a gauge shown stretched to another aspect: `source` turned
// clockwise by `degrees` about its pivot, then stretched by (stretch_x,
// stretch_y), so a needle keeps its place on a dial drawn with the same stretch.
void draw_rotated_stretched(Image& target, const Image& source, double pivot_x, double pivot_y,
                            double at_x, double at_y, double degrees, double stretch_x, double stretch_y,
                            const DrawOptions& options = {});

// A sprite card: `texture` reduced by (scale_x, scale_y) texture pixels per
// target pixel, its centre placed on (centre_x, centre_y) of the target, turned
// counter-clockwise by `degrees`, and shown only where `mask` (top-left at
// (mask_x, mask_y) of the target) is not clear. The mask's alpha is coverage,
// so a mask scaled with soft edges gives a soft rim. Sampling is bilinear,
// which reads every texture pixel only while the reduction is at most
// kBilinearReduction; beyond it, draw from reduce_texture's image.
void draw_sprite(Image& target, const Image& texture, double scale_x, double scale_y,
                 const Image& mask, int mask_x, int mask_y, double centre_x, double centre_y,
                 double degrees, const DrawOptions& options = {});

// Reduced by more than this on an axis, a card's bilinear samples skip texture
// pixels: its fine marks alias and crawl as it turns.
inline constexpr double kBilinearReduction = 2.0;

// A texture for drawing at (scale_x, scale_y) texture pixels per target pixel,
// reduced once: each axis reduced by more than kBilinearReduction is reduced
// (scale_image, an area filter) to its shown size, round(side / scale), and
// the scale left to draw the image at (near 1) is given with it. The image is
// empty where the texture serves as it is (or the scale is no usable number).
struct ReducedTexture {
  Image image;
  double scale_x = 1, scale_y = 1;
};
ReducedTexture reduce_texture(const Image& texture, double scale_x, double scale_y);

// The pixels of `target` that the drawing with the same arguments can write
// (a rectangle holding all of them, within the target; empty for one that
// draws nothing). Blits and text write inside their rectangle and box.
Rect rotated_bounds(const Image& target, const Image& source, double pivot_x, double pivot_y, double at_x,
                    double at_y, double degrees);
Rect rotated_stretched_bounds(const Image& target, const Image& source, double pivot_x, double pivot_y,
                              double at_x, double at_y, double degrees, double stretch_x, double stretch_y);
Rect sprite_bounds(const Image& target, const Image& texture, double scale_x, double scale_y,
                   const Image& mask, int mask_x, int mask_y, double centre_x, double centre_y,
                   double degrees);

// Copies the `area` of `source` to the same place of `target` (images of one size).
void copy_area(Image& target, const Image& source, const Rect& area);
// A picture with its top-left corner at (x, y) of a larger one.
struct Layer {
  const Image* picture = nullptr;
  int x = 0, y = 0;
};
// Within `area`: target = the base, with every layer over it where the layer
// lies, as copying the base there and blitting each layer would make. One
// pass in memory order, row by row and left to right, each target pixel
// written once. Layers should not overlap; where they do, the one further
// left (then the one first given) wins.
void compose_layers(Image& target, const Image& base, const Rect& area, std::span<const Layer> layers);
// Fills `area` (clipped to the image) with the pixel value `pixel`.
void fill_area(Image& target, const Rect& area, uint32_t pixel);

enum class FontFace { CourierNew, Arial, SmallFonts };
FontFace font_face_from_name(std::string_view windows_face);  // unknown names: Arial

struct TextStyle {
  FontFace face = FontFace::Arial;
  uint32_t text_colour = 0xFFFFFF;        // 0x00BBGGRR as in the records
  uint32_t background_colour = 0;         // 0x00BBGGRR
  bool draw_background = true;            // false with the transparent flag
  int weight = 400;
  // When set, the size is fitted to this text instead (e.g. "00000" for a
  // five-character readout), so a readout keeps one size whatever it shows.
  std::string_view size_sample;
};

// Draws one line of text centred in the box (x, y, w, h) at a size fitted to
// the box; nothing lands outside the box. A box with no area draws nothing.
void draw_text(Image& target, int x, int y, int w, int h, std::string_view text,
               const TextStyle& style, const DrawOptions& options = {});

// The pixel size draw_text picks for `text` in a w x h box (0: nothing fits,
// or no font file was found).
int fitted_text_size(int w, int h, std::string_view text, const TextStyle& style);

// The font file a face is drawn with (weights from 600 take the bold file);
// empty when none of the font folders holds one.
std::string font_file(FontFace face, int weight = 400);

// The vector instructions the drawing loops may use: the best the processor
// has (the default), SSE2 at most, or none. Every level draws the same
// picture; tests and benchmarks use this to reach each path.
enum class Simd { Best, Sse2, None };
void set_simd(Simd limit);

// PNG output through libpng. Returns false (and says why) on failure.
bool write_png(const std::string& path, const Image& image, std::string& error);
// Reads a PNG into premultiplied pixels. False (and why) on failure.
bool read_png(const std::string& path, Image& out, std::string& error);

// Fills the whole image with an opaque colour 0x00RRGGBB.
void fill(Image& target, uint32_t rgb);

}  // namespace raster
