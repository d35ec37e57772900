// Composition onto a canvas: fills, plain blits, turned needles and masked
// sprite cards. All of it is integer arithmetic on premultiplied pixels.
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
#include <atomic>
#include <cmath>
#include <cstring>

#include "host/raster/pixel.h"
#include "host/raster/raster.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Wider loops for processors that have AVX2, chosen at run time.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define RASTER_AVX2 1
#include <immintrin.h>
#define RASTER_TARGET_AVX2 __attribute__((target("avx2")))
#endif

namespace raster {
namespace {

using detail::dim;
using detail::lerp;
using detail::mul255;
using detail::over;

// ---- blit -------------------------------------------------------------------

#if defined(__SSE2__)
// Four premultiplied pixels: colour channels times k / 256 (alpha kept).
inline __m128i dim4(__m128i s, __m128i k_lo_hi) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lo = _mm_unpacklo_epi8(s, zero), hi = _mm_unpackhi_epi8(s, zero);
  lo = _mm_srli_epi16(_mm_mullo_epi16(lo, k_lo_hi), 8);
  hi = _mm_srli_epi16(_mm_mullo_epi16(hi, k_lo_hi), 8);
  return _mm_packus_epi16(lo, hi);
}

// Source-over of four premultiplied pixels.
inline __m128i over4(__m128i d, __m128i s) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c255 = _mm_set1_epi16(255), c128 = _mm_set1_epi16(128);
  const __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
  __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
  const __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
  const __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
  __m128i tlo = _mm_add_epi16(_mm_mullo_epi16(dlo, _mm_sub_epi16(c255, alo)), c128);
  __m128i thi = _mm_add_epi16(_mm_mullo_epi16(dhi, _mm_sub_epi16(c255, ahi)), c128);
  tlo = _mm_srli_epi16(_mm_add_epi16(tlo, _mm_srli_epi16(tlo, 8)), 8);
  thi = _mm_srli_epi16(_mm_add_epi16(thi, _mm_srli_epi16(thi, 8)), 8);
  return _mm_packus_epi16(_mm_add_epi16(slo, tlo), _mm_add_epi16(shi, thi));
}
#endif

#if defined(__SSE2__)
// Four pixels of a row. Opaque ones are stored and clear ones left as they
// are without arithmetic (the destination is read only when the block has
// both); a block with any other pixel is composed.
template <bool Dim>
inline void blit4(uint32_t* d, __m128i v, __m128i kv) {
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
  const __m128i opaque = _mm_cmpeq_epi32(_mm_and_si128(v, alpha), alpha);
  const int opaque_bits = _mm_movemask_epi8(opaque);
  __m128i* dp = reinterpret_cast<__m128i*>(d);
  if (opaque_bits == 0xFFFF) {
    if constexpr (Dim) v = dim4(v, kv);
    _mm_storeu_si128(dp, v);
    return;
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, alpha), _mm_setzero_si128())) == 0xFFFF) return;
  if constexpr (Dim) v = dim4(v, kv);
  const __m128i dv = _mm_loadu_si128(dp);
  // Opaque and all-zero pixels only: over() gives the source or the destination.
  if ((opaque_bits | _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128()))) == 0xFFFF)
    _mm_storeu_si128(dp, _mm_or_si128(_mm_and_si128(opaque, v), _mm_andnot_si128(opaque, dv)));
  else
    _mm_storeu_si128(dp, over4(dv, v));
}
#endif

#if defined(__SSE2__)
inline bool opaque4(__m128i v, __m128i alpha) {
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, alpha), alpha)) == 0xFFFF;
}
inline bool clear4(__m128i v, __m128i alpha) {
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, alpha), _mm_setzero_si128())) == 0xFFFF;
}

// Sixteen pixels (a cache line): all opaque are stored, all clear skipped,
// opaque and clear ones picked without a branch on the pattern, anything
// else four by four. With KeyedOnly, a block with any other pixel is left
// as it is (false): doing a keyed block twice gives what doing it once gives.
template <bool Dim, bool KeyedOnly>
inline bool blit16_sse2(uint32_t* d, const uint32_t* s, __m128i kv) {
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  const auto* sp = reinterpret_cast<const __m128i*>(s);
  __m128i a = _mm_loadu_si128(sp), b = _mm_loadu_si128(sp + 1);
  __m128i c = _mm_loadu_si128(sp + 2), e = _mm_loadu_si128(sp + 3);
  auto* dp = reinterpret_cast<__m128i*>(d);
  if (opaque4(_mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, e)), alpha)) {
    if constexpr (Dim) a = dim4(a, kv), b = dim4(b, kv), c = dim4(c, kv), e = dim4(e, kv);
    _mm_storeu_si128(dp, a), _mm_storeu_si128(dp + 1, b);
    _mm_storeu_si128(dp + 2, c), _mm_storeu_si128(dp + 3, e);
    return true;
  }
  if (clear4(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, e)), alpha)) return true;
  const __m128i oa = _mm_cmpeq_epi32(_mm_and_si128(a, alpha), alpha);
  const __m128i ob = _mm_cmpeq_epi32(_mm_and_si128(b, alpha), alpha);
  const __m128i oc = _mm_cmpeq_epi32(_mm_and_si128(c, alpha), alpha);
  const __m128i oe = _mm_cmpeq_epi32(_mm_and_si128(e, alpha), alpha);
  const __m128i keyed = _mm_and_si128(
      _mm_and_si128(_mm_or_si128(oa, _mm_cmpeq_epi32(a, zero)), _mm_or_si128(ob, _mm_cmpeq_epi32(b, zero))),
      _mm_and_si128(_mm_or_si128(oc, _mm_cmpeq_epi32(c, zero)), _mm_or_si128(oe, _mm_cmpeq_epi32(e, zero))));
  if (_mm_movemask_epi8(keyed) == 0xFFFF) {
    if constexpr (Dim) a = dim4(a, kv), b = dim4(b, kv), c = dim4(c, kv), e = dim4(e, kv);
    const auto pick = [](__m128i o, __m128i v, __m128i dv) {
      return _mm_or_si128(_mm_and_si128(o, v), _mm_andnot_si128(o, dv));
    };
    _mm_storeu_si128(dp, pick(oa, a, _mm_loadu_si128(dp)));
    _mm_storeu_si128(dp + 1, pick(ob, b, _mm_loadu_si128(dp + 1)));
    _mm_storeu_si128(dp + 2, pick(oc, c, _mm_loadu_si128(dp + 2)));
    _mm_storeu_si128(dp + 3, pick(oe, e, _mm_loadu_si128(dp + 3)));
    return true;
  }
  if constexpr (KeyedOnly) return false;
  blit4<Dim>(d, a, kv);
  blit4<Dim>(d + 4, b, kv);
  blit4<Dim>(d + 8, c, kv);
  blit4<Dim>(d + 12, e, kv);
  return true;
}
#endif

// One row of source-over, sixteen pixels (a cache line) at a time, so a
// colour-keyed bitmap costs about a copy. The row's last sixteen pixels, when
// keyed, are done overlapping the ones before.
template <bool Dim>
inline void blit_row_sse2(uint32_t* d, const uint32_t* s, int n, uint32_t k) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i kv = _mm_set_epi16(256, short(k), short(k), short(k), 256, short(k), short(k), short(k));
  for (; i + 16 <= n; i += 16) blit16_sse2<Dim, false>(d + i, s + i, kv);
  if (i == n || (n >= 16 && blit16_sse2<Dim, true>(d + n - 16, s + n - 16, kv))) return;
  for (; i + 4 <= n; i += 4) blit4<Dim>(d + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), kv);
