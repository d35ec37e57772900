// Text through FreeType: the Windows faces mapped to free fonts, one line
// fitted to its box, anti-aliased and clipped to the box.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <tuple>

#include "host/raster/pixel.h"
#include "host/raster/raster.h"

#ifndef GAUGESET_FONT_DIRS
#define GAUGESET_FONT_DIRS \
  "/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu"
#endif

namespace raster {
namespace {

// Font files for each face, best first; bold files first when bold is asked.
std::vector<std::string> candidate_files(FontFace face, bool bold) {
  std::vector<std::string> regular, heavy;
  switch (face) {
    case FontFace::CourierNew:
      regular = {"LiberationMono-Regular.ttf", "DejaVuSansMono.ttf"};
      heavy = {"LiberationMono-Bold.ttf", "DejaVuSansMono-Bold.ttf"};
      break;
    case FontFace::SmallFonts:
      regular = {"LiberationSansNarrow-Regular.ttf", "DejaVuSansCondensed.ttf", "DejaVuSans.ttf"};
      heavy = {"LiberationSansNarrow-Bold.ttf", "DejaVuSansCondensed-Bold.ttf", "DejaVuSans-Bold.ttf"};
      break;
    case FontFace::Arial:
    default:
      regular = {"LiberationSans-Regular.ttf", "DejaVuSans.ttf"};
      heavy = {"LiberationSans-Bold.ttf", "DejaVuSans-Bold.ttf"};
      break;
  }
  if (!bold) return regular;
  heavy.insert(heavy.end(), regular.begin(), regular.end());
  return heavy;
}

std::string find_font_file(FontFace face, bool bold) {
  const std::string dirs = GAUGESET_FONT_DIRS;
  for (const std::string& name : candidate_files(face, bold)) {
    size_t start = 0;
    while (start <= dirs.size()) {
      const size_t end = std::min(dirs.find(':', start), dirs.size());
      const std::string dir = dirs.substr(start, end - start);
      start = end + 1;
      if (dir.empty()) continue;
      const std::string path = dir + "/" + name;
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
  }
  return {};
}

struct Glyph {
  int left = 0, top = 0;       // bitmap origin relative to the pen on the baseline (top is up)
  int width = 0, rows = 0;
  int advance = 0;             // pixels
  std::vector<uint8_t> coverage;
};

// A line laid out at one pixel size. Coordinates relative to the pen start on
// the baseline, y down.
struct Layout {
  int advance = 0;             // pen travel over the whole line
  int ink_left = 0, ink_right = 0;
  int top = 0, bottom = 0;     // vertical extent (top negative, above the baseline)
  bool ok = false;
};

class Fonts {
 public:
  static Fonts& get() {
    static Fonts fonts;
    return fonts;
  }
  std::mutex mutex;

  FT_Face face(FontFace which, bool bold) {
    Slot& slot = slots_[size_t(which) % 3][bold ? 1 : 0];
    if (!slot.tried) {
      slot.tried = true;
      slot.path = find_font_file(which, bold);
      if (library_ && !slot.path.empty() && FT_New_Face(library_, slot.path.c_str(), 0, &slot.face) != 0)
        slot.face = nullptr;
    }
    return slot.face;
  }
  std::string path(FontFace which, bool bold) {
    face(which, bold);
    return slots_[size_t(which) % 3][bold ? 1 : 0].path;
  }

  // The rendered glyph of a character at a pixel size, cached.
  const Glyph& glyph(FT_Face ft, int key_face, int size, uint8_t ch) {
    const auto key = std::make_tuple(key_face, size, ch);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;
    if (glyphs_.size() > 8192) glyphs_.clear();  // sizes change only when boxes do
    Glyph g;
    if (FT_Set_Pixel_Sizes(ft, 0, FT_UInt(size)) == 0 &&
        FT_Load_Char(ft, FT_ULong(ch), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
      const FT_GlyphSlot slot = ft->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      g.advance = int((slot->advance.x + 32) >> 6);
      if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer && bm.width > 0 && bm.rows > 0) {
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = int(bm.width);
        g.rows = int(bm.rows);
        g.coverage.resize(size_t(g.width) * g.rows);
        for (int r = 0; r < g.rows; ++r) {
          const uint8_t* src = bm.buffer + ptrdiff_t(r) * bm.pitch;
          std::copy(src, src + g.width, g.coverage.begin() + ptrdiff_t(r) * g.width);
        }
      }
    }
    return glyphs_.emplace(key, std::move(g)).first->second;
  }

  // The fitted pixel size for a text in a box, cached.
  std::map<std::tuple<int, int, int, std::string>, int> fitted;

 private:
  struct Slot {
    bool tried = false;
    std::string path;
    FT_Face face = nullptr;
  };
  Fonts() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~Fonts() {
    for (auto& row : slots_)
      for (Slot& slot : row)
        if (slot.face) FT_Done_Face(slot.face);
    if (library_) FT_Done_FreeType(library_);
  }
  FT_Library library_ = nullptr;
  Slot slots_[3][2];
  std::map<std::tuple<int, int, uint8_t>, Glyph> glyphs_;
};

// Only the first line is shown, and nothing from a NUL on.
std::string_view first_line(std::string_view text) {
  const size_t end = text.find_first_of(std::string_view("\r\n\0", 3));
  return end == std::string_view::npos ? text : text.substr(0, end);
}

int face_key(FontFace face, bool bold) { return int(face) * 2 + (bold ? 1 : 0); }

Layout lay_out(Fonts& fonts, FT_Face ft, int key, int size, std::string_view text) {
  Layout layout;
  // Digits stand on the baseline and reach the cap height: that band is
  // always part of the extent, so readouts sit alike whatever they show.
  const Glyph& zero = fonts.glyph(ft, key, size, '0');
  layout.top = zero.rows > 0 ? -zero.top : -(size * 7 / 10);
  layout.bottom = 0;
  int pen = 0;
  bool ink = false;
  for (unsigned char ch : text) {
    const Glyph& g = fonts.glyph(ft, key, size, ch);
    if (g.rows > 0) {
      const int l = pen + g.left, r = l + g.width;
      layout.ink_left = ink ? std::min(layout.ink_left, l) : l;
      layout.ink_right = ink ? std::max(layout.ink_right, r) : r;
      layout.top = std::min(layout.top, -g.top);
      layout.bottom = std::max(layout.bottom, g.rows - g.top);
      ink = true;
    }
    pen += g.advance;
  }
  layout.advance = pen;
  if (!ink) layout.ink_left = layout.ink_right = 0;
  layout.ok = true;
  return layout;
}

bool fits(const Layout& layout, int w, int h) {
  const int left = std::min(0, layout.ink_left), right = std::max(layout.advance, layout.ink_right);
  return right - left <= w && layout.bottom - layout.top <= h;
}

}  // namespace

FontFace font_face_from_name(std::string_view windows_face) {
  const size_t nul = windows_face.find('\0');
  if (nul != std::string_view::npos) windows_face = windows_face.substr(0, nul);
  std::string name;
  for (char c : windows_face) name += char(std::tolower(static_cast<unsigned char>(c)));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name == "courier new" || name == "courier") return FontFace::CourierNew;
  if (name == "small fonts") return FontFace::SmallFonts;
  return FontFace::Arial;
}

std::string font_file(FontFace face, int weight) {
  Fonts& fonts = Fonts::get();
  std::lock_guard lock(fonts.mutex);
  return fonts.path(face, weight >= 600);
}

int fitted_text_size(int w, int h, std::string_view text, const TextStyle& style) {
  text = first_line(text);
  if (w <= 0 || h <= 0 || text.empty()) return 0;
  Fonts& fonts = Fonts::get();
  std::lock_guard lock(fonts.mutex);
  const bool bold = style.weight >= 600;
  FT_Face ft = fonts.face(style.face, bold);
  if (!ft) return 0;
  const int key = face_key(style.face, bold);
  const auto cache_key = std::make_tuple(key, w, h, std::string(text));
  if (auto it = fonts.fitted.find(cache_key); it != fonts.fitted.end()) return it->second;

  // Largest pixel size whose line fits; the extent grows with the size, so
  // a binary search finds it.
  int lo = 0, hi = int(std::min<int64_t>(1024, 2 * int64_t(std::max(w, h)) + 2));
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (fits(lay_out(fonts, ft, key, mid, text), w, h)) lo = mid;
    else hi = mid - 1;
  }
  if (fonts.fitted.size() > 4096) fonts.fitted.clear();
  fonts.fitted.emplace(cache_key, lo);
  return lo;
}

