// The painters' drawing operations, the redraw switch and the damage lists.
#include "host/render/painters.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace host::render {
namespace {

// Gives the painters one table of drawing functions, reached through an atomic pointer that starts
// at the raster layer's table, and an atomic flag for incremental redraw. The pointer and the flag
// are process-wide state, so a change reaches every painter that reads them afterwards. The
// replace operation clips once and then copies whole rows, with fixed-size moves for short ones.
// The damage helper works only on the list it is given and keeps its rectangles disjoint.
void raster_blit(raster::Image& target, const raster::Image& source, int x, int y,
                 const raster::DrawOptions& options) {
  raster::blit(target, source, x, y, options);
}

// Rows of `bytes` (a multiple of 4) between two pictures. Short rows (a
// needle's rectangle: a few dozen pixels) in 16-byte moves, `Moves` from the
// row's start and as many ending at its end (overlapping where they meet),
// rather than a library call per row.
template <int Moves>
void copy_short_rows(unsigned char* to, size_t to_stride, const unsigned char* from, size_t from_stride,
                     size_t bytes, int rows) {
  for (int row = 0; row < rows; ++row, to += to_stride, from += from_stride) {
    // Needs 16 * Moves <= bytes <= 32 * Moves: fewer would put this pointer before the row, more
    // would leave a gap in the middle. With Moves 2 and 40 bytes, the first loop writes bytes 0 to
    // 31 and the second 8 to 39.
    unsigned char* to_end = to + bytes - 16 * Moves;
    const unsigned char* from_end = from + bytes - 16 * Moves;
#pragma GCC unroll 4
    for (int i = 0; i < Moves; ++i) std::memcpy(to + 16 * i, from + 16 * i, 16);
#pragma GCC unroll 4
    for (int i = 0; i < Moves; ++i) std::memcpy(to_end + 16 * i, from_end + 16 * i, 16);
  }
}

void copy_rows(uint32_t* to, size_t to_width, const uint32_t* from, size_t from_width, size_t bytes, int rows) {
  auto* t = reinterpret_cast<unsigned char*>(to);
  auto* f = reinterpret_cast<const unsigned char*>(from);
  const size_t ts = to_width * 4, fs = from_width * 4;
  if (bytes >= 16 && bytes <= 32) return copy_short_rows<1>(t, ts, f, fs, bytes, rows);
  if (bytes > 32 && bytes <= 64) return copy_short_rows<2>(t, ts, f, fs, bytes, rows);
  if (bytes > 64 && bytes <= 128) return copy_short_rows<4>(t, ts, f, fs, bytes, rows);
  // Rows of one to three pixels, too short for a 16-byte move, and rows over 128 bytes.
  for (int row = 0; row < rows; ++row, t += ts, f += fs) std::memcpy(t, f, bytes);
}

void raster_replace(raster::Image& target, const raster::Image& source, int x, int y, const raster::Rect& clip) {
  // The far edges are summed in 64 bits and capped, as x + width can overflow an int.
  const raster::Rect r = raster::intersection(
      raster::intersection(clip, raster::Rect{0, 0, target.width, target.height}),
      raster::Rect{x, y, int(std::min<int64_t>(INT32_MAX, int64_t(x) + source.width)),
                   int(std::min<int64_t>(INT32_MAX, int64_t(y) + source.height))});
  if (r.empty() || source.pixels.size() < size_t(source.width) * size_t(source.height)) return;
  const size_t bytes = size_t(r.x1 - r.x0) * 4;
  uint32_t* to = &target.pixels[size_t(r.y0) * target.width + r.x0];
  // The intersection keeps r.x0 >= x and r.y0 >= y, so these offsets are not negative: x = -5 with
  // r.x0 = 0 starts at source column 5.
  const uint32_t* from = &source.pixels[size_t(r.y0 - y) * source.width + (r.x0 - x)];
  copy_rows(to, size_t(target.width), from, size_t(source.width), bytes, r.y1 - r.y0);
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
// Only the pointer is kept, so the table must outlive its use.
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
        // The last entry fills the gap, so the list's order is not kept.
        list[i] = list.back();
        list.pop_back();
        merged = true;
        // The scan restarts because r has grown: {8,8,14,12} misses {12,0,20,5}, but once merged
        // with {0,0,10,10} it is {0,0,14,12} and meets it. Each merge shortens the list, so this
        // ends.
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
