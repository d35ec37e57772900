// Resampling of premultiplied images: an area (box) filter on each axis that
// shrinks, a linear (tent) filter on each axis that grows. Working on
// premultiplied channels means clear pixels add no colour to the edges.
#include <algorithm>
#include <cmath>

#include "host/raster/large_pages.h"
#include "host/raster/pixel.h"
#include "host/raster/raster.h"
#include "host/raster/simd.h"

namespace raster {
namespace {

constexpr int64_t kMaxPixels = int64_t(1) << 26;

struct Tap {
  int index;
  float weight;
};

// For each output index, the source indexes that feed it and their weights
// (summing to 1).
struct Axis {
  std::vector<int> first;  // per output index, into taps; one more entry at the end
  std::vector<Tap> taps;
};

Axis make_axis(int src, int dst) {
  Axis axis;
  axis.first.reserve(size_t(dst) + 1);
  const double ratio = double(src) / dst;
  for (int o = 0; o < dst; ++o) {
    axis.first.push_back(int(axis.taps.size()));
    if (src == dst) {
      axis.taps.push_back({o, 1.0f});
    } else if (src > dst) {
      // The output pixel covers [o * ratio, (o + 1) * ratio) of the source.
      const double lo = o * ratio, hi = (o + 1) * ratio;
      const int i0 = int(std::floor(lo));
      const int i1 = std::min(src - 1, int(std::ceil(hi)) - 1);
      for (int i = i0; i <= i1; ++i) {
        const double w = std::min(hi, double(i + 1)) - std::max(lo, double(i));
        if (w > 1e-9) axis.taps.push_back({i, float(w / ratio)});
      }
    } else {
      // Pixel centres at +0.5; edges repeat so an opaque border stays opaque.
      const double c = (o + 0.5) * ratio - 0.5;
      const int i0 = int(std::floor(c));
      const float f = float(c - i0);
      const int a = std::clamp(i0, 0, src - 1), b = std::clamp(i0 + 1, 0, src - 1);
      if (a == b || f <= 0.0f) {
        axis.taps.push_back({a, 1.0f});
      } else {
        axis.taps.push_back({a, 1.0f - f});
        axis.taps.push_back({b, f});
      }
    }
  }
  axis.first.push_back(int(axis.taps.size()));
  return axis;
}

// A horizontal pass into float channels (a, r, g, b), then the vertical pass.
Image scale_scalar(const Image& source, int width, int height, const Axis& ax, const Axis& ay) {
  std::vector<float> rows(size_t(width) * source.height * 4);
  for (int y = 0; y < source.height; ++y) {
    const uint32_t* s = &source.pixels[size_t(y) * source.width];
    float* d = &rows[size_t(y) * width * 4];
    for (int x = 0; x < width; ++x) {
      float a = 0, r = 0, g = 0, b = 0;
      for (int t = ax.first[x]; t < ax.first[x + 1]; ++t) {
        const uint32_t p = s[ax.taps[t].index];
        const float w = ax.taps[t].weight;
        a += w * float(p >> 24);
        r += w * float((p >> 16) & 0xFF);
        g += w * float((p >> 8) & 0xFF);
        b += w * float(p & 0xFF);
      }
      d[4 * x] = a, d[4 * x + 1] = r, d[4 * x + 2] = g, d[4 * x + 3] = b;
    }
  }

  Image out(width, height);
  detail::prefer_large_pages(out);
  std::vector<float> acc(size_t(width) * 4);
  for (int y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int t = ay.first[y]; t < ay.first[y + 1]; ++t) {
      const float w = ay.taps[t].weight;
      const float* s = &rows[size_t(ay.taps[t].index) * width * 4];
      for (size_t i = 0; i < acc.size(); ++i) acc[i] += w * s[i];
    }
    uint32_t* d = &out.pixels[size_t(y) * width];
    for (int x = 0; x < width; ++x) {
      // lround held to 0..limit, without the library call: nearest, halves
      // away from zero (v - whole is exact for a float below 2^23).
      const auto channel = [](float v, uint32_t limit) {
        if (!(v > 0)) return 0u;  // also NaN
        if (v >= float(limit)) return limit;
        const uint32_t whole = uint32_t(v);
        return std::min(limit, whole + (v - float(whole) >= 0.5f ? 1u : 0u));
      };
      const uint32_t a = channel(acc[4 * x], 255);
      // Colour never exceeds alpha, so the result stays premultiplied.
      const uint32_t r = channel(acc[4 * x + 1], a), g = channel(acc[4 * x + 2], a),
                     b = channel(acc[4 * x + 3], a);
      d[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return out;
}

#if defined(__SSE2__)
// The same sums in the same order, a pixel's four channels in one register
// (b, g, r, a, as they lie in memory), and the same rounding: the pictures are
// the scalar pass's to the byte.
Image scale_sse2(const Image& source, int width, int height, const Axis& ax, const Axis& ay) {
  const __m128i zero = _mm_setzero_si128();
  std::vector<float> rows(size_t(width) * source.height * 4);
  for (int y = 0; y < source.height; ++y) {
    const uint32_t* s = &source.pixels[size_t(y) * source.width];
    float* d = &rows[size_t(y) * width * 4];
    for (int x = 0; x < width; ++x) {
      __m128 acc = _mm_setzero_ps();
      for (int t = ax.first[x]; t < ax.first[x + 1]; ++t) {
        const __m128i p = _mm_unpacklo_epi16(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(s[ax.taps[t].index])), zero), zero);
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(ax.taps[t].weight), _mm_cvtepi32_ps(p)));
      }
      _mm_storeu_ps(d + 4 * x, acc);
    }
  }

