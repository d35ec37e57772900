// The control-surface position indicator, loaded from its module file through
// the host: readout texts, where the sliders land in the picture, the bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"

namespace {

constexpr uint32_t kReadoutToken = 319;
constexpr uint32_t kOrange = 0xFFFF8000, kWhite = 0xFFFFFFFF;

// Loads the module and places one gauge afresh for each test. The pointers refer to things reached
// through host_, so they are of use only while it lives.
class SurfaceInd : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = &host_.load(GAUGESET_MODULE_DIR "/surfaceind.so");
    gauge_ = &host_.place(*module_);
    // The tree is a chain; the two readouts are its last two elements.
    std::vector<ElementHeader*> chain;
    // Only the first child is followed, which is enough for a chain; a null child list or a null
    // first entry ends the walk. The length is asserted before chain[7] and chain[8] are read.
    for (ElementHeader* e = gauge_->root(); e; e = e->children ? e->children[0] : nullptr)
      chain.push_back(e);
    ASSERT_EQ(chain.size(), 9u);
    readout_right_ = chain[7];
    readout_left_ = chain[8];
  }

  // Searches the values anew on every call, so it gives the state after the latest cycle. An
  // element that is not found fails the test but still returns an empty view, so the caller
  // carries on.
  host::ElementView view(ElementHeader* element) const {
    for (const host::ElementView& v : gauge_->element_values())
      if (v.element == element) return v;
    ADD_FAILURE() << "element not in the views";
    return {};
  }

  // A token change reaches the picture and the element values only through a cycle, so the two
  // steps belong together in this order.
  void show(uint32_t token, double value) {
    host_.variables().set(token, value);
    gauge_->cycle();
  }

  // Rows of column x (or columns of row y) where the picture is orange.
  std::set<int> orange_rows(int x) const {
    std::set<int> rows;
    const raster::Image& p = gauge_->picture();
    for (int y = 0; y < p.height; ++y)
      if (p.at(x, y) == kOrange) rows.insert(y);
    return rows;
  }
  // Both ends are inclusive, and 97 is the last column of the 98-pixel face. A narrower window
  // keeps other orange parts on the same row out of the result.
  std::set<int> orange_columns(int y, int from = 0, int to = 97) const {
    std::set<int> columns;
    const raster::Image& p = gauge_->picture();
    for (int x = from; x <= to; ++x)
      if (p.at(x, y) == kOrange) columns.insert(x);
    return columns;
  }

  host::Host host_;
  host::Module* module_ = nullptr;
  host::Gauge* gauge_ = nullptr;
  ElementHeader* readout_left_ = nullptr;
  ElementHeader* readout_right_ = nullptr;
};