#endif
  for (; i < n; ++i) {
    uint32_t p = s[i];
    if (p == 0) continue;
    if constexpr (Dim) p = dim(p, k);
    d[i] = over(d[i], p);
  }
}

#if defined(RASTER_AVX2)
RASTER_TARGET_AVX2 inline __m256i dim8(__m256i s, __m256i kv) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i lo = _mm256_unpacklo_epi8(s, zero), hi = _mm256_unpackhi_epi8(s, zero);
  lo = _mm256_srli_epi16(_mm256_mullo_epi16(lo, kv), 8);
  hi = _mm256_srli_epi16(_mm256_mullo_epi16(hi, kv), 8);
  return _mm256_packus_epi16(lo, hi);
}

RASTER_TARGET_AVX2 inline __m256i over8(__m256i d, __m256i s) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c255 = _mm256_set1_epi16(255), c128 = _mm256_set1_epi16(128);
  const __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
  const __m256i dlo = _mm256_unpacklo_epi8(d, zero), dhi = _mm256_unpackhi_epi8(d, zero);
  const __m256i alo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(slo, 0xFF), 0xFF);
  const __m256i ahi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(shi, 0xFF), 0xFF);
  __m256i tlo = _mm256_add_epi16(_mm256_mullo_epi16(dlo, _mm256_sub_epi16(c255, alo)), c128);
  __m256i thi = _mm256_add_epi16(_mm256_mullo_epi16(dhi, _mm256_sub_epi16(c255, ahi)), c128);
  tlo = _mm256_srli_epi16(_mm256_add_epi16(tlo, _mm256_srli_epi16(tlo, 8)), 8);
  thi = _mm256_srli_epi16(_mm256_add_epi16(thi, _mm256_srli_epi16(thi, 8)), 8);
  return _mm256_packus_epi16(_mm256_add_epi16(slo, tlo), _mm256_add_epi16(shi, thi));
}

// Eight pixels: opaque and clear ones picked without arithmetic, blended
// ones composed.
template <bool Dim>
RASTER_TARGET_AVX2 inline void blit8(uint32_t* d, __m256i v, __m256i kv) {
  const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
  const __m256i a = _mm256_and_si256(v, alpha);
  const __m256i opaque = _mm256_cmpeq_epi32(a, alpha);
  const __m256i clear = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
  __m256i* dp = reinterpret_cast<__m256i*>(d);
  const int opaque_bits = _mm256_movemask_epi8(opaque);
  if constexpr (Dim) v = dim8(v, kv);
  if (opaque_bits == -1) return _mm256_storeu_si256(dp, v);
  const int clear_bits = _mm256_movemask_epi8(clear);
  if (clear_bits == -1) return;
  const __m256i dv = _mm256_loadu_si256(dp);
  if ((opaque_bits | clear_bits) == -1)
    _mm256_storeu_si256(dp, _mm256_blendv_epi8(dv, v, opaque));
  else
    _mm256_storeu_si256(dp, over8(dv, v));
}

// Sixteen pixels when each of them is opaque or clear: the opaque stored,
// the clear left, the destination read only when there are both. False (and
// nothing done) for a block with any other pixel. Doing a block twice gives
// what doing it once gives, so blocks of this kind may overlap.
template <bool Dim>
RASTER_TARGET_AVX2 inline bool keyed16(uint32_t* d, const uint32_t* s, __m256i kv) {
  const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u)), zero = _mm256_setzero_si256();
  __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 8));
  __m256i* dp = reinterpret_cast<__m256i*>(d);
  if (_mm256_testc_si256(_mm256_and_si256(a, b), alpha)) {
    if constexpr (Dim) a = dim8(a, kv), b = dim8(b, kv);
    _mm256_storeu_si256(dp, a);
    _mm256_storeu_si256(dp + 1, b);
    return true;
  }
  if (_mm256_testz_si256(_mm256_or_si256(a, b), alpha)) return true;
  const __m256i aa = _mm256_and_si256(a, alpha), ab = _mm256_and_si256(b, alpha);
  const __m256i oa = _mm256_cmpeq_epi32(aa, alpha), ob = _mm256_cmpeq_epi32(ab, alpha);
  const __m256i keyed = _mm256_and_si256(_mm256_or_si256(oa, _mm256_cmpeq_epi32(aa, zero)),
                                         _mm256_or_si256(ob, _mm256_cmpeq_epi32(ab, zero)));
  if (!_mm256_testc_si256(keyed, _mm256_set1_epi32(-1))) return false;
  if constexpr (Dim) a = dim8(a, kv), b = dim8(b, kv);
  _mm256_storeu_si256(dp, _mm256_blendv_epi8(_mm256_loadu_si256(dp), a, oa));
  _mm256_storeu_si256(dp + 1, _mm256_blendv_epi8(_mm256_loadu_si256(dp + 1), b, ob));
  return true;
}

// Sixteen pixels (a cache line): all opaque are stored, all clear skipped,
// anything else goes eight by eight.
template <bool Dim>
RASTER_TARGET_AVX2 inline void blit16(uint32_t* d, const uint32_t* s, __m256i kv) {
  const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
  __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 8));
  if (_mm256_testc_si256(_mm256_and_si256(a, b), alpha)) {
    if constexpr (Dim) a = dim8(a, kv), b = dim8(b, kv);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 8), b);
    return;
  }
  if (_mm256_testz_si256(_mm256_or_si256(a, b), alpha)) return;
  blit8<Dim>(d, a, kv);
  blit8<Dim>(d + 8, b, kv);
}

// Sixteen pixels (a cache line) at a time: all opaque are stored, all clear
// skipped, anything else goes eight by eight. The stores keep to cache lines
// where the row's first and last sixteen pixels allow it (opaque or clear
// only: those blocks are done overlapping the aligned ones).
template <bool Dim>
__attribute__((always_inline)) RASTER_TARGET_AVX2 inline void blit_row_avx2(uint32_t* d, const uint32_t* s, int n, uint32_t k) {
  const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
  const __m256i kv = _mm256_set_epi16(256, short(k), short(k), short(k), 256, short(k), short(k), short(k),
                                      256, short(k), short(k), short(k), 256, short(k), short(k), short(k));
  int i = 0;
  if (n >= 32) {
    const int head = int((0u - (reinterpret_cast<uintptr_t>(d) >> 2)) & 15);
    if (head != 0 && keyed16<Dim>(d, s, kv)) i = head;
  }
  // Four cache lines tested at once: the stretches of a colour-keyed bitmap
  // that are all opaque or all clear cost their loads and stores only.
  for (; i + 64 <= n; i += 64) {
    const auto* sp = reinterpret_cast<const __m256i*>(s + i);
    __m256i v0 = _mm256_loadu_si256(sp), v1 = _mm256_loadu_si256(sp + 1);
    __m256i v2 = _mm256_loadu_si256(sp + 2), v3 = _mm256_loadu_si256(sp + 3);
    __m256i v4 = _mm256_loadu_si256(sp + 4), v5 = _mm256_loadu_si256(sp + 5);
    __m256i v6 = _mm256_loadu_si256(sp + 6), v7 = _mm256_loadu_si256(sp + 7);
    const __m256i all = _mm256_and_si256(_mm256_and_si256(_mm256_and_si256(v0, v1), _mm256_and_si256(v2, v3)),
                                         _mm256_and_si256(_mm256_and_si256(v4, v5), _mm256_and_si256(v6, v7)));
    if (_mm256_testc_si256(all, alpha)) {
      if constexpr (Dim) {
        v0 = dim8(v0, kv), v1 = dim8(v1, kv), v2 = dim8(v2, kv), v3 = dim8(v3, kv);
        v4 = dim8(v4, kv), v5 = dim8(v5, kv), v6 = dim8(v6, kv), v7 = dim8(v7, kv);
      }
      auto* dp = reinterpret_cast<__m256i*>(d + i);
      _mm256_storeu_si256(dp, v0), _mm256_storeu_si256(dp + 1, v1);
      _mm256_storeu_si256(dp + 2, v2), _mm256_storeu_si256(dp + 3, v3);
      _mm256_storeu_si256(dp + 4, v4), _mm256_storeu_si256(dp + 5, v5);
      _mm256_storeu_si256(dp + 6, v6), _mm256_storeu_si256(dp + 7, v7);
      continue;
    }
    const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(v0, v1), _mm256_or_si256(v2, v3)),
                                        _mm256_or_si256(_mm256_or_si256(v4, v5), _mm256_or_si256(v6, v7)));
    if (_mm256_testz_si256(any, alpha)) continue;
    blit16<Dim>(d + i, s + i, kv);
    blit16<Dim>(d + i + 16, s + i + 16, kv);
    blit16<Dim>(d + i + 32, s + i + 32, kv);
    blit16<Dim>(d + i + 48, s + i + 48, kv);
  }
  for (; i + 16 <= n; i += 16) blit16<Dim>(d + i, s + i, kv);
  if (i == n || (n >= 16 && keyed16<Dim>(d + n - 16, s + n - 16, kv))) return;
  for (; i + 8 <= n; i += 8) blit8<Dim>(d + i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), kv);
  for (; i < n; ++i) {
    uint32_t p = s[i];
    if (p == 0) continue;
    if constexpr (Dim) p = dim(p, k);
    d[i] = over(d[i], p);
  }
}

