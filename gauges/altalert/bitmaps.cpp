// Bitmaps of the altitude alert light: a transparent face, the dark lamp frame
// (pure black, so nothing of it is drawn) and the lit frame, ALT over ALERT in
// red on a dark grey field with no pure black anywhere.
#include <array>
#include <string_view>

#include "art/resource_list.h"

namespace {

constexpr int kWidth = 51;
constexpr int kHeight = 35;
constexpr art::Rgb kRed{255, 0, 0};
constexpr art::Rgb kDarkRed{128, 0, 0};
constexpr art::Rgb kField{19, 19, 19};

// 6 x 10 letters with 2-pixel strokes: '#' red, '+' dark red edge, '.' field.
struct Glyph {
  char letter;
  std::array<std::string_view, 10> rows;
};

constexpr Glyph kGlyphs[] = {
    {'A', {"..##..", ".+##+.", ".####.", "##..##", "##..##", "######", "######", "##..##",
           "##..##", "##..##"}},
    {'L', {"##....", "##....", "##....", "##....", "##....", "##....", "##....", "##....",
           "######", "######"}},
    {'T', {"######", "######", "..##..", "..##..", "..##..", "..##..", "..##..", "..##..",
           "..##..", "..##.."}},
    {'E', {"######", "######", "##....", "##....", "#####.", "#####.", "##....", "##....",
           "######", "######"}},
    {'R', {"#####+", "######", "##..##", "##..##", "######", "#####+", "##.##.", "##..##",
           "##..##", "##..##"}},
};
constexpr int kGlyphWidth = 6;
constexpr int kGlyphGap = 2;

const Glyph& glyph(char letter) {
  for (const Glyph& g : kGlyphs)
    if (g.letter == letter) return g;
  return kGlyphs[0];
}

// Draws `word` centred across the frame with its top row at `top`.
void draw_word(art::Canvas& canvas, std::string_view word, int top) {
  const int width = static_cast<int>(word.size()) * (kGlyphWidth + kGlyphGap) - kGlyphGap;
  int left = (kWidth - width) / 2;
  for (char letter : word) {
    const Glyph& g = glyph(letter);
    for (int row = 0; row < 10; ++row)
      for (int col = 0; col < kGlyphWidth; ++col) {
        const char c = g.rows[row][col];
        if (c == '#') canvas.set(left + col, top + row, kRed);
        if (c == '+') canvas.set(left + col, top + row, kDarkRed);
      }
    left += kGlyphWidth + kGlyphGap;
  }
}

art::Bitmap8 black_frame() { return art::quantize(art::Canvas(kWidth, kHeight, art::kPureBlack)); }

art::Bitmap8 lit_frame() {
  art::Canvas canvas(kWidth, kHeight, kField);
  draw_word(canvas, "ALT", 5);
  draw_word(canvas, "ALERT", 19);
  return art::quantize(canvas);
}

const art::BitmapRecipe kBitmaps[] = {
    {0x1000, "alert face: pure black, drawn transparent", black_frame},
    {0x2000, "lamp dark: pure black, drawn transparent", black_frame},
    {0x2003, "lamp lit: red ALT over ALERT on a dark grey field", lit_frame},
};

}  // namespace

std::span<const art::BitmapRecipe> module_bitmaps() { return kBitmaps; }
