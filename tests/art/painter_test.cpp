// Canvas shapes and text: coverage, blending, exact operations.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "art/painter.h"

namespace {

using art::Canvas;
using art::Font;
using art::PointF;
using art::Rgb;

// Draws shapes and text on small canvases and measures what lands there: summed coverage for
// areas, a bounding box for position and size, and single pixels where the result must be exact.
// The measurements use white on black, so that the green channel divided by 255 is the covered
// share of a pixel. Text is judged by the extent and balance of its ink, not by the form of its
// letters.
constexpr Rgb kWhite{255, 255, 255};

// Total white coverage on a black canvas, in pixels.
double ink(const Canvas& c) {
  // Partly covered pixels add their fraction, so a square moved by half a pixel still sums to its
  // true area.
  double sum = 0;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) sum += c.get(x, y).g / 255.0;
  return sum;
}

// Starts inside out, so the first inked pixel sets all four sides. With no ink, right stays below
// left. Both ends belong to the box, so its width is right - left + 1.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
};

// The default threshold of 64 takes a pixel in from about a quarter covered, which keeps faint
// fringes from widening the box.
Box ink_box(const Canvas& c, int threshold = 64) {
  Box b;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x)
      if (c.get(x, y).g >= threshold)
        b.left = std::min(b.left, x), b.right = std::max(b.right, x),
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
  return b;
}

TEST(Shapes, AreaMatchesTheGeometry) {
  struct Case {
    const char* name;
    void (*draw)(Canvas&);
    double area;
  };
  // The expected areas are plain geometry. The rounded rectangle is 20 * 10 less its four corners,
  // (4 - pi) * 9, or about 192.3; the line is its length times its width of 2, about 72.1, with
  // nothing added for its ends.
  const Case cases[] = {
      {"circle r10", [](Canvas& c) { c.fill_circle(20.3, 20.7, 10, kWhite); },
       std::numbers::pi * 100},
      {"circle r2.5", [](Canvas& c) { c.fill_circle(10, 10, 2.5, kWhite); },
       std::numbers::pi * 6.25},
      {"ring 5..9", [](Canvas& c) { c.fill_ring(20, 20, 5, 9, kWhite); },
       std::numbers::pi * (81 - 25)},
      {"half-pixel square", [](Canvas& c) {
         const PointF sq[] = {{2.5, 2.5}, {7.5, 2.5}, {7.5, 7.5}, {2.5, 7.5}};
         c.fill_polygon(sq, kWhite);
       }, 25},
      {"slanted triangle", [](Canvas& c) {
         const PointF tri[] = {{1.2, 3.1}, {30.7, 9.4}, {11.3, 35.9}};
         c.fill_polygon(tri, kWhite);
       }, 0.5 * std::abs((30.7 - 1.2) * (35.9 - 3.1) - (11.3 - 1.2) * (9.4 - 3.1))},
      {"diagonal line", [](Canvas& c) { c.line({3, 4}, {33, 24}, 2.0, kWhite); },
       2.0 * std::hypot(30, 20)},
      {"rounded rect", [](Canvas& c) { c.fill_rounded_rect(4, 4, 20, 10, 3, kWhite); },
       200 - (4 - std::numbers::pi) * 9},
      {"quarter arc band", [](Canvas& c) { c.arc(20, 20, 8, 12, 0, 90, kWhite); },
       std::numbers::pi * (144 - 64) / 4},
      {"circle half off the canvas", [](Canvas& c) { c.fill_circle(0, 20, 8, kWhite); },
       std::numbers::pi * 32},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Canvas c(40, 40);
    row.draw(c);
    // The fixed 0.3 gives small shapes some room where one percent would be too tight: an area of
    // 25 may be off by 0.55, one of 314 by about 3.4.
    EXPECT_NEAR(ink(c), row.area, row.area * 0.01 + 0.3);
  }
}

