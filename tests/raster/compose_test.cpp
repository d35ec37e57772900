// Composition: blits, turned needles, masked sprite cards and dimming.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "host/raster/raster.h"
#include "tests/raster/bilinear_reference.h"
#include "tests/raster/helpers.h"

namespace {

using namespace rastertest;
constexpr double kPi = 3.14159265358979323846;

// ---- references -------------------------------------------------------------

using rasterref::Px;
using rasterref::unpack;
uint32_t pack(Px p) {
  const auto c = [](double v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
  return argb(c(p.a), c(p.r), c(p.g), c(p.b));
}
Px over_ref(Px d, Px s) {
  const double k = 1 - s.a / 255;
  return {s.a + d.a * k, s.r + d.r * k, s.g + d.g * k, s.b + d.b * k};
}

Px bilinear_ref(const raster::Image& src, double u, double v) { return rasterref::bilinear(src, u, v); }

// draw_rotated computed in doubles.
raster::Image rotated_ref(raster::Image target, const raster::Image& src, double px, double py, double ax,
                          double ay, double degrees) {
  const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
  for (int y = 0; y < target.height; ++y)
    for (int x = 0; x < target.width; ++x) {
      const double dx = x + 0.5 - ax, dy = y + 0.5 - ay;
      const double u = px + c * dx + s * dy - 0.5, v = py - s * dx + c * dy - 0.5;
      target.at(x, y) = pack(over_ref(unpack(target.at(x, y)), bilinear_ref(src, u, v)));
    }
  return target;
}

// ---- test images -------------------------------------------------------------

// A 131 x 16 needle lying horizontally, tip to the right: a white bar with a
// red tip block centred at (128, 8), pivot (38, 8); clear (transparent black) around.
struct Needle {
  raster::Image image{131, 16};
  double pivot_x = 38, pivot_y = 8, tip_x = 128, tip_y = 8;
  Needle() {
    rect(image, 2, 6, 124, 4, 0xFFFFFFFFu);
    rect(image, 126, 6, 4, 4, 0xFFFF0000u);
  }
  Needle scaled(int factor) const {
    Needle n = *this;
    n.image = raster::scale_image(image, image.width * factor, image.height * factor);
    n.pivot_x *= factor, n.pivot_y *= factor, n.tip_x *= factor, n.tip_y *= factor;
    return n;
  }
};

// Centroid of the red tip: weight is red minus green (white has none).
bool red_centroid(const raster::Image& image, double& cx, double& cy) {
  double sum = 0, sx = 0, sy = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.at(x, y);
      const double w = std::max(0.0, double(red(p)) - double(green(p)));
      sum += w, sx += w * (x + 0.5), sy += w * (y + 0.5);
    }
  if (sum <= 0) return false;
  cx = sx / sum, cy = sy / sum;
  return true;
}

// ---- blit -------------------------------------------------------------------------

// Random premultiplied pixels: clear, opaque or anything between.
struct RandomPixels {
  std::mt19937 rng{7};
  uint32_t pixel() {
    const uint32_t kind = uint32_t(rng() % 4);
    if (kind == 0) return 0u;
    if (kind == 1) return 0xFF000000u | uint32_t(rng() & 0xFFFFFF);
    const uint32_t a = uint32_t(rng() % 256);
    return argb(a, uint32_t(rng() % (a + 1)), uint32_t(rng() % (a + 1)), uint32_t(rng() % (a + 1)));
  }
  // Runs of one kind of pixel, so whole blocks of opaque and of clear pixels
  // occur as well as mixed ones (long rows in long runs, for the loops that
  // test several cache lines at once).
  void fill_runs(raster::Image& image) {
    const size_t longest = image.width > 40 ? 100 : 24;
    for (size_t i = 0; i < image.pixels.size();) {
      const uint32_t kind = uint32_t(rng() % 3);
      for (size_t run = 1 + rng() % longest; run > 0 && i < image.pixels.size(); --run, ++i)
        image.pixels[i] = kind == 0 ? 0u : kind == 1 ? 0xFF000000u | uint32_t(rng() & 0xFFFFFF) : pixel();
    }
  }
};

// Row lengths through every vector block size and the several-line loops.
std::vector<int> run_lengths() {
  std::vector<int> lengths;
  for (int n = 1; n <= 40; ++n) lengths.push_back(n);
  for (int n : {63, 64, 65, 79, 80, 81, 127, 128, 129, 150, 300}) lengths.push_back(n);
  return lengths;
}

TEST(Blit, MatchesSourceOverForEveryRunLength) {
  RandomPixels random;
  const auto random_pixel = [&] { return random.pixel(); };
  const auto fill_runs = [&](raster::Image& image) { random.fill_runs(image); };
  const std::vector<int> lengths = run_lengths();
  for (const SimdLevel& simd : kSimdLevels)
  for (float brightness : {1.0f, 0.5f}) {
    for (int n : lengths) {
      SCOPED_TRACE(std::string(simd.name) + ", brightness " + std::to_string(brightness) + ", run of " +
                   std::to_string(n));
      const SimdScope scope(simd.level);
      raster::Image src(n, 3), dst(n + 5, 4);
      fill_runs(src);
      for (uint32_t& p : dst.pixels) p = random_pixel();
      raster::Image out = dst;
      raster::blit(out, src, 2, 1, {.brightness = brightness});
      for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x) {
          const bool inside = x >= 2 && x < 2 + n && y >= 1 && y < 4;
          if (!inside) {
            ASSERT_EQ(out.at(x, y), dst.at(x, y));
            continue;
          }
          Px s = unpack(src.at(x - 2, y - 1));
          s.r *= brightness, s.g *= brightness, s.b *= brightness;
          ASSERT_LE(channel_distance(out.at(x, y), pack(over_ref(unpack(dst.at(x, y)), s))), 1)
              << x << "," << y;
        }
    }
  }
}

