// The renderer's panel painter: the panel's base (its colour, picture, plates,
// bezels and lettering, by day and dimmed for the night) drawn once, and every
// gauge's latest picture composed over it at its place.
#include <algorithm>
#include <filesystem>

#include "host/gauge.h"
#include "host/panel/decor.h"
#include "host/panel/panel.h"
#include "host/raster/bmp.h"
#include "host/renderer.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using panel::Bezel;
using panel::draw_label;
using panel::draw_round_bezel;
using panel::draw_square_plate;
using panel::dim;
using panel::Label;
using panel::Plate;
using panel::PanelError;
using panel::PlacedGauge;

class PanelBasePainter : public PanelPainter {
 public:
  explicit PanelBasePainter(const panel::Panel& panel) {
    const panel::Layout& layout = panel.layout();
    const float night_brightness = panel.host().night_brightness;

    raster::Image under(layout.width, layout.height);
    raster::fill(under, layout.background);
    if (!layout.background_image.empty()) {
      fs::path path(layout.background_image);
      if (path.is_relative()) path = fs::path(layout.file).parent_path() / path;
      raster::Image image;
      std::string error;
      // A panel.cfg window's background is a BMP; a layout file's a PNG.
      std::string ext = path.extension().string();
      bool bmp = ext == ".bmp" || ext == ".BMP" || ext == ".Bmp";
      if (!(bmp ? raster::read_bmp(path.string(), image, error) : raster::read_png(path.string(), image, error)))
        throw PanelError(layout.where(layout.background_image_line) + path.string() + ": " + error);
      if (image.width != layout.width || image.height != layout.height)
        image = raster::scale_image(image, layout.width, layout.height);
      raster::blit(under, image, 0, 0);
    }
    for (const Plate& p : layout.plates) {
      if (p.round)
        draw_round_bezel(under, p.x + p.width / 2.0, p.y + p.height / 2.0, std::min(p.width, p.height));
      else
        draw_square_plate(under, p.x, p.y, p.width, p.height);
    }
    for (size_t i = 0; i < panel.gauges().size(); ++i) {
      const PlacedGauge& g = panel.gauges()[i];
      switch (layout.gauges[i].bezel) {
        case Bezel::Round:
          draw_round_bezel(under, g.x + g.width / 2.0, g.y + g.height / 2.0, std::min(g.width, g.height));
          break;
        case Bezel::Square: {
          int margin = std::clamp(std::max(g.width, g.height) / 16, 4, 14);
          draw_square_plate(under, g.x - margin, g.y - margin, g.width + 2 * margin, g.height + 2 * margin);
          break;
        }
        case Bezel::None: break;
      }
    }
    // The lettering is backlit: full brightness by day and at night.
    day_ = under;
    night_ = under;
    dim(night_, night_brightness);
    for (const Label& l : layout.labels) {
      draw_label(day_, l.x, l.y, l.width, l.height, l.text, l.colour);
      draw_label(night_, l.x, l.y, l.width, l.height, l.text, l.colour);
    }

  }

  const raster::Image& compose(const panel::Panel& panel) override {
    picture_ = panel.night() ? night_ : day_;
    for (const PlacedGauge& g : panel.gauges()) {
      const raster::Image& p = g.gauge->picture();
      if (!p.empty()) raster::blit(picture_, p, g.x, g.y);
    }
    return picture_;
  }

 private:
  raster::Image day_, night_, picture_;
};

}  // namespace

std::unique_ptr<PanelPainter> make_panel_painter(const panel::Panel& panel) {
  return std::make_unique<PanelBasePainter>(panel);
}

}  // namespace host