TEST(Shapes, EdgesAreAntialiasedAndInsidesExact) {
  Canvas c(10, 10);
  // The sides at 2.5 and 7.5 cut columns 2 and 7 in half, while the top at 2.0 falls between rows,
  // so row 1 stays empty and row 2 is full.
  const PointF sq[] = {{2.5, 2.0}, {7.5, 2.0}, {7.5, 8.0}, {2.5, 8.0}};
  c.fill_polygon(sq, kWhite);
  EXPECT_EQ(c.get(4, 4), kWhite);                   // inside
  EXPECT_EQ(c.get(1, 4), art::kPureBlack);          // outside
  EXPECT_NEAR(c.get(2, 4).g, 128, 1);               // half covered
  EXPECT_NEAR(c.get(7, 4).g, 128, 1);
  EXPECT_EQ(c.get(4, 1), art::kPureBlack);          // edge on a pixel boundary
  EXPECT_EQ(c.get(4, 2), kWhite);
}

TEST(Shapes, BlendOverWhatIsThere) {
  Canvas c(4, 4, Rgb{200, 0, 0});
  // All corners lie on pixel boundaries, so the polygon replaces whole pixels and leaves no mixed
  // column at x = 2.
  const PointF left_half[] = {{0, 0}, {2, 0}, {2, 4}, {0, 4}};
  c.fill_polygon(left_half, Rgb{0, 0, 200});
  EXPECT_EQ(c.get(0, 0), (Rgb{0, 0, 200}));
  EXPECT_EQ(c.get(3, 0), (Rgb{200, 0, 0}));
  // Each channel moves half way to the new colour: red goes from 200 to 100 and green from 0 to
  // 50.
  c.blend_pixel(3, 3, Rgb{0, 100, 0}, 0.5);
  EXPECT_EQ(c.get(3, 3), (Rgb{100, 50, 0}));
}

TEST(Canvas, ExactOperations) {
  Canvas c(5, 3);
  c.set(0, 1, Rgb{9, 8, 7});
  c.set(7, 7, kWhite);  // outside: ignored
  // The rectangle runs past the right edge and is clipped to columns 3 and 4 of rows 0 and 1.
  // Mirroring five columns sends x to 4 - x, so the fill ends up in columns 1 and 0 and the single
  // pixel moves from column 0 to 4.
  c.fill_rect(3, 0, 10, 2, Rgb{1, 1, 1});
  c.mirror_horizontal();
  EXPECT_EQ(c.get(4, 1), (Rgb{9, 8, 7}));
  EXPECT_EQ(c.get(0, 0), art::kMaskColour);
  EXPECT_EQ(c.get(1, 1), art::kMaskColour);
  EXPECT_EQ(c.get(2, 0), art::kPureBlack);
  c.replace(art::kMaskColour, kWhite);
  EXPECT_EQ(c.get(0, 0), kWhite);
  EXPECT_EQ(c.get(0, 2), art::kPureBlack);
}

TEST(Polar, AnglesAreClockwiseFromUp) {
  // Rows grow downwards, so straight up is a smaller y. At 135 degrees both sine and -cosine are
  // 0.7071, which puts the point to the lower right at (17.07, 17.07).
  const struct {
    double degrees;
    double x, y;
  } cases[] = {{0, 10, 0}, {90, 20, 10}, {180, 10, 20}, {-90, 0, 10}, {135, 10 + 7.0710678, 17.0710678}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.degrees);
    const PointF p = art::polar(10, 10, row.degrees, 10);
    EXPECT_NEAR(p.x, row.x, 1e-6);
    EXPECT_NEAR(p.y, row.y, 1e-6);
  }
}

TEST(Text, InkHasTheCapHeightAndIsCentred) {
  for (Font font : {Font::Sans, Font::SansBold, Font::Mono, Font::Narrow, Font::NarrowBold}) {
    SCOPED_TRACE(static_cast<int>(font));
    Canvas c(120, 60);
    c.text("HEH", 60, 30, 20, kWhite, font);
    const Box b = ink_box(c);
    // One is added because the box includes both ends. Ink in rows 20 to 39 is 20 high, and its
    // middle is (20 + 39 + 1) / 2 = 30.
    EXPECT_NEAR(b.bottom - b.top + 1, 20, 1.5);
    EXPECT_NEAR((b.top + b.bottom + 1) / 2.0, 30, 1.0);
    EXPECT_NEAR((b.left + b.right + 1) / 2.0, 60, 1.0);
    EXPECT_NEAR(b.right - b.left + 1, c.text_width("HEH", 20, font), 1.5);
  }
}