// The base copied over the area and each layer blitted over it, clipped to it.
raster::Image layers_reference(raster::Image target, const raster::Image& base, const raster::Rect& area,
                               const std::vector<raster::Layer>& layers) {
  const raster::Rect r = raster::intersection(area, raster::Rect{0, 0, target.width, target.height});
  raster::copy_area(target, base, r);
  for (const raster::Layer& l : layers) raster::blit(target, *l.picture, l.x, l.y, {.clip = r});
  return target;
}

// Layers composed over a base in one pass are, to the byte, the base copied
// and the layers blitted over it, within the area and nowhere else: rows of
// every length, layers side by side, above one another, touching, cut by the
// area's edges and off the target.
TEST(ComposeLayers, IsTheBaseCopiedThenTheLayersBlitted) {
  RandomPixels random;
  for (const SimdLevel& simd : kSimdLevels)
    for (int n : run_lengths()) {
      SCOPED_TRACE(std::string(simd.name) + ", rows of " + std::to_string(n));
      const SimdScope scope(simd.level);
      raster::Image a(n, 3), b(n + 2, 4), c(4, 2), base(2 * n + 20, 9), target(2 * n + 20, 9);
      for (raster::Image* p : {&a, &b, &c}) random.fill_runs(*p);
      for (uint32_t& p : base.pixels) p = random.pixel();
      for (uint32_t& p : target.pixels) p = random.pixel();
      // a and b side by side with a gap (b lower and taller), c under a
      // touching it, and one cut off by the target's left and top edges.
      const std::vector<raster::Layer> layers = {{&b, n + 7, 2}, {&a, 4, 1}, {&c, 4, 4}, {&c, -3, -1}};
      for (const raster::Rect& area :
           {raster::kEverywhere, raster::Rect{3, 2, n + 9, 5}, raster::Rect{0, 0, 0, 0}, raster::Rect{-5, 6, 400, 99}}) {
        const raster::Image got = [&] {
          raster::Image t = target;
          raster::compose_layers(t, base, area, layers);
          return t;
        }();
        ASSERT_TRUE(got.pixels == layers_reference(target, base, area, layers).pixels)
            << area.x0 << "," << area.y0 << " " << area.x1 << "," << area.y1;
      }
    }
}

// What the caller gets wrong still gives a defined picture: overlapping
// layers (the one further left wins, then the one given first), a layer with
// no picture, an empty picture, one placed at the far ends of int, and a base
// of another size (nothing is drawn).
TEST(ComposeLayers, OddLayersStayInsideTheTarget) {
  raster::Image red(4, 2, 0xFFFF0000u), blue(4, 2, 0xFF0000FFu), none;
  raster::Image base(8, 3, 0xFF101010u);
  raster::Image target(8, 3, 0xFF777777u);
  const std::vector<raster::Layer> layers = {{&blue, 3, 0}, {&red, 1, 0},  {&red, 3, 1},
                                             {nullptr, 0, 0}, {&none, 2, 2}, {&red, INT32_MAX, INT32_MAX},
                                             {&red, INT32_MIN, INT32_MIN}};
  raster::compose_layers(target, base, raster::kEverywhere, layers);
  const char* want[] = {"_RRRRBB_", "_RRRRBB_", "___RRRR_"};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint32_t expect = want[y][x] == 'R' ? 0xFFFF0000u : want[y][x] == 'B' ? 0xFF0000FFu : 0xFF101010u;
      EXPECT_EQ(target.at(x, y), expect) << x << "," << y;
    }
  raster::Image other(7, 3), kept = target;
  raster::compose_layers(target, other, raster::kEverywhere, layers);
  EXPECT_TRUE(target.pixels == kept.pixels);

  // The target as its own base: the layers blitted over it (half covered, so
  // a pixel composed twice would show).
  RandomPixels random;
  raster::Image half(20, 2, argb(128, 60, 50, 40)), own(30, 3);
  for (uint32_t& p : own.pixels) p = 0xFF000000u | random.pixel();
  raster::Image blitted = own;
  raster::blit(blitted, half, 5, 1);
  raster::compose_layers(own, own, raster::kEverywhere, std::vector<raster::Layer>{{&half, 5, 1}});
  EXPECT_TRUE(own.pixels == blitted.pixels);
}

