// Pictures composed over a base into the target in one pass (compose_layers).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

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
  // Four at a time, the last block ending the row (see the AVX2 rows).
  for (; i < n && n >= 4; i += 4) {
    if (i + 4 > n) i = n - 4;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                     over_base4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))));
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
  // Eight at a time, the last pixels as the block ending the row, over some
  // already done: the target is not read, so a pixel done again gets the
  // same value.
  for (; i < n && n >= 8; i += 8) {
    if (i + 8 > n) i = n - 8;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                        over_base8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i))));
  }
  for (; i < n; ++i) d[i] = over_base(b[i], s[i]);
}
#endif

// A layer's part of the area being composed.
struct Part {
  Rect on;
  const Image* picture;
  int x, y;
  size_t given;  // its place among the layers
};

using OverBaseRow = void (*)(uint32_t*, const uint32_t*, const uint32_t*, int);

// The rows [y0, y1) of the area r, which the same parts (left to right)
// meet: the base copied where none lies, each part composed over it.
template <OverBaseRow row_fn>
__attribute__((always_inline)) inline void band_rows(Image& target, const Image& base, const Rect& r, int y0,
                                                     int y1, const std::vector<Part>& active) {
  const size_t stride = size_t(target.width);
  for (int y = y0; y < y1; ++y) {
    uint32_t* d = &target.pixels[size_t(y) * stride];
    const uint32_t* b = &base.pixels[size_t(y) * stride];
    int x = r.x0;
    for (const Part& p : active) {
      const int from = std::max(x, p.on.x0);
      if (from >= p.on.x1) continue;
      if (from > x) std::memcpy(d + x, b + x, size_t(from - x) * 4);
      const Image& s = *p.picture;
      row_fn(d + from, b + from, &s.pixels[size_t(int64_t(y) - p.y) * s.width + size_t(int64_t(from) - p.x)],
             p.on.x1 - from);
      x = p.on.x1;
    }
    if (x < r.x1) std::memcpy(d + x, b + x, size_t(r.x1 - x) * 4);
  }
}

// With AVX2 the whole band is compiled for it, so a short row costs no call.
#if defined(RASTER_AVX2)
__attribute__((flatten)) RASTER_TARGET_AVX2 void band_rows_avx2(Image& target, const Image& base, const Rect& r,
                                                                int y0, int y1, const std::vector<Part>& active) {
  band_rows<over_base_row_avx2>(target, base, r, y0, y1, active);
}
#endif

void compose_band(Image& target, const Image& base, const Rect& r, int y0, int y1, const std::vector<Part>& active) {
#if defined(RASTER_AVX2)
  if (use_avx2()) return band_rows_avx2(target, base, r, y0, y1, active);
#endif
#if defined(__SSE2__)
  if (use_sse2()) return band_rows<over_base_row_sse2>(target, base, r, y0, y1, active);
#endif
  band_rows<over_base_row_scalar>(target, base, r, y0, y1, active);
}

}  // namespace

void compose_layers(Image& target, const Image& base, const Rect& area, std::span<const Layer> layers) {
  if (!detail::usable(target) || !detail::usable(base) || base.width != target.width ||
      base.height != target.height)
    return;
  const Rect r = intersect(area, Rect{0, 0, target.width, target.height});
  if (r.empty()) return;
  // The target as its own base: nothing to copy, the layers blitted over it
  // (the rows below read the base after writing the target).
  if (base.pixels.data() == target.pixels.data()) {
    for (const Layer& l : layers)
      if (l.picture) blit(target, *l.picture, l.x, l.y, DrawOptions{.clip = r});
    return;
  }
  thread_local std::vector<Part> parts, active;
  thread_local std::vector<int> edges;
  parts.clear();
  edges.assign({r.y0, r.y1});
  for (size_t i = 0; i < layers.size(); ++i) {
    const Layer& l = layers[i];
    if (!l.picture || !detail::usable(*l.picture)) continue;
    const Rect on = intersect(r, Rect{l.x, l.y, int(std::min<int64_t>(INT32_MAX, int64_t(l.x) + l.picture->width)),
                                      int(std::min<int64_t>(INT32_MAX, int64_t(l.y) + l.picture->height))});
    if (on.empty()) continue;
    parts.push_back({on, l.picture, l.x, l.y, i});
    edges.push_back(on.y0);
    edges.push_back(on.y1);
  }
  std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
    return a.on.x0 != b.on.x0 ? a.on.x0 < b.on.x0 : a.given < b.given;
  });
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  // Bands of rows between the layers' top and bottom edges: the same layers
  // meet every row of a band.
  for (size_t k = 0; k + 1 < edges.size(); ++k) {
    const int y0 = edges[k], y1 = edges[k + 1];
    active.clear();
    for (const Part& p : parts)
      if (p.on.y0 <= y0 && p.on.y1 >= y1) active.push_back(p);
    compose_band(target, base, r, y0, y1, active);
  }
}

}  // namespace raster
