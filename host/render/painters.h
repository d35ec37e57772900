// What the renderer's painters share beyond the core's interface
// (host/renderer.h): the drawing operations they use, a switch between
// redrawing what changed and redrawing everything, the damage a gauge's
// painter hands to the panel's, and the lists of changed rectangles.
//
// A gauge's painter keeps its picture between frames and redraws only the
// rectangles where an element's drawing changed (its command compared with the
// one it last drew: value-derived geometry, frame, text, brightness; hidden,
// failed and undrawable elements draw nothing); the panel's painter recomposes
// only the rectangles of the gauge pictures that changed. The result is the
// picture a full redraw makes, to the byte.
#pragma once
#include <vector>

#include "host/raster/raster.h"

namespace host {
class Gauge;
}

namespace host::render {

// The drawing operations of the painters: the raster layer's unless replaced
// (a benchmark puts another library's behind them). Every operation honours
// DrawOptions::clip. Changed rectangles are found with the raster layer's
// bounds, so a replacement is for full redraws.
struct DrawBackend {
  void (*blit)(raster::Image& target, const raster::Image& source, int x, int y,
               const raster::DrawOptions& options);
  void (*draw_rotated)(raster::Image& target, const raster::Image& source, double pivot_x, double pivot_y,
                       double at_x, double at_y, double degrees, const raster::DrawOptions& options);
  void (*draw_rotated_stretched)(raster::Image& target, const raster::Image& source, double pivot_x,
                                 double pivot_y, double at_x, double at_y, double degrees, double stretch_x,
                                 double stretch_y, const raster::DrawOptions& options);
  void (*draw_sprite)(raster::Image& target, const raster::Image& texture, double scale_x, double scale_y,
                      const raster::Image& mask, int mask_x, int mask_y, double centre_x, double centre_y,
                      double degrees, const raster::DrawOptions& options);
  void (*draw_text)(raster::Image& target, int x, int y, int w, int h, std::string_view text,
                    const raster::TextStyle& style, const raster::DrawOptions& options);
  // Within `area`: the base (an image of the target's size) with the layers
  // (which do not overlap) over it, as copy_area of the base then blits.
  void (*compose_layers)(raster::Image& target, const raster::Image& base, const raster::Rect& area,
                         std::span<const raster::Layer> layers);
  // Replaces the pixels of `target` under `source` (top-left at x, y), within
  // the clip, with the source's: a blit onto clear pixels.
  void (*replace)(raster::Image& target, const raster::Image& source, int x, int y, const raster::Rect& clip);
};
const DrawBackend& raster_backend();
void set_draw_backend(const DrawBackend* backend);  // null: the raster layer's
const DrawBackend& draw_backend();

// On (the default): paint and compose redraw what changed. Off: every paint
// redraws the whole gauge and every compose the whole panel.
void set_incremental(bool on);
bool incremental();

// Adds `r` to a list of rectangles that do not overlap: overlapping ones are
// merged into their bounding rectangle; past `limit` rectangles the list
// becomes the one rectangle holding them all.
void add_damage(std::vector<raster::Rect>& list, raster::Rect r, size_t limit = 32);

}  // namespace host::render
