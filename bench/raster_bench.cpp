// The raster layer against pixman, the same work measured in the same process:
//
//   NeedleVsPixman   a 131 x 16 needle turned about its pivot over a 300 x 300
//                    face, at 24 angles; counter `ratio` = our time / pixman's
//                    (bilinear, source-over, composited over the turned needle's
//                    bounding box). Target: at most 0.25.
//   CardVsPixman     a 256 x 256 compass card reduced by 1.55 and turned inside
//                    a 165 x 165 disc mask, at 24 angles; target: at most 0.35.
//   CardReducedOnce  the card at half size (reduced 3.1, beyond what bilinear
//                    serves) drawn from its texture reduced once, as the
//                    renderer draws it, against drawing it from the full
//                    texture: `ratio` of the times; `max_diff_ref` from the
//                    exact bilinear reference of the reduced texture, and
//                    `max_diff_full_ref` from that of the full texture (which
//                    aliases: not an accuracy figure).
//   ColourKeyBlit    a 300 x 300 face with transparent black surround blitted
//                    over a canvas, against a memcpy of the same bytes; target:
//                    at most 1.2 with AVX2, 1.5 with SSE2 alone.
//
// Each scene runs at every level of vector code (`simd`: 0 the best there is,
// 1 SSE2 at most, 2 none; raster::set_simd), ours and the other interleaved
// in every iteration. `max_diff_ref` is the largest channel difference of our
// picture from an exact (double) bilinear reference, `max_diff_pixman` from
// pixman's picture.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "host/raster/raster.h"
#include "tests/raster/bilinear_reference.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
using Clock = std::chrono::steady_clock;

// ---- test pictures -------------------------------------------------------------

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Reduces a 4x supersampled drawing to anti-aliased pixels.
raster::Image reduce4(const raster::Image& big) { return raster::scale_image(big, big.width / 4, big.height / 4); }

raster::Image make_needle() {
  raster::Image big(131 * 4, 16 * 4);
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x) {
      const double px = (x + 0.5) / 4, py = (y + 0.5) / 4;
      const double half = px < 38 ? 2.0 : 2.0 * (1 - (px - 38) / (129 - 38)) + 0.4;
      const bool hub = std::hypot(px - 38, py - 8) < 7;
      if (hub || (px > 6 && px < 129 && std::fabs(py - 8) < half))
        big.at(x, y) = px > 110 && !hub ? 0xFFFF3020u : 0xFFF0F0F0u;
    }
  return reduce4(big);
}

raster::Image make_card() {
  raster::Image card(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const double dx = x + 0.5 - 128, dy = y + 0.5 - 128, r = std::hypot(dx, dy);
      if (r > 128) continue;
      const double a = std::atan2(dx, -dy) * 180 / kPi + 360;
      const bool tick = r > 112 && std::fmod(a, 10.0) < 1.2;
      card.at(x, y) = tick ? 0xFFFFFFFFu : argb(255, 30 + uint32_t(x / 8), 30, 40 + uint32_t(y / 8));
    }
  return card;
}

raster::Image make_mask(int size) {
  raster::Image big(size * 4, size * 4);
  const double c = size * 2.0;
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x)
      if (std::hypot(x + 0.5 - c, y + 0.5 - c) <= c) big.at(x, y) = 0xFF010101u;
  return reduce4(big);
}

// A face as decoded with the transparent flag: opaque or clear, nothing between.
raster::Image make_face() {
  raster::IndexedBitmap bitmap;
  bitmap.width = bitmap.height = 300;
  bitmap.palette = {0x000000, 0x303030, 0xE0E0E0, 0x2040A0};
  bitmap.indexes.resize(300 * 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) {
      const double r = std::hypot(x + 0.5 - 150, y + 0.5 - 150);
      uint8_t i = r > 148 ? 0 : r > 140 ? 2 : 1;
      if (r < 30) i = 0;  // a window in the middle
      if (r > 100 && r < 110 && (x / 9) % 2) i = 3;
      bitmap.indexes[size_t(y) * 300 + x] = i;
    }
  return raster::to_image(bitmap, true);
}

raster::Image canvas() {
  raster::Image image(300, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) image.at(x, y) = argb(255, uint32_t(x * 255 / 299), 80, uint32_t(y * 255 / 299));
  return image;
}

// ---- pixman -------------------------------------------------------------------------

pixman_image_t* wrap(raster::Image& image) {
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width, image.height, image.pixels.data(),
                                  image.width * 4);
}

