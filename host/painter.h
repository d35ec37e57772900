// What turns a gauge's plotted elements into pixels. The core decides what
// each element shows (host/elements); a painter, supplied by the renderer,
// prepares the images at install and draws the elements' commands at each
// plot. Without one (the core alone, as on win32) gauges run and plot with no
// picture.
#pragma once
#include <memory>

#include "host/raster/raster.h"

namespace host {

class Gauge;

class Painter {
 public:
  virtual ~Painter() = default;
  virtual void install(Gauge& gauge) = 0;  // after element_list_install
  virtual void paint(Gauge& gauge) = 0;    // after element_list_plot
  virtual void kill() = 0;                 // at element_list_kill
  virtual const raster::Image& picture() const = 0;
};

using PainterFactory = std::unique_ptr<Painter> (*)();
// The painter every new gauge gets; the renderer library sets it when linked.
PainterFactory default_painter_factory();
void set_default_painter_factory(PainterFactory factory);

}  // namespace host