  Image out(width, height);
  detail::prefer_large_pages(out);
  std::vector<float> acc(size_t(width) * 4);
  const __m128 top = _mm_set1_ps(256.0f), half = _mm_set1_ps(0.5f);
  for (int y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int t = ay.first[y]; t < ay.first[y + 1]; ++t) {
      const __m128 w = _mm_set1_ps(ay.taps[t].weight);
      const float* s = &rows[size_t(ay.taps[t].index) * width * 4];
      for (size_t i = 0; i < acc.size(); i += 4)
        _mm_storeu_ps(&acc[i], _mm_add_ps(_mm_loadu_ps(&acc[i]), _mm_mul_ps(w, _mm_loadu_ps(s + i))));
    }
    uint32_t* d = &out.pixels[size_t(y) * width];
    for (int x = 0; x < width; ++x) {
      // Held to 0..256 (NaN to 0), then nearest with halves up: v - whole is exact.
      const __m128 v = _mm_max_ps(_mm_min_ps(top, _mm_loadu_ps(&acc[4 * size_t(x)])), _mm_setzero_ps());
      const __m128i whole = _mm_cvttps_epi32(v);
      const __m128i up = _mm_castps_si128(_mm_cmpge_ps(_mm_sub_ps(v, _mm_cvtepi32_ps(whole)), half));
      const __m128i c = _mm_packs_epi32(_mm_sub_epi32(whole, up), zero);  // b g r a as 16 bits
      // Alpha at most 255, colour at most alpha: the result stays premultiplied.
      const __m128i held = _mm_min_epi16(c, _mm_set1_epi16(255));
      const __m128i px = _mm_min_epi16(held, _mm_shufflelo_epi16(held, 0xFF));
      d[x] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(px, zero)));
    }
  }
  return out;
}
#endif

}  // namespace

Image scale_image(const Image& source, int width, int height) {
  if (!detail::usable(source) || width <= 0 || height <= 0 ||
      int64_t(width) * height > kMaxPixels)
    return Image{};
  if (width == source.width && height == source.height) return source;

  const Axis ax = make_axis(source.width, width);
  const Axis ay = make_axis(source.height, height);

#if defined(__SSE2__)
  if (use_sse2()) return scale_sse2(source, width, height, ax, ay);
#endif
  return scale_scalar(source, width, height, ax, ay);
}

ReducedTexture reduce_texture(const Image& texture, double scale_x, double scale_y) {
  ReducedTexture out{{}, scale_x, scale_y};
  if (!detail::usable(texture)) return out;
  const auto reduced = [](double scale) { return scale > kBilinearReduction && scale < 1e4; };
  if (!reduced(scale_x) && !reduced(scale_y)) return out;
  // The side shown, at least one pixel; the scale left for it.
  const auto side = [&](int n, double scale, double& rest) {
    if (!reduced(scale)) return n;
    const int shown = int(std::max<long>(1, std::lround(n / scale)));
    rest = scale * shown / n;
    return shown;
  };
  const int w = side(texture.width, scale_x, out.scale_x), h = side(texture.height, scale_y, out.scale_y);
  out.image = scale_image(texture, w, h);
  return out;
}

}  // namespace raster
