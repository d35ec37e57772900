// The vector level the raster's loops take: the best the processor has,
// held to what set_simd allows.
#include <atomic>

#include "host/raster/raster.h"
#include "host/raster/simd.h"

namespace raster {
namespace {

// The vector code allowed (set_simd): 0 the best there is, 1 SSE2 at most, 2 none.
std::atomic<int> simd_limit{0};

#if defined(RASTER_AVX2)
bool cpu_has_avx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
}
#endif

}  // namespace

namespace detail {

bool use_avx2() {
#if defined(RASTER_AVX2)
  return simd_limit.load(std::memory_order_relaxed) == 0 && cpu_has_avx2();
#else
  return false;
#endif
}
bool use_sse2() { return simd_limit.load(std::memory_order_relaxed) <= 1; }

}  // namespace detail

void set_simd(Simd limit) {
  simd_limit.store(limit == Simd::Best ? 0 : limit == Simd::Sse2 ? 1 : 2, std::memory_order_relaxed);
}

}  // namespace raster