pixman_fixed_t fx(double v) { return pixman_double_to_fixed(v); }

// Inverse map target -> source continuous coordinates, as pixman wants it.
void set_transform(pixman_image_t* src, double a, double b, double c, double d, double e, double f) {
  pixman_transform_t t;
  t.matrix[0][0] = fx(a), t.matrix[0][1] = fx(b), t.matrix[0][2] = fx(c);
  t.matrix[1][0] = fx(d), t.matrix[1][1] = fx(e), t.matrix[1][2] = fx(f);
  t.matrix[2][0] = 0, t.matrix[2][1] = 0, t.matrix[2][2] = pixman_fixed_1;
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
}

struct Box {
  int x0, y0, x1, y1;
};

// Target bounding box of a source rectangle under the forward map.
Box forward_box(int w, int h, double m00, double m01, double m10, double m11, double tx, double ty,
                int width, int height) {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (double u : {0.0, double(w)})
    for (double v : {0.0, double(h)}) {
      const double x = m00 * u + m01 * v + tx, y = m10 * u + m11 * v + ty;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  return {std::max(0, int(std::floor(x0)) - 1), std::max(0, int(std::floor(y0)) - 1),
          std::min(width, int(std::ceil(x1)) + 1), std::min(height, int(std::ceil(y1)) + 1)};
}

void pixman_needle(raster::Image& target, raster::Image& needle, pixman_image_t* src, pixman_image_t* dst,
                   double px, double py, double ax, double ay, double degrees) {
  const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
  // source = pivot + R(-a) (target - at)
  set_transform(src, c, s, px - c * ax - s * ay, -s, c, py + s * ax - c * ay);
  const Box b = forward_box(needle.width, needle.height, c, -s, s, c, ax - c * px + s * py, ay - s * px - c * py,
                            target.width, target.height);
  if (b.x0 < b.x1 && b.y0 < b.y1)
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, b.x0, b.y0, 0, 0, b.x0, b.y0, b.x1 - b.x0,
                             b.y1 - b.y0);
}

void pixman_card(const raster::Image& texture, pixman_image_t* src, pixman_image_t* mask, pixman_image_t* dst,
                 double scale, int mx, int my, int size, double cx, double cy, double degrees) {
  const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
  const double tcx = texture.width / 2.0, tcy = texture.height / 2.0;
  // texture = centre + S R(a) (target - centre)
  set_transform(src, scale * c, -scale * s, tcx - scale * (c * cx - s * cy), scale * s, scale * c,
                tcy - scale * (s * cx + c * cy));
  pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, mx, my, 0, 0, mx, my, size, size);
}

// ---- exact reference ------------------------------------------------------------------

using rasterref::bilinear;
using rasterref::Px;
using rasterref::unpack;

uint32_t over_ref(uint32_t dst, Px s, double coverage) {
  const Px d = unpack(dst);
  s.a *= coverage, s.r *= coverage, s.g *= coverage, s.b *= coverage;
  const double k = 1 - s.a / 255;
  const auto c = [](double v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
  return (c(s.a + d.a * k) << 24) | (c(s.r + d.r * k) << 16) | (c(s.g + d.g * k) << 8) | c(s.b + d.b * k);
}

int distance(const raster::Image& a, const raster::Image& b) {
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int s = 0; s < 32; s += 8)
      worst = std::max(worst, std::abs(int((a.pixels[i] >> s) & 0xFF) - int((b.pixels[i] >> s) & 0xFF)));
  return worst;
}

constexpr int kAngles = 24;
double angle(int i) { return i * 15.0 + 7.0; }  // 7, 22, ... : no angle a multiple of 90

// Needle pivot and where it lands.
constexpr double kPx = 38, kPy = 8, kAx = 150, kAy = 150;
// Card: rmivordme's window.
constexpr double kScale = 1.55;
constexpr int kMx = 31, kMy = 86, kMask = 165;
constexpr double kCx = kMx + kMask / 2.0, kCy = kMy + kMask / 2.0;

// The vector code allowed for one benchmark, from its argument.
struct SimdArg {
  explicit SimdArg(const benchmark::State& state) {
    const int level = int(state.range(0));
    raster::set_simd(level == 0 ? raster::Simd::Best : level == 1 ? raster::Simd::Sse2 : raster::Simd::None);
  }
  ~SimdArg() { raster::set_simd(raster::Simd::Best); }
};

