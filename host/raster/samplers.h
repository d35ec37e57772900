// Bilinear samples of a source at 16.16 positions, and the runs of a row
// drawn from them without vector code or with SSE2: the inner run (all four
// neighbours inside the source), the rim (each neighbour checked) and the
// trimming of a row to a mask's shown pixels. Included by mapped.cpp alone,
// so its rows inline them as before.
#pragma once
#include <cstdint>

#include "host/raster/pixel.h"
#include "host/raster/simd.h"

namespace raster {
namespace {

using detail::dim;
using detail::lerp;
using detail::mul255;
using detail::over;

struct Sampler {
  const uint32_t* px;
  int w, h;

  // Bilinear sample with all four neighbours inside the source: down, then
  // across, each step rounded, as the vector inner loops take it.
  uint32_t inner(int32_t u, int32_t v) const {
    const uint32_t* r0 = px + size_t(v >> 16) * w + (u >> 16);
    const uint32_t p00 = r0[0], p01 = r0[1], p10 = r0[w], p11 = r0[w + 1];
    if ((p00 | p01 | p10 | p11) == 0) return 0;
    const uint32_t fx = (uint32_t(u) >> 8) & 0xFF, fy = (uint32_t(v) >> 8) & 0xFF;
    return lerp(lerp(p00, p10, fy), lerp(p01, p11, fy), fx);
  }
  // Bilinear sample on the rim: neighbours outside the source are clear;
  // across, then down, as the vector rim loop takes it.
  uint32_t rim(int32_t u, int32_t v) const {
    const int i = u >> 16, j = v >> 16;  // arithmetic shift: floor
    const auto get = [&](int x, int y) -> uint32_t {
      return unsigned(x) < unsigned(w) && unsigned(y) < unsigned(h) ? px[size_t(y) * w + x] : 0;
    };
    const uint32_t p00 = get(i, j), p01 = get(i + 1, j), p10 = get(i, j + 1), p11 = get(i + 1, j + 1);
    if ((p00 | p01 | p10 | p11) == 0) return 0;
    const uint32_t fx = (uint32_t(u) >> 8) & 0xFF, fy = (uint32_t(v) >> 8) & 0xFF;
    return lerp(lerp(p00, p01, fx), lerp(p10, p11, fx), fy);
  }
};

template <bool Masked, bool Dim>
inline void put(uint32_t* d, uint32_t s, const uint32_t* mrow, int64_t x, uint32_t k) {
  if (s == 0) return;
  if constexpr (Masked) {
    const uint32_t a = mrow[x] >> 24;
    if (a != 255) s = mul255(s, a);
  }
  if constexpr (Dim) s = dim(s, k);
  d[x] = over(d[x], s);
}

// The inner run of a row: every sample's four neighbours lie inside the
// source, so they are read without checks.
template <bool Masked, bool Dim>
__attribute__((noinline)) void inner_run_scalar(uint32_t* drow, const uint32_t* mrow, int64_t x, int64_t last, int32_t& u, int32_t& v,
                      int32_t du, int32_t dv, const Sampler& src, uint32_t k) {
  for (; x <= last; ++x, u += du, v += dv) put<Masked, Dim>(drow, src.inner(u, v), mrow, x, k);
}

// The same with SSE2: the two source rows are read as 8 bytes each, and
// samples are taken two at a time so they share the packing and the store.
#if defined(__SSE2__)
struct Sse2Consts {
  __m128i zero = _mm_setzero_si128();
  __m128i c128_16 = _mm_set1_epi16(128);
  __m128i c128_32 = _mm_set1_epi32(128);
};

// One bilinear sample as four 32-bit channels (0..255), from its top and
// bottom pixel pairs.
inline __m128i bilinear_sse2(__m128i top8, __m128i bot8, int32_t u, int32_t v, const Sse2Consts& c) {
  const __m128i t = _mm_unpacklo_epi8(top8, c.zero), b = _mm_unpacklo_epi8(bot8, c.zero);
  // Down: t * (256 - fy) + b * fy, done as t * 256 + (b - t) * fy, which is
  // exact modulo 2^16 and lands in 0..65280.
  const __m128i fy = _mm_set1_epi16(short((uint32_t(v) >> 8) & 0xFF));
  __m128i col = _mm_add_epi16(_mm_slli_epi16(t, 8), _mm_mullo_epi16(_mm_sub_epi16(b, t), fy));
  col = _mm_srli_epi16(_mm_add_epi16(col, c.c128_16), 8);
  // Across: interleave the left and right columns and weigh them in pairs.
  const uint32_t fx = (uint32_t(u) >> 8) & 0xFF;
  const __m128i wx = _mm_shuffle_epi32(_mm_cvtsi32_si128(int((fx << 16) | (256 - fx))), 0);
  const __m128i sum = _mm_madd_epi16(_mm_unpacklo_epi16(col, _mm_srli_si128(col, 8)), wx);
  return _mm_srli_epi32(_mm_add_epi32(sum, c.c128_32), 8);
}
#endif

template <bool Masked, bool Dim>
void inner_run_sse2(uint32_t* drow, const uint32_t* mrow, int64_t x, int64_t last, int32_t& u, int32_t& v,
                    int32_t du, int32_t dv, const Sampler& src, uint32_t k) {
#if defined(__SSE2__)
  const Sse2Consts c;
  const __m128i kv = _mm_set_epi16(256, short(k), short(k), short(k), 256, short(k), short(k), short(k));
  const int w = src.w;
  const auto finish = [&](__m128i px16, uint32_t ma, uint32_t mb) {
    if constexpr (Masked) {
      if ((ma & mb) != 255) {
        const __m128i mv = _mm_set_epi16(short(mb), short(mb), short(mb), short(mb), short(ma), short(ma),
                                         short(ma), short(ma));
        const __m128i p = _mm_add_epi16(_mm_mullo_epi16(px16, mv), c.c128_16);
        px16 = _mm_srli_epi16(_mm_add_epi16(p, _mm_srli_epi16(p, 8)), 8);
      }
    }
    if constexpr (Dim) px16 = _mm_srli_epi16(_mm_mullo_epi16(px16, kv), 8);
    return _mm_packus_epi16(px16, px16);
  };
  for (; x < last; x += 2) {
    const uint32_t* ra = src.px + size_t(v >> 16) * w + (u >> 16);
    const int32_t ua = u, va = v;
    u += du, v += dv;
    const uint32_t* rb = src.px + size_t(v >> 16) * w + (u >> 16);
    const int32_t ub = u, vb = v;
    u += du, v += dv;
    const __m128i ta = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ra));
    const __m128i ba = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ra + w));
    const __m128i tb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rb));
    const __m128i bb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rb + w));
    const __m128i any = _mm_or_si128(_mm_unpacklo_epi64(ta, tb), _mm_unpacklo_epi64(ba, bb));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, c.zero)) == 0xFFFF) continue;
    uint32_t ma = 255, mb = 255;
    if constexpr (Masked) {
      ma = mrow[x] >> 24, mb = mrow[x + 1] >> 24;
      if ((ma | mb) == 0) continue;
    }
    const __m128i px16 = _mm_packs_epi32(bilinear_sse2(ta, ba, ua, va, c), bilinear_sse2(tb, bb, ub, vb, c));
    const __m128i bytes = finish(px16, ma, mb);
    const uint32_t sa = uint32_t(_mm_cvtsi128_si32(bytes));
    const uint32_t sb = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
    if (((sa & sb) >> 24) == 255) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(drow + x), bytes);
    } else {
      drow[x] = over(drow[x], sa);
      drow[x + 1] = over(drow[x + 1], sb);
    }
  }
  if (x == last) {
    const uint32_t* r0 = src.px + size_t(v >> 16) * w + (u >> 16);
    const __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + w));
    const uint32_t m = Masked ? mrow[x] >> 24 : 255;
    if (m != 0) {
      const __m128i sum = bilinear_sse2(t, b, u, v, c);
      const uint32_t s = uint32_t(_mm_cvtsi128_si32(finish(_mm_packs_epi32(sum, sum), m, m)));
      drow[x] = over(drow[x], s);
    }
    u += du, v += dv;
  }