TEST(Blit, ClipsAtEveryEdge) {
  struct Row {
    const char* name;
    int x, y;
  };
  const Row rows[] = {{"inside", 3, 2}, {"off the left and top", -3, -2}, {"off the right and bottom", 8, 7},
                      {"entirely off", 40, 0}, {"far negative", INT32_MIN, INT32_MIN},
                      {"far positive", INT32_MAX, INT32_MAX}};
  raster::Image src(5, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) src.at(x, y) = argb(255, uint32_t(x * 40), uint32_t(y * 60), 7);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    raster::Image dst(10, 9, 0xFF0000FFu);
    raster::blit(dst, src, row.x, row.y);
    for (int y = 0; y < dst.height; ++y)
      for (int x = 0; x < dst.width; ++x) {
        const int64_t sx = int64_t(x) - row.x, sy = int64_t(y) - row.y;
        const bool inside = sx >= 0 && sy >= 0 && sx < 5 && sy < 4;
        ASSERT_EQ(dst.at(x, y), inside ? src.at(int(sx), int(sy)) : 0xFF0000FFu) << x << "," << y;
      }
  }
}

TEST(Blit, TransparentPureBlackIsNeverDrawn) {
  raster::IndexedBitmap bitmap;
  bitmap.width = 6, bitmap.height = 2;
  bitmap.palette = {0x000000, 0xFFFFFF};
  bitmap.indexes = {0, 1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0};
  const raster::Image face = raster::to_image(bitmap, true);
  raster::Image dst(6, 2, 0xFF2040A0u);
  raster::blit(dst, face, 0, 0);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(dst.pixels[i], bitmap.indexes[i] ? 0xFFFFFFFFu : 0xFF2040A0u) << i;
}

// ---- needles ---------------------------------------------------------------------

TEST(DrawRotated, NeedleTipLandsWhereTheAngleSays) {
  const double angles[] = {0, 45, -90, 135, 200};
  for (int factor : {1, 2}) {
    const Needle needle = Needle().scaled(factor);
    for (double degrees : angles) {
      SCOPED_TRACE("scale " + std::to_string(factor) + "x, " + std::to_string(degrees) + " degrees");
      const double at_x = 160.25 * factor, at_y = 150.5 * factor;
      raster::Image canvas(320 * factor, 300 * factor);
      raster::draw_rotated(canvas, needle.image, needle.pivot_x, needle.pivot_y, at_x, at_y, degrees);
      double cx, cy;
      ASSERT_TRUE(red_centroid(canvas, cx, cy));
      // Clockwise on the y-down screen.
      const double r = degrees * kPi / 180, dx = needle.tip_x - needle.pivot_x,
                   dy = needle.tip_y - needle.pivot_y;
      EXPECT_NEAR(cx, at_x + dx * std::cos(r) - dy * std::sin(r), 1.0);
      EXPECT_NEAR(cy, at_y + dx * std::sin(r) + dy * std::cos(r), 1.0);
    }
  }
}

TEST(DrawRotated, MatchesABilinearReference) {
  // Anti-aliased sources with partial alpha, drawn over an opaque patterned
  // canvas: no channel more than 3 from the exact bilinear result. The large
  // source on the short canvas is read in place (its rim checked pixel by
  // pixel); the small ones go through a clear-bordered copy.
  const auto source = [](int w, int h) {
    raster::Image src(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t a = uint32_t((x * 7 + y * 13) % 256);
        src.at(x, y) = argb(a, a * uint32_t(x) / uint32_t(std::max(1, w - 1)), a * uint32_t(y) / uint32_t(std::max(1, h - 1)), a / 2);
      }
    return src;
  };
  const auto canvas = [](int w, int h) {
    raster::Image image(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.at(x, y) = argb(255, uint32_t(x * 3 % 256), uint32_t(y * 3 % 256), 90);
    return image;
  };
  const raster::Image small = source(37, 21), large = source(200, 150), line = source(40, 1);
  struct Row {
    const char* name;
    const raster::Image* src;
    int canvas_w, canvas_h;
    double degrees, pivot_x, pivot_y, at_x, at_y;
  };
  const Row rows[] = {
      {"small, unturned", &small, 80, 70, 0, 10, 10, 40, 35},
      {"small, unturned, between pixels", &small, 80, 70, 0, 10.5, 10.5, 40.25, 35.75},
      {"small, 33", &small, 80, 70, 33, 5, 7, 40, 35},
      {"small, -90", &small, 80, 70, -90, 18.5, 10.5, 40, 35},
      {"small, 180", &small, 80, 70, 180, 0, 0, 60, 50},
      {"small, 251.7", &small, 80, 70, 251.7, 30, 3, 39.9, 35.1},
      {"small, partly off the canvas", &small, 80, 70, 45, 18, 10, 5, 5},
      {"large, 12, short canvas", &large, 120, 30, 12, 100, 75, 60, 15},
      {"large, 100, short canvas", &large, 120, 30, 100, 100, 75, 60, 15},
      {"large, -3, short canvas", &large, 120, 30, -3, 7, 140, 60, 15},
      {"one row", &line, 80, 70, 20, 20, 0.5, 40, 35},
  };
  for (const SimdLevel& simd : kSimdLevels)
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(simd.name) + ", " + row.name);
    const SimdScope scope(simd.level);
    const raster::Image ground = canvas(row.canvas_w, row.canvas_h);
    raster::Image ours = ground;
    raster::draw_rotated(ours, *row.src, row.pivot_x, row.pivot_y, row.at_x, row.at_y, row.degrees);
    const raster::Image ref =
        rotated_ref(ground, *row.src, row.pivot_x, row.pivot_y, row.at_x, row.at_y, row.degrees);
    int worst = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i)
      worst = std::max(worst, channel_distance(ours.pixels[i], ref.pixels[i]));
    EXPECT_LE(worst, 3);
    EXPECT_NE(ours.pixels, ground.pixels) << "something is drawn";
  }
}

