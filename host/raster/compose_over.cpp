// A picture composed over a base into the target in one pass (compose_over).
#include <algorithm>
#include <cstdint>

#include "host/raster/pixel.h"
#include "host/raster/raster.h"
#include "host/raster/simd.h"

namespace raster {
namespace {

using detail::intersect;
using detail::over;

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

}  // namespace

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

}  // namespace raster
