// The indicators' bitmaps as decoded from the module files.
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "rmi_fixture.h"

namespace {

// A module's bitmaps, decoded once per module.
class Bitmaps {
 public:
  explicit Bitmaps(const std::string& module) : module_(host_.load(rmi_test::module_path(module))) {}
  // Decodes on the first request and answers from the cache afterwards. The reference points into
  // a std::map, whose entries stay put when others are added, so a test may hold several bitmaps
  // at once. A failed decode is recorded as a test failure but does not stop the test, and
  // whatever the bitmap then holds is cached and returned.
  const raster::IndexedBitmap& get(uint32_t id) {
    auto it = cache_.find(id);
    if (it != cache_.end()) return it->second;
    raster::IndexedBitmap bitmap;
    std::string error;
    EXPECT_TRUE(module_.bitmap(id, bitmap, error)) << error;
    return cache_[id] = bitmap;
  }
  std::vector<uint32_t> ids() const { return module_.bitmap_ids(); }

 private:
  // Must stay declared before module_: members are initialised in declaration order, and module_
  // is bound to what host_.load returns.
  host::Host host_;
  host::Module& module_;
  std::map<uint32_t, raster::IndexedBitmap> cache_;
};

// Looks the pixel up row by row with no padding between rows, then drops the palette entry's top
// byte, so comparisons see colour alone. There is no bounds check; callers must keep x and y
// inside the bitmap. A result of 0 is pure black, which the tests below treat as a pixel with
// nothing drawn.
uint32_t rgb(const raster::IndexedBitmap& b, int x, int y) {
  return b.palette[b.indexes[size_t(y) * b.width + x]] & 0xFFFFFF;
}
int red(uint32_t c) { return int(c >> 16) & 255; }
int green(uint32_t c) { return int(c >> 8) & 255; }
int blue(uint32_t c) { return int(c) & 255; }
// Plain mean of the three channels, rounded down, with no weighting for the eye. Pure green
// (0,255,0) therefore scores only 85, which matters when choosing thresholds.
int brightness(uint32_t c) { return (red(c) + green(c) + blue(c)) / 3; }

// Each test loads the modules it reads and unloads them when it ends, so no
// other test meets a module left loaded.
class RmiBitmaps : public ::testing::Test {
 protected:
  // Loads a module on its first use within a test and hands back the same object after that, so
  // references obtained through get() stay valid until the fixture is destroyed.
  Bitmaps& bitmaps(const std::string& module) {
    auto& slot = loaded_[module];
    if (!slot) slot = std::make_unique<Bitmaps>(module);
    return *slot;
  }

 private:
  std::map<std::string, std::unique_ptr<Bitmaps>> loaded_;
};

TEST_F(RmiBitmaps, EveryBitmapHasItsSize) {
  struct Row {
    const char* module;
    uint32_t id;
    int width, height;
  };
  const Row rows[] = {
      {"rmivor", 0x1000, 300, 300},    {"rmivor", 0x3000, 256, 256},    {"rmivor", 0x3003, 300, 300},
      {"rmivor", 0x4000, 200, 29},     {"rmivor", 0x4100, 200, 29},     {"rmivor", 0x5000, 100, 63},
      {"rmivor", 0x5100, 37, 50},      {"rmivor", 0x5200, 37, 50},      {"rmivordme", 0x1000, 227, 278},
      {"rmivordme", 0x3000, 256, 256}, {"rmivordme", 0x3003, 165, 165}, {"rmivordme", 0x4000, 145, 21},
      {"rmivordme", 0x4100, 145, 21},  {"rmivordme", 0x5000, 69, 43},   {"rmivordme", 0x5100, 37, 50},
      {"rmivordme", 0x5200, 37, 50},   {"rmiadf", 0x1000, 300, 300},    {"rmiadf", 0x3000, 256, 256},
      {"rmiadf", 0x3003, 300, 300},    {"rmiadf", 0x4100, 200, 45},     {"rmiadf", 0x5000, 69, 43},
  };
  // Collects the ids of each module in table order. The final comparison is of whole vectors, so a
  // module fails if it holds a bitmap the table lacks, and the rows must keep the order in which
  // bitmap_ids() reports them.
  std::map<std::string, std::vector<uint32_t>> listed;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.module << " " << std::hex << row.id);
    const raster::IndexedBitmap& b = bitmaps(row.module).get(row.id);
    EXPECT_EQ(b.width, row.width);
    EXPECT_EQ(b.height, row.height);
    listed[row.module].push_back(row.id);
  }
  for (const auto& [module, ids] : listed) EXPECT_EQ(bitmaps(module).ids(), ids) << module;
}

