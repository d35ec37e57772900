// The painters' drawing operations, the redraw switch and the damage lists.
#include "host/render/painters.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace host::render {
namespace {

void raster_blit(raster::Image& target, const raster::Image& source, int x, int y,
                 const raster::DrawOptions& options) {
  raster::blit(target, source, x, y, options);
}

// A row of `bytes` (a multiple of 4) between two pictures. A short row (a
// needle's rectangle: a few dozen pixels) in 16-byte moves, the last one
// overlapping the one before, rather than a library call per row.
inline void copy_row(uint32_t* to, const uint32_t* from, size_t bytes) {
  constexpr size_t kShort = 256;
  if (bytes < 16 || bytes > kShort) {
    std::memcpy(to, from, bytes);
    return;
  }
  auto* d = reinterpret_cast<unsigned char*>(to);
  auto* s = reinterpret_cast<const unsigned char*>(from);
  size_t i = 0;
  for (; i + 16 <= bytes; i += 16) std::memcpy(d + i, s + i, 16);
  if (i < bytes) std::memcpy(d + bytes - 16, s + bytes - 16, 16);
}

void raster_replace(raster::Image& target, const raster::Image& source, int x, int y, const raster::Rect& clip) {
  const raster::Rect r = raster::intersection(
      raster::intersection(clip, raster::Rect{0, 0, target.width, target.height}),
      raster::Rect{x, y, int(std::min<int64_t>(INT32_MAX, int64_t(x) + source.width)),
                   int(std::min<int64_t>(INT32_MAX, int64_t(y) + source.height))});
  if (r.empty() || source.pixels.size() < size_t(source.width) * size_t(source.height)) return;
  const size_t bytes = size_t(r.x1 - r.x0) * 4;
  uint32_t* to = &target.pixels[size_t(r.y0) * target.width + r.x0];
  const uint32_t* from = &source.pixels[size_t(r.y0 - y) * source.width + (r.x0 - x)];
  for (int row = r.y0; row < r.y1; ++row, to += target.width, from += source.width) copy_row(to, from, bytes);
}

const DrawBackend kRaster = {
    .blit = raster_blit,
    .draw_rotated = raster::draw_rotated,
    .draw_rotated_stretched = raster::draw_rotated_stretched,
    .draw_sprite = raster::draw_sprite,
    .draw_text = raster::draw_text,
    .compose_layers = raster::compose_layers,
    .replace = raster_replace,
};

std::atomic<const DrawBackend*> backend{&kRaster};
std::atomic<bool> incremental_on{true};

}  // namespace

const DrawBackend& raster_backend() { return kRaster; }
void set_draw_backend(const DrawBackend* b) { backend.store(b ? b : &kRaster); }
const DrawBackend& draw_backend() { return *backend.load(std::memory_order_relaxed); }

void set_incremental(bool on) { incremental_on.store(on); }
bool incremental() { return incremental_on.load(std::memory_order_relaxed); }

void add_damage(std::vector<raster::Rect>& list, raster::Rect r, size_t limit) {
  if (r.empty()) return;
  // Merging can make the new rectangle meet others it did not meet before.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].intersects(r)) {
        r = raster::bounding_union(r, list[i]);
        list[i] = list.back();
        list.pop_back();
        merged = true;
        break;
      }
  }
  list.push_back(r);
  if (list.size() > limit) {
    raster::Rect all;
    for (const raster::Rect& e : list) all = raster::bounding_union(all, e);
    list.assign(1, all);
  }
}

}  // namespace host::render