TEST(DrawRotated, EdgesBlendWithTheCanvasNotWithBlack) {
  // A white needle over blue: white over blue keeps blue at full, so any
  // pixel with less blue had the clear (black) surround mixed in.
  const Needle needle;
  for (double degrees : {0.0, 17.0, 45.0, 200.0}) {
    SCOPED_TRACE(degrees);
    raster::Image canvas(300, 300, 0xFF0000FFu);
    raster::Image white = needle.image;
    for (uint32_t& p : white.pixels)
      if (p) p = 0xFFFFFFFFu;
    raster::draw_rotated(canvas, white, needle.pivot_x, needle.pivot_y, 150, 150, degrees);
    int partial = 0;
    for (uint32_t p : canvas.pixels) {
      ASSERT_GE(blue(p), 254u);
      ASSERT_EQ(alpha(p), 255u);
      partial += red(p) > 0 && red(p) < 255;
    }
    if (degrees != 0) {
      EXPECT_GT(partial, 0) << "turned edges are filtered";
    }
  }
}

TEST(DrawRotated, BadInputsDrawNothing) {
  const Needle needle;
  struct Row {
    const char* name;
    double pivot_x, at_x, degrees;
  };
  const double inf = HUGE_VAL;
  const Row rows[] = {{"NaN angle", 38, 50, std::nan("")}, {"infinite angle", 38, 50, inf},
                      {"NaN pivot", std::nan(""), 50, 0}, {"infinite position", 38, -inf, 0},
                      {"huge position", 38, 1e300, 10}, {"huge pivot", 1e200, 50, 10}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    raster::Image canvas(100, 100, 0xFF123456u);
    raster::draw_rotated(canvas, needle.image, row.pivot_x, 8, row.at_x, 50, row.degrees);
    for (uint32_t p : canvas.pixels) ASSERT_EQ(p, 0xFF123456u);
  }
  raster::Image canvas(10, 10);
  raster::draw_rotated(canvas, raster::Image{}, 0, 0, 5, 5, 0);  // empty source
  raster::Image empty;
  raster::draw_rotated(empty, needle.image, 0, 0, 5, 5, 0);      // empty target
}

// ---- sprite cards -----------------------------------------------------------------

// A 256 x 256 compass card: a grey disc with a coloured mark 100 pixels out at
// each heading 0, 90, 180, 270 (clockwise from the top).
const uint32_t kMarks[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};

raster::Image card(int size = 256) {
  raster::Image image(size, size);
  const double c = size / 2.0, out = size * 100.0 / 256, half = size / 32;
  disc(image, c, c, c, 0xFF404040u);
  for (int i = 0; i < 4; ++i) {
    const double h = i * kPi / 2;
    const int x = int(std::lround(c + out * std::sin(h))), y = int(std::lround(c - out * std::cos(h)));
    rect(image, int(x - half), int(y - half), int(2 * half), int(2 * half), kMarks[i]);
  }
  return image;
}

// The mark colour nearest to a pixel, or -1 for none.
int mark_at(uint32_t p) {
  for (int i = 0; i < 4; ++i)
    if (channel_distance(p, kMarks[i]) <= 8) return i;
  return -1;
}

struct SpriteCase {
  const char* name;
  int texture_size;
  double scale;
  int mask_size, mask_x, mask_y;
};
const SpriteCase kSpriteCases[] = {
    {"300 mask, texture scale 1.0", 256, 1.0, 300, 0, 0},
    {"165 mask, texture scale 1.55", 256, 1.55, 165, 31, 86},
    {"small texture grown into a 300 mask", 96, 0.375, 300, 20, 0},
};

