// Linking the renderer registers it with the core (host/renderer.h).
#include "host/renderer.h"

namespace host {

std::unique_ptr<Painter> make_gauge_painter();
std::unique_ptr<PanelPainter> make_panel_painter(const panel::Panel& panel);
int text_fits(int width, int height, const std::string& font_face, int weight, int chars);

namespace {
const Renderer kRenderer = {
    .gauge_painter = make_gauge_painter,
    .panel_painter = make_panel_painter,
    .write_png = raster::write_png,
    .text_fits = text_fits,
    .read_png = raster::read_png,
};
const bool registered = (set_renderer(&kRenderer), true);
}  // namespace

}  // namespace host