template <typename Ours, typename Theirs>
void measure(benchmark::State& state, Ours ours, Theirs theirs) {
  double ours_ns = 0, theirs_ns = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ours();
    const auto t1 = Clock::now();
    theirs();
    const auto t2 = Clock::now();
    ours_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    theirs_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["ours_us"] = ours_ns / n / 1000;
  state.counters["theirs_us"] = theirs_ns / n / 1000;
  state.counters["ratio"] = ours_ns / theirs_ns;
}

void NeedleVsPixman(benchmark::State& state) {
  const SimdArg simd(state);
  raster::Image needle = make_needle();
  raster::Image ours_canvas = canvas(), theirs_canvas = canvas();
  pixman_image_t* src = wrap(needle);
  pixman_image_t* dst = wrap(theirs_canvas);

  // Accuracy, one angle at a time on fresh canvases.
  int diff_ref = 0, diff_pixman = 0;
  for (int i = 0; i < kAngles; ++i) {
    raster::Image a = canvas(), b = canvas(), r = canvas();
    raster::draw_rotated(a, needle, kPx, kPy, kAx, kAy, angle(i));
    pixman_image_t* bd = wrap(b);
    pixman_needle(b, needle, src, bd, kPx, kPy, kAx, kAy, angle(i));
    pixman_image_unref(bd);
    const double c = std::cos(angle(i) * kPi / 180), s = std::sin(angle(i) * kPi / 180);
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const double dx = x + 0.5 - kAx, dy = y + 0.5 - kAy;
        r.at(x, y) = over_ref(r.at(x, y), bilinear(needle, kPx + c * dx + s * dy - 0.5, kPy - s * dx + c * dy - 0.5), 1);
      }
    diff_ref = std::max(diff_ref, distance(a, r));
    diff_pixman = std::max(diff_pixman, distance(a, b));
  }

  measure(
      state,
      [&] {
        for (int i = 0; i < kAngles; ++i) raster::draw_rotated(ours_canvas, needle, kPx, kPy, kAx, kAy, angle(i));
        benchmark::DoNotOptimize(ours_canvas.pixels.data());
      },
      [&] {
        for (int i = 0; i < kAngles; ++i) pixman_needle(theirs_canvas, needle, src, dst, kPx, kPy, kAx, kAy, angle(i));
        benchmark::DoNotOptimize(theirs_canvas.pixels.data());
      });
  state.counters["max_diff_ref"] = diff_ref;
  state.counters["max_diff_pixman"] = diff_pixman;
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
BENCHMARK(NeedleVsPixman)->ArgName("simd")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void CardVsPixman(benchmark::State& state) {
  const SimdArg simd(state);
  raster::Image texture = make_card();
  raster::Image mask = make_mask(kMask);
  raster::Image ours_canvas = canvas(), theirs_canvas = canvas();
  pixman_image_t* src = wrap(texture);
  pixman_image_t* msk = wrap(mask);
  pixman_image_t* dst = wrap(theirs_canvas);

  int diff_ref = 0, diff_pixman = 0;
  for (int i = 0; i < kAngles; ++i) {
    raster::Image a = canvas(), b = canvas(), r = canvas();
    raster::draw_sprite(a, texture, kScale, kScale, mask, kMx, kMy, kCx, kCy, angle(i));
    pixman_image_t* bd = wrap(b);
    pixman_card(texture, src, msk, bd, kScale, kMx, kMy, kMask, kCx, kCy, angle(i));
    pixman_image_unref(bd);
    const double c = std::cos(angle(i) * kPi / 180), s = std::sin(angle(i) * kPi / 180);
    for (int y = kMy; y < kMy + kMask; ++y)
      for (int x = kMx; x < kMx + kMask; ++x) {
        const double m = (mask.at(x - kMx, y - kMy) >> 24) / 255.0;
        if (m == 0) continue;
        const double dx = x + 0.5 - kCx, dy = y + 0.5 - kCy;
        const double u = 128 + kScale * (c * dx - s * dy) - 0.5, v = 128 + kScale * (s * dx + c * dy) - 0.5;
        r.at(x, y) = over_ref(r.at(x, y), bilinear(texture, u, v), m);
      }
    diff_ref = std::max(diff_ref, distance(a, r));
    diff_pixman = std::max(diff_pixman, distance(a, b));
  }

  measure(
      state,
      [&] {
        for (int i = 0; i < kAngles; ++i)
          raster::draw_sprite(ours_canvas, texture, kScale, kScale, mask, kMx, kMy, kCx, kCy, angle(i));
        benchmark::DoNotOptimize(ours_canvas.pixels.data());
      },
      [&] {
        for (int i = 0; i < kAngles; ++i) pixman_card(texture, src, msk, dst, kScale, kMx, kMy, kMask, kCx, kCy, angle(i));
        benchmark::DoNotOptimize(theirs_canvas.pixels.data());
      });
  state.counters["max_diff_ref"] = diff_ref;
  state.counters["max_diff_pixman"] = diff_pixman;
  pixman_image_unref(src);
  pixman_image_unref(msk);
  pixman_image_unref(dst);
}
BENCHMARK(CardVsPixman)->ArgName("simd")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The card shown at half size: reduced 3.1 times, beyond what bilinear
// sampling serves, in an 83-pixel disc.
constexpr double kHalfScale = 2 * kScale;
constexpr int kHalfMask = 83, kHalfMx = 100, kHalfMy = 100;
constexpr double kHalfCx = kHalfMx + kHalfMask / 2.0, kHalfCy = kHalfMy + kHalfMask / 2.0;