bool cpu_has_avx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
}
#endif

// Kept out of line: inlined in the loop over the rows it runs slower.
template <bool Dim>
__attribute__((noinline)) void blit_row_scalar(uint32_t* d, const uint32_t* s, int n, uint32_t k) {
  for (int i = 0; i < n; ++i) {
    uint32_t p = s[i];
    if (p == 0) continue;
    if constexpr (Dim) p = dim(p, k);
    d[i] = over(d[i], p);
  }
}

// The vector code allowed (set_simd): 0 the best there is, 1 SSE2 at most, 2 none.
std::atomic<int> simd_limit{0};

bool use_avx2() {
#if defined(RASTER_AVX2)
  return simd_limit.load(std::memory_order_relaxed) == 0 && cpu_has_avx2();
#else
  return false;
#endif
}
bool use_sse2() { return simd_limit.load(std::memory_order_relaxed) <= 1; }

using BlitRow = void (*)(uint32_t*, const uint32_t*, int, uint32_t);

template <bool Dim>
BlitRow pick_blit_row() {
#if defined(RASTER_AVX2)
  if (use_avx2()) return blit_row_avx2<Dim>;
#endif
  return use_sse2() ? blit_row_sse2<Dim> : blit_row_scalar<Dim>;
}

// Rows of a blit: `rows` rows of n pixels, each row's loop inlined in the
// loop over them, so a row costs no call and no set-up of its constants.
using BlitRows = void (*)(uint32_t*, size_t, const uint32_t*, size_t, int, int64_t, uint32_t);

template <bool Dim, void (*Row)(uint32_t*, const uint32_t*, int, uint32_t)>
void blit_rows(uint32_t* d, size_t d_stride, const uint32_t* s, size_t s_stride, int n, int64_t rows, uint32_t k) {
  for (int64_t r = 0; r < rows; ++r, d += d_stride, s += s_stride) Row(d, s, n, k);
}
#if defined(RASTER_AVX2)
template <bool Dim>
RASTER_TARGET_AVX2 void blit_rows_avx2(uint32_t* d, size_t d_stride, const uint32_t* s, size_t s_stride, int n,
                                       int64_t rows, uint32_t k) {
  for (int64_t r = 0; r < rows; ++r, d += d_stride, s += s_stride) blit_row_avx2<Dim>(d, s, n, k);
}
#endif

template <bool Dim>
BlitRows pick_blit_rows() {
#if defined(RASTER_AVX2)
  if (use_avx2()) return blit_rows_avx2<Dim>;
#endif
  return use_sse2() ? blit_rows<Dim, blit_row_sse2<Dim>> : blit_rows<Dim, blit_row_scalar<Dim>>;
}

// ---- a picture over a base ------------------------------------------------------
//
// d = s over b, row by row: what copying the base and blitting the source over
// it give, in one pass. An opaque pixel is the source's (the base is not read
// under it), a clear one the base's, any other the source composed over the
// base. On premultiplied pixels (clear means all zero) every level gives the
// same.

inline uint32_t over_base(uint32_t b, uint32_t s) { return s == 0 ? b : over(b, s); }

void over_base_row_scalar(uint32_t* d, const uint32_t* b, const uint32_t* s, int n) {
  for (int i = 0; i < n; ++i) d[i] = over_base(b[i], s[i]);
}

#if defined(__SSE2__)
inline __m128i over_base4(__m128i b, __m128i v) {
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
  const __m128i a = _mm_and_si128(v, alpha);
  const __m128i opaque = _mm_cmpeq_epi32(a, alpha), clear = _mm_cmpeq_epi32(a, _mm_setzero_si128());
  if (_mm_movemask_epi8(_mm_or_si128(opaque, clear)) == 0xFFFF)
    return _mm_or_si128(_mm_and_si128(opaque, v), _mm_andnot_si128(opaque, b));
  return over4(b, v);
}

void over_base_row_sse2(uint32_t* d, const uint32_t* b, const uint32_t* s, int n) {
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 4));
    __m128i* dp = reinterpret_cast<__m128i*>(d + i);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_and_si128(v0, v1), alpha), alpha)) == 0xFFFF) {
      _mm_storeu_si128(dp, v0);
      _mm_storeu_si128(dp + 1, v1);
      continue;
    }
    const auto* bp = reinterpret_cast<const __m128i*>(b + i);
    _mm_storeu_si128(dp, over_base4(_mm_loadu_si128(bp), v0));
    _mm_storeu_si128(dp + 1, over_base4(_mm_loadu_si128(bp + 1), v1));
  }
  for (; i < n; ++i) d[i] = over_base(b[i], s[i]);
}
#endif

#if defined(RASTER_AVX2)
RASTER_TARGET_AVX2 inline __m256i over_base8(__m256i b, __m256i v) {
  const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
  const __m256i a = _mm256_and_si256(v, alpha);
  const __m256i opaque = _mm256_cmpeq_epi32(a, alpha), clear = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
  if (_mm256_testc_si256(_mm256_or_si256(opaque, clear), _mm256_set1_epi32(-1)))
    return _mm256_blendv_epi8(b, v, opaque);
  return over8(b, v);
}

// Sixteen pixels at a time: all opaque are the source's, with the base not read.
RASTER_TARGET_AVX2 void over_base_row_avx2(uint32_t* d, const uint32_t* b, const uint32_t* s, int n) {
  const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 8));
    __m256i* dp = reinterpret_cast<__m256i*>(d + i);
    if (_mm256_testc_si256(_mm256_and_si256(v0, v1), alpha)) {
      _mm256_storeu_si256(dp, v0);
      _mm256_storeu_si256(dp + 1, v1);
      continue;
    }
    const auto* bp = reinterpret_cast<const __m256i*>(b + i);
    _mm256_storeu_si256(dp, over_base8(_mm256_loadu_si256(bp), v0));
    _mm256_storeu_si256(dp + 1, over_base8(_mm256_loadu_si256(bp + 1), v1));
  }
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                        over_base8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i))));
  for (; i < n; ++i) d[i] = over_base(b[i], s[i]);
}
#endif