TEST(DrawSprite, HeadingMarkStandsAtTheTopAndNothingLeavesTheMask) {
  const uint32_t ground = 0xFF112233u;
  for (const SimdLevel& simd : kSimdLevels)
  for (const SpriteCase& sc : kSpriteCases) {
    const SimdScope scope(simd.level);
    const raster::Image texture = card(sc.texture_size);
    raster::Image mask(sc.mask_size, sc.mask_size);
    const double radius = sc.texture_size / 2.0 / sc.scale, half = sc.mask_size / 2.0;
    disc(mask, half, half, radius, 0xFF010101u);
    const double cx = sc.mask_x + half, cy = sc.mask_y + half;
    for (int heading : {0, 90, 270, 180}) {
      SCOPED_TRACE(std::string(simd.name) + ", " + sc.name + ", heading " + std::to_string(heading));
      raster::Image canvas(340, 300, ground);
      raster::draw_sprite(canvas, texture, sc.scale, sc.scale, mask, sc.mask_x, sc.mask_y, cx, cy, heading);
      // The mark of each heading h stands at screen angle (h - heading),
      // clockwise from the top; the heading's own mark is at the top.
      const double out = sc.texture_size * 100.0 / 256 / sc.scale;
      for (int i = 0; i < 4; ++i) {
        const double a = (i * 90 - heading) * kPi / 180;
        const int x = int(std::floor(cx + out * std::sin(a))), y = int(std::floor(cy - out * std::cos(a)));
        EXPECT_EQ(mark_at(canvas.at(x, y)), i) << "mark " << i * 90 << " at " << x << "," << y;
      }
      EXPECT_EQ(mark_at(canvas.at(int(cx), int(std::floor(cy - out)))), heading / 90) << "top";
      for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
          const int mx = x - sc.mask_x, my = y - sc.mask_y;
          const bool shown = mx >= 0 && my >= 0 && mx < mask.width && my < mask.height && mask.at(mx, my);
          if (!shown) {
            ASSERT_EQ(canvas.at(x, y), ground) << x << "," << y;
          }
        }
    }
  }
}