void draw_text(Image& target, int x, int y, int w, int h, std::string_view text,
               const TextStyle& style, const DrawOptions& options) {
  if (!detail::usable(target) || w <= 0 || h <= 0) return;
  // The box on the target, clipped.
  const Rect clip = intersection(options.clip, Rect{0, 0, target.width, target.height});
  const int64_t bx0 = std::max<int64_t>(clip.x0, x), by0 = std::max<int64_t>(clip.y0, y);
  const int64_t bx1 = std::min<int64_t>(clip.x1, int64_t(x) + w);
  const int64_t by1 = std::min<int64_t>(clip.y1, int64_t(y) + h);
  if (bx0 >= bx1 || by0 >= by1) return;
  const uint32_t k = detail::brightness_factor(options.brightness);

  if (style.draw_background) {
    const uint32_t bg = detail::dim(detail::from_colorref(style.background_colour), k);
    for (int64_t row = by0; row < by1; ++row)
      std::fill_n(&target.pixels[size_t(row) * target.width + bx0], bx1 - bx0, bg);
  }

  text = first_line(text);
  if (text.empty()) return;
  // A readout's digits keep a little room from the edges of a box big enough
  // to spare it, as on an instrument's display window.
  const int margin_x = w >= 16 ? w / 20 : 0, margin_y = h >= 16 ? h / 10 : 0;
  const std::string_view sized = style.size_sample.empty() ? text : first_line(style.size_sample);
  const int size = fitted_text_size(w - 2 * margin_x, h - 2 * margin_y, sized, style);
  if (size <= 0) return;

  Fonts& fonts = Fonts::get();
  std::lock_guard lock(fonts.mutex);
  const bool bold = style.weight >= 600;
  FT_Face ft = fonts.face(style.face, bold);
  if (!ft) return;
  const int key = face_key(style.face, bold);
  const Layout layout = lay_out(fonts, ft, key, size, text);

  // Centred on the pen travel across, and on the extent up and down.
  const int64_t pen_x = int64_t(x) + (int64_t(w) - layout.advance) / 2;
  const int64_t baseline = int64_t(y) + (int64_t(h) - (layout.bottom - layout.top)) / 2 - layout.top;
  const uint32_t colour = detail::dim(detail::from_colorref(style.text_colour), k);

  int64_t pen = pen_x;
  for (unsigned char ch : text) {
    const Glyph& g = fonts.glyph(ft, key, size, ch);
    const int64_t gx = pen + g.left, gy = baseline - g.top;
    for (int r = 0; r < g.rows; ++r) {
      const int64_t ty = gy + r;
      if (ty < by0 || ty >= by1) continue;
      const uint8_t* cov = &g.coverage[size_t(r) * g.width];
      uint32_t* drow = &target.pixels[size_t(ty) * target.width];
      const int c0 = int(std::max<int64_t>(0, bx0 - gx)), c1 = int(std::min<int64_t>(g.width, bx1 - gx));
      for (int c = c0; c < c1; ++c) {
        const uint32_t a = cov[c];
        if (a == 0) continue;
        uint32_t& d = drow[gx + c];
        d = detail::over(d, a == 255 ? colour : detail::mul255(colour, a));
      }
    }
    pen += g.advance;
  }
}

}  // namespace raster