// The readout shows token / 327.68 rounded, with halves going away from zero: 4096 gives 12.5 and
// "+13", 163 gives 0.497 and "+00", 164 gives 0.5005 and "+01". Near zero the sign is dropped: 65
// gives 0.198 and a blank, while 66 gives 0.201 and a plus.
TEST_F(SurfaceInd, ReadoutTable) {
  struct Row {
    double token;
    const char* text;
  };
  const Row rows[] = {
      {0, " 00"},      {65, " 00"},     {66, "+00"},     {-65, " 00"},    {-66, "-00"},
      {163, "+00"},    {164, "+01"},    {-164, "-01"},   {4096, "+13"},   {-4096, "-13"},
      {20480, "+63"},  {12288, "+38"},  {16383, "+50"},  {-16384, "-50"}, {32604, "+99"},
      {-32604, "-99"}, {1000, "+03"},   {-12288, "-38"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("token 319 = " + std::to_string(row.token));
    show(kReadoutToken, row.token);
    // Dividing here just as the gauge is expected to lets the values be compared exactly, with no
    // tolerance.
    const double v = row.token / 327.68;
    for (ElementHeader* readout : {readout_left_, readout_right_}) {
      const host::ElementView shown = view(readout);
      EXPECT_EQ(shown.text, row.text);
      EXPECT_EQ(shown.value, v) << "returns v, not the rounded number";
    }
  }
}

TEST_F(SurfaceInd, ReturnsTheUnroundedValue) {
  show(kReadoutToken, 4096);
  EXPECT_EQ(view(readout_left_).value, 12.5);
  show(kReadoutToken, 1000);
  EXPECT_EQ(view(readout_right_).value, 3.0517578125);
}

// A token value whose quotient by 327.68 is exactly `v`.
double token_for(double v) {
  // The product is rounded, so dividing it again may miss v by a last bit. The loop moves to the
  // neighbouring double, up when the quotient is too small and down when it is too large, for at
  // most 64 steps. If none of them hits v, the check after the loop fails the test.
  double token = v * 327.68;
  for (int step = 0; step < 64 && token / 327.68 != v; ++step)
    token = std::nextafter(token, token / 327.68 < v ? INFINITY : -INFINITY);
  EXPECT_EQ(token / 327.68, v);
  return token;
}

// Texts no branch of the plain algorithm would write, or that would need four
// characters. Each row starts from "+13" so a stale text would show.
TEST_F(SurfaceInd, EdgeReadoutsAlwaysWriteAThreeCharacterText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* name;
    double token;
    const char* text;
  };
  // At exactly 0.2 either way the sign is still blank, so the limit itself belongs to the unsigned
  // side. Token 32605 gives 99.503, which would round to 100 and need four characters with its
  // sign, so the text is held at 99; infinities end there too, and NaN gets dashes.
  const Row rows[] = {
      {"v exactly 0.2", token_for(0.2), " 00"},
      {"v exactly -0.2", token_for(-0.2), " 00"},
      {"NaN", nan, "---"},
      {"99.5 (32605)", 32605, "+99"},
      {"-99.5 (-32605)", -32605, "-99"},
      {"100 (32768)", 32768, "+99"},
      {"-100 (-32768)", -32768, "-99"},
      {"huge", 1e300, "+99"},
      {"-huge", -1e300, "-99"},
      {"+inf", inf, "+99"},
      {"-inf", -inf, "-99"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    show(kReadoutToken, 4096);
    show(kReadoutToken, row.token);
    EXPECT_EQ(view(readout_left_).text, row.text);
    EXPECT_EQ(view(readout_right_).text, row.text);
  }
}

// Tokens set along the way stay set, so each check sees all the earlier moves as well. That is why
// rows 33 to 35, the stab bracket after its move, turn up again in the aileron checks.
TEST_F(SurfaceInd, SlidersLandOnTheirMarks) {
  gauge_->cycle();
  // At rest.
  EXPECT_EQ(orange_columns(10, 30, 66), (std::set<int>{47, 48, 49})) << "rudder over column 48";
  // Column 39 runs through the left arm of the stab bracket (rows 42 to 44) and through the left
  // aileron pointer (rows 69 to 71). Column 56 does the same on the other side.
  EXPECT_EQ(orange_rows(39), (std::set<int>{42, 43, 44, 69, 70, 71})) << "stab and left aileron";
  EXPECT_EQ(orange_rows(56), (std::set<int>{42, 43, 44, 69, 70, 71})) << "stab and right aileron";

  show(315, 15000);  // 24 pixels right: over the rightmost RUD mark
  EXPECT_EQ(orange_columns(10, 30, 90), (std::set<int>{71, 72, 73}));
  EXPECT_EQ(gauge_->picture().at(72, 14), kWhite);

  show(310, 15000);  // 9 pixels up: on the top STAB mark
  // The stab bracket is 21 wide and starts at column 38. Its gap, bitmap columns 4 to 16, falls on
  // 42 to 54, which leaves 38 to 41 and 55 to 58 orange.
  EXPECT_EQ(orange_columns(34, 30, 66), (std::set<int>{38, 39, 40, 41, 55, 56, 57, 58}));
  EXPECT_EQ(orange_rows(40).count(34), 1u);
  EXPECT_EQ(orange_rows(40).count(36), 0u);

  show(312, 15000);  // 12 pixels: left pointer down, right pointer up, on the end marks
  // The left pointer's middle row goes from 70 to 70 + 12 = 82 while the right one goes to 70 - 12
  // = 58. One token drives both in opposite directions, so a negative value swaps them.
  EXPECT_EQ(orange_rows(38), (std::set<int>{33, 34, 35, 81, 82, 83})) << "left on row 82";
  EXPECT_EQ(orange_rows(57), (std::set<int>{33, 34, 35, 57, 58, 59})) << "right on row 58";

  show(312, -15000);
  EXPECT_EQ(orange_rows(38).count(58), 1u) << "left pointer up on row 58";
  EXPECT_EQ(orange_rows(57).count(82), 1u) << "right pointer down on row 82";
}

TEST_F(SurfaceInd, SpoilerBracketsRiseWithTheirTokens) {
  gauge_->cycle();
  // Each spoiler bracket is 17 wide, from column 7 and from column 73, with arms of 4 pixels
  // around a gap of 9.
  EXPECT_EQ(orange_columns(69, 0, 30), (std::set<int>{7, 8, 9, 10, 20, 21, 22, 23}));
  EXPECT_EQ(orange_columns(69, 66, 97), (std::set<int>{73, 74, 75, 76, 86, 87, 88, 89}));
  show(326, 10000);  // 24 pixels up
  // At rest the bracket covers rows 68 to 70, so 24 pixels up puts it on 44 to 46. Token 326 moves
  // the left bracket alone and 327 the right one.
  EXPECT_EQ(orange_rows(8), (std::set<int>{44, 45, 46}));
  EXPECT_EQ(orange_rows(74), (std::set<int>{68, 69, 70})) << "the right one stays";
  show(327, 10000);
  EXPECT_EQ(orange_rows(74), (std::set<int>{44, 45, 46}));
}

// The top byte of a pixel is its alpha, and 0 means nothing was drawn there. The bitmaps mark such
// places with pure black, so a gap lets through whatever lies behind it: a white mark where the
// face has one, nothing where the face is black too.
TEST_F(SurfaceInd, BracketGapsAreTransparent) {
  gauge_->cycle();
  const raster::Image& p = gauge_->picture();
  EXPECT_EQ(p.at(48, 43) >> 24, 0u) << "stab gap shows what is behind";
  EXPECT_EQ(p.at(43, 43), kWhite) << "middle STAB mark seen through the gap";
  EXPECT_EQ(p.at(12, 69), kWhite) << "left spoiler wall seen through its bracket";
  EXPECT_EQ(p.at(84, 69), kWhite) << "right spoiler wall seen through its bracket";
  EXPECT_EQ(p.at(5, 5) >> 24, 0u) << "black face is transparent";
}

// The readout token is set so that there would be something to draw; with the key present even the
// face is missing, and every pixel keeps alpha 0.
TEST_F(SurfaceInd, FailureKeyOneBlanksEveryElement) {
  host_.failures().insert(1);
  show(kReadoutToken, 4096);
  for (uint32_t pixel : gauge_->picture().pixels) ASSERT_EQ(pixel >> 24, 0u);
}

// ---- bitmaps ------------------------------------------------------------------
class SurfaceBitmaps : public ::testing::Test {
 protected:
  raster::IndexedBitmap load(uint32_t id) {
    raster::IndexedBitmap bitmap;
    std::string error;
    EXPECT_TRUE(module_.bitmap(id, bitmap, error)) << error;
    return bitmap;
  }
  // The indexes lie row after row with no padding, so pixel (x, y) is at y * width + x. An index
  // beyond the palette throws instead of reading past its end.
  static uint32_t colour(const raster::IndexedBitmap& b, int x, int y) {
    return b.palette.at(b.indexes[size_t(y) * b.width + x]);
  }
  host::Module module_{GAUGESET_MODULE_DIR "/surfaceind.so"};
};

TEST_F(SurfaceBitmaps, MovingParts) {
  struct Row {
    uint32_t id;
    int width, height;
    std::vector<std::pair<int, int>> gaps;  // pure-black column ranges
  };
  const Row rows[] = {
      {0x1000, 3, 4, {}},
      {0x1500, 17, 3, {{4, 12}}},
      {0x2000, 21, 3, {{4, 16}}},
      {0x2500, 4, 3, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("bitmap " + std::to_string(row.id));
    const raster::IndexedBitmap b = load(row.id);
    ASSERT_EQ(b.width, row.width);
    ASSERT_EQ(b.height, row.height);
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) {
        bool gap = false;
        // Both ends of a gap count as black: {4, 12} in the 17-wide piece is 9 columns, with 4
        // orange ones on either side.
        for (auto [from, to] : row.gaps) gap = gap || (x >= from && x <= to);
        EXPECT_EQ(colour(b, x, y), gap ? 0x000000u : 0xFF8000u) << "(" << x << "," << y << ")";
      }
  }
}

TEST_F(SurfaceBitmaps, FaceScalesAndTubes) {
  const raster::IndexedBitmap face = load(0xFF);
  ASSERT_EQ(face.width, 98);
  ASSERT_EQ(face.height, 95);
  std::set<uint32_t> colours;
  for (uint8_t i : face.indexes) colours.insert(face.palette.at(i));
  // Comparing whole sets fails on an extra colour as well as on a missing one, so a shade near
  // black, which would not be transparent, is caught.
  EXPECT_EQ(colours, (std::set<uint32_t>{0x000000, 0xFFFFFF, 0xAAAAAA}));

  auto white_in_row = [&](int y, int from, int to) {
    std::set<int> xs;
    for (int x = from; x <= to; ++x)
      if (colour(face, x, y) == 0xFFFFFF) xs.insert(x);
    return xs;
  };
  auto white_in_column = [&](int x, int from, int to) {
    std::set<int> ys;
    for (int y = from; y <= to; ++y)
      if (colour(face, x, y) == 0xFFFFFF) ys.insert(y);
    return ys;
  };
  // The middle mark is at 48 and the others are 8 apart, three to a side, so the outermost is 24
  // pixels away, as far as the rudder slider travels in the slider test.
  const std::set<int> rud_marks = {24, 32, 40, 48, 56, 64, 72};
  EXPECT_EQ(white_in_row(14, 0, 97), rud_marks);
  EXPECT_EQ(white_in_row(15, 0, 97), rud_marks);
  EXPECT_TRUE(white_in_row(13, 0, 97).empty());
  EXPECT_TRUE(white_in_row(16, 0, 97).empty());

  // STAB marks every 3 rows from 34 to 52, AIL from 58 to 82, between rails.
  for (int y = 34; y <= 82; ++y) {
    // Rows 53 to 57 lie between the two scales and are not checked.
    if (y > 52 && y < 58) continue;
    SCOPED_TRACE("scale row " + std::to_string(y));
    // On row 43, 43 - 34 = 9 divides by 3, so three pixels are white at each rail; on row 44 only
    // the rails at columns 43 and 53 are.
    const bool mark = (y <= 52 ? y - 34 : y - 58) % 3 == 0;
    EXPECT_EQ(white_in_row(y, 40, 56),
              mark ? (std::set<int>{43, 44, 45, 51, 52, 53}) : (std::set<int>{43, 53}));
  }
  EXPECT_TRUE(white_in_row(33, 40, 56).empty());
  EXPECT_TRUE(white_in_row(83, 40, 56).empty());

  // Spoiler tubes: the left one and its mirror about column 48.
  for (bool right : {false, true}) {
    SCOPED_TRACE(right ? "right tube" : "left tube");
    // Reflects about column 48, so 12 becomes 84. Applying it twice gives x back, which lets the
    // hatch check below use it to turn a right-hand column into its left-hand twin.
    auto m = [&](int x) { return right ? 96 - x : x; };
    for (int x : {10, 11, 12, 18, 19, 20}) EXPECT_EQ(colour(face, m(x), 27), 0xFFFFFFu) << x;
    EXPECT_EQ(colour(face, m(9), 27), 0u);
    EXPECT_EQ(colour(face, m(21), 27), 0u);
    EXPECT_EQ(white_in_column(m(12), 26, 80), white_in_column(m(18), 26, 80));
    EXPECT_EQ(*white_in_column(m(12), 26, 80).begin(), 27);
    EXPECT_EQ(*white_in_column(m(12), 26, 80).rbegin(), 72);
    // First row 27, last row 72 and 72 - 27 + 1 = 46 white pixels together prove that the wall has
    // no break.
    EXPECT_EQ(white_in_column(m(12), 26, 80).size(), 46u);
    for (int y : {31, 41, 72})
      for (int x = 12; x <= 18; ++x) EXPECT_EQ(colour(face, m(x), y), 0xFFFFFFu) << x << "," << y;
    // Goes over the whole half of the face, not just the hatched box, so a grey pixel astray
    // anywhere in these rows fails. The count makes sure that the loop did not pass for want of
    // any hatch.
    int hatch = 0;
    for (int y = 25; y <= 80; ++y)
      for (int x = 0; x < 98; ++x)
        if (colour(face, x, y) == 0xAAAAAA && (right ? x > 48 : x < 48)) {
          ++hatch;
          const int lx = m(x);
          EXPECT_TRUE(lx >= 15 && lx <= 18 && y >= 64 && y <= 71) << "hatch at " << x << "," << y;
        }
    EXPECT_GT(hatch, 8);
  }
}

TEST_F(SurfaceBitmaps, FaceLetteringInItsPlaces) {
  const raster::IndexedBitmap face = load(0xFF);
  struct Row {
    const char* name;
    int left, top, right, bottom;
  };
  const Row rows[] = {
      {"RUD", 43, 17, 53, 20},  {"SPL left", 11, 21, 19, 24}, {"SPL right", 77, 21, 85, 24},
      {"STAB", 42, 28, 54, 31}, {"AIL", 44, 85, 52, 88},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The start values lie outside the face, so a box without any white pixel keeps them and
    // fails. The search goes one pixel beyond the expected box on each side, so lettering that is
    // one pixel too large shows up as well as lettering that is too small.
    int left = 1000, top = 1000, right = -1, bottom = -1;
    for (int y = row.top - 1; y <= row.bottom + 1; ++y)
      for (int x = row.left - 1; x <= row.right + 1; ++x)
        if (colour(face, x, y) == 0xFFFFFF) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_EQ(left, row.left);
    EXPECT_EQ(top, row.top);
    EXPECT_EQ(right, row.right);
    EXPECT_EQ(bottom, row.bottom);
  }
}

}  // namespace
