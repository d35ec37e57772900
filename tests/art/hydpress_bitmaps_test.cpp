// The hydraulic gauge's dial and needle, checked by measurable facts.
#include <gtest/gtest.h>

#include <cmath>

#include "art/resource_list.h"

namespace {

// Paints the dial and the needle from their recipes and probes chosen pixels, sorting each into a
// coarse colour class instead of comparing with a stored image. Points on the dial's scale are
// given as an angle and a radius, which dial_at turns into a pixel; the needle is probed in plain
// coordinates. Each call of paint runs the recipe afresh, and an unknown id fails the test and
// yields an empty bitmap.
art::Bitmap8 paint(uint32_t id) {
  for (const art::BitmapRecipe& r : module_bitmaps())
    if (r.id == id) return r.make();
  ADD_FAILURE() << "no bitmap " << id;
  return {};
}

bool black(art::Rgb c) { return c == art::kPureBlack; }
// Pure black is shut out on purpose, so a hole in the disc fails instead of passing as very dark.
bool near_black(art::Rgb c) { return !black(c) && std::max({c.r, c.g, c.b}) <= 40; }
// The weakest channel decides, so a strongly tinted colour does not pass however bright its other
// channels are.
bool whiteish(art::Rgb c) { return std::min({c.r, c.g, c.b}) >= 170; }
// The limit of 12 on the spread between channels keeps tints out: (60,64,70) passes with a spread
// of 10, (60,64,80) fails with 20.
bool dark_grey(art::Rgb c) {
  return !black(c) && std::max({c.r, c.g, c.b}) <= 120 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) <= 12;
}
// Blue must lie strictly below green, so neutral white and grey fail: (230,220,180) passes,
// (230,230,230) does not.
bool cream(art::Rgb c) { return c.r >= 200 && c.r >= c.g && c.g > c.b && c.b >= 120; }

// The dial pixel at `radius` from the centre (125,126) in the direction
// `degrees` clockwise from straight up.
art::Rgb dial_at(const art::Bitmap8& dial, double degrees, double radius) {
  // The added half starts from the middle of the centre pixel, and the cosine is subtracted
  // because rows grow downwards. At 0 degrees and radius 97 this gives x = 125 and y = floor(29.5)
  // = 29.
  const double a = degrees * M_PI / 180;
  return dial.colour(int(std::floor(125.5 + radius * std::sin(a))),
                     int(std::floor(126.5 - radius * std::cos(a))));
}

TEST(HydraulicBitmaps, SizesAndPalettes) {
  const struct {
    uint32_t id;
    int w, h;
  } cases[] = {{0x1000, 250, 251}, {0x2000, 131, 16}};
  // The recipe count must match too, so a bitmap added to the module fails here until it gets a
  // row.
  ASSERT_EQ(module_bitmaps().size(), std::size(cases));
  for (const auto& row : cases) {
    SCOPED_TRACE(row.id);
    const art::Bitmap8 b = paint(row.id);
    EXPECT_EQ(b.width, row.w);
    EXPECT_EQ(b.height, row.h);
    EXPECT_LE(b.palette.size(), 256u);
    EXPECT_EQ(b.pixels.size(), size_t(row.w) * row.h);
  }
}

