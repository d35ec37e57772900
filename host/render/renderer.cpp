// Linking the renderer registers it with the core (host/renderer.h).
#include "host/renderer.h"

namespace host {

std::unique_ptr<Painter> make_gauge_painter();
std::unique_ptr<PanelPainter> make_panel_painter(const panel::Panel& panel);

namespace {
const Renderer kRenderer = {
    .gauge_painter = make_gauge_painter,
    .panel_painter = make_panel_painter,
    .write_png = raster::write_png,
};
const bool registered = (set_renderer(&kRenderer), true);
}  // namespace

}  // namespace host