using OverBaseRow = void (*)(uint32_t*, const uint32_t*, const uint32_t*, int);

OverBaseRow pick_over_base_row() {
#if defined(RASTER_AVX2)
  if (use_avx2()) return over_base_row_avx2;
#endif
#if defined(__SSE2__)
  if (use_sse2()) return over_base_row_sse2;
#endif
  return over_base_row_scalar;
}

// ---- turned images ------------------------------------------------------------

// Where each target pixel samples the source, in source pixel-index space
// (pixel centres at integers): u = u0 + x * dux + y * duy, v likewise, for the
// target pixel (x, y).
struct Mapping {
  double u0, dux, duy;
  double v0, dvx, dvy;
};

Rect intersect(Rect a, Rect b) { return intersection(a, b); }

// Nearest integer (halves away from zero) without a library call.
inline int64_t round_to_int(double v) {
  const int64_t up = int64_t(v + 0.5), down = -int64_t(0.5 - v);
  return v >= 0 ? up : down;
}

// The k of [0, n) with lo <= s + k * d <= hi, estimated in floating point
// (with `inv` = 1 / d) and widened by `slack` on both sides.
struct Run {
  int64_t first, last;  // inclusive; empty when first > last
};
// floor and ceil of |v| < 2^62 as integers, without a library call or a
// branch (they run for every row): the truncation is exact, then stepped to
// the right side.
inline int64_t floor_of(double v) {
  const int64_t t = int64_t(v);
  return t - int64_t(double(t) > v);
}
inline int64_t ceil_of(double v) {
  const int64_t t = int64_t(v);
  return t + int64_t(double(t) < v);
}

// Runs hold first <= last + 1, so the ends are clamped with integer min and
// max (no branches on the data).
inline Run estimate_run(int64_t s, int64_t d, double inv, int64_t lo, int64_t hi, Run run, int64_t slack) {
  if (d == 0) {
    if (s < lo || s > hi) run.first = run.last + 1;
    return run;
  }
  // |lo - s| stays below 2^62 (positions are held within 1e12 pixels) and |inv| <= 1.
  const double a = double(lo - s) * inv, b = double(hi - s) * inv;
  const int64_t first = ceil_of(std::min(a, b)) - slack, last = floor_of(std::max(a, b)) + slack;
  run.first = std::min(std::max(run.first, first), run.last + 1);
  run.last = std::max(std::min(run.last, last), run.first - 1);
  return run;
}

// The k of `run` with 0 <= s + k * d <= hi, exactly (`inv` = 1 / d, |d| <=
// 2^24). A quotient's ceiling or floor is then off by at most one, and only
// where the bound falls on a step, so one check settles each end. Quotients
// are held within 2^26, which changes nothing for runs narrower than
// kExactRunWidth.
constexpr int64_t kExactRunWidth = int64_t(1) << 25;
inline Run exact_run(int64_t s, int64_t d, double inv, int64_t hi, Run run) {
  if (d == 0) {
    if (uint64_t(s) > uint64_t(hi)) run.first = run.last + 1;
    return run;
  }
  const auto in = [&](int64_t k) { return uint64_t(s + k * d) <= uint64_t(hi); };
  constexpr double kHeld = double(int64_t(1) << 26);
  const double a = double(-s) * inv, b = double(hi - s) * inv;
  int64_t first = ceil_of(std::clamp(std::min(a, b), -kHeld, kHeld));
  int64_t last = floor_of(std::clamp(std::max(a, b), -kHeld, kHeld));
  first -= int64_t(in(first - 1));
  last += int64_t(in(last + 1));
  run.first = std::max(run.first, first);
  run.last = std::min(run.last, last);
  return run;
}

// cos and sin of an angle in degrees, exact at multiples of 90.
void cos_sin(double degrees, double& c, double& s) {
  double a = std::fmod(degrees, 360.0);
  if (a < 0) a += 360.0;
  if (a == 0) c = 1, s = 0;
  else if (a == 90) c = 0, s = 1;
  else if (a == 180) c = -1, s = 0;
  else if (a == 270) c = 0, s = -1;
  else {
    const double r = a * (3.14159265358979323846 / 180.0);
    c = std::cos(r), s = std::sin(r);
  }
}

constexpr int kMaxSourceSide = 16000;  // keeps every 16.16 sample position inside int32
constexpr double kOne = 65536.0;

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

#if defined(RASTER_AVX2)
bool use_avx2_mapped() { return use_avx2(); }

// Eight bilinear samples from their four neighbours (eight pixels each),
// as 16-bit channels: the arithmetic of bilinear_sse2, which fits 16 bits
// (down: t * 256 + (b - t) * fy lands in 0..65280; across: l * (256 - fx) +
// r * fx at most 65280), in two halves of four samples as unpack gives them.
struct Eight16 {
  __m256i lo, hi;  // samples 0, 1, 4, 5 and 2, 3, 6, 7
};

RASTER_TARGET_AVX2 inline __m256i lerp16(__m256i a, __m256i b, __m256i f, __m256i c128) {
  const __m256i t = _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), f));
  return _mm256_srli_epi16(_mm256_add_epi16(t, c128), 8);
}

RASTER_TARGET_AVX2 inline __m256i across16(__m256i l, __m256i r, __m256i fx, __m256i c256, __m256i c128) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(l, _mm256_sub_epi16(c256, fx)), _mm256_mullo_epi16(r, fx));
  return _mm256_srli_epi16(_mm256_add_epi16(t, c128), 8);
}

// Per-sample values (one 32-bit lane each) as 16-bit channel weights, laid
// out as unpacking the pixels to 16 bits lays them out.
RASTER_TARGET_AVX2 inline void spread(__m256i f32, __m256i& lo, __m256i& hi) {
  const __m256i pair = _mm256_or_si256(f32, _mm256_slli_epi32(f32, 16));
  lo = _mm256_unpacklo_epi32(pair, pair);
  hi = _mm256_unpackhi_epi32(pair, pair);
}

