// The renderer's gauge painter: prepares every element's images at install (decoded,
// made transparent where the element says, resampled to the shown size) and
// draws the elements' commands into the gauge's picture at each plot.
#include <map>

#include "host/gauge.h"
#include "host/renderer.h"
#include "host/raster/raster.h"

namespace host {
namespace {

class GaugePainter : public Painter {
 public:
  void install(Gauge& gauge) override {
    images_.clear();
    for (const ElementState* s : gauge.states_in_order()) {
      std::vector<raster::Image>& images = images_[s->element];
      for (const ImageSlot& slot : s->images) images.push_back(prepare(gauge, slot));
    }
  }

  void paint(Gauge& gauge) override {
    picture_ = raster::Image(gauge.shown_width(), gauge.shown_height(), 0);
    if (auto rgb = gauge.background()) raster::fill(picture_, *rgb);
    for (const ElementState* s : gauge.states_in_order()) {
      auto it = images_.find(s->element);
      if (it != images_.end()) draw(s->command, it->second);
    }
  }

  void kill() override { images_.clear(); }
  const raster::Image& picture() const override { return picture_; }

 private:
  static raster::Image prepare(Gauge& gauge, const ImageSlot& slot) {
    if (slot.width <= 0 || slot.height <= 0) return {};
    const raster::IndexedBitmap* bitmap = gauge.decoded(slot.bitmap);
    if (!bitmap) return {};
    raster::Image image = raster::to_image(*bitmap, slot.transparent);
    return slot.resample ? raster::scale_image(image, slot.width, slot.height) : image;
  }

  void draw(const DrawCommand& c, const std::vector<raster::Image>& images) {
    const raster::DrawOptions options{.brightness = c.brightness};
    auto image = [&](int i) -> const raster::Image* {
      return i >= 0 && size_t(i) < images.size() ? &images[size_t(i)] : nullptr;
    };
    switch (c.op) {
      case DrawCommand::Op::None: break;
      case DrawCommand::Op::Blit:
        if (const raster::Image* img = image(c.image)) raster::blit(picture_, *img, c.x, c.y, options);
        break;
      case DrawCommand::Op::Rotated:
        if (const raster::Image* img = image(c.image)) {
          if (c.stretch_x == 1.0 && c.stretch_y == 1.0)
            raster::draw_rotated(picture_, *img, c.pivot_x, c.pivot_y, c.at_x, c.at_y, c.degrees, options);
          else
            raster::draw_rotated_stretched(picture_, *img, c.pivot_x, c.pivot_y, c.at_x, c.at_y, c.degrees,
                                           c.stretch_x, c.stretch_y, options);
        }
        break;
      case DrawCommand::Op::Sprite: {
        const raster::Image* texture = image(c.image);
        const raster::Image* mask = image(c.image + 1);
        if (texture && mask)
          raster::draw_sprite(picture_, *texture, c.scale_x, c.scale_y, *mask, c.x, c.y, c.at_x, c.at_y,
                              c.degrees, options);
        break;
      }
      case DrawCommand::Op::Text: {
        if (c.w <= 0 || c.h <= 0) break;
        raster::TextStyle style = c.style;
        style.face = raster::font_face_from_name(c.font);
        style.size_sample = c.size_sample;
        raster::draw_text(picture_, c.x, c.y, c.w, c.h, c.text, style, options);
        break;
      }
    }
  }

  std::map<const ElementHeader*, std::vector<raster::Image>> images_;
  raster::Image picture_;
};

}  // namespace

std::unique_ptr<Painter> make_gauge_painter() { return std::make_unique<GaugePainter>(); }

}  // namespace host
