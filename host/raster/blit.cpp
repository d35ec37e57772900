// Plain blits: source-over of an image onto a canvas, optionally dimmed, row
// by row at the best vector level there is (colour-keyed bitmaps, whose
// pixels are opaque or clear, cost about a copy).
#include <algorithm>
#include <cstdint>

#include "host/raster/pixel.h"
#include "host/raster/raster.h"
#include "host/raster/simd.h"

namespace raster {
namespace {

using detail::dim;
using detail::intersect;
using detail::over;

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

}  // namespace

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

}  // namespace raster