TEST_F(RmiBitmaps, TransparentRootsArePureBlack) {
  for (const char* module : {"rmivor", "rmiadf"}) {
    SCOPED_TRACE(module);
    const raster::IndexedBitmap& b = bitmaps(module).get(0x1000);
    int coloured = 0;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) coloured += rgb(b, x, y) != 0;
    EXPECT_EQ(coloured, 0);
  }
}

TEST_F(RmiBitmaps, MasksAreDiscsOfTheStatedRadiusAndCentre) {
  struct Row {
    const char* module;
    double cx, cy, radius;
  };
  const Row rows[] = {
      {"rmivor", 150, 150, 128},
      {"rmiadf", 150, 150, 128},
      {"rmivordme", 82.5, 82.5, 82.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.module);
    const raster::IndexedBitmap& b = bitmaps(row.module).get(0x3003);
    double count = 0, sx = 0, sy = 0;
    int other_colours = 0, misplaced = 0;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) {
        const uint32_t c = rgb(b, x, y);
        // (1,1,1) looks black but differs from pure black, and that difference alone separates the
        // shown part of the mask from the rest.
        const bool shows = c == 0x010101;
        other_colours += !shows && c != 0;
        // Measures from the pixel's middle, hence the 0.5. With this convention a disc of radius
        // 82.5 centred on 82.5 exactly fills a bitmap 165 pixels wide.
        const double d = std::hypot(x + 0.5 - row.cx, y + 0.5 - row.cy);
        // Only pixels on the rim itself may go either way.
        if ((d < row.radius - 0.5 && !shows) || (d > row.radius + 0.5 && shows)) ++misplaced;
        if (shows) ++count, sx += x + 0.5, sy += y + 0.5;
      }
    EXPECT_EQ(other_colours, 0) << "only (1,1,1) and pure black";
    EXPECT_EQ(misplaced, 0);
    // Works the radius back from the area: a disc of radius 128 covers about 51472 pixels, and the
    // square root of 51472 / pi is 128. The two checks that follow compare the mean position of
    // the same pixels with the stated centre.
    EXPECT_NEAR(std::sqrt(count / M_PI), row.radius, 0.5);
    EXPECT_NEAR(sx / count, row.cx, 0.05);
    EXPECT_NEAR(sy / count, row.cy, 0.05);
  }
}

// Counts the separate bright marks met going once round the card at `radius`.
int marks_at(const raster::IndexedBitmap& card, double radius) {
  int runs = 0;
  bool last = false, first = false;
  // Steps of 0.05 degrees move about 0.11 pixel at radius 122, fine enough not to jump over a
  // mark.
  const int steps = 7200;
  for (int i = 0; i < steps; ++i) {
    const double a = 2 * M_PI * i / steps;
    // The angle runs clockwise from the top, so x takes the sine and y the negated cosine. The
    // centre is fixed at 128,128, which suits only a 256-pixel card, and the radius must stay
    // below 128 to keep inside it.
    const int x = int(std::floor(128 + radius * std::sin(a))), y = int(std::floor(128 - radius * std::cos(a)));
    const bool bright = brightness(rgb(card, x, y)) > 128;
    if (i == 0) first = bright;
    // Counts each change from dark to bright. Since last starts out false, a mark lying on step 0
    // is counted at once, and its other half is counted again near the end of the round; the
    // correction after the loop removes that second count.
    if (bright && !last) ++runs;
    last = bright;
  }
  if (first && last) --runs;  // a mark across the starting point
  return runs;
}

