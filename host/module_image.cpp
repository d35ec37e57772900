/*
 * Answers questions about addresses against the list of mapped spans given at construction.
 * readable() is the one gate for access, and holds_text() passes through it for each byte. where()
 * only does arithmetic on the address, so it can describe a pointer that must not be followed.
 */
#include "host/module_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "host/module.h"

#if defined(__SANITIZE_ADDRESS__)
#define GAUGEHOST_IMAGE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GAUGEHOST_IMAGE_ASAN 1
#endif
#endif
#ifdef GAUGEHOST_IMAGE_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace host {

namespace {
std::string hex(uint64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
  return b;
}
}  // namespace

ModuleImage::ModuleImage(const Module& module) : regions_(loader::regions(module.handle())) {}

bool ModuleImage::readable(const void* p, size_t size, size_t align) const {
  const auto a = reinterpret_cast<uintptr_t>(p);
  if (!p || (align > 1 && a % align != 0)) return false;
  for (const loader::Region& r : regions_) {
    const auto begin = reinterpret_cast<uintptr_t>(r.begin);
    // The offset is subtracted from the span's size instead of adding size to the address, which
    // could wrap. In a span of 0x1000 bytes, 8 bytes at offset 0xFFC fail because only 4 remain.
    if (a < begin || a - begin > r.size || size > r.size - (a - begin)) continue;
#ifdef GAUGEHOST_IMAGE_ASAN
    if (__asan_region_is_poisoned(const_cast<void*>(p), size)) return false;
#endif
    return true;
  }
  return false;
}

bool ModuleImage::holds_text(const char* p) const {
  // A byte at a time: a text without its NUL is read up to its span's end only.
  for (const char* c = p; readable(c, 1, 1); ++c)
    if (*c == '\0') return true;
  return false;
}

std::string ModuleImage::where(const void* p) const {
  const auto a = reinterpret_cast<uintptr_t>(p);
  uintptr_t lowest = UINTPTR_MAX, highest = 0;
  for (const loader::Region& r : regions_) {
    lowest = std::min(lowest, reinterpret_cast<uintptr_t>(r.begin));
    highest = std::max(highest, reinterpret_cast<uintptr_t>(r.begin) + r.size);
  }
  constexpr uintptr_t kNear = uintptr_t(16) << 20;
  if (regions_.empty()) return hex(a);
  // For an image from 0x10000000 to 0x10008000, 0x0FFFFFF0 gives "image-0x10", 0x10001F40 gives
  // "image+0x1F40", and 0x20000000 is too far off and stays raw.
  if (a < lowest) return lowest - a > kNear ? hex(a) : "image-" + hex(lowest - a);
  return a > highest && a - highest > kNear ? hex(a) : "image+" + hex(a - lowest);
}

}  // namespace host