TEST(DrawSprite, MaskOffTheCanvasAndBadScalesAreSafe) {
  const raster::Image texture = card();
  raster::Image mask(165, 165, 0xFF010101u);
  struct Row {
    const char* name;
    double scale;
    int mask_x, mask_y;
    bool draws;
  };
  const Row rows[] = {{"mask partly off the left", 1.55, -100, 10, true},
                      {"mask partly off the bottom right", 1.55, 90, 90, true},
                      {"mask entirely off", 1.55, 400, 10, false},
                      {"mask at the far corner", 1.55, INT32_MAX, INT32_MAX, false},
                      {"zero scale", 0.0, 0, 0, false},
                      {"negative scale", -1.0, 0, 0, false},
                      {"NaN scale", std::nan(""), 0, 0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    raster::Image canvas(200, 200, 0xFF000000u);
    raster::draw_sprite(canvas, texture, row.scale, row.scale, mask, row.mask_x, row.mask_y,
                        row.mask_x + 82.5, row.mask_y + 82.5, 30);
    bool changed = false;
    for (uint32_t p : canvas.pixels) changed |= p != 0xFF000000u;
    EXPECT_EQ(changed, row.draws);
  }
}

TEST(ReduceTexture, ReducesOnlyTheAxesBeyondWhatBilinearServes) {
  const raster::Image texture(256, 200, 0xFF808080u);
  struct Row {
    const char* name;
    double scale_x, scale_y;
    int width, height;  // 0 x 0: drawn from the texture as it is
    double rest_x, rest_y;
  };
  const Row rows[] = {
      {"grown", 0.5, 0.5, 0, 0, 0.5, 0.5},
      {"reduced 1.55 (the shipped card at design size)", 1.55, 1.55, 0, 0, 1.55, 1.55},
      {"reduced exactly as far as bilinear serves", 2.0, 2.0, 0, 0, 2.0, 2.0},
      {"reduced 3.1 on both axes", 3.1, 3.1, 83, 65, 3.1 * 83 / 256, 3.1 * 65 / 200},
      {"reduced across only", 4.0, 1.2, 64, 200, 1.0, 1.2},
      {"reduced down only", 0.7, 2.5, 256, 80, 0.7, 1.0},
      {"reduced to less than a pixel", 1000.0, 1000.0, 1, 1, 1000.0 / 256, 1000.0 / 200},
      {"NaN", std::nan(""), std::nan(""), 0, 0, std::nan(""), std::nan("")},
      {"infinite", INFINITY, 3.0, 256, 67, INFINITY, 3.0 * 67 / 200},
      {"negative", -3.0, -3.0, 0, 0, -3.0, -3.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const raster::ReducedTexture r = raster::reduce_texture(texture, row.scale_x, row.scale_y);
    EXPECT_EQ(r.image.width, row.width);
    EXPECT_EQ(r.image.height, row.height);
    if (std::isnan(row.rest_x)) {
      EXPECT_TRUE(std::isnan(r.scale_x) && std::isnan(r.scale_y));
      continue;
    }
    EXPECT_DOUBLE_EQ(r.scale_x, row.rest_x);
    EXPECT_DOUBLE_EQ(r.scale_y, row.rest_y);
    for (uint32_t p : r.image.pixels) ASSERT_EQ(p, 0xFF808080u);
  }
  EXPECT_TRUE(raster::reduce_texture(raster::Image{}, 4, 4).image.empty());
}

// Reduced once or not, a card's marks stand in the same place: the centroid
// of a red disc off the card's centre, turned, lands within a fifth of a pixel.
TEST(ReduceTexture, KeepsTheCardsMarksInPlace) {
  raster::Image texture(256, 256, 0xFF000000u);
  disc(texture, 200, 100, 24, 0xFFFF0000u);
  raster::Image mask(83, 83);
  disc(mask, 41.5, 41.5, 41.5, 0xFF010101u);
  const double scale = 3.1;
  for (double heading : {0.0, 30.0, 200.0}) {
    SCOPED_TRACE(heading);
    const auto centroid = [&](const raster::Image& tex, double sx, double sy) {
      raster::Image canvas(100, 100, 0xFF000000u);
      raster::draw_sprite(canvas, tex, sx, sy, mask, 5, 7, 5 + 41.5, 7 + 41.5, heading);
      double x = 0, y = 0, n = 0;
      for (int j = 0; j < canvas.height; ++j)
        for (int i = 0; i < canvas.width; ++i) {
          const double w = red(canvas.at(i, j));
          x += w * (i + 0.5), y += w * (j + 0.5), n += w;
        }
      return std::pair{x / n, y / n};
    };
    const raster::ReducedTexture reduced = raster::reduce_texture(texture, scale, scale);
    const auto [rx, ry] = centroid(reduced.image, reduced.scale_x, reduced.scale_y);
    const auto [fx, fy] = centroid(texture, scale, scale);
    EXPECT_NEAR(rx, fx, 0.2);
    EXPECT_NEAR(ry, fy, 0.2);
  }
}

// A card of one-pixel stripes reduced 4.3 times (a 300-pixel card in a
// 70-pixel gauge): from its texture, bilinear samples fall on whichever
// stripes they hit, so the shown card is a pattern of bright and dark
// pixels that crawls as it turns; reduced once, it is the stripes' mean.
TEST(ReduceTexture, AFinePatternShowsItsMeanInsteadOfAliasing) {
  raster::Image texture(300, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) texture.at(x, y) = x % 2 ? 0xFFFFFFFFu : 0xFF000000u;
  const double scale = 300.0 / 70;
  raster::Image mask(70, 70);
  disc(mask, 35, 35, 30, 0xFF010101u);
  for (double heading : {0.0, 17.0, 45.0}) {
    SCOPED_TRACE(heading);
    const auto spread = [&](const raster::Image& tex, double sx, double sy) {
      raster::Image canvas(70, 70, 0xFF000000u);
      raster::draw_sprite(canvas, tex, sx, sy, mask, 0, 0, 35, 35, heading);
      int lo = 255, hi = 0;
      for (int y = 20; y < 50; ++y)
        for (int x = 20; x < 50; ++x) lo = std::min(lo, int(green(canvas.at(x, y)))), hi = std::max(hi, int(green(canvas.at(x, y))));
      return std::pair{lo, hi};
    };
    const raster::ReducedTexture reduced = raster::reduce_texture(texture, scale, scale);
    ASSERT_FALSE(reduced.image.empty());
    const auto [lo, hi] = spread(reduced.image, reduced.scale_x, reduced.scale_y);
    EXPECT_GE(lo, 110);  // each pixel's box holds 4 or 5 stripes: a little beat remains
    EXPECT_LE(hi, 145);
    const auto [raw_lo, raw_hi] = spread(texture, scale, scale);
    EXPECT_GT(raw_hi - raw_lo, 100) << "the full texture aliases (the fault reducing once mends): " << raw_lo << " to " << raw_hi;
  }
}

// ---- dimming ---------------------------------------------------------------------

TEST(Brightness, DimsColourAndKeepsAlpha) {
  struct Row {
    const char* name;
    float brightness;
    double factor;
  };
  const Row rows[] = {{"full", 1.0f, 1.0}, {"night", 0.35f, 0.35}, {"half", 0.5f, 0.5}, {"dark", 0.0f, 0.0},
                      {"over one is full", 3.0f, 1.0}, {"negative is dark", -1.0f, 0.0}};
  const raster::Image src(8, 8, 0xFFC86432u);  // (200, 100, 50)
  for (const SimdLevel& simd : kSimdLevels)
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(simd.name) + ", " + row.name);
    const SimdScope scope(simd.level);
    const auto check = [&](uint32_t p) {
      EXPECT_EQ(alpha(p), 255u);
      EXPECT_NEAR(red(p), 200 * row.factor, 1.0);
      EXPECT_NEAR(green(p), 100 * row.factor, 1.0);
      EXPECT_NEAR(blue(p), 50 * row.factor, 1.0);
    };
    raster::Image a(8, 8, 0xFF000000u);
    raster::blit(a, src, 0, 0, {.brightness = row.brightness});
    check(a.at(3, 3));
    raster::Image b(40, 40, 0xFF000000u);
    raster::draw_rotated(b, src, 4, 4, 20, 20, 30, {.brightness = row.brightness});
    check(b.at(20, 20));
    raster::Image c(40, 40, 0xFF000000u);
    raster::draw_sprite(c, src, 1, 1, raster::Image(40, 40, 0xFF010101u), 0, 0, 20, 20, 30,
                        {.brightness = row.brightness});
    check(c.at(20, 20));
  }
}