TEST_F(RmiBitmaps, CardsHaveMarksEveryFiveDegreesLongerEveryTen) {
  for (const char* module : {"rmivor", "rmiadf"}) {
    SCOPED_TRACE(module);
    const raster::IndexedBitmap& card = bitmaps(module).get(0x3000);
    // Radius 122 crosses both kinds of mark, giving 360 / 5 = 72. Radius 112 lies further in,
    // where only the longer marks reach, giving 360 / 10 = 36.
    EXPECT_EQ(marks_at(card, 122.0), 72);
    EXPECT_EQ(marks_at(card, 112.0), 36);
  }
}

TEST_F(RmiBitmaps, CardGrounds) {
  const raster::IndexedBitmap& vor = bitmaps("rmivor").get(0x3000);
  const uint32_t disc = rgb(vor, 128, 128), surround = rgb(vor, 0, 0);
  EXPECT_LT(brightness(disc), 30) << "near-black disc";
  EXPECT_NE(disc, 0u) << "not transparent";
  EXPECT_GT(green(surround), red(surround));
  EXPECT_LT(brightness(surround), 30) << "very dark green surround";
  const raster::IndexedBitmap& adf = bitmaps("rmiadf").get(0x3000);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{128, 128}, std::pair{255, 255}}) {
    const uint32_t c = rgb(adf, x, y);
    EXPECT_GT(red(c), 3 * std::max(green(c), blue(c))) << "dark red ground at " << x << "," << y;
    EXPECT_LT(red(c), 90);
  }
  // Both VOR modules carry the very same card and flags.
  for (uint32_t id : {0x3000u, 0x5100u, 0x5200u}) {
    const raster::IndexedBitmap& a = bitmaps("rmivor").get(id);
    const raster::IndexedBitmap& b = bitmaps("rmivordme").get(id);
    // The loop below indexes both bitmaps with the size of a, so a mismatch has to end the test
    // here instead of reading outside b.
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    int differ = 0;
    // Compares colours after the palette lookup, so two bitmaps whose palettes are ordered
    // differently still count as the same picture.
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) differ += rgb(a, x, y) != rgb(b, x, y);
    EXPECT_EQ(differ, 0) << std::hex << id;
  }
}

TEST_F(RmiBitmaps, NeedlesLieOnTheirPivotsWithTheTipToTheRight) {
  struct Row {
    const char* module;
    uint32_t id;
    int pivot_x, pivot_y;
    int leftmost_from, leftmost_to, rightmost;  // ink columns
  };
  const Row rows[] = {
      {"rmivor", 0x4000, 100, 15, 4, 12, 199},      // tail at the left, tip at the right edge
      {"rmivor", 0x4100, 100, 15, 0, 0, 199},       // line across the whole width
      {"rmivordme", 0x4000, 72, 11, 3, 9, 144},
      {"rmivordme", 0x4100, 72, 11, 0, 0, 144},
      {"rmiadf", 0x4100, 100, 23, 10, 14, 187},     // pointed ends at 12 and 188
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.module << " " << std::hex << row.id);
    const raster::IndexedBitmap& b = bitmaps(row.module).get(row.id);
    // The box starts inside out, so the first inked pixel sets all four sides.
    int top = b.height, bottom = -1, left = b.width, right = -1;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x)
        if (rgb(b, x, y) != 0) top = std::min(top, y), bottom = std::max(bottom, y),
                               left = std::min(left, x), right = std::max(right, x);
    // The first and last ink rows average to the pivot row. For pivot row 15, ink from row 5 to
    // row 25 adds up to 30. In a bitmap 29 rows high that axis is one row below the middle row,
    // 14.
    EXPECT_EQ(top + bottom, 2 * row.pivot_y) << "ink rows symmetric about the pivot row";
    EXPECT_GE(left, row.leftmost_from);
    EXPECT_LE(left, row.leftmost_to);
    EXPECT_EQ(right, row.rightmost);
    // The pivot row is the needle's axis: it holds ink at both ends of the needle.
    EXPECT_NE(rgb(b, left + 1, row.pivot_y), 0u);
    EXPECT_NE(rgb(b, right, row.pivot_y), 0u);
  }
}