TEST(Text, RotationTurnsTheInkClockwise) {
  Canvas flat(100, 100), turned(100, 100);
  flat.text("HYD", 50, 50, 12, kWhite);
  turned.text("HYD", 50, 50, 12, kWhite, Font::SansBold, 90);
  const Box f = ink_box(flat), t = ink_box(turned);
  // A quarter turn swaps the extents: the height of the flat text becomes the width of the turned
  // one, and the other way round.
  EXPECT_NEAR(t.right - t.left, f.bottom - f.top, 1.5);
  EXPECT_NEAR(t.bottom - t.top, f.right - f.left, 1.5);
}

TEST(Text, ClockwiseTurnPutsTheStemOfAnLOnTop) {
  // An L turned a quarter clockwise: its stem (left) lies on top, its foot
  // (bottom) on the left.
  Canvas c(60, 60);
  c.text("L", 30, 30, 30, kWhite, Font::SansBold, 90);
  const Box b = ink_box(c);
  const int mid_x = (b.left + b.right) / 2, mid_y = (b.top + b.bottom) / 2;
  // Every pixel is counted twice, once for the upper or lower half of the box and once for the
  // left or right. A turn the other way would put the stem at the bottom and the foot on the
  // right, and so fail both checks.
  double top = 0, bottom = 0, left = 0, right = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      const double v = c.get(x, y).g;
      (y < mid_y ? top : bottom) += v;
      (x < mid_x ? left : right) += v;
    }
  EXPECT_GT(top, 1.5 * bottom);
  EXPECT_GT(left, 1.5 * right);
}

TEST(Text, EmptyAndBlankTextDrawNothing) {
  Canvas c(20, 20);
  c.text("", 10, 10, 8, kWhite);
  c.text("   ", 10, 10, 8, kWhite);
  EXPECT_EQ(ink(c), 0);
  // A lone space measures 0, so the width follows the ink and not the advance to the next
  // character.
  EXPECT_EQ(c.text_width(" ", 8), 0);
}

}  // namespace

namespace {

TEST(Text, Utf8AndStrayBytesBothReachTheirCharacters) {
  Canvas c(10, 10);
  // C2 B0 is the UTF-8 form of the degree sign, U+00B0. A B0 byte alone is not valid UTF-8 and
  // must be taken as the character of that number, also when it follows an ordinary digit.
  const double degree_utf8 = c.text_width("\xC2\xB0", 20);
  EXPECT_GT(degree_utf8, 2);
  EXPECT_NEAR(c.text_width("\xB0", 20), degree_utf8, 1e-9);       // a lone Latin-1 byte
  EXPECT_NEAR(c.text_width("1\xC2\xB0", 20), c.text_width("1\xB0", 20), 1e-9);
}

TEST(Shapes, ExactCircleHasTwoColoursOnly) {
  Canvas c(300, 300);
  c.fill_circle_exact(150, 150, 128, art::kMaskColour);
  int inside = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) {
      const Rgb p = c.get(x, y);
      // Any blended edge pixel would be a third colour and stop the test here.
      ASSERT_TRUE(p == art::kMaskColour || p == art::kPureBlack) << x << "," << y;
      inside += p == art::kMaskColour;
    }
  // The exact area is about 51472 pixels, so 300 allows an error of some 0.6 percent for the
  // stepped edge.
  EXPECT_NEAR(inside, std::numbers::pi * 128 * 128, 300);
  EXPECT_EQ(c.get(150, 150 - 127), art::kMaskColour);  // middle 127.5 from the centre
  EXPECT_EQ(c.get(150, 150 - 129), art::kPureBlack);
}

}  // namespace