// Coverage: each 16-bit channel times m / 255, rounded.
RASTER_TARGET_AVX2 inline __m256i cover16(__m256i p, __m256i m, __m256i c128) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(p, m), c128);
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// The pixel pairs at row + at[i], at[j] (low lane) and at[k], at[l] (high lane).
RASTER_TARGET_AVX2 inline __m256 pairs4(const uint32_t* row, const int32_t* at, int i, int j, int k, int l) {
  const auto load = [](const uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
  const __m128i lo = _mm_unpacklo_epi64(load(row + at[i]), load(row + at[j]));
  const __m128i hi = _mm_unpacklo_epi64(load(row + at[k]), load(row + at[l]));
  return _mm256_castsi256_ps(_mm256_set_m128i(hi, lo));
}

// Down: t256 (t * 256 + 128) + (b - t) * f, then / 256.
RASTER_TARGET_AVX2 inline __m256i down16(__m256i t256, __m256i t, __m256i b, __m256i f) {
  return _mm256_srli_epi16(_mm256_add_epi16(t256, _mm256_mullo_epi16(_mm256_sub_epi16(b, t), f)), 8);
}

// A shuffle that spreads byte b0 and byte b1 of each half (within the lanes
// of samples 0, 1 or 2, 3 of the half) over the four 16-bit channels of each
// sample, as unpacking the pixels lays them out.
RASTER_TARGET_AVX2 inline __m256i byte_as_channels(int b0, int b1) {
  const char z = char(0x80), c0 = char(b0), c1 = char(b1);
  return _mm256_setr_epi8(c0, z, c0, z, c0, z, c0, z, c1, z, c1, z, c1, z, c1, z,
                          c0, z, c0, z, c0, z, c0, z, c1, z, c1, z, c1, z, c1, z);
}

// The inner run eight samples at a time, their neighbours read in pairs: the
// positions, weights and mask values of all eight are found at once, and the
// samples worked on as 16-bit channels (each lane as bilinear_sse2 takes it).
// The last block of a run may be short, so a run of a few pixels costs one
// block: its missing lanes read the first sample's neighbours, and only its
// own pixels of the mask and the target are loaded and stored.
//
// The positions step by eight samples in their registers. A sample's offset
// in the source, j * w + i, is one multiply-add of 16-bit halves (i and j
// are below 2^14, w below 2^15); the weights are picked out of the positions'
// bytes (bits 8..15) and the coverage out of the mask's alpha byte by byte
// shuffles, straight into the layout of the unpacked pixels.
//
// A masked card's texture is large and, in a full frame, mostly out of the
// nearer caches when it is drawn; its rows cross the texture on parallel
// lines, so each block asks for the source rows its samples will read two
// rows further down (prefetches do not fault, so the addresses need not lie
// inside the source).
template <bool Masked, bool Dim>
RASTER_TARGET_AVX2 inline void inner_run_avx2(uint32_t* drow, const uint32_t* mrow, int64_t x, int64_t last,
                                       int32_t& u, int32_t& v, int32_t du, int32_t dv, const Sampler& src,
                                       uint32_t k, int64_t rows_ahead) {
  const __m256i zero = _mm256_setzero_si256(), c128 = _mm256_set1_epi16(128), c256 = _mm256_set1_epi16(256);
  const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
  // A byte 0x80 under each pixel byte: unpacking it below a byte b gives b * 256 + 128.
  const __m256i half = _mm256_set1_epi8(char(0x80));
  const short ks = short(k);
  const __m256i kv = _mm256_set_epi16(256, ks, ks, ks, 256, ks, ks, ks, 256, ks, ks, ks, 256, ks, ks, ks);
  const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i f_lo = byte_as_channels(1, 5), f_hi = byte_as_channels(9, 13);
  __m256i us = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(steps, _mm256_set1_epi32(du)));
  __m256i vs = _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(steps, _mm256_set1_epi32(dv)));
  const __m256i u_block = _mm256_set1_epi32(8 * du), v_block = _mm256_set1_epi32(8 * dv);
  const __m256i top_half = _mm256_set1_epi32(int(0xFFFF0000u));
  const __m256i row_and_one = _mm256_set1_epi32((1 << 16) | src.w);
  // Where the sample two rows down reads, near enough: the same offset moved by the rounded step.
  const uintptr_t ahead = uintptr_t(src.px) + uintptr_t(rows_ahead * 4);
  const int w = src.w;
  const int64_t count = last - x + 1;
  for (; x <= last; x += 8, us = _mm256_add_epi32(us, u_block), vs = _mm256_add_epi32(vs, v_block)) {
    const bool full = last - x >= 7;
    const __m256i lanes = full ? _mm256_set1_epi32(-1) : _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(last - x + 1)), steps);
    __m256i mraw = zero;
    if constexpr (Masked) {
      const int* mp = reinterpret_cast<const int*>(mrow + x);
      mraw = full ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mp)) : _mm256_maskload_epi32(mp, lanes);
      if (_mm256_testz_si256(mraw, alpha)) continue;
    }
    // (i << 16) | j, then j * w + i.
    __m256i at = _mm256_madd_epi16(_mm256_or_si256(_mm256_and_si256(us, top_half), _mm256_srli_epi32(vs, 16)),
                                   row_and_one);
    if (!full) at = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(at, zero), at, lanes);
    // Each sample's left and right neighbours are read as one 8-byte pair
    // (plain loads: gathers are slow on many processors), the samples 0, 1,
    // 4, 5 and 2, 3, 6, 7 in a register, so that splitting the pairs puts
    // them back in order. The offsets go through memory (the empty asm keeps
    // them there): eight scalar loads cost less than extracting each lane.
    alignas(32) int32_t at_of[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at_of), at);
    asm("" : "+m"(at_of));
    if constexpr (Masked)
      for (const int32_t o : at_of) _mm_prefetch(reinterpret_cast<const char*>(ahead + uintptr_t(int64_t(o) * 4)), _MM_HINT_T0);
    const __m256 t0 = pairs4(src.px, at_of, 0, 1, 4, 5), t1 = pairs4(src.px, at_of, 2, 3, 6, 7);
    const __m256 b0 = pairs4(src.px + w, at_of, 0, 1, 4, 5), b1 = pairs4(src.px + w, at_of, 2, 3, 6, 7);
    const __m256i p00 = _mm256_castps_si256(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i p01 = _mm256_castps_si256(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m256i p10 = _mm256_castps_si256(_mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i p11 = _mm256_castps_si256(_mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m256i any = _mm256_or_si256(_mm256_or_si256(p00, p01), _mm256_or_si256(p10, p11));
    if (_mm256_testz_si256(any, any)) continue;
    const __m256i fx_lo = _mm256_shuffle_epi8(us, f_lo), fx_hi = _mm256_shuffle_epi8(us, f_hi);
    const __m256i fy_lo = _mm256_shuffle_epi8(vs, f_lo), fy_hi = _mm256_shuffle_epi8(vs, f_hi);
    // Down: t * 256 + 128 + (b - t) * fy, then across.
    const __m256i p00l = _mm256_unpacklo_epi8(p00, zero), p01l = _mm256_unpacklo_epi8(p01, zero);
    const __m256i p00h = _mm256_unpackhi_epi8(p00, zero), p01h = _mm256_unpackhi_epi8(p01, zero);
    __m256i lo = across16(down16(_mm256_unpacklo_epi8(half, p00), p00l, _mm256_unpacklo_epi8(p10, zero), fy_lo),
                          down16(_mm256_unpacklo_epi8(half, p01), p01l, _mm256_unpacklo_epi8(p11, zero), fy_lo),
                          fx_lo, c256, c128);
    __m256i hi = across16(down16(_mm256_unpackhi_epi8(half, p00), p00h, _mm256_unpackhi_epi8(p10, zero), fy_hi),
                          down16(_mm256_unpackhi_epi8(half, p01), p01h, _mm256_unpackhi_epi8(p11, zero), fy_hi),
                          fx_hi, c256, c128);
    if constexpr (Masked) {
      if (!_mm256_testc_si256(mraw, _mm256_and_si256(alpha, lanes))) {
        const __m256i m_lo = _mm256_shuffle_epi8(mraw, _mm256_add_epi8(f_lo, _mm256_set1_epi16(2)));
        const __m256i m_hi = _mm256_shuffle_epi8(mraw, _mm256_add_epi8(f_hi, _mm256_set1_epi16(2)));
        lo = cover16(lo, m_lo, c128), hi = cover16(hi, m_hi, c128);
      }
    }
    if constexpr (Dim) {
      lo = _mm256_srli_epi16(_mm256_mullo_epi16(lo, kv), 8);
      hi = _mm256_srli_epi16(_mm256_mullo_epi16(hi, kv), 8);
    }
    const __m256i out = _mm256_packus_epi16(lo, hi);
    if (full) {
      __m256i* dp = reinterpret_cast<__m256i*>(drow + x);
      if (_mm256_testc_si256(out, alpha))
        _mm256_storeu_si256(dp, out);
      else
        _mm256_storeu_si256(dp, over8(_mm256_loadu_si256(dp), out));
    } else {
      int* dp = reinterpret_cast<int*>(drow + x);
      _mm256_maskstore_epi32(dp, lanes, over8(_mm256_maskload_epi32(dp, lanes), out));
    }
  }
  u += int32_t(count * du), v += int32_t(count * dv);
}

// 0 <= c < n, as an unsigned comparison through the sign bit (n given with
// its sign bit flipped).
RASTER_TARGET_AVX2 inline __m256i inside8(__m256i c, __m256i n_flipped, __m256i flip) {
  return _mm256_cmpgt_epi32(n_flipped, _mm256_xor_si256(c, flip));
}

// A run of rim samples, eight at a time: the neighbours inside the source
// gathered, those outside read as clear, and the sample taken across first,
// then down, as Sampler::rim and put() do (in 16 bits each step fits: a * (256
// - f) + b * f + 128 is at most 65408), so the values are theirs. The rest
// (fewer than eight) goes pixel by pixel.
template <bool Masked, bool Dim>
RASTER_TARGET_AVX2 void rim_run_avx2(uint32_t* drow, const uint32_t* mrow, int64_t& x, int64_t end, int32_t& u,
                                     int32_t& v, int32_t du, int32_t dv, const Sampler& src, uint32_t k) {
  const __m256i zero = _mm256_setzero_si256(), c128 = _mm256_set1_epi16(128), c256 = _mm256_set1_epi16(256);
  const __m256i ff = _mm256_set1_epi32(0xFF), alpha = _mm256_set1_epi32(int(0xFF000000u));
  const __m256i one = _mm256_set1_epi32(1), flip = _mm256_set1_epi32(INT32_MIN);
  const short ks = short(k);
  const __m256i kv = _mm256_set_epi16(256, ks, ks, ks, 256, ks, ks, ks, 256, ks, ks, ks, 256, ks, ks, ks);
  const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i width = _mm256_set1_epi32(src.w);
  const __m256i w_flipped = _mm256_xor_si256(_mm256_set1_epi32(src.w), flip);
  const __m256i h_flipped = _mm256_xor_si256(_mm256_set1_epi32(src.h), flip);
  const int* base = reinterpret_cast<const int*>(src.px);
  for (; x + 8 <= end; x += 8) {
    const __m256i us = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(steps, _mm256_set1_epi32(du)));
    const __m256i vs = _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(steps, _mm256_set1_epi32(dv)));
    u += 8 * du, v += 8 * dv;
    __m256i m32 = zero;
    if constexpr (Masked) {
      m32 = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mrow + x)), 24);
      if (_mm256_testz_si256(m32, m32)) continue;
    }
    const __m256i i = _mm256_srai_epi32(us, 16), j = _mm256_srai_epi32(vs, 16);
    const __m256i i0 = inside8(i, w_flipped, flip), i1 = inside8(_mm256_add_epi32(i, one), w_flipped, flip);
    const __m256i j0 = inside8(j, h_flipped, flip), j1 = inside8(_mm256_add_epi32(j, one), h_flipped, flip);
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(j, width), i);
    const __m256i p00 = _mm256_mask_i32gather_epi32(zero, base, at, _mm256_and_si256(i0, j0), 4);
    const __m256i p01 = _mm256_mask_i32gather_epi32(zero, base + 1, at, _mm256_and_si256(i1, j0), 4);
    const __m256i p10 = _mm256_mask_i32gather_epi32(zero, base + src.w, at, _mm256_and_si256(i0, j1), 4);
    const __m256i p11 = _mm256_mask_i32gather_epi32(zero, base + src.w + 1, at, _mm256_and_si256(i1, j1), 4);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(p00, p01), _mm256_or_si256(p10, p11));
    if (_mm256_testz_si256(any, any)) continue;
    __m256i fx_lo, fx_hi, fy_lo, fy_hi;
    spread(_mm256_and_si256(_mm256_srli_epi32(us, 8), ff), fx_lo, fx_hi);
    spread(_mm256_and_si256(_mm256_srli_epi32(vs, 8), ff), fy_lo, fy_hi);
    __m256i lo = across16(across16(_mm256_unpacklo_epi8(p00, zero), _mm256_unpacklo_epi8(p01, zero), fx_lo, c256, c128),
                          across16(_mm256_unpacklo_epi8(p10, zero), _mm256_unpacklo_epi8(p11, zero), fx_lo, c256, c128),
                          fy_lo, c256, c128);
    __m256i hi = across16(across16(_mm256_unpackhi_epi8(p00, zero), _mm256_unpackhi_epi8(p01, zero), fx_hi, c256, c128),
                          across16(_mm256_unpackhi_epi8(p10, zero), _mm256_unpackhi_epi8(p11, zero), fx_hi, c256, c128),
                          fy_hi, c256, c128);
    if constexpr (Masked) {
      if (!_mm256_testc_si256(_mm256_cmpeq_epi32(m32, ff), _mm256_set1_epi32(-1))) {
        __m256i m_lo, m_hi;
        spread(m32, m_lo, m_hi);
        lo = cover16(lo, m_lo, c128), hi = cover16(hi, m_hi, c128);
      }
    }
    if constexpr (Dim) {
      lo = _mm256_srli_epi16(_mm256_mullo_epi16(lo, kv), 8);
      hi = _mm256_srli_epi16(_mm256_mullo_epi16(hi, kv), 8);
    }
    const __m256i out = _mm256_packus_epi16(lo, hi);
    __m256i* dp = reinterpret_cast<__m256i*>(drow + x);
    if (_mm256_testc_si256(out, alpha))
      _mm256_storeu_si256(dp, out);
    else
      _mm256_storeu_si256(dp, over8(_mm256_loadu_si256(dp), out));
  }
}
#else
bool use_avx2_mapped() { return false; }
#endif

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