TEST_F(RmiBitmaps, NeedleColours) {
  // Judges bright pixels only, and more than nine tenths of them must satisfy `is`; the rest
  // leaves room for blended edges. A bitmap with no bright pixel at all yields false.
  auto majority = [](const raster::IndexedBitmap& b, auto&& is) {
    int ink = 0, matching = 0;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) {
        const uint32_t c = rgb(b, x, y);
        if (brightness(c) < 100) continue;  // dark insides and hubs
        ++ink;
        matching += is(c);
      }
    return ink > 0 && matching > ink * 9 / 10;
  };
  auto orange = [](uint32_t c) { return red(c) > 200 && green(c) > 90 && green(c) < 180 && blue(c) < 80; };
  auto bright_green = [](uint32_t c) { return green(c) > 200 && red(c) < 120 && blue(c) < 120; };
  auto white = [](uint32_t c) { return red(c) > 200 && green(c) > 200 && blue(c) > 200; };
  EXPECT_TRUE(majority(bitmaps("rmivor").get(0x4000), orange));
  EXPECT_TRUE(majority(bitmaps("rmivor").get(0x4100), bright_green));
  EXPECT_TRUE(majority(bitmaps("rmivordme").get(0x4000), white));
  EXPECT_TRUE(majority(bitmaps("rmivordme").get(0x4100), white));
  EXPECT_TRUE(majority(bitmaps("rmiadf").get(0x4100), bright_green));
  // The double bar is hollow: nothing drawn on its axis between the bars.
  const raster::IndexedBitmap& adf = bitmaps("rmiadf").get(0x4100);
  // Row 23 is the pivot row, and the pivot test above demands ink on it near both ends. Together
  // they describe two bars that are apart at columns 60 and 100 but meet at the points.
  EXPECT_EQ(rgb(adf, 100, 23), 0u);
  EXPECT_EQ(rgb(adf, 60, 23), 0u);
}

TEST_F(RmiBitmaps, FlagsAreRedMirrorImages) {
  for (const char* module : {"rmivor", "rmivordme"}) {
    SCOPED_TRACE(module);
    const raster::IndexedBitmap& left = bitmaps(module).get(0x5100);
    const raster::IndexedBitmap& right = bitmaps(module).get(0x5200);
    int differ = 0, ink = 0, reds = 0;
    for (int y = 0; y < left.height; ++y)
      for (int x = 0; x < left.width; ++x) {
        const uint32_t c = rgb(left, x, y);
        // Column x is compared with the column equally far from the other edge: at width 37,
        // column 0 goes with column 36.
        differ += c != rgb(right, left.width - 1 - x, y);
        if (c == 0) continue;
        ++ink;
        reds += red(c) > 150 && green(c) < 60 && blue(c) < 60;
      }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(reds, ink / 2);
    // Leaning right: the top row's ink lies right of the bottom row's.
    auto ink_centre = [&](int y) {
      double sum = 0, n = 0;
      for (int x = 0; x < left.width; ++x)
        if (rgb(left, x, y) != 0) sum += x, ++n;
      return sum / n;
    };
    // Samples five rows in from the top and from row 45 of 50, and the ink must shift by more than
    // 8 columns between them. A row without ink would give 0 / 0, and the comparison with that NaN
    // fails.
    EXPECT_GT(ink_centre(5), ink_centre(left.height - 5) + 8);
  }
}

