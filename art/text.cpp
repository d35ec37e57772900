// Text: FreeType glyph outlines, flattened to contours in font units, laid out
// with the font's advances, then scaled, centred and turned onto the canvas.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "art/painter.h"

#ifndef GAUGESET_FONT_DIRS
// A colon-separated list of directories, tried from left to right by Fonts::face. The guard lets a
// build define its own list.
#define GAUGESET_FONT_DIRS "/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation"
#endif

namespace art {

namespace {

// The count is fixed because curves are flattened before the text is scaled: small and large text
// get the same 12 pieces.
constexpr int kCurveSteps = 12;  // segments per curve piece, in font units

const char* font_file(Font font) {
  switch (font) {
    case Font::Sans: return "LiberationSans-Regular.ttf";
    case Font::SansBold: return "LiberationSans-Bold.ttf";
    case Font::Mono: return "LiberationMono-Regular.ttf";
    case Font::Narrow: return "LiberationSansNarrow-Regular.ttf";
    case Font::NarrowBold: return "LiberationSansNarrow-Bold.ttf";
  }
  // Reached only when the value matches none of the cases above.
  throw std::invalid_argument("unknown font");
}

// The FreeType library and the faces opened so far, for the life of the program.
class Fonts {
 public:
  // Faces go before the library, since FT_Done_FreeType also destroys the faces still open under
  // it and their handles would then dangle.
  ~Fonts() {
    for (FT_Face face : faces_)
      if (face) FT_Done_Face(face);
    if (library_) FT_Done_FreeType(library_);
  }

  // Opens a face on its first request and returns the stored handle afterwards. This object keeps
  // ownership, so callers must not release it. A failed search stores nothing, so the next request
  // searches again.
  FT_Face face(Font font) {
    const size_t slot = static_cast<size_t>(font);
    // The enumerator's value is the index into faces_, so a further font needs a larger array as
    // well as a case in font_file.
    if (slot >= faces_.size()) throw std::invalid_argument("unknown font");
    if (faces_[slot]) return faces_[slot];
    if (!library_ && FT_Init_FreeType(&library_)) throw std::runtime_error("FreeType did not start");
    const std::string name = font_file(font);
    const std::string dirs = GAUGESET_FONT_DIRS;
    size_t start = 0;
    // With "a:b", end is 1 and then 3, and start goes 0, 2, 4, which ends the loop. Empty entries
    // are skipped by the end > start test below.
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const std::string path = dirs.substr(start, end - start) + "/" + name;
      FT_Face face = nullptr;
      if (end > start && FT_New_Face(library_, path.c_str(), 0, &face) == 0) {
        faces_[slot] = face;
        return face;
      }
      start = end + 1;
    }
    throw std::runtime_error("font " + name + " not found in " + dirs);
  }

 private:
  FT_Library library_ = nullptr;
  std::array<FT_Face, 5> faces_{};
};

Fonts& fonts() {
  static Fonts instance;
  return instance;
}

// Glyph contours in font units (y up), each implicitly closed.
struct Outline {
  std::vector<std::vector<PointF>> contours;
  double pen_x = 0;  // where the outline of the next glyph starts
};

// State handed through FreeType's user pointer to the four callbacks. `last` stays in the glyph's
// own coordinates, as the control points do; only the stored point is shifted by dx. Adding dx to
// `last` would bend every later curve.
struct Decomposer {
  Outline* out;
  double dx;
  PointF last;
  void point(double x, double y) {
    last = {x, y};
    out->contours.back().push_back({x + dx, y});
  }
};

// Opens the contour that point() appends to, so it has to run before the other callbacks.
// Returning 0 tells FreeType to carry on.
int move_to(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->out->contours.emplace_back();
  d->point(to->x, to->y);
  return 0;
}

int line_to(const FT_Vector* to, void* user) {
  static_cast<Decomposer*>(user)->point(to->x, to->y);
  return 0;
}

int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  // Copied, because point() overwrites `last` at each step.
  const PointF p0 = d->last;
  // Starts at 1 since the start point is already in the contour; step 12 lands on the end point.
  // For x from 0 with control and end at 120, step 6 gives 0.5 * 120 + 0.25 * 120 = 90.
  for (int i = 1; i <= kCurveSteps; ++i) {
    const double t = double(i) / kCurveSteps, u = 1 - t;
    d->point(u * u * p0.x + 2 * u * t * control->x + t * t * to->x,
             u * u * p0.y + 2 * u * t * control->y + t * t * to->y);
  }
  return 0;
}

int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  const PointF p0 = d->last;
  for (int i = 1; i <= kCurveSteps; ++i) {
    const double t = double(i) / kCurveSteps, u = 1 - t;
    d->point(u * u * u * p0.x + 3 * u * u * t * c1->x + 3 * u * t * t * c2->x + t * t * t * to->x,
             u * u * u * p0.y + 3 * u * u * t * c1->y + 3 * u * t * t * c2->y + t * t * t * to->y);
  }
  return 0;
}