// Which inner loop a row's inner run goes through.
enum class Level { Scalar, Sse2, Avx2 };

#if defined(RASTER_AVX2)
// The same eight at a time, the pixel found by its bit; the rest (fewer than
// eight) in one masked load, so a row costs no loop of single pixels.
RASTER_TARGET_AVX2 inline unsigned shown8(const uint32_t* mask, __m256i lanes) {
  const __m256i a = _mm256_and_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(mask), lanes),
                                     _mm256_set1_epi32(int(0xFF000000u)));
  return ~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, _mm256_setzero_si256())))) & 0xFF;
}
RASTER_TARGET_AVX2 inline __m256i first_lanes(int64_t n) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(n)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
RASTER_TARGET_AVX2 inline int64_t first_shown_avx2(const uint32_t* mask, int64_t first, int64_t last) {
  const __m256i all = _mm256_set1_epi32(-1);
  for (; first + 7 <= last; first += 8)
    if (const unsigned bits = shown8(mask + first, all)) return first + __builtin_ctz(bits);
  if (first > last) return first;
  const unsigned bits = shown8(mask + first, first_lanes(last - first + 1));
  return bits ? first + __builtin_ctz(bits) : last + 1;
}
RASTER_TARGET_AVX2 inline int64_t last_shown_avx2(const uint32_t* mask, int64_t first, int64_t last) {
  const __m256i all = _mm256_set1_epi32(-1);
  for (; last - 7 >= first; last -= 8)
    if (const unsigned bits = shown8(mask + last - 7, all)) return last - 7 + (31 - __builtin_clz(bits));
  if (last < first) return last;
  const unsigned bits = shown8(mask + first, first_lanes(last - first + 1));
  return bits ? first + (31 - __builtin_clz(bits)) : first - 1;
}
#endif

