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

#include "host/file_path.h"
#include "host/gauge.h"
#include "host/panel/decor.h"
#include "host/panel/panel.h"
#include "host/raster/bmp.h"
#include "host/raster/large_pages.h"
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

// The panel's pictures, large ones on large pages (host/raster/large_pages.h).
raster::Image fresh_picture(int width, int height) {
  raster::Image image(width, height);
  raster::detail::prefer_large_pages(image);
  return image;
}
raster::Image copy_of(const raster::Image& image) {
  raster::Image copy = fresh_picture(image.width, image.height);
  copy.pixels = image.pixels;
  return copy;
}

class PanelBasePainter : public PanelPainter {
 public:
  explicit PanelBasePainter(const panel::Panel& panel)
      : layout_(panel.layout()), night_brightness_(panel.host().night_brightness) {
    const panel::Layout& layout = panel.layout();
    under_ = fresh_picture(layout.width, layout.height);
    raster::fill(under_, layout.background);
    if (!layout.background_image.empty()) {
      std::shared_ptr<const raster::Image>& picture = panel.background_picture();
      if (!picture) {
        const fs::path path = host::to_path(layout.background_image_file());
        auto image = std::make_shared<raster::Image>();
        std::string error;
        // A panel.cfg window's background is a BMP; a layout file's a PNG.
        std::string ext = path.extension().string();
        bool bmp = ext == ".bmp" || ext == ".BMP" || ext == ".Bmp";
        if (!(bmp ? raster::read_bmp(path.string(), *image, error) : raster::read_png(path.string(), *image, error)))
          throw PanelError(layout.where(layout.background_image_line) + path.string() + ": " + error);
        picture = std::move(image);
      }
      if (picture->width != layout.width || picture->height != layout.height)
        raster::blit(under_, raster::scale_image(*picture, layout.width, layout.height), 0, 0);
      else
        raster::blit(under_, *picture, 0, 0);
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
    // Without lettering the day base is the one under it: no second copy.
    if (!layout_.labels.empty()) {
      day_ = copy_of(under_);
      letter(day_);
    }
    // Which gauges lie over no gauge placed before them.
    const std::vector<PlacedGauge>& gauges = panel.gauges();
    over_none_.assign(gauges.size(), true);
    for (size_t i = 0; i < gauges.size(); ++i) {
      const Rect a{gauges[i].x, gauges[i].y, gauges[i].x + gauges[i].width, gauges[i].y + gauges[i].height};
      for (size_t j = 0; j < i && over_none_[i]; ++j)
        over_none_[i] = !a.intersects(Rect{gauges[j].x, gauges[j].y, gauges[j].x + gauges[j].width,
                                           gauges[j].y + gauges[j].height});
    }
  }

  const raster::Image& compose(const panel::Panel& panel) override {
    const raster::Image& base = panel.night() ? night() : day();
    const std::vector<PlacedGauge>& gauges = panel.gauges();
    bool full = !valid_ || panel.night() != night_shown_ || !render::incremental() ||
                shown_.size() != gauges.size() || picture_.width != base.width ||
                picture_.height != base.height;
    if (picture_.width != base.width || picture_.height != base.height)
      picture_ = fresh_picture(base.width, base.height);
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
      if (!g.gauge->take_damage(changed) || p.width != last.width || p.height != last.height) {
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

    for (const Rect& r : damage_) compose_rect(gauges, base, r);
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

  // Composes `r`: the gauges that lie over no gauge before them (they meet no
  // other, so order does not matter among them) composed over the base in
  // one pass with the base between them, then the other gauges over it all in
  // layout order. A gauge over those before it is after them in layout order,
  // so the picture is the one of copying the base and blitting every gauge in
  // order.
  void compose_rect(const std::vector<PlacedGauge>& gauges, const raster::Image& base, const Rect& r) {
    const render::DrawBackend& b = render::draw_backend();
    alone_.clear();
    for (size_t i = 0; i < gauges.size(); ++i) {
      const raster::Image& p = gauges[i].gauge->picture();
      if (over_none_[i] && Rect{gauges[i].x, gauges[i].y, gauges[i].x + p.width, gauges[i].y + p.height}.intersects(r))
        alone_.push_back(raster::Layer{&p, gauges[i].x, gauges[i].y});
    }
    b.compose_layers(picture_, base, r, alone_);
    for (size_t i = 0; i < gauges.size(); ++i) {
      const raster::Image& p = gauges[i].gauge->picture();
      if (over_none_[i] || p.empty() || !Rect{gauges[i].x, gauges[i].y, gauges[i].x + p.width, gauges[i].y + p.height}.intersects(r))
        continue;
      b.blit(picture_, p, gauges[i].x, gauges[i].y, raster::DrawOptions{.clip = r});
    }
  }

  const raster::Image& day() const { return layout_.labels.empty() ? under_ : day_; }

  const raster::Image& night() {
    if (night_.empty() && !under_.empty()) {
      night_ = copy_of(under_);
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
  std::vector<bool> over_none_;  // per gauge: it lies over no gauge placed before it
  std::vector<raster::Layer> alone_;  // scratch: those gauges, for compose_layers
};

}  // namespace

std::unique_ptr<PanelPainter> make_panel_painter(const panel::Panel& panel) {
  return std::make_unique<PanelBasePainter>(panel);
}

}  // namespace host
