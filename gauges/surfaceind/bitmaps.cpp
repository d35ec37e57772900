// Bitmaps of the control-surface position indicator: the white-on-black face
// with its scales, spoiler tubes and lettering, and the orange pointers and
// brackets whose gaps are pure black (drawn transparent).
#include <string_view>
#include <vector>

#include "art/resource_list.h"

namespace {

constexpr art::Rgb kWhite{255, 255, 255};
constexpr art::Rgb kHatch{170, 170, 170};
constexpr art::Rgb kOrange{255, 128, 0};

// ---- lettering ----------------------------------------------------------------
// Pixel glyphs 4 rows tall, '#' ink; widths vary so each word fits its place.
struct Glyph {
  char letter;
  std::vector<std::string_view> rows;
};

// Draws the glyphs left to right from `left`, one blank column between them.
void draw_glyphs(art::Canvas& canvas, const std::vector<Glyph>& glyphs, int left, int top,
                 int gap_after_first = 1, int gap_after_second = 1) {
  int x = left;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    for (size_t row = 0; row < g.rows.size(); ++row)
      for (size_t col = 0; col < g.rows[row].size(); ++col)
        if (g.rows[row][col] == '#') canvas.set(x + static_cast<int>(col), top + static_cast<int>(row), kWhite);
    x += static_cast<int>(g.rows.front().size());
    x += i == 0 ? gap_after_first : i == 1 ? gap_after_second : 1;
  }
}

const Glyph kR{'R', {"##.", "#.#", "##.", "#.#"}};
const Glyph kU{'U', {"#.#", "#.#", "#.#", "###"}};
const Glyph kD{'D', {"##.", "#.#", "#.#", "##."}};
const Glyph kS{'S', {"##", "#.", ".#", "##"}};
const Glyph kP{'P', {"##.", "#.#", "##.", "#.."}};
const Glyph kL2{'L', {"#.", "#.", "#.", "##"}};
const Glyph kL3{'L', {"#..", "#..", "#..", "###"}};
const Glyph kT{'T', {"###", ".#.", ".#.", ".#."}};
const Glyph kA{'A', {".#.", "#.#", "###", "#.#"}};
const Glyph kB{'B', {"##.", "##.", "#.#", "###"}};
const Glyph kI{'I', {"#", "#", "#", "#"}};

// ---- face ---------------------------------------------------------------------
constexpr int kFaceWidth = 98;
constexpr int kFaceHeight = 95;
// The right spoiler tube mirrors the left one about column 48.
constexpr int mirrored(int x) { return 96 - x; }

void spoiler_tube(art::Canvas& c, bool right) {
  auto px = [&](int x, int y, art::Rgb colour) { c.set(right ? mirrored(x) : x, y, colour); };
  for (int y = 27; y <= 72; ++y) {
    px(12, y, kWhite);
    px(18, y, kWhite);
  }
  for (int x = 10; x <= 12; ++x) px(x, 27, kWhite);  // serifs at the top
  for (int x = 18; x <= 20; ++x) px(x, 27, kWhite);
  for (int x = 12; x <= 18; ++x) {
    px(x, 31, kWhite);
    px(x, 41, kWhite);
    px(x, 72, kWhite);
  }
  // Hatched box at the foot, its right side the wall: a grey top edge and
  // inner side, a grey checker hatch between them.
  for (int y = 64; y <= 71; ++y)
    for (int x = 15; x <= 17; ++x) {
      const bool edge = y == 64 || x == 15;
      const bool hatch = (x + y) % 2 == 0;
      if (edge || hatch) px(x, y, kHatch);
    }
}

// Two upright rails with 3-pixel marks pointing inward every 3 rows.
void rail_scale(art::Canvas& c, int top, int bottom) {
  for (int y = top; y <= bottom; ++y) {
    c.set(43, y, kWhite);
    c.set(53, y, kWhite);
  }
  for (int y = top; y <= bottom; y += 3) {
    c.fill_rect(43, y, 3, 1, kWhite);
    c.fill_rect(51, y, 3, 1, kWhite);
  }
}

art::Bitmap8 face() {
  art::Canvas c(kFaceWidth, kFaceHeight, art::kPureBlack);
  for (int x = 24; x <= 72; x += 8) c.fill_rect(x, 14, 1, 2, kWhite);  // RUD marks
  draw_glyphs(c, {kR, kU, kD}, 43, 17);                  // RUD, columns 43 to 53
  draw_glyphs(c, {kS, kP, kL2}, 11, 21);                 // SPL, columns 11 to 19
  draw_glyphs(c, {kS, kP, kL2}, 77, 21);                 // SPL, columns 77 to 85
  spoiler_tube(c, false);
  spoiler_tube(c, true);
  draw_glyphs(c, {kS, kT, kA, kB}, 42, 28, 1, 0);        // STAB, columns 42 to 54
  rail_scale(c, 34, 52);                                 // STAB scale, middle mark row 43
  rail_scale(c, 58, 82);                                 // AIL scale, middle mark row 70
  draw_glyphs(c, {kA, kI, kL3}, 44, 85);                 // AIL, columns 44 to 52
  return art::quantize(c);
}

// ---- moving parts -------------------------------------------------------------
art::Bitmap8 block(int w, int h) {
  art::Canvas c(w, h, kOrange);
  return art::quantize(c);
}

// Orange tabs of 4 columns at both ends, pure black between them.
art::Bitmap8 bracket(int w) {
  art::Canvas c(w, 3, art::kPureBlack);
  c.fill_rect(0, 0, 4, 3, kOrange);
  c.fill_rect(w - 4, 0, 4, 3, kOrange);
  return art::quantize(c);
}

art::Bitmap8 rudder_pointer() { return block(3, 4); }
art::Bitmap8 spoiler_bracket() { return bracket(17); }
art::Bitmap8 stab_bracket() { return bracket(21); }
art::Bitmap8 aileron_pointer() { return block(4, 3); }

const art::BitmapRecipe kBitmaps[] = {
    {0xFF, "face: white scales, tubes and lettering, grey hatch, on pure black", face},
    {0x1000, "rudder pointer: solid orange 3 x 4", rudder_pointer},
    {0x1500, "spoiler bracket: orange tabs, transparent gap", spoiler_bracket},
    {0x2000, "stabilizer bracket: orange tabs, transparent gap", stab_bracket},
    {0x2500, "aileron pointer: solid orange 4 x 3", aileron_pointer},
};

}  // namespace

std::span<const art::BitmapRecipe> module_bitmaps() { return kBitmaps; }