TEST_F(RmiBitmaps, WordsSitWhereStated) {
  struct Row {
    const char* module;
    int left, right, top, bottom;  // the stated ink box, inclusive
  };
  const Row rows[] = {{"rmivor", 3, 95, 16, 48}, {"rmivordme", 2, 65, 11, 32}, {"rmiadf", 0, 67, 9, 32}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.module);
    const raster::IndexedBitmap& b = bitmaps(row.module).get(0x5000);
    int top = b.height, bottom = -1, left = b.width, right = -1, coloured = 0;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) {
        const uint32_t c = rgb(b, x, y);
        if (brightness(c) < 128) continue;
        // White and grey have nearly equal red and blue, so a gap above 20 marks a tinted pixel.
        coloured += std::abs(red(c) - blue(c)) > 20;
        top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
      }
    EXPECT_EQ(coloured, 0) << "white letters";
    // The box is held by its centre and its limits, not by exact edges, so small differences in
    // letter shape pass. For rmivor the stated columns 3 to 95 allow ink from 2 to 96, centred
    // within 1.5 of 49.
    EXPECT_NEAR((left + right) / 2.0, (row.left + row.right) / 2.0, 1.5);
    EXPECT_NEAR((top + bottom) / 2.0, (row.top + row.bottom) / 2.0, 1.5);
    EXPECT_GE(left, row.left - 1);
    EXPECT_LE(right, row.right + 1);
    EXPECT_GE(top, row.top - 1);
    EXPECT_LE(bottom, row.bottom + 1);
    // Stops a word that is centred but too small: for rmivor, 92 * 8 / 10 is 73, so the ink must
    // span more than 73 columns.
    EXPECT_GT(right - left, (row.right - row.left) * 8 / 10);
  }
}

TEST_F(RmiBitmaps, BezelFrameFaceAndLabels) {
  const raster::IndexedBitmap& b = bitmaps("rmivordme").get(0x1000);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{226, 0}, std::pair{0, 277}, std::pair{226, 277}})
    EXPECT_EQ(rgb(b, x, y), 0u) << "pure black around the frame at " << x << "," << y;
  // One point near the middle of each side, six or seven pixels in from the edge of the 227 by 278
  // bitmap.
  for (auto [x, y] : {std::pair{7, 140}, std::pair{219, 140}, std::pair{113, 7}, std::pair{113, 271}}) {
    const uint32_t c = rgb(b, x, y);
    EXPECT_GT(blue(c), red(c) + 15) << "blue-grey frame at " << x << "," << y;
    EXPECT_GT(brightness(c), 60);
  }
  for (auto [x, y] : {std::pair{113, 20}, std::pair{113, 255}, std::pair{40, 150}}) {
    const uint32_t c = rgb(b, x, y);
    EXPECT_NE(c, 0u);
    EXPECT_LT(brightness(c), 50) << "dark face at " << x << "," << y;
  }
  EXPECT_LT(brightness(rgb(b, 113, 55)), brightness(rgb(b, 113, 20))) << "darker window band";
  // Rounded at the bottom: frame beside the card's lower rim, face below its centre.
  EXPECT_GT(blue(rgb(b, 25, 255)), red(rgb(b, 25, 255)) + 15);
  EXPECT_LT(brightness(rgb(b, 113, 262)), 50);
  struct Label {
    int left, right;
  };
  for (Label label : {Label{43, 82}, Label{146, 186}}) {
    SCOPED_TRACE(label.left);
    int white = 0, outside = 0;
    for (int y = 60; y < 86; ++y)
      for (int x = label.left - 8; x <= label.right + 8; ++x) {
        const bool w = brightness(rgb(b, x, y)) > 180;
        const bool inside = x >= label.left - 1 && x <= label.right + 1 && y >= 71 && y <= 82;
        if (w && inside) ++white;
        if (w && !inside) ++outside;
      }
    EXPECT_GT(white, 60);
    EXPECT_EQ(outside, 0);
  }
}

}  // namespace
