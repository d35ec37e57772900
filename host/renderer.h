// What the core asks of a renderer. The core decides what each element shows
// (host/elements) and runs gauges, panels and scenarios; the renderer, when a
// program links it (gaugehost_render), turns that into pixels: a painter per
// gauge, a painter per panel, and PNG files. Without one (the core alone, as on
// win32) everything runs and there are no pictures.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/raster/raster.h"

namespace host {

class Gauge;
namespace panel {
class Panel;
}

// Prepares a gauge's images at install and draws its elements' commands.
class Painter {
 public:
  virtual ~Painter() = default;
  virtual void install(Gauge& gauge) = 0;  // after element_list_install
  virtual void paint(Gauge& gauge) = 0;    // after element_list_plot
  virtual void kill() = 0;                 // at element_list_kill
  virtual const raster::Image& picture() const = 0;
  // Moves the rectangles of the picture painted since the last call into
  // `out`; false when the painter does not track them (take all as changed).
  virtual bool take_damage(std::vector<raster::Rect>& out) = 0;
};

// Draws a panel: its base (colour, picture, bezels, lettering) and the gauges'
// latest pictures over it.
class PanelPainter {
 public:
  virtual ~PanelPainter() = default;
  virtual const raster::Image& compose(const panel::Panel& panel) = 0;
  // The rectangles of the panel picture the latest compose changed.
  virtual const std::vector<raster::Rect>& damage() const = 0;
};

struct Renderer {
  std::unique_ptr<Painter> (*gauge_painter)();
  // Builds the panel's base; throws PanelError on a background it cannot read.
  std::unique_ptr<PanelPainter> (*panel_painter)(const panel::Panel& panel);
  bool (*write_png)(const std::string& path, const raster::Image& image, std::string& error);
  // For the developer tools (lint, golden pictures):
  // Whether a string element's box shows `chars` characters of its font at
  // some size, as the painter draws them: 1 yes, 0 no size fits, -1 the font
  // cannot be found.
  int (*text_fits)(int width, int height, const std::string& font_face, int weight, int chars) = nullptr;
  bool (*read_png)(const std::string& path, raster::Image& out, std::string& error) = nullptr;
};

// The linked renderer, or null.
const Renderer* renderer();
void set_renderer(const Renderer* renderer);

}  // namespace host
