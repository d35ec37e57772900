// The fuel quantity face: pure black with light-grey pixel lettering in the top
// 26 rows: FUEL QTY, LBS below it, L MAIN at the left and R MAIN at the right.
#include <string_view>
#include <vector>

#include "art/resource_list.h"

namespace {

constexpr art::Rgb kLettering{214, 214, 214};

// A pixel glyph: rows of '#' (ink) and '.' (none), all of one width.
struct Glyph {
  char letter;
  std::vector<std::string_view> rows;
};
constexpr int kSpaceWidth = 2;  // a space, between the usual one-column gaps

// Title letters, 6 x 9 with 2-pixel strokes.
const std::vector<Glyph> kTitleFont = {
    {'F', {"######", "######", "##....", "##....", "#####.", "#####.", "##....", "##....", "##...."}},
    {'U', {"##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "######", ".####."}},
    {'E', {"######", "######", "##....", "##....", "#####.", "#####.", "##....", "######", "######"}},
    {'L', {"##....", "##....", "##....", "##....", "##....", "##....", "##....", "######", "######"}},
    {'Q', {".####.", "######", "##..##", "##..##", "##..##", "##..##", "##.##.", "#####.", ".##.##"}},
    {'T', {"######", "######", "..##..", "..##..", "..##..", "..##..", "..##..", "..##..", "..##.."}},
    {'Y', {"##..##", "##..##", "##..##", ".####.", "..##..", "..##..", "..##..", "..##..", "..##.."}},
};

// Label letters, 6 rows with 1-pixel strokes.
const std::vector<Glyph> kLabelFont = {
    {'L', {"#..", "#..", "#..", "#..", "#..", "###"}},
    {'B', {"###.", "#..#", "###.", "#..#", "#..#", "###."}},
    {'S', {".###", "#...", ".##.", "...#", "...#", "###."}},
    {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#", "#...#"}},
    {'A', {".##.", "#..#", "#..#", "####", "#..#", "#..#"}},
    {'I', {"#", "#", "#", "#", "#", "#"}},
    {'N', {"#..#", "##.#", "##.#", "#.##", "#.##", "#..#"}},
    {'R', {"###.", "#..#", "#..#", "###.", "#.#.", "#..#"}},
};

const Glyph* find(const std::vector<Glyph>& font, char letter) {
  for (const Glyph& g : font)
    if (g.letter == letter) return &g;
  return nullptr;
}

int glyph_width(const std::vector<Glyph>& font, char letter) {
  const Glyph* g = find(font, letter);
  return g ? static_cast<int>(g->rows.front().size()) : kSpaceWidth;
}

int text_width(const std::vector<Glyph>& font, std::string_view text) {
  int width = 0;
  for (char c : text) width += glyph_width(font, c) + 1;
  return width - 1;
}

// Draws `text` with its left column at `left` and its top row at `top`.
void draw_text(art::Canvas& canvas, const std::vector<Glyph>& font, std::string_view text,
               int left, int top) {
  for (char c : text) {
    if (const Glyph* g = find(font, c)) {
      int y = top;
      for (std::string_view row : g->rows) {
        for (int x = 0; x < static_cast<int>(row.size()); ++x)
          if (row[x] == '#') canvas.set(left + x, y, kLettering);
        ++y;
      }
    }
    left += glyph_width(font, c) + 1;
  }
}

art::Bitmap8 fuel_face() {
  art::Canvas canvas(149, 149, art::kPureBlack);
  draw_text(canvas, kTitleFont, "FUEL QTY", 19, 0);                        // columns 19 to 69
  draw_text(canvas, kLabelFont, "LBS", 38, 11);                            // columns 38 to 50
  draw_text(canvas, kLabelFont, "L MAIN", 7, 20);                          // from column 7
  draw_text(canvas, kLabelFont, "R MAIN", 81 - text_width(kLabelFont, "R MAIN"), 20);  // to 80
  return art::quantize(canvas);
}

const art::BitmapRecipe kBitmaps[] = {
    {0x1000, "fuel face: light-grey FUEL QTY, LBS, L MAIN, R MAIN on pure black", fuel_face},
};

}  // namespace

std::span<const art::BitmapRecipe> module_bitmaps() { return kBitmaps; }
