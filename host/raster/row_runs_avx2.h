// The starts and exact inner runs of four rows of a padded source at once,
// with AVX2: the values mapped_rows finds row by row (round_to_int of each
// row's start, exact_run on both axes), found in vector lanes by the same
// operations, so they are the same to the bit. Included by mapped.cpp alone.
#pragma once
#include <cstdint>

#include "host/raster/row_runs.h"
#include "host/raster/simd.h"

namespace raster {
namespace {

// Rows y .. y + 3: each row's 16.16 start at the area's left edge, and the
// k of [0, last_k] with all four neighbours of the sample inside the padded
// source (empty when first > last).
struct FourRows {
  alignas(16) int32_t u[4], v[4], first[4], last[4];
};

// What stays the same from row to row of one drawing.
struct RowSteps {
  double u_base, v_base;  // u0 + x0 * dux, v0 + x0 * dvx: the start of row 0
  double duy, dvy;        // down one row
  int64_t du, dv;         // along the row, 16.16
  double inv_du, inv_dv;  // 1 / du, 1 / dv (0 where they are 0)
  int64_t u_hi, v_hi;     // the largest position whose sample has all four neighbours inside
  int64_t last_k;         // the row's last pixel
};

#if defined(RASTER_AVX2)
// round_to_int(value * 65536) for the four lanes: halves away from zero,
// truncated as the conversion to int64 truncates.
RASTER_TARGET_AVX2 inline __m128i start16_4(__m256d value) {
  const __m256d p = _mm256_mul_pd(value, _mm256_set1_pd(65536.0)), half = _mm256_set1_pd(0.5);
  const __m256d up = _mm256_round_pd(_mm256_add_pd(p, half), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d down = _mm256_sub_pd(
      _mm256_setzero_pd(), _mm256_round_pd(_mm256_sub_pd(half, p), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
  return _mm256_cvttpd_epi32(_mm256_blendv_pd(down, up, _mm256_cmp_pd(p, _mm256_setzero_pd(), _CMP_GE_OQ)));
}

// Whether every lane's start lies well inside int32 (so start16_4's
// conversion is exact and the runs below need no wider lanes).
RASTER_TARGET_AVX2 inline bool starts_fit(__m256d value) {
  const __m256d p = _mm256_mul_pd(value, _mm256_set1_pd(65536.0));
  const __m256d size = _mm256_andnot_pd(_mm256_set1_pd(-0.0), p);
  return _mm256_movemask_pd(_mm256_cmp_pd(size, _mm256_set1_pd(1073741824.0), _CMP_LT_OQ)) == 0xF;
}

// The low 32 bits of four 64-bit lanes.
RASTER_TARGET_AVX2 inline __m128i low_halves(__m256i v) {
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}

// exact_run's in(k) for four lanes: 0 <= s + k * d <= hi, unsigned, through
// the sign bit (hi given with it flipped); all ones where it holds. k and d
// lie within int32, so their product is exact.
RASTER_TARGET_AVX2 inline __m256i in4(__m256i s64, __m256i k64, __m256i d64, __m256i hi_flipped) {
  const __m256i at = _mm256_add_epi64(s64, _mm256_mul_epi32(k64, d64));
  const __m256i out = _mm256_cmpgt_epi64(_mm256_xor_si256(at, _mm256_set1_epi64x(INT64_MIN)), hi_flipped);
  return _mm256_xor_si256(out, _mm256_set1_epi64x(-1));
}

// exact_run(s, d, inv, hi, {0, last_k}) for four starts s.
RASTER_TARGET_AVX2 inline void exact_runs4(__m128i s, int64_t d, double inv, int64_t hi, int64_t last_k,
                                           __m128i& first, __m128i& last) {
  if (d == 0) {
    // The whole row where the one position is inside, else none.
    const __m128i out = _mm_or_si128(_mm_cmplt_epi32(s, _mm_setzero_si128()),
                                     _mm_cmpgt_epi32(s, _mm_set1_epi32(int32_t(hi))));
    first = _mm_and_si128(out, _mm_set1_epi32(int32_t(last_k + 1)));
    last = _mm_set1_epi32(int32_t(last_k));
    return;
  }
  const __m256d sd = _mm256_cvtepi32_pd(s), inv4 = _mm256_set1_pd(inv);
  const __m256d a = _mm256_mul_pd(_mm256_sub_pd(_mm256_setzero_pd(), sd), inv4);
  const __m256d b = _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(double(hi)), sd), inv4);
  const __m256d held = _mm256_set1_pd(double(int64_t(1) << 26)), neg_held = _mm256_set1_pd(-double(int64_t(1) << 26));
  const __m256d lo = _mm256_max_pd(_mm256_min_pd(_mm256_min_pd(a, b), held), neg_held);
  const __m256d up = _mm256_max_pd(_mm256_min_pd(_mm256_max_pd(a, b), held), neg_held);
  const __m256i f = _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(_mm256_ceil_pd(lo)));
  const __m256i l = _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(_mm256_floor_pd(up)));
  const __m256i s64 = _mm256_cvtepi32_epi64(s), d64 = _mm256_set1_epi64x(d), one = _mm256_set1_epi64x(1);
  const __m256i hi_flipped = _mm256_set1_epi64x(hi ^ INT64_MIN);
  // first -= in(first - 1), last += in(last + 1).
  first = low_halves(_mm256_add_epi64(f, in4(s64, _mm256_sub_epi64(f, one), d64, hi_flipped)));
  last = low_halves(_mm256_sub_epi64(l, in4(s64, _mm256_add_epi64(l, one), d64, hi_flipped)));
  first = _mm_max_epi32(first, _mm_setzero_si128());
  last = _mm_min_epi32(last, _mm_set1_epi32(int32_t(last_k)));
}

// The four rows from y, or false where a start lies too far out for the
// lanes (the rows are then found one by one).
RASTER_TARGET_AVX2 inline bool four_rows_avx2(const RowSteps& r, int y, FourRows& out) {
  const __m256d ys = _mm256_add_pd(_mm256_set1_pd(double(y)), _mm256_setr_pd(0, 1, 2, 3));
  const __m256d u = _mm256_add_pd(_mm256_set1_pd(r.u_base), _mm256_mul_pd(ys, _mm256_set1_pd(r.duy)));
  const __m256d v = _mm256_add_pd(_mm256_set1_pd(r.v_base), _mm256_mul_pd(ys, _mm256_set1_pd(r.dvy)));
  if (!starts_fit(u) || !starts_fit(v)) return false;
  const __m128i su = start16_4(u), sv = start16_4(v);
  __m128i fu, lu, fv, lv;
  exact_runs4(su, r.du, r.inv_du, r.u_hi, r.last_k, fu, lu);
  exact_runs4(sv, r.dv, r.inv_dv, r.v_hi, r.last_k, fv, lv);
  _mm_store_si128(reinterpret_cast<__m128i*>(out.u), su);
  _mm_store_si128(reinterpret_cast<__m128i*>(out.v), sv);
  _mm_store_si128(reinterpret_cast<__m128i*>(out.first), _mm_max_epi32(fu, fv));
  _mm_store_si128(reinterpret_cast<__m128i*>(out.last), _mm_min_epi32(lu, lv));
  return true;
}
#endif

}  // namespace
}  // namespace raster