TEST(HydraulicBitmaps, DialPixels) {
  const art::Bitmap8 dial = paint(0x1000);
  // Outside the disc the colour must be exactly black, inside it must not be. The pixel (125,10)
  // lies 116 from the centre and is surround; (125,230) lies 104 away and is disc.
  const struct {
    const char* name;
    int x, y;
    bool (*is)(art::Rgb);
  } cases[] = {
      {"surround top left", 0, 0, black},
      {"surround bottom right", 249, 250, black},
      {"surround above the disc", 125, 10, black},
      {"surround left of the disc", 10, 126, black},
      {"surround lower left", 40, 215, black},
      {"disc centre", 125, 126, near_black},
      {"disc left of the centre", 90, 126, near_black},
      {"disc right of the centre", 160, 110, near_black},
      {"disc near the edge below", 125, 230, near_black},
      {"calibration pixel on the 0 mark", 51, 200, whiteish},
      {"calibration pixel on the 2 mark", 124, 24, whiteish},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const art::Rgb c = dial.colour(row.x, row.y);
    EXPECT_TRUE(row.is(c)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(HydraulicBitmaps, EveryDiscPixelIsNotPureBlack) {
  const art::Bitmap8 dial = paint(0x1000);
  for (int y = 0; y < 251; ++y) {
    for (int x = 0; x < 250; ++x) {
      // Distances run between whole pixel coordinates, and the strict limit of 107 leaves pixels
      // at or beyond that radius unchecked.
      if (std::hypot(x - 125, y - 126) < 107.0) {
        ASSERT_FALSE(black(dial.colour(x, y))) << x << "," << y;
      }
    }
  }
}

TEST(HydraulicBitmaps, MarksLieEvery675DegreesFrom135Left) {
  const art::Bitmap8 dial = paint(0x1000);
  // A scale value v lies at -135 + 67.5 * v degrees, so 2.5 is at 33.75 and 3.9 at 128.25. The
  // length of a mark is tested by radius: a whole mark still shows at 90, a half mark shows at 101
  // but not at 90, and a minor mark shows at 102 but not at 96.
  const struct {
    const char* name;
    double degrees, radius;
    bool (*is)(art::Rgb);
  } cases[] = {
      {"mark 0 at 135 left", -135.0, 97, whiteish},
      {"mark 2 straight up", 0.0, 97, whiteish},
      {"mark 4 at 135 right", 135.0, 97, whiteish},
      {"whole mark 1 is long", -67.5, 90, whiteish},
      {"half mark 2.5 is short", 33.75, 90, near_black},
      {"half mark 2.5", 33.75, 101, whiteish},
      {"minor mark 0.1", -128.25, 102, whiteish},
      {"minor mark 3.9", 128.25, 102, whiteish},
      {"minor mark 0.1 is shorter still", -128.25, 96, near_black},
      {"gap between 0 and 0.1", -131.625, 102, near_black},
      {"gap between 1.9 and 2", -3.375, 102, near_black},
      {"no scale below the dial", 180.0, 100, near_black},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const art::Rgb c = dial_at(dial, row.degrees, row.radius);
    EXPECT_TRUE(row.is(c)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(HydraulicBitmaps, HalfMarksAreWiderThanMinorMarks) {
  const art::Bitmap8 dial = paint(0x1000);
  // Lit pixels across a mark, along the arc at radius 102.
  auto width = [&](double degrees) {
    int lit = 0;
    // Counts samples, not distinct pixels: at radius 102 a step of 0.05 degrees is about 0.09
    // pixel, so one pixel is hit about eleven times and the margin of 10 below is close to one
    // pixel. The window of 2.5 degrees either side stays clear of the next mark, 6.75 degrees
    // away.
    for (double d = -2.5; d <= 2.5; d += 0.05)
      lit += whiteish(dial_at(dial, degrees + d, 102));
    return lit;
  };
  EXPECT_GT(width(-101.25), width(-94.5) + 10);  // 0.5 against 0.6
  EXPECT_GT(width(0.0), width(6.75) + 10);       // 2 against 2.1
}

TEST(HydraulicBitmaps, NumeralsAndLegendInk) {
  const art::Bitmap8 dial = paint(0x1000);
  // The right and bottom bounds are exclusive, so the boxes for HYDRAULIC and PRESSURE, which meet
  // at row 166, share no pixel.
  auto lit_in = [&](int x0, int y0, int x1, int y1) {
    int lit = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) lit += whiteish(dial.colour(x, y));
    return lit;
  };
  const struct {
    const char* name;
    double degrees;
  } numerals[] = {{"0", -135}, {"1", -67.5}, {"2", 0}, {"3", 67.5}, {"4", 135}};
  for (const auto& row : numerals) {
    SCOPED_TRACE(row.name);
    const double a = row.degrees * M_PI / 180;
    // The numerals are sought in a box of 16 by 16 pixels around radius 71. For "2" at 0 degrees
    // the box is centred on (125,55).
    const int x = int(125.5 + 71 * std::sin(a)), y = int(126.5 - 71 * std::cos(a));
    EXPECT_GT(lit_in(x - 8, y - 8, x + 8, y + 8), 20);
  }
  // Three lines of lettering below the centre, none above it.
  EXPECT_GT(lit_in(85, 150, 166, 166), 60);   // HYDRAULIC
  EXPECT_GT(lit_in(85, 166, 166, 180), 60);   // PRESSURE
  EXPECT_GT(lit_in(105, 181, 146, 196), 30);  // PSI
  EXPECT_EQ(lit_in(80, 80, 170, 124), 0);
}

TEST(HydraulicBitmaps, NeedlePixels) {
  const art::Bitmap8 needle = paint(0x2000);
  // The needle points right, with its pivot at (38,7) and its tip in the last column. There row 7
  // is painted while rows 5 and 10 are black, which holds the tip to a few rows.
  const struct {
    const char* name;
    int x, y;
    bool (*is)(art::Rgb);
  } cases[] = {
      {"tip", 130, 7, [](art::Rgb c) { return !black(c); }},
      {"pivot", 38, 7, [](art::Rgb c) { return !black(c); }},
      {"hub beside the pivot", 38, 10, dark_grey},
      {"counterweight end", 3, 7, dark_grey},
      {"counterweight bar", 25, 7, dark_grey},
      {"pointer near the hub", 50, 7, cream},
      {"pointer halfway", 85, 7, cream},
      {"above the tip", 130, 5, black},
      {"below the tip", 130, 10, black},
      {"left edge", 0, 7, black},
      {"top left", 0, 0, black},
      {"bottom right", 130, 15, black},
      {"above the pointer", 85, 2, black},
      {"below the counterweight", 10, 14, black},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const art::Rgb c = needle.colour(row.x, row.y);
    EXPECT_TRUE(row.is(c)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(HydraulicBitmaps, NeedleIsSymmetricAboutItsAxis) {
  // Rows 7 - d and 7 + d mirror each other about the axis through the middle
  // of the pivot's row; row 15 has no partner and stays black.
  const art::Bitmap8 needle = paint(0x2000);
  for (int x = 0; x < 131; ++x) ASSERT_TRUE(black(needle.colour(x, 15))) << x;
  // Offsets 1 to 7 pair rows 6 and 8 out to rows 0 and 14; row 7 is the axis and is its own mirror
  // image.
  for (int d = 1; d < 8; ++d)
    for (int x = 0; x < 131; ++x) {
      const art::Rgb a = needle.colour(x, 7 - d), b = needle.colour(x, 7 + d);
      // A difference of up to 6 levels is accepted, so mirrored pixels may use slightly different
      // palette entries.
      ASSERT_NEAR(a.r, b.r, 6) << x << " row offset " << d;
      ASSERT_NEAR(a.g, b.g, 6) << x << " row offset " << d;
    }
}

}  // namespace