// The characters of `text`: UTF-8 where it is well formed, any other byte
// taken as a Latin-1 character.
std::vector<char32_t> characters(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = text[i];
    const size_t extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 && lead < 0xF0 ? 2
                       : lead >= 0xC2 && lead < 0xE0 ? 1 : 0;
    // Strips the length marker from the lead byte. For E2 82 AC, extra is 2 and the mask 0x0F,
    // leaving 0x02; the loop then makes 0x82 and 0x20AC.
    char32_t c = lead & (0x3F >> extra);
    bool ok = extra > 0 && i + extra < text.size();
    for (size_t k = 1; ok && k <= extra; ++k) {
      const unsigned char next = text[i + k];
      ok = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    if (ok) {
      out.push_back(c);
      i += extra + 1;
    } else {
      // ASCII comes here too, as extra is 0. After a broken sequence only the lead is consumed, so
      // the bytes behind it are examined afresh.
      out.push_back(lead);
      i += 1;
    }
  }
  return out;
}

// Lays out `text` (one line) in font units.
Outline layout(FT_Face face, std::string_view text) {
  static const FT_Outline_Funcs funcs = {move_to, line_to, conic_to, cubic_to, 0, 0};
  Outline out;
  // Index 0 is the font's missing glyph; it also marks the start of the text, and neither is
  // kerned.
  FT_UInt previous = 0;
  for (char32_t ch : characters(text)) {
    const FT_UInt glyph = FT_Get_Char_Index(face, ch);
    if (previous && glyph && FT_HAS_KERNING(face)) {
      FT_Vector kern{};
      if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNSCALED, &kern) == 0)
        out.pen_x += kern.x;
    }
    // Without scaling, outlines, advances and the unscaled kerning all share font units.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
      throw std::runtime_error("glyph not loadable: U+" + std::to_string(uint32_t(ch)));
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      Decomposer d{&out, out.pen_x, {}};
      FT_Outline_Decompose(&face->glyph->outline, &funcs, &d);
    }
    out.pen_x += face->glyph->advance.x;
    previous = glyph;
  }
  return out;
}

// Height of a capital H in font units.
double cap_height(FT_Face face) {
  const Outline h = layout(face, "H");
  double top = -INFINITY, bottom = INFINITY;
  for (const auto& c : h.contours)
    for (PointF p : c) top = std::max(top, p.y), bottom = std::min(bottom, p.y);
  if (!(top > bottom)) throw std::runtime_error("font has no capital H");
  return top - bottom;
}

// The limits start inverted, so an outline without points, such as a lone space, stays empty.
struct Ink {
  double left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
  bool empty() const { return !(right > left); }
};

Ink ink_box(const Outline& outline) {
  Ink ink;
  for (const auto& c : outline.contours)
    for (PointF p : c) {
      ink.left = std::min(ink.left, p.x), ink.right = std::max(ink.right, p.x);
      ink.bottom = std::min(ink.bottom, p.y), ink.top = std::max(ink.top, p.y);
    }
  return ink;
}

}  // namespace

void Canvas::text(std::string_view text, double cx, double cy, double pixel_height, Rgb colour,
                  Font font, double rotation_degrees) {
  // Written as a negation so that NaN is turned away too.
  if (!(pixel_height > 0)) return;
  FT_Face face = fonts().face(font);
  Outline outline = layout(face, text);
  const Ink ink = ink_box(outline);
  if (ink.empty()) return;
  const double scale = pixel_height / cap_height(face);
  // The centre is that of the ink, not of the advances or the baseline, so a descender moves the
  // whole text up.
  const double mx = (ink.left + ink.right) / 2, my = (ink.bottom + ink.top) / 2;
  const double a = rotation_degrees * std::numbers::pi / 180.0;
  const double ca = std::cos(a), sa = std::sin(a);
  for (auto& contour : outline.contours)
    for (PointF& p : contour) {
      // Font units are y-up; the canvas is y-down. Clockwise on screen.
      const double x = (p.x - mx) * scale, y = -(p.y - my) * scale;
      // At 90 degrees a point 10 pixels right of the centre lands at (cx, cy + 10), below it.
      p = {cx + x * ca - y * sa, cy + x * sa + y * ca};
    }
  fill_contours(outline.contours, colour);
}

// Measures the unrotated ink with the scale text() uses, leaving out the blank margins before the
// first glyph and after the last.
double Canvas::text_width(std::string_view text, double pixel_height, Font font) const {
  if (!(pixel_height > 0)) return 0;
  FT_Face face = fonts().face(font);
  const Ink ink = ink_box(layout(face, text));
  if (ink.empty()) return 0;
  return (ink.right - ink.left) * pixel_height / cap_height(face);
}

}  // namespace art