// ---- pictures for a person ----------------------------------------------------------

// What a picture of a turned needle must show: the red tip's far end `length`
// from the pivot along `degrees` (clockwise from the right), its ink centred
// on that ray. Only red ink within 8 degrees of the ray counts, so other
// needles and the card around it do not.
void expect_tip(const raster::Image& img, double px, double py, double degrees, double length) {
  SCOPED_TRACE(testing::Message() << "needle at " << degrees << " degrees, " << length << " long");
  const double a = degrees * kPi / 180, ux = std::cos(a), uy = std::sin(a);
  double reach = 0, offset = 0, n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint32_t p = img.at(x, y);
      if (!(red(p) > 120 && red(p) > green(p) + 60)) continue;
      const double dx = x + 0.5 - px, dy = y + 0.5 - py;
      const double along = dx * ux + dy * uy, across = -dx * uy + dy * ux;
      if (along < length * 0.6 || std::fabs(across) > along * std::tan(8 * kPi / 180)) continue;
      reach = std::max(reach, along), offset += across, ++n;
    }
  ASSERT_GT(n, 0) << "no red tip";
  EXPECT_NEAR(reach, length, 1.0 + length / 200) << "far end of the tip";
  EXPECT_NEAR(offset / n, 0.0, 0.5) << "tip ink off the ray";
}

// What a picture of a masked card must show, for the card of the test below
// (ticks every 10 degrees, an arrow at north) centred on (cx, cy) in a disc of
// `radius`, turned counter-clockwise by `degrees`: nothing but the ground
// outside the disc, only the card's greys inside it, the arrow turned by the
// angle, and all 36 ticks. Ink within 12 degrees of `skip_degrees` (a needle
// over the card) is left out of the arrow.
void expect_card(const raster::Image& img, double cx, double cy, double radius, double degrees,
                 uint32_t ground, double skip_degrees = NAN) {
  SCOPED_TRACE(testing::Message() << "card of radius " << radius);
  const double scale = radius / 82.5;  // gauge pixels per pixel of the 1.55-reduced card
  int outside = 0, foreign = 0;
  double arrow_x = 0, arrow_y = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint32_t p = img.at(x, y);
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, r = std::hypot(dx, dy);
      const double clockwise_from_up = std::atan2(dx, -dy) * 180 / kPi;
      if (std::fabs(std::remainder(clockwise_from_up - skip_degrees, 360)) < 12) continue;  // under the needle
      if (r > radius + 1) {
        outside += p != ground;
        continue;
      }
      if (r > radius - 2) continue;  // the soft rim
      foreign += !(alpha(p) == 255 && channel_distance(p, argb(255, red(p), red(p), red(p))) <= 2 &&
                   red(p) >= 0x36);
      // The arrow: the white ink between 60 and 95 card pixels from the centre
      // (the ticks start at 100).
      if (red(p) > 200 && r > 60 / 1.55 * scale && r < 95 / 1.55 * scale) arrow_x += dx, arrow_y += dy;
    }
  EXPECT_EQ(outside, 0) << "pixels changed outside the mask's disc";
  EXPECT_EQ(foreign, 0) << "pixels inside the disc that are not the card's greys";
  EXPECT_NEAR(std::atan2(arrow_x, -arrow_y) * 180 / kPi, -degrees, 1.5) << "arrow turned counter-clockwise";
  if (!std::isnan(skip_degrees)) return;  // a needle crosses the ring of ticks
  // Around the ring of ticks (116 to 122 card pixels out) the ink rises 36 times.
  int ticks = 0;
  bool on = true;
  const double ring = 119 / 1.55 * scale;
  for (int i = 0; i <= 7200; ++i) {
    const double a = i * 2 * kPi / 7200;
    const int x = int(cx + ring * std::sin(a)), y = int(cy - ring * std::cos(a));
    const bool bright = red(img.at(x, y)) > 0x38 + 40;
    ticks += bright && !on;
    on = bright;
  }
  EXPECT_EQ(ticks, 36) << "ticks around the card";
}