// The exact bilinear picture of `texture` drawn as a card at `scale` in the
// half-size disc, over the canvas.
raster::Image card_reference(const raster::Image& texture, double scale_x, double scale_y,
                             const raster::Image& mask, double degrees) {
  raster::Image r = canvas();
  const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
  for (int y = kHalfMy; y < kHalfMy + kHalfMask; ++y)
    for (int x = kHalfMx; x < kHalfMx + kHalfMask; ++x) {
      const double m = (mask.at(x - kHalfMx, y - kHalfMy) >> 24) / 255.0;
      if (m == 0) continue;
      const double dx = x + 0.5 - kHalfCx, dy = y + 0.5 - kHalfCy;
      const double u = texture.width / 2.0 + scale_x * (c * dx - s * dy) - 0.5;
      const double v = texture.height / 2.0 + scale_y * (s * dx + c * dy) - 0.5;
      r.at(x, y) = over_ref(r.at(x, y), bilinear(texture, u, v), m);
    }
  return r;
}

void CardReducedOnce(benchmark::State& state) {
  const raster::Image texture = make_card();
  const raster::Image mask = make_mask(kHalfMask);
  const raster::ReducedTexture reduced = raster::reduce_texture(texture, kHalfScale, kHalfScale);
  raster::Image a_canvas = canvas(), b_canvas = canvas();
  int diff_ref = 0, diff_full_ref = 0;
  for (int i = 0; i < kAngles; ++i) {
    raster::Image a = canvas();
    raster::draw_sprite(a, reduced.image, reduced.scale_x, reduced.scale_y, mask, kHalfMx, kHalfMy, kHalfCx,
                        kHalfCy, angle(i));
    diff_ref = std::max(diff_ref, distance(a, card_reference(reduced.image, reduced.scale_x, reduced.scale_y, mask, angle(i))));
    diff_full_ref = std::max(diff_full_ref, distance(a, card_reference(texture, kHalfScale, kHalfScale, mask, angle(i))));
  }
  measure(
      state,
      [&] {
        for (int i = 0; i < kAngles; ++i)
          raster::draw_sprite(a_canvas, reduced.image, reduced.scale_x, reduced.scale_y, mask, kHalfMx, kHalfMy,
                              kHalfCx, kHalfCy, angle(i));
        benchmark::DoNotOptimize(a_canvas.pixels.data());
      },
      [&] {
        for (int i = 0; i < kAngles; ++i)
          raster::draw_sprite(b_canvas, texture, kHalfScale, kHalfScale, mask, kHalfMx, kHalfMy, kHalfCx, kHalfCy,
                              angle(i));
        benchmark::DoNotOptimize(b_canvas.pixels.data());
      });
  state.counters["max_diff_ref"] = diff_ref;
  state.counters["max_diff_full_ref"] = diff_full_ref;
}
BENCHMARK(CardReducedOnce)->Unit(benchmark::kMicrosecond);

void ColourKeyBlit(benchmark::State& state) {
  const SimdArg simd(state);
  const raster::Image face = make_face();
  raster::Image target = canvas();
  std::vector<uint32_t> copy(face.pixels.size());
  measure(
      state,
      [&] {
        raster::blit(target, face, 0, 0);
        benchmark::DoNotOptimize(target.pixels.data());
      },
      [&] {
        std::memcpy(copy.data(), face.pixels.data(), face.pixels.size() * 4);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
      });
}
BENCHMARK(ColourKeyBlit)->ArgName("simd")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
