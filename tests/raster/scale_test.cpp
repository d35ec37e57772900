// Resampling of images to a shown size.
#include <gtest/gtest.h>

#include <random>

#include "host/raster/raster.h"
#include "tests/raster/helpers.h"

namespace {

using namespace rastertest;

// A flat opaque colour must come through exactly, so filter weights that don't add up to one, or
// edges that mix in something else, would show in some pixel.
TEST(ScaleImage, SizesAndFlatColour) {
  struct Row {
    const char* name;
    int w, h, to_w, to_h;
  };
  const Row rows[] = {
      {"same size", 20, 10, 20, 10},     {"half", 300, 300, 150, 150},
      {"odd reduction", 256, 256, 165, 165}, {"double", 131, 16, 262, 32},
      {"grow one axis, shrink the other", 40, 30, 70, 11},
      {"one pixel to many", 1, 1, 5, 3}, {"to one pixel", 9, 7, 1, 1},
      {"large enough for large pages", 40, 30, 2100, 1100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const uint32_t colour = 0xFF3C78B4u;
    const raster::Image out = raster::scale_image(raster::Image(row.w, row.h, colour), row.to_w, row.to_h);
    ASSERT_EQ(out.width, row.to_w);
    ASSERT_EQ(out.height, row.to_h);
    // Checked before the loop, which would pass on an empty image without comparing anything.
    ASSERT_EQ(out.pixels.size(), size_t(row.to_w) * row.to_h);
    for (uint32_t p : out.pixels) ASSERT_EQ(p, colour);
  }
}

TEST(ScaleImage, AreaFilterAveragesWhatItReduces) {
  raster::Image checker(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) checker.at(x, y) = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
  // Each output pixel covers a 2 by 2 block with two white and two black pixels, so it averages
  // 510 / 4 = 127.5. Picking a single source pixel would give 0 or 255 instead.
  const raster::Image out = raster::scale_image(checker, 2, 2);
  for (uint32_t p : out.pixels) {
    EXPECT_EQ(alpha(p), 255u);
    EXPECT_NEAR(int(red(p)), 128, 1);
    EXPECT_EQ(red(p), green(p));
    EXPECT_EQ(red(p), blue(p));
  }
}

TEST(ScaleImage, ClearSurroundAddsNoColourToEdges) {
  // An opaque orange square in clear surroundings: every scaled pixel, once
  // un-premultiplied, is the same orange; only its alpha varies at the edges.
  raster::Image image(40, 40);
  rect(image, 10, 10, 20, 20, 0xFFFF8000u);
  for (auto [w, h] : {std::pair{25, 25}, std::pair{17, 31}, std::pair{80, 80}, std::pair{97, 55}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const raster::Image out = raster::scale_image(image, w, h);
    bool partial = false;
    for (uint32_t p : out.pixels) {
      const uint32_t a = alpha(p);
      // In premultiplied pixels no channel may exceed alpha.
      ASSERT_LE(red(p), a);
      ASSERT_EQ(blue(p), 0u);
      // A clear pixel has no colour to recover, and the divisions below need a nonzero alpha.
      if (a == 0) continue;
      partial |= a < 255;
      // Rounding a channel by one shifts the recovered colour by 255 / a, so fainter pixels get
      // more room: at alpha 51 the tolerance is 5.5.
      EXPECT_NEAR(red(p) * 255.0 / a, 255, 255.0 / a + 0.5);
      EXPECT_NEAR(green(p) * 255.0 / a, 128, 255.0 / a + 1.0);
    }
    // At width 25 the square's left edge falls at 10 * 25 / 40 = 6.25, inside a pixel, so partial
    // alpha must appear. At 80 it falls exactly on 20, so the grown sizes aren't held to this.
    if (w < 40) {
      EXPECT_TRUE(partial) << "a reduced edge blends into the clear surround";
    }
  }
}

// Filter samples beyond the source's border must not count as clear, or the outer pixels would
// lose alpha.
TEST(ScaleImage, OpaqueBorderStaysOpaqueWhenGrown) {
  const raster::Image out = raster::scale_image(raster::Image(3, 2, 0xFF102030u), 10, 7);
  for (uint32_t p : out.pixels) EXPECT_EQ(p, 0xFF102030u);
}

TEST(ScaleImage, BadSizesGiveAnEmptyImage) {
  const raster::Image image(4, 4, 0xFFFFFFFFu);
  EXPECT_TRUE(raster::scale_image(image, 0, 4).empty());
  EXPECT_TRUE(raster::scale_image(image, 4, -1).empty());
  EXPECT_TRUE(raster::scale_image(raster::Image{}, 4, 4).empty());
  // This asks for 2^40 pixels, which must be refused by returning an empty image.
  EXPECT_TRUE(raster::scale_image(image, 1 << 20, 1 << 20).empty());
}

// Every level of vector code gives the same bytes: images reduced, grown and
// both at once, from random pixels (premultiplied or not, which the result
// holds to premultiplied all the same).
TEST(ScaleImage, EveryVectorLevelGivesTheSameBytes) {
  // A fixed seed gives the same image on each run, so a failure can be repeated.
  std::mt19937 rng(11);
  raster::Image image(37, 23);
  // About a third of the pixels are clear; the others are raw random values whose channels may
  // exceed their alpha.
  for (uint32_t& p : image.pixels) p = rng() % 3 == 0 ? 0u : rng();
  const std::pair<int, int> sizes[] = {{12, 9}, {80, 51}, {15, 60}, {111, 7}, {1, 1}, {37, 24}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    std::vector<raster::Image> outs;
    for (const SimdLevel& simd : kSimdLevels) {
      // The level must be in force during the scaling call; the scope's end puts the default back
      // before the next one is set.
      const SimdScope scope(simd.level);
      outs.push_back(raster::scale_image(image, w, h));
    }
    for (const raster::Image& out : outs) ASSERT_TRUE(out.pixels == outs.front().pixels);
    // Checking one result is enough, as the line above has shown the others equal to it.
    for (uint32_t p : outs.front().pixels) ASSERT_TRUE(red(p) <= alpha(p) && green(p) <= alpha(p) && blue(p) <= alpha(p));
  }
}

}  // namespace
