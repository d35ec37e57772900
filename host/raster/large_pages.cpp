// Large pages for large pictures (large_pages.h), through the system's
// transparent huge pages: the whole 2 MiB pages inside the picture's pixels
// are marked for them and given back, so the next write faults them in as
// large pages, zero as they were.
#include "host/raster/large_pages.h"

#include <cstdint>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace raster::detail {

void prefer_large_pages(Image& fresh) {
#if defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLarge = uintptr_t(2) << 20;
  constexpr size_t kWorthIt = size_t(2) << 20;
  const size_t bytes = fresh.pixels.size() * sizeof(uint32_t);
  if (bytes < kWorthIt) return;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(fresh.pixels.data());
  const uintptr_t from = (begin + kLarge - 1) & ~(kLarge - 1), to = (begin + bytes) & ~(kLarge - 1);
  if (from >= to) return;
  void* at = reinterpret_cast<void*>(from);
  // Without the mark the pages stay as they are; given back, they read as zero.
  if (madvise(at, to - from, MADV_HUGEPAGE) == 0) madvise(at, to - from, MADV_DONTNEED);
#else
  (void)fresh;
#endif
}

}  // namespace raster::detail
