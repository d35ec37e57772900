// The vector levels of the raster's loops: which one they may take (simd.cpp)
// and the vector pixel arithmetic that more than one kind of loop uses. Not
// part of the raster interface.
//
// The arithmetic has internal linkage, as each source's own helpers do, so
// that every file that includes it inlines and compiles it for its own loops.
#pragma once
#include <cstdint>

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
namespace detail {
// Whether the loops may take AVX2 (the processor has it and set_simd allows
// it) and SSE2 (set_simd allows it).
bool use_avx2();
bool use_sse2();
}  // namespace detail

namespace {

using detail::use_avx2;
using detail::use_sse2;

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

#if defined(RASTER_AVX2)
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
#endif

}  // namespace
}  // namespace raster