// The rim samples of [x, end): all four neighbours checked.
// Without vector code the rim loop is kept out of line: inlined in the rows it
// runs slower.
template <bool Masked, bool Dim>
__attribute__((noinline)) void rim_run_scalar(uint32_t* drow, const uint32_t* mrow, int64_t x, int64_t end,
                                              int32_t& u, int32_t& v, int32_t du, int32_t dv, const Sampler& src,
                                              uint32_t k) {
  for (; x < end; ++x, u += du, v += dv) put<Masked, Dim>(drow, src.rim(u, v), mrow, x, k);
}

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
  for (int y = y0; y < y1; ++y) {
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
    const uint32_t* mrow = nullptr;
    if constexpr (Masked) {
      // Trim the run to the mask's shown part of this row.
      mrow = &mask->pixels[size_t(y - mask_y) * mask->width + (area.x0 - mask_x)];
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
      if (outer.first > outer.last) continue;
      inner.first = std::max(inner.first, outer.first);
      inner.last = std::min(inner.last, outer.last);
      if (inner.first > inner.last) inner = {outer.last + 1, outer.last};
    }
    // Cut to the clip; the inner run keeps its place in the row.
    outer.first = std::max(outer.first, clip_first);
    outer.last = std::min(outer.last, clip_last);
    if (outer.first > outer.last) continue;
    if (measure) {
      *measure = bounding_union(*measure, Rect{int(area.x0 + outer.first), y, int(area.x0 + outer.last + 1), y + 1});
      continue;
    }
    inner.first = std::max(inner.first, outer.first);
    inner.last = std::min(inner.last, outer.last);
    if (inner.first > inner.last) inner = {outer.last + 1, outer.last};

    uint32_t* drow = &target.pixels[size_t(y) * target.width + area.x0];
    int32_t u = int32_t(u_start + outer.first * du), v = int32_t(v_start + outer.first * dv);
    const int32_t dui = int32_t(du), dvi = int32_t(dv);
    int64_t x = outer.first;
    if (x < inner.first) {
      rim_run<Masked, Dim, level>(drow, mrow, x, inner.first, u, v, dui, dvi, src, k);
      x = inner.first;
    }
    if (inner.first <= inner.last) {
      inner_run<Masked, Dim, level>(drow, mrow, x, inner.last, u, v, dui, dvi, src, k, rows_ahead);
      x = inner.last + 1;
    }
    if (x <= outer.last) rim_run<Masked, Dim, level>(drow, mrow, x, outer.last + 1, u, v, dui, dvi, src, k);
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

// Draws `source` through the mapping onto the pixels of `window` (already
// inside the target) that lie in `clip`, optionally through a mask positioned
// at (mask_x, mask_y). With `measure`, draws nothing and sets it to a
// rectangle holding every pixel the drawing writes.
void draw_mapped(Image& target, const Image& source, const Mapping& m, Rect window, Rect clip,
                 const Image* mask, int mask_x, int mask_y, float brightness, Rect* measure = nullptr) {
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

bool finite_all(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return false;
  return true;
}

bool drawable_source(const Image& source) {
  return detail::usable(source) && source.width <= kMaxSourceSide && source.height <= kMaxSourceSide;
}

}  // namespace

void set_simd(Simd limit) {
  simd_limit.store(limit == Simd::Best ? 0 : limit == Simd::Sse2 ? 1 : 2, std::memory_order_relaxed);
}

void fill(Image& target, uint32_t rgb) {
  std::fill(target.pixels.begin(), target.pixels.end(), 0xFF000000u | (rgb & 0xFFFFFFu));
}

void blit(Image& target, const Image& source, int x, int y, const DrawOptions& options) {
  if (!detail::usable(target) || !detail::usable(source)) return;
  const Rect clip = intersect(options.clip, Rect{0, 0, target.width, target.height});
  const int64_t x0 = std::max<int64_t>(clip.x0, x), y0 = std::max<int64_t>(clip.y0, y);
  const int64_t x1 = std::min<int64_t>(clip.x1, int64_t(x) + source.width);
  const int64_t y1 = std::min<int64_t>(clip.y1, int64_t(y) + source.height);
  if (x0 >= x1 || y0 >= y1) return;
  const uint32_t k = detail::brightness_factor(options.brightness);
  const BlitRows rows_fn = k < 256 ? pick_blit_rows<true>() : pick_blit_rows<false>();
  rows_fn(&target.pixels[size_t(y0) * target.width + x0], size_t(target.width),
          &source.pixels[size_t(y0 - y) * source.width + (x0 - x)], size_t(source.width), int(x1 - x0), y1 - y0, k);
}

void compose_over(Image& target, const Image& base, const Image& source, int x, int y, const Rect& clip) {
  if (!detail::usable(target) || !detail::usable(source) || !detail::usable(base) ||
      base.width != target.width || base.height != target.height)
    return;
  const Rect c = intersect(clip, Rect{0, 0, target.width, target.height});
  const int64_t x0 = std::max<int64_t>(c.x0, x), y0 = std::max<int64_t>(c.y0, y);
  const int64_t x1 = std::min<int64_t>(c.x1, int64_t(x) + source.width);
  const int64_t y1 = std::min<int64_t>(c.y1, int64_t(y) + source.height);
  if (x0 >= x1 || y0 >= y1) return;
  const OverBaseRow row_fn = pick_over_base_row();
  const int n = int(x1 - x0);
  // One pass: each target pixel written once, the base read only where the
  // source does not cover it.
  for (int64_t row = y0; row < y1; ++row) {
    const size_t at = size_t(row) * target.width + x0;
    row_fn(&target.pixels[at], &base.pixels[at], &source.pixels[size_t(row - y) * source.width + (x0 - x)], n);
  }
}

namespace {

Mapping rotated_mapping(double pivot_x, double pivot_y, double at_x, double at_y, double degrees) {
  double c, s;
  cos_sin(degrees, c, s);
  // Source point = pivot + R(-degrees) (target point - at), target points at
  // pixel centres; R(a) turns clockwise on the y-down screen.
  const double ox = 0.5 - at_x, oy = 0.5 - at_y;
  return Mapping{pivot_x - 0.5 + c * ox + s * oy, c, s, pivot_y - 0.5 - s * ox + c * oy, -s, c};
}

Mapping stretched_mapping(double pivot_x, double pivot_y, double at_x, double at_y, double degrees,
                          double stretch_x, double stretch_y) {
  double c, s;
  cos_sin(degrees, c, s);
  // Source point = pivot + R(-degrees) S^-1 (target point - at): the inverse of
  // turning clockwise, then stretching by S = diag(stretch_x, stretch_y).
  const double ix = 1.0 / stretch_x, iy = 1.0 / stretch_y;
  const double ox = 0.5 - at_x, oy = 0.5 - at_y;
  return Mapping{pivot_x - 0.5 + c * ix * ox + s * iy * oy, c * ix, s * iy,
                 pivot_y - 0.5 - s * ix * ox + c * iy * oy, -s * ix, c * iy};
}

Mapping sprite_mapping(const Image& texture, double scale_x, double scale_y, double centre_x, double centre_y,
                       double degrees) {
  double c, s;
  cos_sin(degrees, c, s);
  // Texture point = texture centre + S R(degrees) (target point - centre): the
  // inverse of turning counter-clockwise and reducing by the scale.
  const double tcx = texture.width * 0.5, tcy = texture.height * 0.5;
  const double ox = 0.5 - centre_x, oy = 0.5 - centre_y;
  return Mapping{tcx - 0.5 + scale_x * (c * ox - s * oy), scale_x * c, -scale_x * s,
                 tcy - 0.5 + scale_y * (s * ox + c * oy), scale_y * s, scale_y * c};
}

Rect whole(const Image& image) { return Rect{0, 0, image.width, image.height}; }

Rect mask_window(const Image& target, const Image& mask, int mask_x, int mask_y) {
  const Rect window{mask_x, mask_y, int(std::min<int64_t>(INT32_MAX, int64_t(mask_x) + mask.width)),
                    int(std::min<int64_t>(INT32_MAX, int64_t(mask_y) + mask.height))};
  return intersect(window, whole(target));
}

// A rectangle holding every pixel a turned (unmasked) drawing can write,
// found from the corners rather than by walking the rows: the target points
// whose sample lies in the source widened by its one-pixel rim, and one pixel
// more on every side for the 16.16 stepping. Empty where nothing is drawn.
Rect mapped_box(const Image& target, const Image& source, const Mapping& m) {
  const double coeffs[] = {m.u0, m.dux, m.duy, m.v0, m.dvx, m.dvy};
  for (double c : coeffs)
    if (!std::isfinite(c) || std::fabs(c) > 1e12) return {};
  if (std::fabs(m.dux) > 256 || std::fabs(m.dvx) > 256) return {};
  const double det = m.dux * m.dvy - m.duy * m.dvx;
  if (!(std::fabs(det) > 1e-12)) return {};
  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
  for (double u : {-1.0, double(source.width)})
    for (double v : {-1.0, double(source.height)}) {
      const double du = u - m.u0, dv = v - m.v0;
      const double x = (m.dvy * du - m.duy * dv) / det, y = (m.dux * dv - m.dvx * du) / det;
      xmin = std::min(xmin, x), xmax = std::max(xmax, x);
      ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
  // Held within the target first, so the conversions stay in range.
  const auto held = [&](double v, int limit) { return int(std::clamp(v, -1.0, double(limit) + 1.0)); };
  const Rect box{held(std::floor(xmin) - 1, target.width), held(std::floor(ymin) - 1, target.height),
                 held(std::floor(xmax) + 2, target.width), held(std::floor(ymax) + 2, target.height)};
  return intersect(box, whole(target));
}

bool rotated_ok(const Image& target, const Image& source, std::initializer_list<double> values) {
  return detail::usable(target) && drawable_source(source) && finite_all(values);
}

bool stretch_ok(double stretch_x, double stretch_y) {
  return stretch_x > 1e-4 && stretch_x < 1e4 && stretch_y > 1e-4 && stretch_y < 1e4;
}

bool sprite_ok(const Image& target, const Image& texture, const Image& mask,
               std::initializer_list<double> values, double scale_x, double scale_y) {
  return detail::usable(target) && drawable_source(texture) && detail::usable(mask) && finite_all(values) &&
         scale_x > 1e-4 && scale_x < 1e4 && scale_y > 1e-4 && scale_y < 1e4;
}

}  // namespace

Rect intersection(const Rect& a, const Rect& b) {
  const Rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  return r.empty() ? Rect{} : r;
}

Rect bounding_union(const Rect& a, const Rect& b) {
  if (a.empty()) return b.empty() ? Rect{} : b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

void copy_area(Image& target, const Image& source, const Rect& area) {
  if (!detail::usable(target) || !detail::usable(source) || target.width != source.width ||
      target.height != source.height)
    return;
  const Rect r = intersect(area, whole(target));
  for (int y = r.y0; y < r.y1; ++y) {
    const size_t at = size_t(y) * target.width + r.x0;
    std::memcpy(&target.pixels[at], &source.pixels[at], size_t(r.x1 - r.x0) * 4);
  }
}

void fill_area(Image& target, const Rect& area, uint32_t pixel) {
  if (!detail::usable(target)) return;
  const Rect r = intersect(area, whole(target));
  for (int y = r.y0; y < r.y1; ++y)
    std::fill_n(&target.pixels[size_t(y) * target.width + r.x0], r.x1 - r.x0, pixel);
}

Rect rotated_bounds(const Image& target, const Image& source, double pivot_x, double pivot_y, double at_x,
                    double at_y, double degrees) {
  if (!rotated_ok(target, source, {pivot_x, pivot_y, at_x, at_y, degrees})) return {};
  return mapped_box(target, source, rotated_mapping(pivot_x, pivot_y, at_x, at_y, degrees));
}

Rect rotated_stretched_bounds(const Image& target, const Image& source, double pivot_x, double pivot_y,
                              double at_x, double at_y, double degrees, double stretch_x, double stretch_y) {
  if (!rotated_ok(target, source, {pivot_x, pivot_y, at_x, at_y, degrees, stretch_x, stretch_y}) ||
      !stretch_ok(stretch_x, stretch_y))
    return {};
  return mapped_box(target, source, stretched_mapping(pivot_x, pivot_y, at_x, at_y, degrees, stretch_x, stretch_y));
}

Rect sprite_bounds(const Image& target, const Image& texture, double scale_x, double scale_y,
                   const Image& mask, int mask_x, int mask_y, double centre_x, double centre_y,
                   double degrees) {
  Rect r;
  if (!sprite_ok(target, texture, mask, {scale_x, scale_y, centre_x, centre_y, degrees}, scale_x, scale_y))
    return r;
  const Rect window = mask_window(target, mask, mask_x, mask_y);
  draw_mapped(const_cast<Image&>(target), texture,
              sprite_mapping(texture, scale_x, scale_y, centre_x, centre_y, degrees), window, window, &mask,
              mask_x, mask_y, 1.0f, &r);  // measures: writes nothing
  return r;
}

void draw_rotated(Image& target, const Image& source, double pivot_x, double pivot_y, double at_x,
                  double at_y, double degrees, const DrawOptions& options) {
  if (!rotated_ok(target, source, {pivot_x, pivot_y, at_x, at_y, degrees})) return;
  draw_mapped(target, source, rotated_mapping(pivot_x, pivot_y, at_x, at_y, degrees), whole(target),
              options.clip, nullptr, 0, 0, options.brightness);
}

void draw_rotated_stretched(Image& target, const Image& source, double pivot_x, double pivot_y,
                            double at_x, double at_y, double degrees, double stretch_x, double stretch_y,
                            const DrawOptions& options) {
  if (!rotated_ok(target, source, {pivot_x, pivot_y, at_x, at_y, degrees, stretch_x, stretch_y}) ||
      !stretch_ok(stretch_x, stretch_y))
    return;
  draw_mapped(target, source, stretched_mapping(pivot_x, pivot_y, at_x, at_y, degrees, stretch_x, stretch_y),
              whole(target), options.clip, nullptr, 0, 0, options.brightness);
}

void draw_sprite(Image& target, const Image& texture, double scale_x, double scale_y,
                 const Image& mask, int mask_x, int mask_y, double centre_x, double centre_y,
                 double degrees, const DrawOptions& options) {
  if (!sprite_ok(target, texture, mask, {scale_x, scale_y, centre_x, centre_y, degrees}, scale_x, scale_y))
    return;
  draw_mapped(target, texture, sprite_mapping(texture, scale_x, scale_y, centre_x, centre_y, degrees),
              mask_window(target, mask, mask_x, mask_y), options.clip, &mask, mask_x, mask_y,
              options.brightness);
}

}  // namespace raster
