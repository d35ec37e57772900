// Drawing clipped to a rectangle: every pixel inside the clip gets exactly the
// value the unclipped drawing gives it and nothing outside is touched, for
// every kind of drawing at every vector level; the bounds of a drawing hold
// every pixel it writes. The painters redraw changed rectangles on this.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/raster/helpers.h"

namespace {

using namespace rastertest;
using raster::Rect;

// A source with soft edges, clear pixels and colour: random premultiplied pixels.
raster::Image source(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  raster::Image image(w, h);
  for (uint32_t& p : image.pixels) {
    const uint32_t kind = rng() % 4;
    if (kind == 0) continue;
    const uint32_t a = kind == 1 ? 255 : rng() % 256;
    p = argb(a, rng() % (a + 1), rng() % (a + 1), rng() % (a + 1));
  }
  return image;
}

raster::Image ground(int w, int h) {
  raster::Image image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.at(x, y) = argb(255, uint32_t(x * 7 % 256), 90, uint32_t(y * 5 % 256));
  return image;
}

struct Drawing {
  const char* name;
  std::function<void(raster::Image&, const raster::DrawOptions&)> draw;
  std::function<Rect(const raster::Image&)> bounds;  // null: the drawing's own rectangle, given below
  Rect box;
};

TEST(Clip, ClippedDrawingMatchesTheUnclippedOneInsideAndTouchesNothingOutside) {
  const raster::Image needle = source(61, 9, 1), big = source(150, 120, 2), texture = source(128, 128, 3);
  raster::Image mask(90, 90);
  disc(mask, 45, 45, 44, 0xFF010101u);
  disc(mask, 45, 45, 20, 0x80010101u);  // a soft inner ring
  raster::TextStyle text;
  text.text_colour = 0x00FFFF;
  text.background_colour = 0x400000;
  const Drawing drawings[] = {
      {"blit", [&](raster::Image& t, const raster::DrawOptions& o) { raster::blit(t, big, 13, -7, o); }, nullptr,
       Rect{13, -7, 163, 113}},
      {"turned needle (padded)",
       [&](raster::Image& t, const raster::DrawOptions& o) { raster::draw_rotated(t, needle, 8.5, 4.5, 70, 60, 33.3, o); },
       [&](const raster::Image& t) { return raster::rotated_bounds(t, needle, 8.5, 4.5, 70, 60, 33.3); }, {}},
      {"turned large image (rim checked)",
       [&](raster::Image& t, const raster::DrawOptions& o) { raster::draw_rotated(t, big, 75, 60, 80, 70, -117.5, o); },
       [&](const raster::Image& t) { return raster::rotated_bounds(t, big, 75, 60, 80, 70, -117.5); }, {}},
      {"stretched needle",
       [&](raster::Image& t, const raster::DrawOptions& o) {
         raster::draw_rotated_stretched(t, needle, 8.5, 4.5, 70, 60, 200, 1.7, 0.6, o);
       },
       [&](const raster::Image& t) { return raster::rotated_stretched_bounds(t, needle, 8.5, 4.5, 70, 60, 200, 1.7, 0.6); },
       {}},
      {"masked card",
       [&](raster::Image& t, const raster::DrawOptions& o) {
         raster::draw_sprite(t, texture, 1.55, 1.55, mask, 21, 14, 66, 59, 71, o);
       },
       [&](const raster::Image& t) { return raster::sprite_bounds(t, texture, 1.55, 1.55, mask, 21, 14, 66, 59, 71); },
       {}},
      {"card with its mask off the left",
       [&](raster::Image& t, const raster::DrawOptions& o) {
         raster::draw_sprite(t, texture, 0.8, 1.2, mask, -30, 40, 15, 85, 190, o);
       },
       [&](const raster::Image& t) { return raster::sprite_bounds(t, texture, 0.8, 1.2, mask, -30, 40, 15, 85, 190); },
       {}},
      {"text", [&](raster::Image& t, const raster::DrawOptions& o) { raster::draw_text(t, 30, 50, 70, 24, "1234", text, o); },
       nullptr, Rect{30, 50, 100, 74}},
  };
  std::mt19937 rng(11);
  for (const SimdLevel& simd : kSimdLevels)
    for (float brightness : {1.0f, 0.35f})
      for (const Drawing& d : drawings) {
        SCOPED_TRACE(std::string(simd.name) + ", brightness " + std::to_string(brightness) + ", " + d.name);
        const SimdScope scope(simd.level);
        const raster::Image under = ground(160, 130);
        raster::Image whole = under;
        d.draw(whole, {.brightness = brightness});
        const Rect bounds = d.bounds ? d.bounds(under) : raster::intersection(d.box, Rect{0, 0, 160, 130});
        for (int y = 0; y < under.height; ++y)
          for (int x = 0; x < under.width; ++x)
            if (whole.at(x, y) != under.at(x, y)) {
              ASSERT_TRUE(x >= bounds.x0 && x < bounds.x1 && y >= bounds.y0 && y < bounds.y1)
                  << "pixel " << x << "," << y << " written outside the bounds";
            }
        // Clips of every shape: thin, single pixels, partly off the image, empty.
        for (int i = 0; i < 40; ++i) {
          const int x0 = int(rng() % 180) - 10, y0 = int(rng() % 150) - 10;
          const Rect clip{x0, y0, x0 + 1 + int(rng() % (i % 4 == 0 ? 3 : 90)), y0 + 1 + int(rng() % 70)};
          raster::Image part = under;
          d.draw(part, {.brightness = brightness, .clip = clip});
          for (int y = 0; y < under.height; ++y)
            for (int x = 0; x < under.width; ++x) {
              const bool in = x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1;
              ASSERT_EQ(part.at(x, y), in ? whole.at(x, y) : under.at(x, y))
                  << "pixel " << x << "," << y << (in ? " inside" : " outside") << " the clip " << clip.x0 << ","
                  << clip.y0 << "-" << clip.x1 << "," << clip.y1;
            }
        }
      }
}

// A source one pixel tall or wide has no pixel with all four neighbours inside
// it, and one long against the rows drawn is not copied with a clear border:
// every sample is taken on the rim, and the rim is sampled alike at every
// level of vector code, to the byte.
TEST(Clip, RimSamplesAreAlikeAtEveryLevel) {
  const raster::Image row = source(4000, 1, 4), column = source(1, 4000, 5);
  raster::Image mask(100, 90);
  disc(mask, 50, 45, 44, 0xFF010101u);
  disc(mask, 50, 45, 15, 0x60010101u);
  struct Row {
    const char* name;
    std::function<void(raster::Image&, const raster::DrawOptions&)> draw;
  };
  const Row rows[] = {
      {"turned row", [&](raster::Image& t, const raster::DrawOptions& o) { raster::draw_rotated(t, row, 2000.5, 0.5, 60, 50, 17.5, o); }},
      {"turned column", [&](raster::Image& t, const raster::DrawOptions& o) { raster::draw_rotated(t, column, 0.5, 2009, 70, 40, -63, o); }},
      {"stretched row",
       [&](raster::Image& t, const raster::DrawOptions& o) { raster::draw_rotated_stretched(t, row, 2003, 0.5, 50, 60, 101, 2.5, 0.7, o); }},
      {"row as a masked card",
       [&](raster::Image& t, const raster::DrawOptions& o) { raster::draw_sprite(t, row, 30, 0.02, mask, 10, 5, 60, 50, 33, o); }},
  };
  for (const Row& r : rows)
    for (float brightness : {1.0f, 0.35f}) {
      SCOPED_TRACE(std::string(r.name) + ", brightness " + std::to_string(brightness));
      std::vector<raster::Image> pictures;
      for (const SimdLevel& simd : kSimdLevels) {
        const SimdScope scope(simd.level);
        raster::Image p = ground(140, 110);
        r.draw(p, {.brightness = brightness});
        pictures.push_back(p);
      }
      EXPECT_NE(pictures[0].pixels, ground(140, 110).pixels) << "something is drawn";
      for (size_t i = 1; i < pictures.size(); ++i)
        EXPECT_TRUE(pictures[i].pixels == pictures[0].pixels) << kSimdLevels[i].name << " differs from the best level";
    }
}

// Inside the source, where all four neighbours of a sample are read without
// checks, every level of vector code takes the same sample to the byte too:
// random sources, so the order of the two filter steps shows in the rounding.
TEST(Clip, InnerSamplesAreAlikeAtEveryLevel) {
  const raster::Image needle = source(61, 9, 6), big = source(150, 120, 7), texture = source(128, 128, 8);
  const raster::Image thin = source(70, 3, 9);  // inner runs of a few pixels, shorter than a vector
  raster::Image mask(90, 90);
  disc(mask, 45, 45, 44, 0xFF010101u);
  disc(mask, 45, 45, 20, 0x80010101u);
  struct Row {
    const char* name;
    std::function<void(raster::Image&, const raster::DrawOptions&, double)> draw;
  };
  const Row rows[] = {
      {"turned needle", [&](raster::Image& t, const raster::DrawOptions& o, double a) { raster::draw_rotated(t, needle, 8.5, 4.5, 70, 60, a, o); }},
      {"turned large image", [&](raster::Image& t, const raster::DrawOptions& o, double a) { raster::draw_rotated(t, big, 75, 60, 80, 70, a, o); }},
      {"turned thin needle", [&](raster::Image& t, const raster::DrawOptions& o, double a) { raster::draw_rotated(t, thin, 20.5, 1.5, 81, 62, a + 1.5, o); }},
      {"stretched needle",
       [&](raster::Image& t, const raster::DrawOptions& o, double a) { raster::draw_rotated_stretched(t, needle, 8.5, 4.5, 70, 60, a, 1.7, 0.6, o); }},
      {"masked card",
       [&](raster::Image& t, const raster::DrawOptions& o, double a) { raster::draw_sprite(t, texture, 1.55, 1.55, mask, 21, 14, 66, 59, a, o); }},
  };
  for (const Row& r : rows)
    for (double degrees : {0.0, 33.3, 90.0, -117.5, 200.25})
      for (float brightness : {1.0f, 0.35f}) {
        SCOPED_TRACE(std::string(r.name) + ", " + std::to_string(degrees) + " degrees, brightness " +
                     std::to_string(brightness));
        std::vector<raster::Image> pictures;
        for (const SimdLevel& simd : kSimdLevels) {
          const SimdScope scope(simd.level);
          raster::Image p = ground(160, 130);
          r.draw(p, {.brightness = brightness}, degrees);
          pictures.push_back(p);
        }
        for (size_t i = 1; i < pictures.size(); ++i)
          EXPECT_TRUE(pictures[i].pixels == pictures[0].pixels) << kSimdLevels[i].name << " differs from the best level";
      }
}

// A source small against the rows drawn is copied with a clear border, and
// its rows' starts and runs are then found several rows at a time: at the
// exact right angles (a step along the row of 0), a hair off them, a step
// across the row of a few 65536ths of a pixel, at angles
// between, clipped, and drawn so far from the picture's left edge that the
// starts of some rows, or of all, lie beyond what is found at once (16384
// source pixels from the row's start; those rows are found one by one),
// every level draws the same, to the byte.
TEST(Clip, PaddedRowsAreAlikeAtEveryLevel) {
  const raster::Image needle = source(61, 9, 12);
  struct Case {
    const char* name;
    double degrees, stretch_x, stretch_y;
    int width, height;  // of the picture
    double at_x, at_y;
    Rect clip;
  };
  const Rect all{0, 0, 1 << 20, 1 << 20};
  const Case cases[] = {
      {"upright", 0, 1, 1, 160, 130, 70, 60, all},
      {"a quarter turn", 90, 1, 1, 160, 130, 70, 60, all},
      {"a half turn", 180, 1, 1, 160, 130, 70, 60, all},
      {"three quarters", 270, 1, 1, 160, 130, 70, 60, all},
      {"a hair off upright", 0.0004, 1, 1, 160, 130, 70, 60, all},
      {"a hair off a quarter turn", 89.9996, 1, 1, 160, 130, 70, 60, all},
      {"a step across of a few 65536ths", 0.002, 1, 1, 160, 130, 70, 60, all},
      {"between", 33.3, 1, 1, 160, 130, 70, 60, all},
      {"between, clipped", -117.5, 1, 1, 160, 130, 70, 60, Rect{50, 40, 83, 97}},
      {"stretched", 200.25, 1.7, 0.6, 160, 130, 70, 60, all},
      {"the lower rows' starts too far out", -5, 1, 1, 16600, 32, 16456, 16, all},
      {"every row's start too far out", -5, 1, 1, 16700, 32, 16600, 16, all},
  };
  for (const Case& c : cases)
    for (float brightness : {1.0f, 0.35f}) {
      SCOPED_TRACE(std::string(c.name) + ", brightness " + std::to_string(brightness));
      const raster::Image under = ground(c.width, c.height);
      std::vector<raster::Image> pictures;
      for (const SimdLevel& simd : kSimdLevels) {
        const SimdScope scope(simd.level);
        raster::Image p = under;
        raster::draw_rotated_stretched(p, needle, 8.5, 4.5, c.at_x, c.at_y, c.degrees, c.stretch_x, c.stretch_y,
                                       {.brightness = brightness, .clip = c.clip});
        pictures.push_back(p);
      }
      EXPECT_NE(pictures[0].pixels, under.pixels) << "something is drawn";
      for (size_t i = 1; i < pictures.size(); ++i)
        EXPECT_TRUE(pictures[i].pixels == pictures[0].pixels) << kSimdLevels[i].name << " differs from the best level";
    }
}

// A masked row is drawn from the mask's first shown pixel of the row to its
// last: masks 5 and 21 wide whose rows' shown parts start and end at every
// place (one pixel alone, the whole row, none), so each end falls at every
// place in a block of eight and in the shorter rest; every level draws the
// same, to the byte.
TEST(Clip, MaskedRowsEndWhereTheMaskDoesAtEveryLevel) {
  const raster::Image texture = source(64, 64, 10);
  for (int width : {5, 21}) {
    std::vector<std::pair<int, int>> spans{{1, 0}};  // the first row shows nothing
    for (int a = 0; a < width; ++a)
      for (int b = a; b < width; ++b) spans.push_back({a, b});
    raster::Image mask(width, int(spans.size()));
    for (int y = 0; y < mask.height; ++y)
      for (int x = spans[y].first; x <= spans[y].second; ++x) mask.at(x, y) = (x + y) % 3 ? 0xFF010101u : 0x90010101u;
    for (double degrees : {0.0, 5.0}) {
      SCOPED_TRACE(std::to_string(width) + " wide, " + std::to_string(degrees) + " degrees");
      std::vector<raster::Image> pictures;
      for (const SimdLevel& simd : kSimdLevels) {
        const SimdScope scope(simd.level);
        raster::Image p = ground(width + 10, mask.height + 4);
        raster::draw_sprite(p, texture, 0.1, 0.1, mask, 5, 2, 5 + width / 2.0, 2 + mask.height / 2.0, degrees);
        pictures.push_back(p);
      }
      EXPECT_NE(pictures[0].pixels, ground(width + 10, mask.height + 4).pixels) << "something is drawn";
      for (size_t i = 1; i < pictures.size(); ++i)
        EXPECT_TRUE(pictures[i].pixels == pictures[0].pixels) << kSimdLevels[i].name << " differs from the best level";
    }
  }
}
}  // namespace
