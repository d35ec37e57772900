// The renderer's panel painter: the panel's base (its colour, picture, plates,
// bezels and lettering) drawn once by day, and once dimmed when night
// lighting is first asked for, and every gauge's latest picture composed over
// it at its place.
//
// The panel picture is kept between composes: only the rectangles of gauge
// pictures painted since the last compose are composed again (the base copied
// back under them, then every gauge that meets them, in layout order, clipped
// to them), so the picture is the one a full composition gives.
#include <algorithm>
#include <filesystem>

#include "host/gauge.h"
#include "host/panel/decor.h"
#include "host/panel/panel.h"
#include "host/render/painters.h"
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
using raster::Rect;

class PanelBasePainter : public PanelPainter {
 public:
  explicit PanelBasePainter(const panel::Panel& panel)
      : layout_(panel.layout()), night_brightness_(panel.host().night_brightness) {
    const panel::Layout& layout = panel.layout();
    under_ = raster::Image(layout.width, layout.height);
    raster::fill(under_, layout.background);
    if (!layout.background_image.empty()) {
      fs::path path(layout.background_image);
      if (path.is_relative()) path = fs::path(layout.file).parent_path() / path;
      raster::Image image;
      std::string error;
      if (!raster::read_png(path.string(), image, error))
        throw PanelError(layout.where(layout.background_image_line) + path.string() + ": " + error);
      if (image.width != layout.width || image.height != layout.height)
        image = raster::scale_image(image, layout.width, layout.height);
      raster::blit(under_, image, 0, 0);
    }
    for (const Plate& p : layout.plates) {
      if (p.round)
        draw_round_bezel(under_, p.x + p.width / 2.0, p.y + p.height / 2.0, std::min(p.width, p.height));
      else
        draw_square_plate(under_, p.x, p.y, p.width, p.height);
    }
    for (size_t i = 0; i < panel.gauges().size(); ++i) {
      const PlacedGauge& g = panel.gauges()[i];
      switch (layout.gauges[i].bezel) {
        case Bezel::Round:
          draw_round_bezel(under_, g.x + g.width / 2.0, g.y + g.height / 2.0, std::min(g.width, g.height));
          break;
        case Bezel::Square: {
          int margin = std::clamp(std::max(g.width, g.height) / 16, 4, 14);
          draw_square_plate(under_, g.x - margin, g.y - margin, g.width + 2 * margin, g.height + 2 * margin);
          break;
        }
        case Bezel::None: break;
      }
    }
    day_ = under_;
    letter(day_);
  }

  const raster::Image& compose(const panel::Panel& panel) override {
    const raster::Image& base = panel.night() ? night() : day_;
    const std::vector<PlacedGauge>& gauges = panel.gauges();
    bool full = !valid_ || panel.night() != night_shown_ || !render::incremental() ||
                shown_.size() != gauges.size() || picture_.width != base.width ||
                picture_.height != base.height;
    if (picture_.width != base.width || picture_.height != base.height)
      picture_ = raster::Image(base.width, base.height);
    shown_.resize(gauges.size());
    const Rect all{0, 0, picture_.width, picture_.height};

    damage_.clear();
    std::vector<Rect> changed;
    for (size_t i = 0; i < gauges.size(); ++i) {
      const PlacedGauge& g = gauges[i];
      const raster::Image& p = g.gauge->picture();
      Shown& last = shown_[i];
      changed.clear();
      // A picture the renderer does not know, or one that changed its size,
      // counts as changed all over.
      if (!render::take_gauge_damage(*g.gauge, changed) || p.width != last.width || p.height != last.height) {
        changed.assign(1, Rect{0, 0, std::max(p.width, last.width), std::max(p.height, last.height)});
        last.width = p.width, last.height = p.height;
      }
      if (full) continue;
      for (const Rect& r : changed)
        render::add_damage(damage_, raster::intersection(Rect{r.x0 + g.x, r.y0 + g.y, r.x1 + g.x, r.y1 + g.y}, all));
    }
    if (full) {
      damage_.clear();
      if (!all.empty()) damage_.push_back(all);
    }

    const render::DrawBackend& b = render::draw_backend();
    for (const Rect& r : damage_) {
      b.copy_area(picture_, base, r);
      for (const PlacedGauge& g : gauges) {
        const raster::Image& p = g.gauge->picture();
        if (!p.empty() && Rect{g.x, g.y, g.x + p.width, g.y + p.height}.intersects(r))
          b.blit(picture_, p, g.x, g.y, raster::DrawOptions{.clip = r});
      }
    }
    valid_ = true;
    night_shown_ = panel.night();
    return picture_;
  }

  const std::vector<Rect>& damage() const override { return damage_; }

 private:
  struct Shown {
    int width = 0, height = 0;  // of the gauge picture last composed
  };

  // The lettering is backlit: full brightness by day and at night.
  void letter(raster::Image& image) const {
    for (const Label& l : layout_.labels) draw_label(image, l.x, l.y, l.width, l.height, l.text, l.colour);
  }

  const raster::Image& night() {
    if (night_.empty() && !under_.empty()) {
      night_ = under_;
      dim(night_, night_brightness_);
      letter(night_);
    }
    return night_;
  }

  const panel::Layout& layout_;
  float night_brightness_;
  raster::Image under_, day_, night_, picture_;
  bool valid_ = false, night_shown_ = false;
  std::vector<Shown> shown_;
  std::vector<Rect> damage_;
};

}  // namespace

std::unique_ptr<PanelPainter> make_panel_painter(const panel::Panel& panel) {
  return std::make_unique<PanelBasePainter>(panel);
}

}  // namespace host
