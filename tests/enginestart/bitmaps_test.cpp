// The engine start panel's bitmaps as the module carries them, checked by
// measurable facts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/host.h"
#include "host/module.h"

namespace {

constexpr uint32_t kUnlit = 0xF1F2EE;  // (241,242,238)
constexpr uint32_t kLit = 0xFDFEE3;    // (253,254,227)
constexpr uint32_t kWhite = 0xFFFFFF;
// Position n of this table goes with position n of kDegrees, so the two must keep the same order.
constexpr uint32_t kKnobIds[4] = {0x1103, 0x1106, 0x1109, 0x110C};
constexpr double kDegrees[4] = {-45, 0, 45, 80};  // GRD, OFF, LOW IGN, FLT, clockwise from up

// gtest builds a new fixture for each test, so each one loads the module into a host of its own.
// The tests fetch bitmaps by resource id and read their pixels through the palette as 0xRRGGBB.
class StartBitmaps : public ::testing::Test {
 protected:
  void SetUp() override { module_ = &host_.load(GAUGESET_MODULE_DIR "/enginestart.so"); }
  // EXPECT is used since ASSERT cannot stand in a function that returns a value. After a failed
  // load the test goes on with b as the call left it.
  raster::IndexedBitmap bitmap(uint32_t id) {
    raster::IndexedBitmap b;
    std::string error;
    EXPECT_TRUE(module_->bitmap(id, b, error)) << id << ": " << error;
    return b;
  }
  // Rows lie one after another with no padding, so the index is y * width + x. Nothing checks the
  // range: x and y must lie inside the bitmap.
  static uint32_t at(const raster::IndexedBitmap& b, int x, int y) {
    return b.palette[b.indexes[size_t(y) * b.width + x]];
  }
  // Zero degrees is up and angles grow clockwise; cosine is subtracted because rows count
  // downwards. Around (35, 35.5) at 45 degrees and radius 24 the point is about (51.97, 18.53),
  // which is pixel (51, 18).
  static uint32_t at_polar(const raster::IndexedBitmap& b, double cx, double cy, double degrees, double r) {
    const double a = degrees * M_PI / 180;
    return at(b, int(std::floor(cx + r * std::sin(a))), int(std::floor(cy - r * std::cos(a))));
  }
  // Ink box (non-black pixels) within a region: {x0, x1, y0, y1}, inclusive.
  static std::array<int, 4> ink(const raster::IndexedBitmap& b, int x0, int x1, int y0, int y1) {
    // The box starts inside out, so the first inked pixel sets all four edges. A region without
    // ink returns it unchanged, as {x1, x0, y1, y0}.
    std::array<int, 4> box{x1, x0, y1, y0};
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (at(b, x, y) != 0) box = {std::min(box[0], x), std::max(box[1], x), std::min(box[2], y), std::max(box[3], y)};
    return box;
  }

  host::Host host_;
  host::Module* module_ = nullptr;
};

TEST_F(StartBitmaps, Sizes) {
  struct {
    uint32_t id;
    int w, h;
  } rows[] = {{0x1000, 280, 120}, {0x1003, 280, 120}, {0x1103, 70, 71},
              {0x1106, 70, 71},   {0x1109, 70, 71},   {0x110C, 70, 71}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    raster::IndexedBitmap b = bitmap(row.id);
    EXPECT_EQ(b.width, row.w);
    EXPECT_EQ(b.height, row.h);
  }
}

TEST_F(StartBitmaps, LitFaceIsTheFaceInWarmerColours) {
  raster::IndexedBitmap face = bitmap(0x1000), lit = bitmap(0x1003);
  ASSERT_EQ(face.indexes, lit.indexes) << "pixel for pixel the same";
  ASSERT_EQ(face.palette.size(), lit.palette.size());
  for (size_t i = 0; i < face.palette.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const uint32_t f = face.palette[i], l = lit.palette[i];
    EXPECT_EQ(f == 0, l == 0) << "black stays black";
    EXPECT_EQ(f == kUnlit, l == kLit) << "the lettering colour";
    // Shades whose lit red is below 40 are left out of both colour checks.
    if ((l >> 16) >= 40) {
      EXPECT_GT(l & 0xFF0000, (l & 0xFF) << 16) << "lit shades are warm: red over blue";
      // The lettering colour sits right on this limit: 241 - 238 = 3.
      EXPECT_LE(std::abs(int(f >> 16) - int(f & 0xFF)), 3) << "unlit shades stay near-neutral";
    }
  }
}

TEST_F(StartBitmaps, FaceLayout) {
  raster::IndexedBitmap face = bitmap(0x1000);
  // Columns 8 to 271 leave out the side bars.
  EXPECT_EQ(ink(face, 8, 271, 0, 13), (std::array<int, 4>{84, 202, 0, 11})) << "ENGINE START";
  for (int y = 0; y < 120; ++y)
    for (int x : {2, 3, 4, 5, 6, 274, 275, 276, 277, 278}) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      EXPECT_EQ(at(face, x, y), y >= 15 ? kUnlit : 0) << "side bars";
    }
  for (int y = 0; y < 120; ++y)
    for (int x : {0, 1, 7, 272, 273, 279}) EXPECT_EQ(at(face, x, y), 0u) << x << "," << y;
  // The numerals are measured apart from the group comparison below, which stops at row 99 because
  // they differ.
  EXPECT_EQ(ink(face, 30, 100, 100, 119), (std::array<int, 4>{57, 64, 108, 118})) << "engine 1";
  auto two = ink(face, 172, 242, 100, 119);
  EXPECT_EQ(two[2], 108);
  EXPECT_EQ(two[3], 118);
  // The right group is the left one moved 142 pixels right.
  for (int y = 14; y < 100; ++y)
    for (int x = 8; x < 132; ++x) ASSERT_EQ(at(face, x, y), at(face, x + 142, y)) << x << "," << y;
}

TEST_F(StartBitmaps, KnobsPointAtTheirTicks) {
  raster::IndexedBitmap face = bitmap(0x1000);
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE("knob " + std::to_string(n));
    raster::IndexedBitmap knob = bitmap(kKnobIds[n]);
    for (auto [x, y] : {std::pair{0, 0}, {69, 0}, {0, 70}, {69, 70}}) EXPECT_EQ(at(knob, x, y), 0u);
    // The white index line runs from the middle along the position's direction...
    for (double r : {6.0, 12.0, 18.0, 24.0}) EXPECT_EQ(at_polar(knob, 35, 35.5, kDegrees[n], r), kWhite) << r;
    // ...and nowhere else.
    for (int other = 0; other < 4; ++other) {
      if (other == n) continue;
      EXPECT_NE(at_polar(knob, 35, 35.5, kDegrees[other], 18), kWhite) << other;
    }
    // A line drawn right across the knob would pass the checks above but fail here.
    EXPECT_NE(at_polar(knob, 35, 35.5, kDegrees[n] + 180, 12), kWhite) << "the bar's other end";
    // The base is light grey, and the face's tick for this position lies on the
    // same line from the knob's centre, just outside the base.
    const uint32_t base = at_polar(knob, 35, 35.5, kDegrees[n] + 90, 27);
    EXPECT_GE(base & 0xFF, 150u);
    EXPECT_GE(at_polar(face, 61, 73.5, kDegrees[n], 36) & 0xFF, 200u) << "the tick";
    // Twenty degrees on, the same circle is black, so the tick is a separate mark and not part of
    // a ring.
    EXPECT_EQ(at_polar(face, 61, 73.5, kDegrees[n] + 20, 36), 0u);
  }
}

}  // namespace