// Renders a tapered, anti-aliased needle and a compass card with its mask,
// both scaled and turned, into PNGs to look at, and checks what each shows.
TEST(Pictures, NeedleAndCard) {
  std::filesystem::create_directories(picture_path(""));
  // Needle: 4x supersampled polygon from a round hub to a point, reduced.
  raster::Image big(131 * 4, 16 * 4);
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x) {
      const double px = (x + 0.5) / 4, py = (y + 0.5) / 4;
      const double half = px < 38 ? 2.0 : 2.0 * (1 - (px - 38) / (129 - 38)) + 0.4;
      const bool hub = std::hypot(px - 38, py - 8) < 7;
      if (hub || (px > 6 && px < 129 && std::fabs(py - 8) < half))
        big.at(x, y) = px > 110 && !hub ? 0xFFFF3020u : 0xFFF0F0F0u;
    }
  const raster::Image needle = raster::scale_image(big, 131, 16);
  raster::Image canvas(300, 300, 0xFF202830u);
  const double angles[] = {0.0, 45.0, -90.0, 135.0, 200.0};
  for (double a : angles) raster::draw_rotated(canvas, needle, 38, 8, 150, 150, a);
  std::string error;
  ASSERT_TRUE(raster::write_png(picture_path("needles.png"), canvas, error)) << error;
  raster::Image zoom = raster::scale_image(canvas, 900, 900);
  ASSERT_TRUE(raster::write_png(picture_path("needles_zoom.png"), zoom, error)) << error;
  // The point is 91 pixels from the pivot (129 - 38), 273 in the zoomed picture.
  for (double a : angles) {
    expect_tip(canvas, 150, 150, a, 91);
    expect_tip(zoom, 450, 450, a, 273);
  }
  EXPECT_EQ(channel_distance(canvas.at(150, 150), 0xFFF0F0F0u), 0) << "the hub over the pivot";
  int beyond = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) beyond += std::hypot(x + 0.5 - 150, y + 0.5 - 150) > 93 && canvas.at(x, y) != 0xFF202830u;
  EXPECT_EQ(beyond, 0) << "ink farther from the pivot than the needle reaches";

  // Card: drawn 4x larger and reduced, with ticks every 10 degrees, a long
  // tick every 30 and an arrow at north; reduced by 1.55 into a 165 mask and
  // turned by 30 degrees.
  raster::Image card_big(1024, 1024);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) {
      const double dx = (x + 0.5) / 4 - 128, dy = (y + 0.5) / 4 - 128, r = std::hypot(dx, dy);
      if (r > 128) continue;
      const double a = std::fmod(std::atan2(dx, -dy) * 180 / kPi + 360, 360);
      const double off = std::fabs(std::remainder(a, 10.0)) * kPi / 180 * r;  // distance from the tick line
      const bool tick = off < 0.9 && r > (std::fabs(std::remainder(a, 30.0)) < 1 ? 100 : 112) && r < 125;
      const bool arrow = dy < -60 && dy > -95 && std::fabs(dx) < (dy + 95) * 0.3;
      card_big.at(x, y) = tick || arrow ? 0xFFFFFFFFu : 0xFF383838u;
    }
  const raster::Image texture = raster::scale_image(card_big, 256, 256);
  raster::Image mask_big(165 * 4, 165 * 4);
  disc(mask_big, 330, 330, 330, 0xFF010101u);
  const raster::Image mask = raster::scale_image(mask_big, 165, 165);
  raster::Image panel(230, 340, 0xFF303030u);
  raster::draw_sprite(panel, texture, 1.55, 1.55, mask, 31, 86, 113.5, 168.5, 30);
  ASSERT_TRUE(raster::write_png(picture_path("card.png"), panel, error)) << error;
  ASSERT_TRUE(raster::write_png(picture_path("card_zoom.png"), raster::scale_image(panel, 690, 1020), error))
      << error;
  expect_card(panel, 113.5, 168.5, 82.5, 30, 0xFF303030u);

  // The needle drawn from a 2x image over the card, as a gauge shown at 2x.
  const raster::Image needle2 = raster::scale_image(needle, 262, 32);
  raster::Image big_panel(460, 680, 0xFF303030u);
  raster::draw_sprite(big_panel, raster::scale_image(texture, 512, 512), 1.55, 1.55, raster::scale_image(mask_big, 330, 330),
                      62, 172, 227, 337, 30);
  raster::draw_rotated(big_panel, needle2, 76, 16, 227, 337, 200);
  ASSERT_TRUE(raster::write_png(picture_path("card_2x.png"), big_panel, error)) << error;
  // The needle at 200 degrees points 70 degrees anticlockwise from the top.
  expect_card(big_panel, 227, 337, 165, 30, 0xFF303030u, 200 + 90 - 360);
  expect_tip(big_panel, 227, 337, 200, 182);
}

}  // namespace