#else
  inner_run_scalar<Masked, Dim>(drow, mrow, x, last, u, v, du, dv, src, k);
#endif
}

// The first and last pixels of mask[first..last] that are not clear (first >
// last when none is), four at a time where SSE2 is there.
inline int64_t first_shown(const uint32_t* mask, int64_t first, int64_t last) {
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u)), zero = _mm_setzero_si128();
  while (first + 3 <= last) {
    const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + first)), alpha);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) != 0xFFFF) break;
    first += 4;
  }
#endif
  while (first <= last && (mask[first] >> 24) == 0) ++first;
  return first;
}
inline int64_t last_shown(const uint32_t* mask, int64_t first, int64_t last) {
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u)), zero = _mm_setzero_si128();
  while (last - 3 >= first) {
    const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + last - 3)), alpha);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) != 0xFFFF) break;
    last -= 4;
  }
#endif
  while (last >= first && (mask[last] >> 24) == 0) --last;
  return last;
}

// The rim samples of [x, end): all four neighbours checked.
// Without vector code the rim loop is kept out of line: inlined in the rows it
// runs slower.
template <bool Masked, bool Dim>
__attribute__((noinline)) void rim_run_scalar(uint32_t* drow, const uint32_t* mrow, int64_t x, int64_t end,
                                              int32_t& u, int32_t& v, int32_t du, int32_t dv, const Sampler& src,
                                              uint32_t k) {
  for (; x < end; ++x, u += du, v += dv) put<Masked, Dim>(drow, src.rim(u, v), mrow, x, k);
}

}  // namespace
}  // namespace raster
