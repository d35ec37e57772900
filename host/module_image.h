// A loaded module's mapped image, for reading its records as data: every
// pointer a record holds is checked to lie within the image before it is
// followed (lint, the element tree walk), so a broken record is a message,
// never a crash.
//
//   host::ModuleImage image(module);
//   ElementHeader header;
//   if (!image.copy(pointer, header)) say(image.where(pointer) + " is not in the module");
#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "host/loader.h"

namespace host {

class Module;

class ModuleImage {
 public:
  explicit ModuleImage(const Module& module);
  explicit ModuleImage(std::vector<loader::Region> regions) : regions_(std::move(regions)) {}
  // False when the platform cannot tell the image's spans: nothing is readable then.
  bool known() const { return !regions_.empty(); }
  const std::vector<loader::Region>& regions() const { return regions_; }

  // `size` bytes at `p`, aligned to `align`, within one mapped span and (under
  // AddressSanitizer) outside the redzones around the module's globals.
  bool readable(const void* p, size_t size, size_t align) const;

  // True when the text at `p` ends with its NUL within one span of the image.
  bool holds_text(const char* p) const;

  template <typename T>
  bool copy(const void* p, T& out) const {
    if (!readable(p, sizeof(T), alignof(T))) return false;
    std::memcpy(&out, p, sizeof(T));
    return true;
  }

  // Where `p` points, the same from run to run: as an offset into the image
  // ("image+0x1F40") where it lies within 16 MiB of it (a relocated pointer
  // that misses its record), else as the raw value the module holds.
  std::string where(const void* p) const;

 private:
  std::vector<loader::Region> regions_;
};

}  // namespace host
