// Turned and stretched images and masked sprite cards: the rows drawn
// through an inverse mapping, at each vector level. All of it is integer
// arithmetic on premultiplied pixels.
//
// Turned images use inverse mapping in 16.16 fixed point. For every target
// row the run of pixels whose sample can touch the source is found (estimated
// in floating point, its ends settled on the same integers the inner loop
// steps through), so only those pixels are visited. Inside the run the four
// neighbours of a sample are read without bounds checks; only the one-pixel
// rim around the source checks them, reading clear outside, which gives the
// filtered, clean edge. A source that is small against the rows drawn (a
// needle) is first copied with a clear border, so it has no rim at all.
// Samples whose four neighbours are clear cost a load and a test.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/raster/mapped.h"
#include "host/raster/pixel.h"
#include "host/raster/raster.h"
#include "host/raster/row_runs.h"
#include "host/raster/row_runs_avx2.h"
#include "host/raster/samplers.h"
#include "host/raster/samplers_avx2.h"
#include "host/raster/simd.h"

namespace raster {
namespace {

using detail::intersect;
using detail::Mapping;

constexpr double kOne = 65536.0;

// Which inner loop a row's inner run goes through.
enum class Level { Scalar, Sse2, Avx2 };

template <bool Masked, bool Dim, Level level>
inline void rim_run(uint32_t* drow, const uint32_t* mrow, int64_t x, int64_t end, int32_t& u, int32_t& v,
             int32_t du, int32_t dv, const Sampler& src, uint32_t k) {
#if defined(RASTER_AVX2)
  if constexpr (level == Level::Avx2)
    if (end - x >= 8) rim_run_avx2<Masked, Dim>(drow, mrow, x, end, u, v, du, dv, src, k);
#endif
  if constexpr (level == Level::Scalar) return rim_run_scalar<Masked, Dim>(drow, mrow, x, end, u, v, du, dv, src, k);
  for (; x < end; ++x, u += du, v += dv) put<Masked, Dim>(drow, src.rim(u, v), mrow, x, k);
}

template <bool Masked, bool Dim, Level level>
inline void inner_run(uint32_t* drow, const uint32_t* mrow, int64_t x, int64_t last, int32_t& u,
               int32_t& v, int32_t du, int32_t dv, const Sampler& src, uint32_t k, [[maybe_unused]] int64_t rows_ahead) {
#if defined(RASTER_AVX2)
  if constexpr (level == Level::Avx2) return inner_run_avx2<Masked, Dim>(drow, mrow, x, last, u, v, du, dv, src, k, rows_ahead);
#endif
  if constexpr (level != Level::Scalar) return inner_run_sse2<Masked, Dim>(drow, mrow, x, last, u, v, du, dv, src, k);
  inner_run_scalar<Masked, Dim>(drow, mrow, x, last, u, v, du, dv, src, k);
}

// What a drawing's rows share.
struct Rows {
  Image& target;
  const Sampler& src;
  const Image* mask;
  int mask_x, mask_y;
  Rect area;
  int64_t clip_first, clip_last;  // the clip in pixels from the area's left edge
  Rect* measure;
  int64_t du, dv;  // along a row, 16.16
  uint32_t k;
  int64_t rows_ahead;
};

// A row once its start and runs are found: trimmed to the mask and the clip,
// then measured or drawn.
template <bool Masked, bool Dim, Level level>
__attribute__((always_inline)) inline void mapped_row(const Rows& c, int y, int64_t u_start, int64_t v_start,
                                                      Run outer, Run inner) {
  const uint32_t* mrow = nullptr;
  if constexpr (Masked) {
    // Trim the run to the mask's shown part of this row.
    mrow = &c.mask->pixels[size_t(y - c.mask_y) * c.mask->width + (c.area.x0 - c.mask_x)];
#if defined(RASTER_AVX2)
    if constexpr (level == Level::Avx2) {
      outer.first = first_shown_avx2(mrow, outer.first, outer.last);
      outer.last = last_shown_avx2(mrow, outer.first, outer.last);
    } else
#endif
    {
      outer.first = first_shown(mrow, outer.first, outer.last);
      outer.last = last_shown(mrow, outer.first, outer.last);
    }
    if (outer.first > outer.last) return;
    inner.first = std::max(inner.first, outer.first);
    inner.last = std::min(inner.last, outer.last);
    if (inner.first > inner.last) inner = {outer.last + 1, outer.last};
  }
  // Cut to the clip; the inner run keeps its place in the row.
  outer.first = std::max(outer.first, c.clip_first);
  outer.last = std::min(outer.last, c.clip_last);
  if (outer.first > outer.last) return;
  if (c.measure) {
    *c.measure = bounding_union(*c.measure, Rect{int(c.area.x0 + outer.first), y, int(c.area.x0 + outer.last + 1), y + 1});
    return;
  }
  inner.first = std::max(inner.first, outer.first);
  inner.last = std::min(inner.last, outer.last);
  if (inner.first > inner.last) inner = {outer.last + 1, outer.last};

  uint32_t* drow = &c.target.pixels[size_t(y) * c.target.width + c.area.x0];
  int32_t u = int32_t(u_start + outer.first * c.du), v = int32_t(v_start + outer.first * c.dv);
  const int32_t dui = int32_t(c.du), dvi = int32_t(c.dv);
  int64_t x = outer.first;
  if (x < inner.first) {
    rim_run<Masked, Dim, level>(drow, mrow, x, inner.first, u, v, dui, dvi, c.src, c.k);
    x = inner.first;
  }
  if (inner.first <= inner.last) {
    inner_run<Masked, Dim, level>(drow, mrow, x, inner.last, u, v, dui, dvi, c.src, c.k, c.rows_ahead);
    x = inner.last + 1;
  }
  if (x <= outer.last) rim_run<Masked, Dim, level>(drow, mrow, x, outer.last + 1, u, v, dui, dvi, c.src, c.k);
}

#if defined(RASTER_AVX2)
// The rows of a padded source from y0 with AVX2, their starts and inner runs
// found four rows at a time (row_runs_avx2.h), until a start lies too far out
// for the lanes; returns the row the drawing goes on from, one by one. A
// padded row is its inner run alone: cut to the mask's shown part and to the
// clip, as mapped_row cuts it.
template <bool Masked, bool Dim>
RASTER_TARGET_AVX2 inline int padded_rows_avx2(const Rows& c, const RowSteps& steps, int y0, int y1) {
  const InnerSetup setup = inner_setup_avx2(int32_t(c.du), int32_t(c.dv), c.src, c.k, c.rows_ahead);
  FourRows four;
  int y = y0;
  for (int n = std::min(4, y1 - y); n > 0 && four_rows_avx2(steps, y, four); y += n, n = std::min(4, y1 - y))
    for (int i = 0; i < n; ++i) {
      int64_t first = four.first[i], last = four.last[i];
      if (first > last) continue;
      const uint32_t* mrow = nullptr;
      if constexpr (Masked) {
        mrow = &c.mask->pixels[size_t(y + i - c.mask_y) * c.mask->width + (c.area.x0 - c.mask_x)];
        first = first_shown_avx2(mrow, first, last);
        last = last_shown_avx2(mrow, first, last);
      }
      first = std::max(first, c.clip_first);
      last = std::min(last, c.clip_last);
      if (first > last) continue;
      uint32_t* drow = &c.target.pixels[size_t(y + i) * c.target.width + c.area.x0];
      inner_blocks_avx2<Masked, Dim>(setup, drow, mrow, first, last, int32_t(four.u[i] + first * c.du),
                                     int32_t(four.v[i] + first * c.dv));
    }
  return y;
}
#endif

// Draws the rows of `area` (or, with `measure`, only finds the pixels they
// would write). Every row's runs are found over the whole `area` width, whose
// left edge is the origin of the row's stepping, and only then cut to `clip`:
// a pixel gets the same sample, and the same rim or inner path, however the
// drawing is clipped.
template <bool Masked, bool Dim, Level level>
__attribute__((always_inline)) inline void mapped_rows(Image& target, const Sampler& src, const Mapping& m,
                                                       Rect area, Rect clip, const Image* mask, int mask_x,
                                                       int mask_y, uint32_t k, bool padded, Rect* measure) {
  const int64_t du = round_to_int(m.dux * kOne), dv = round_to_int(m.dvx * kOne);
  const double inv_du = du ? 1.0 / double(du) : 0.0, inv_dv = dv ? 1.0 / double(dv) : 0.0;
  const int64_t w1 = int64_t(src.w) * 65536, h1 = int64_t(src.h) * 65536;
  const bool has_inner = src.w >= 2 && src.h >= 2;
  const bool exact_runs = area.x1 - area.x0 < kExactRunWidth;
  const Run all{0, area.x1 - area.x0 - 1};
  const int64_t clip_first = int64_t(clip.x0) - area.x0, clip_last = int64_t(clip.x1) - area.x0 - 1;
  const int y0 = std::max(area.y0, clip.y0), y1 = std::min(area.y1, clip.y1);
  // The change of a sample's offset in the source from a row to the one two
  // rows down, rounded (for prefetches only; held far from overflow).
  const auto two_rows = [](double d) { return int64_t(std::lround(std::clamp(2 * d, -1e6, 1e6))); };
  const int64_t rows_ahead = two_rows(m.dvy) * src.w + two_rows(m.duy);
  const Rows rows{target, src, mask, mask_x, mask_y, area, clip_first, clip_last, measure, du, dv, k, rows_ahead};
  int y = y0;
#if defined(RASTER_AVX2)
  if constexpr (level == Level::Avx2)
    if (padded && exact_runs && has_inner && !measure) {
      const RowSteps steps{m.u0 + area.x0 * m.dux, m.v0 + area.x0 * m.dvx, m.duy, m.dvy, du, dv,
                           inv_du, inv_dv, w1 - 65536 - 1, h1 - 65536 - 1, all.last};
      y = padded_rows_avx2<Masked, Dim>(rows, steps, y0, y1);
    }
#endif
  for (; y < y1; ++y) {
    const int64_t u_start = round_to_int((m.u0 + area.x0 * m.dux + y * m.duy) * kOne);
    const int64_t v_start = round_to_int((m.v0 + area.x0 * m.dvx + y * m.dvy) * kOne);
    // The run whose samples can touch the source: floor(u) in [-1, w - 1],
    // likewise v, widened a little since the rim sampler checks every read.
    // A padded source has a clear border, so only its inner run matters.
    Run outer = all;
    if (!padded) {
      outer = estimate_run(u_start, du, inv_du, -65535, w1 - 1, outer, 1);
      outer = estimate_run(v_start, dv, inv_dv, -65535, h1 - 1, outer, 1);
      if (outer.first > outer.last) continue;
    }

    // The inner run: all four neighbours inside the source. The estimate is
    // narrowed by one, then its two ends are checked exactly; the conditions
    // are linear in k, so the whole run between them holds too.
    Run inner{outer.last + 1, outer.last};
    if (has_inner) {
      // 0 <= u <= w1 - 65537 and likewise v, as unsigned comparisons.
      const auto ok = [&](int64_t x) {
        const uint64_t u = uint64_t(u_start + x * du), v = uint64_t(v_start + x * dv);
        return (u <= uint64_t(w1 - 65536 - 1)) & (v <= uint64_t(h1 - 65536 - 1));
      };
      if (padded && exact_runs) {
        // The whole run is wanted, exactly.
        Run r = exact_run(u_start, du, inv_du, w1 - 65536 - 1, outer);
        r = exact_run(v_start, dv, inv_dv, h1 - 65536 - 1, r);
        if (r.first <= r.last) inner = r;
      } else if (padded) {
        // The same for rows too wide for exact_run: the estimate (off by at
        // most one where a bound falls on an integer) is moved out, then in,
        // to its exact ends.
        Run r = estimate_run(u_start, du, inv_du, 0, w1 - 65536 - 1, outer, 0);
        r = estimate_run(v_start, dv, inv_dv, 0, h1 - 65536 - 1, r, 0);
        if (r.first <= r.last) {
          while (r.first > outer.first && ok(r.first - 1)) --r.first;
          while (r.last < outer.last && ok(r.last + 1)) ++r.last;
        } else {
          r = Run{std::max(outer.first, r.last - 1), std::min(outer.last, r.first + 1)};
        }
        while (r.first <= r.last && !ok(r.first)) ++r.first;
        while (r.last >= r.first && !ok(r.last)) --r.last;
        if (r.first <= r.last) inner = r;
      } else {
        Run r = estimate_run(u_start, du, inv_du, 0, w1 - 65536 - 1, outer, -1);
        r = estimate_run(v_start, dv, inv_dv, 0, h1 - 65536 - 1, r, -1);
        while (r.first <= r.last && !ok(r.first)) ++r.first;
        while (r.last >= r.first && !ok(r.last)) --r.last;
        if (r.first <= r.last) inner = r;
      }
    }
    if (padded) {
      if (inner.first > inner.last) continue;
      outer = inner;
    }
    mapped_row<Masked, Dim, level>(rows, y, u_start, v_start, outer, inner);
  }
}

// The rows at each level, each with its own loops inlined: with AVX2 the
// whole of it is compiled for AVX2, so a row's short run costs no call.
#if defined(RASTER_AVX2)
template <bool Masked, bool Dim>
__attribute__((flatten)) RASTER_TARGET_AVX2 void mapped_rows_avx2(Image& target, const Sampler& src, const Mapping& m, Rect area, Rect clip,
                                         const Image* mask, int mask_x, int mask_y, uint32_t k, bool padded,
                                         Rect* measure) {
  mapped_rows<Masked, Dim, Level::Avx2>(target, src, m, area, clip, mask, mask_x, mask_y, k, padded, measure);
}
#endif

template <bool Masked, bool Dim>
void draw_mapped_rows(Image& target, const Sampler& src, const Mapping& m, Rect area, Rect clip,
                      const Image* mask, int mask_x, int mask_y, uint32_t k, bool padded, Rect* measure) {
#if defined(RASTER_AVX2)
  if (use_avx2_mapped())
    return mapped_rows_avx2<Masked, Dim>(target, src, m, area, clip, mask, mask_x, mask_y, k, padded, measure);
#endif
  if (use_sse2())
    return mapped_rows<Masked, Dim, Level::Sse2>(target, src, m, area, clip, mask, mask_x, mask_y, k, padded, measure);
  mapped_rows<Masked, Dim, Level::Scalar>(target, src, m, area, clip, mask, mask_x, mask_y, k, padded, measure);
}

}  // namespace

namespace detail {

void draw_mapped(Image& target, const Image& source, const Mapping& m, Rect window, Rect clip,
                 const Image* mask, int mask_x, int mask_y, float brightness, Rect* measure) {
  if (measure) *measure = Rect{};
  if (window.empty()) return;
  const double coeffs[] = {m.u0, m.dux, m.duy, m.v0, m.dvx, m.dvy};
  for (double c : coeffs)
    if (!std::isfinite(c) || std::fabs(c) > 1e12) return;
  // At most 256 source pixels per target pixel along a row: keeps every
  // stepped 16.16 position inside int32.
  if (std::fabs(m.dux) > 256 || std::fabs(m.dvx) > 256) return;
  const double det = m.dux * m.dvy - m.duy * m.dvx;
  if (!(std::fabs(det) > 1e-12)) return;

  // Rows the source can reach: the source rectangle, one pixel wider on each
  // side, mapped back to the target.
  const double us[] = {-1.0, double(source.width)}, vs[] = {-1.0, double(source.height)};
  double ymin = 1e300, ymax = -1e300;
  for (double u : us)
    for (double v : vs) {
      const double du = u - m.u0, dv = v - m.v0;
      const double y = (m.dux * dv - m.dvx * du) / det;
      ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
  Rect area = window;
  if (ymin > area.y0) area.y0 = int(std::min<double>(area.y1, std::floor(ymin)));
  if (ymax < area.y1 - 1) area.y1 = int(std::max<double>(area.y0, std::ceil(ymax) + 1));
  if (area.empty()) return;
  // Every sample position inside the area must stay well within int64 16.16.
  for (int y : {area.y0, area.y1})
    for (int x : {area.x0, area.x1}) {
      const double u = m.u0 + x * m.dux + y * m.duy, v = m.v0 + x * m.dvx + y * m.dvy;
      if (std::fabs(u) > 1e12 || std::fabs(v) > 1e12) return;
    }
  clip = intersect(clip, area);
  if (clip.empty()) return;

  // A source that is small against the rows drawn is copied with a clear
  // one-pixel border: then every sample reads inside it without checks, and
  // the rim (often long on shallow edges) costs no more than the rest. The
  // choice follows the unclipped rows, so a clipped drawing makes the same.
  Sampler sampler{source.pixels.data(), source.width, source.height};
  Mapping map = m;
  const int64_t padded_size = int64_t(source.width + 2) * (source.height + 2);
  const bool pad = padded_size <= int64_t(area.y1 - area.y0) * 64;
  if (pad) {
    map.u0 += 1, map.v0 += 1;
    if (!measure) {
      thread_local std::vector<uint32_t> scratch;
      const int pw = source.width + 2, ph = source.height + 2;
      scratch.resize(size_t(padded_size));
      std::fill_n(scratch.begin(), pw, 0u);
      std::fill_n(scratch.begin() + ptrdiff_t(ph - 1) * pw, pw, 0u);
      for (int y = 0; y < source.height; ++y) {
        uint32_t* row = scratch.data() + size_t(y + 1) * pw;
        row[0] = row[pw - 1] = 0;
        std::memcpy(row + 1, source.pixels.data() + size_t(y) * source.width, size_t(source.width) * 4);
      }
      sampler = Sampler{scratch.data(), pw, ph};
    } else {
      sampler = Sampler{nullptr, source.width + 2, source.height + 2};
    }
  }
  const uint32_t k = detail::brightness_factor(brightness);
  if (mask) {
    if (k < 256) draw_mapped_rows<true, true>(target, sampler, map, area, clip, mask, mask_x, mask_y, k, pad, measure);
    else draw_mapped_rows<true, false>(target, sampler, map, area, clip, mask, mask_x, mask_y, k, pad, measure);
  } else {
    if (k < 256) draw_mapped_rows<false, true>(target, sampler, map, area, clip, nullptr, 0, 0, k, pad, measure);
    else draw_mapped_rows<false, false>(target, sampler, map, area, clip, nullptr, 0, 0, k, pad, measure);
  }
}

}  // namespace detail
}  // namespace raster
