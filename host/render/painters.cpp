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

void raster_replace(raster::Image& target, const raster::Image& source, int x, int y, const raster::Rect& clip) {
  const raster::Rect r = raster::intersection(
      raster::intersection(clip, raster::Rect{0, 0, target.width, target.height}),
      raster::Rect{x, y, int(std::min<int64_t>(INT32_MAX, int64_t(x) + source.width)),
                   int(std::min<int64_t>(INT32_MAX, int64_t(y) + source.height))});
  if (r.empty() || source.pixels.size() < size_t(source.width) * size_t(source.height)) return;
  for (int row = r.y0; row < r.y1; ++row)
    std::memcpy(&target.pixels[size_t(row) * target.width + r.x0],
                &source.pixels[size_t(row - y) * source.width + (r.x0 - x)], size_t(r.x1 - r.x0) * 4);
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
