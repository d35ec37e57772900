// Palette building: exact colours, reserved black and pinned colours.
#include <gtest/gtest.h>

#include <set>

#include "art/painter.h"

namespace {

using art::Canvas;
using art::Rgb;

// Reduces canvases to palette bitmaps and compares pixels with their source. With few colours
// nothing may change; with thousands, pure black and pinned colours must survive exactly, no other
// colour may turn into them, and the rest may shift only within limits. The crowded canvas keeps
// its special colours below the ramp, so special i is found in column i of row 64. Packing a
// colour into one number lets a std::set hold it.
uint32_t pack(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// A canvas with far more than 256 colours: a colour ramp over most of it,
// then the special colours in a strip of their own.
Canvas busy_canvas(std::span<const Rgb> specials) {
  // The ramp fills 64 rows with 4096 different colours, as red and green alone tell its pixels
  // apart. The other 8 rows have room for 512 specials, and what is not used there stays black.
  Canvas c(64, 72);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      c.set(x, y, Rgb{uint8_t(x * 4), uint8_t(y * 4), uint8_t((x * 7 + y * 3) & 0xFF)});
  for (size_t i = 0; i < specials.size(); ++i) c.set(int(i % 64), 64 + int(i / 64), specials[i]);
  return c;
}

TEST(Quantize, KeepsEveryColourWhenThereAreFew) {
  Canvas c(20, 20);
  c.fill_rect(0, 0, 10, 10, art::kMaskColour);
  // At most 250 colours join black and the mask colour. That is 252, which fits the palette, so
  // every pixel must come back unchanged.
  for (int i = 0; i < 250; ++i) c.set(i % 20, 10 + i / 20, Rgb{uint8_t(i), 17, uint8_t(255 - i)});
  const art::Bitmap8 b = art::quantize(c);
  EXPECT_LE(b.palette.size(), 256u);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(b.colour(x, y), c.get(x, y)) << x << "," << y;
}

TEST(Quantize, NearBlacksNeverBecomeBlackAmongManyColours) {
  const Rgb near_blacks[] = {{1, 1, 1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {2, 1, 0}, {3, 3, 3}};
  // Black goes first, which is why near-black i is looked up in column i + 1 below.
  std::vector<Rgb> specials{art::kPureBlack};
  specials.insert(specials.end(), std::begin(near_blacks), std::end(near_blacks));
  const Canvas c = busy_canvas(specials);
  const art::Bitmap8 b = art::quantize(c);
  ASSERT_LE(b.palette.size(), 256u);
  ASSERT_EQ(b.pixels.size(), size_t(64 * 72));
  EXPECT_EQ(b.colour(0, 64), art::kPureBlack);
  for (size_t i = 0; i < std::size(near_blacks); ++i) {
    SCOPED_TRACE(testing::Message() << "near-black " << int(near_blacks[i].r) << ","
                                    << int(near_blacks[i].g) << "," << int(near_blacks[i].b));
    const Rgb got = b.colour(int(i + 1), 64);
    EXPECT_NE(got, art::kPureBlack);
    EXPECT_LE(std::max({got.r, got.g, got.b}), 24);  // still dark
  }
  // No pixel that was not pure black is shown as pure black.
  for (int y = 0; y < 72; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (c.get(x, y) != art::kPureBlack) {
        ASSERT_NE(b.colour(x, y), art::kPureBlack) << x << "," << y;
      }
    }
  }
}

TEST(Quantize, PinnedColoursStayExactAndOnlyTheirOwn) {
  const Rgb pinned[] = {art::kMaskColour, Rgb{200, 12, 12}};
  // Each neighbour is one level away from a pinned colour in a single channel, where a
  // nearest-colour search would most easily pick the pinned entry.
  const Rgb neighbours[] = {{1, 1, 2}, {2, 1, 1}, {201, 12, 12}, {200, 13, 12}};
  std::vector<Rgb> specials{art::kPureBlack, pinned[0], pinned[1]};
  specials.insert(specials.end(), std::begin(neighbours), std::end(neighbours));
  const Canvas c = busy_canvas(specials);
  const art::Bitmap8 b = art::quantize(c, pinned);
  ASSERT_LE(b.palette.size(), 256u);
  const std::set<uint32_t> reserved{pack(art::kPureBlack), pack(pinned[0]), pack(pinned[1])};
  for (int y = 0; y < 72; ++y)
    for (int x = 0; x < 64; ++x) {
      const Rgb was = c.get(x, y), now = b.colour(x, y);
      // The rule runs both ways: a reserved colour keeps its value, and any other must not land on
      // a reserved entry. The ramp's own corner at (0,0) is pure black and so takes the first
      // branch.
      if (reserved.count(pack(was))) {
        ASSERT_EQ(now, was) << x << "," << y;
      } else {
        ASSERT_EQ(reserved.count(pack(now)), 0u) << x << "," << y;
      }
    }
}

TEST(Quantize, ManyColoursStayClose) {
  const Canvas c = busy_canvas({});
  const art::Bitmap8 b = art::quantize(c);
  double total = 0;
  int worst = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const Rgb a = c.get(x, y), q = b.colour(x, y);
      // The error of a pixel is its largest channel difference. The average has to stay below 12,
      // while a single pixel may be off by as much as 47.
      const int d = std::max({std::abs(a.r - q.r), std::abs(a.g - q.g), std::abs(a.b - q.b)});
      worst = std::max(worst, d);
      total += d;
    }
  EXPECT_LT(total / (64 * 64), 12.0);
  EXPECT_LT(worst, 48);
}

}  // namespace
