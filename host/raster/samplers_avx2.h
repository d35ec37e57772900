// The runs of a row drawn from bilinear samples with AVX2: the inner run,
// the rim, and the trimming of a row to a mask's shown pixels. Included by
// mapped.cpp alone, so its rows inline them as before.
#pragma once
#include <cstdint>

#include "host/raster/samplers.h"
#include "host/raster/simd.h"

namespace raster {
namespace {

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
//
// What stays the same from row to row of a drawing is set up once
// (InnerSetup), so rows drawn one after another share it.
struct InnerSetup {
  __m256i u_steps, v_steps;  // lane i: i * du, i * dv
  __m256i u_block, v_block;  // 8 * du, 8 * dv
  __m256i row_and_one;       // (1 << 16) | w, for j * w + i
  __m256i kv;                // the brightness factor per channel (alpha kept)
  const uint32_t* px;
  int w;
  // Where the sample two rows down reads, near enough: the same offset moved by the rounded step.
  uintptr_t ahead;
};

RASTER_TARGET_AVX2 inline InnerSetup inner_setup_avx2(int32_t du, int32_t dv, const Sampler& src, uint32_t k,
                                                      int64_t rows_ahead) {
  const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const short ks = short(k);
  return InnerSetup{_mm256_mullo_epi32(steps, _mm256_set1_epi32(du)), _mm256_mullo_epi32(steps, _mm256_set1_epi32(dv)),
                    _mm256_set1_epi32(8 * du), _mm256_set1_epi32(8 * dv), _mm256_set1_epi32((1 << 16) | src.w),
                    _mm256_set_epi16(256, ks, ks, ks, 256, ks, ks, ks, 256, ks, ks, ks, 256, ks, ks, ks), src.px,
                    src.w, uintptr_t(src.px) + uintptr_t(rows_ahead * 4)};
}

// The samples of [x, last] from (u, v) on.
template <bool Masked, bool Dim>
RASTER_TARGET_AVX2 inline void inner_blocks_avx2(const InnerSetup& c, uint32_t* drow, const uint32_t* mrow,
                                                 int64_t x, int64_t last, int32_t u, int32_t v) {
  const __m256i zero = _mm256_setzero_si256(), c128 = _mm256_set1_epi16(128), c256 = _mm256_set1_epi16(256);
  const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
  // A byte 0x80 under each pixel byte: unpacking it below a byte b gives b * 256 + 128.
  const __m256i half = _mm256_set1_epi8(char(0x80));
  const __m256i kv = c.kv;
  const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i f_lo = byte_as_channels(1, 5), f_hi = byte_as_channels(9, 13);
  __m256i us = _mm256_add_epi32(_mm256_set1_epi32(u), c.u_steps);
  __m256i vs = _mm256_add_epi32(_mm256_set1_epi32(v), c.v_steps);
  const __m256i u_block = c.u_block, v_block = c.v_block;
  const __m256i top_half = _mm256_set1_epi32(int(0xFFFF0000u));
  const __m256i row_and_one = c.row_and_one;
  const uintptr_t ahead = c.ahead;
  const uint32_t* const px = c.px;
  const int w = c.w;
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
    const __m256 t0 = pairs4(px, at_of, 0, 1, 4, 5), t1 = pairs4(px, at_of, 2, 3, 6, 7);
    const __m256 b0 = pairs4(px + w, at_of, 0, 1, 4, 5), b1 = pairs4(px + w, at_of, 2, 3, 6, 7);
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
}

template <bool Masked, bool Dim>
RASTER_TARGET_AVX2 inline void inner_run_avx2(uint32_t* drow, const uint32_t* mrow, int64_t x, int64_t last,
                                              int32_t& u, int32_t& v, int32_t du, int32_t dv, const Sampler& src,
                                              uint32_t k, int64_t rows_ahead) {
  inner_blocks_avx2<Masked, Dim>(inner_setup_avx2(du, dv, src, k, rows_ahead), drow, mrow, x, last, u, v);
  const int64_t count = last - x + 1;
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

}  // namespace
}  // namespace raster
