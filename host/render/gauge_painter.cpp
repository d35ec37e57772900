// The renderer's gauge painter: prepares every element's images at install (decoded,
// made transparent where the element says, resampled to the shown size) and
// draws the elements' commands into the gauge's picture at each plot.
//
// The picture is kept between plots. An element whose command equals the one
// it last drew has the same pixels; one whose command changed damages the
// rectangles it last wrote and will write. Each damaged rectangle is cleared
// and every element whose pixels meet it is drawn again, in tree order,
// clipped to it: since a clipped drawing gives every pixel inside the clip its
// unclipped value, the picture is the one a full redraw gives.
#include <algorithm>
#include <map>

#include "host/gauge.h"
#include "host/render/painters.h"
#include "host/renderer.h"
#include "host/raster/large_pages.h"
#include "host/raster/raster.h"

namespace host {
namespace {

using raster::Rect;

bool same_style(const raster::TextStyle& a, const raster::TextStyle& b) {
  return a.face == b.face && a.text_colour == b.text_colour && a.background_colour == b.background_colour &&
         a.draw_background == b.draw_background && a.weight == b.weight && a.size_sample == b.size_sample;
}

// Two commands that draw the same pixels.
bool same(const DrawCommand& a, const DrawCommand& b) {
  if (a.op != b.op) return false;
  switch (a.op) {
    case DrawCommand::Op::None: return true;
    case DrawCommand::Op::Blit:
      return a.image == b.image && a.x == b.x && a.y == b.y && a.brightness == b.brightness;
    case DrawCommand::Op::Rotated:
      return a.image == b.image && a.pivot_x == b.pivot_x && a.pivot_y == b.pivot_y && a.at_x == b.at_x &&
             a.at_y == b.at_y && a.degrees == b.degrees && a.stretch_x == b.stretch_x &&
             a.stretch_y == b.stretch_y && a.brightness == b.brightness;
    case DrawCommand::Op::Sprite:
      return a.image == b.image && a.x == b.x && a.y == b.y && a.at_x == b.at_x && a.at_y == b.at_y &&
             a.degrees == b.degrees && a.scale_x == b.scale_x && a.scale_y == b.scale_y &&
             a.brightness == b.brightness;
    case DrawCommand::Op::Text:
      return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.text == b.text && a.font == b.font &&
             same_style(a.style, b.style) && a.size_sample == b.size_sample && a.brightness == b.brightness;
  }
  return false;
}

class GaugePainter : public Painter {
 public:
  void install(Gauge& gauge) override {
    entries_.clear();
    for (const ElementState* s : gauge.states_in_order()) {
      Entry& e = entries_.emplace_back();
      e.element = s->element;
      for (const ImageSlot& slot : s->images) e.images.push_back(prepare(gauge, slot));
    }
    tree_seen_ = gauge.tree_changes();
    valid_ = false;
    installed_ = true;
  }

  void paint(Gauge& gauge) override {
    const int w = gauge.shown_width(), h = gauge.shown_height();
    const std::vector<ElementState*>& order = gauge.states_in_order();
    const bool redraw_all = !render::incremental();
    bool full = !valid_ || redraw_all || !tracked_ || gauge.background() != background_ ||
                picture_.width != w || picture_.height != h || !follows(gauge);
    if (picture_.width != w || picture_.height != h) {
      picture_ = raster::Image(w, h, 0);
      raster::detail::prefer_large_pages(picture_);
    }
    background_ = gauge.background();
    const Rect all{0, 0, picture_.width, picture_.height};

    damage_.clear();
    // No command made again since the last paint: nothing to compare.
    const bool none_made = !full && gauge.commands_made() == commands_seen_;
    commands_seen_ = gauge.commands_made();
    for (size_t i = 0; !none_made && i < order.size(); ++i) {
      Entry& e = entries_[i];
      const ElementState& s = *order[i];
      // A command not made again since the last paint is the one drawn.
      if (!full && e.serial == s.command_serial) continue;
      e.serial = s.command_serial;
      const DrawCommand& c = s.command;
      if (!full && same(e.command, c)) continue;
      // Redrawing everything every time needs no bounds: all of the picture
      // stands for them, so the first paint that tracks changes redraws it all.
      const Rect bounds = redraw_all ? all : raster::intersection(bounds_of(c, e), all);
      if (!full) {
        if (e.bounds.intersects(bounds)) {
          render::add_damage(damage_, raster::bounding_union(e.bounds, bounds));
        } else {
          render::add_damage(damage_, e.bounds);
          render::add_damage(damage_, bounds);
        }
      }
      e.command = c;
      e.bounds = bounds;
    }
    if (full) {
      damage_.clear();
      if (!all.empty()) damage_.push_back(all);
    }

    const uint32_t clear = background_ ? 0xFF000000u | (*background_ & 0xFFFFFFu) : 0u;
    for (const Rect& r : damage_) {
      size_t first = 0;
      while (first < entries_.size() && !entries_[first].bounds.intersects(r)) ++first;
      if (first < entries_.size() && clear == 0 && replaces(entries_[first])) {
        // The first drawing there is a plain blit onto clear pixels: its
        // pixels replace them, and only the rest of the rectangle is cleared.
        const DrawCommand& c = entries_[first].command;
        const raster::Image& img = entries_[first].images[size_t(c.image)];
        const Rect under = raster::intersection(box(c.x, c.y, img.width, img.height), r);
        fill_around(r, under);
        render::draw_backend().replace(picture_, img, c.x, c.y, under);
        ++first;
      } else {
        raster::fill_area(picture_, r, clear);
      }
      for (size_t i = first; i < entries_.size(); ++i)
        if (entries_[i].bounds.intersects(r)) draw(entries_[i], r);
    }
    valid_ = true;
    tracked_ = !redraw_all;
    for (const Rect& r : damage_) render::add_damage(pending_, r);
  }

  void kill() override {
    entries_.clear();
    valid_ = false;
    installed_ = false;
  }
  const raster::Image& picture() const override { return picture_; }

  bool take_damage(std::vector<Rect>& out) override {
    if (!installed_) return false;
    if (pending_.empty()) return true;
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
    return true;
  }

 private:
  static constexpr uint64_t kNoSerial = ~uint64_t(0);

  // A card's texture reduced for one scale.
  struct Reduced {
    int image = -1;
    double for_x = 0, for_y = 0;
    raster::ReducedTexture texture;
  };
  struct Entry {
    const ElementHeader* element = nullptr;
    std::vector<raster::Image> images;
    DrawCommand command;  // as last drawn
    uint64_t serial = kNoSerial;  // the element's command_serial when `command` was taken
    Rect bounds;          // the pixels it wrote
    Reduced reduced;      // a card's texture reduced once (card_of)
  };

  // The tree is the one installed (it is fixed from install to kill); a
  // different one is matched to the prepared images again and drawn whole.
  // Unchanged since it was last matched: no element joined or left it.
  bool follows(const Gauge& gauge) {
    if (gauge.tree_changes() == tree_seen_) return true;
    tree_seen_ = gauge.tree_changes();
    const std::vector<ElementState*>& order = gauge.states_in_order();
    bool same_tree = order.size() == entries_.size();
    for (size_t i = 0; same_tree && i < order.size(); ++i) same_tree = order[i]->element == entries_[i].element;
    if (same_tree) return true;
    std::map<const ElementHeader*, std::vector<raster::Image>> images;
    for (Entry& e : entries_) images[e.element] = std::move(e.images);
    entries_.clear();
    for (const ElementState* s : order) {
      Entry& e = entries_.emplace_back();
      e.element = s->element;
      if (auto it = images.find(s->element); it != images.end()) e.images = std::move(it->second);
    }
    return false;
  }

  // A blit at full brightness: over clear pixels it gives its own pixels.
  static bool replaces(const Entry& e) {
    const DrawCommand& c = e.command;
    return c.op == DrawCommand::Op::Blit && c.brightness >= 1.0f && image(e.images, c.image) &&
           !e.images[size_t(c.image)].empty();
  }

  // Clears the parts of `r` outside `inner` (a rectangle inside it).
  void fill_around(const Rect& r, const Rect& inner) {
    if (inner.empty()) return raster::fill_area(picture_, r, 0);
    raster::fill_area(picture_, Rect{r.x0, r.y0, r.x1, inner.y0}, 0);
    raster::fill_area(picture_, Rect{r.x0, inner.y1, r.x1, r.y1}, 0);
    raster::fill_area(picture_, Rect{r.x0, inner.y0, inner.x0, inner.y1}, 0);
    raster::fill_area(picture_, Rect{inner.x1, inner.y0, r.x1, inner.y1}, 0);
  }

  static raster::Image prepare(Gauge& gauge, const ImageSlot& slot) {
    if (slot.width <= 0 || slot.height <= 0) return {};
    const raster::IndexedBitmap* bitmap = gauge.decoded(slot.bitmap);
    if (!bitmap) return {};
    raster::Image image = raster::to_image(*bitmap, slot.transparent);
    return slot.resample ? raster::scale_image(image, slot.width, slot.height) : image;
  }

  static const raster::Image* image(const std::vector<raster::Image>& images, int i) {
    return i >= 0 && size_t(i) < images.size() ? &images[size_t(i)] : nullptr;
  }

  // The pixels a command writes into the picture.
  Rect bounds_of(const DrawCommand& c, Entry& e) const {
    const std::vector<raster::Image>& images = e.images;
    switch (c.op) {
      case DrawCommand::Op::None: break;
      case DrawCommand::Op::Blit:
        if (const raster::Image* img = image(images, c.image); img && !img->empty())
          return box(c.x, c.y, img->width, img->height);
        break;
      case DrawCommand::Op::Rotated:
        if (const raster::Image* img = image(images, c.image)) {
          if (c.stretch_x == 1.0 && c.stretch_y == 1.0)
            return raster::rotated_bounds(picture_, *img, c.pivot_x, c.pivot_y, c.at_x, c.at_y, c.degrees);
          return raster::rotated_stretched_bounds(picture_, *img, c.pivot_x, c.pivot_y, c.at_x, c.at_y,
                                                  c.degrees, c.stretch_x, c.stretch_y);
        }
        break;
      case DrawCommand::Op::Sprite: {
        const raster::Image* mask = image(images, c.image + 1);
        if (const Card card = card_of(e, c); card.texture && mask)
          return raster::sprite_bounds(picture_, *card.texture, card.scale_x, card.scale_y, *mask, c.x, c.y,
                                       c.at_x, c.at_y, c.degrees);
        break;
      }
      case DrawCommand::Op::Text:
        if (c.w > 0 && c.h > 0) return box(c.x, c.y, c.w, c.h);
        break;
    }
    return {};
  }

  static Rect box(int x, int y, int w, int h) {
    const auto held = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return Rect{x, y, held(int64_t(x) + w), held(int64_t(y) + h)};
  }

  // The texture a card is drawn from and its scale: the prepared texture, or
  // one reduced once from it where the card is shown reduced beyond what
  // bilinear sampling serves (kept until the card's scale changes).
  struct Card {
    const raster::Image* texture = nullptr;
    double scale_x = 1, scale_y = 1;
  };
  static Card card_of(Entry& e, const DrawCommand& c) {
    const raster::Image* texture = image(e.images, c.image);
    if (!texture) return {};
    Reduced& r = e.reduced;
    if (r.image != c.image || r.for_x != c.scale_x || r.for_y != c.scale_y)
      r = Reduced{c.image, c.scale_x, c.scale_y, raster::reduce_texture(*texture, c.scale_x, c.scale_y)};
    // An empty image: the texture serves as it is, at the scales given.
    return {r.texture.image.empty() ? texture : &r.texture.image, r.texture.scale_x, r.texture.scale_y};
  }

  void draw(Entry& e, const Rect& clip) {
    const DrawCommand& c = e.command;
    const render::DrawBackend& b = render::draw_backend();
    const raster::DrawOptions options{.brightness = c.brightness, .clip = clip};
    switch (c.op) {
      case DrawCommand::Op::None: break;
      case DrawCommand::Op::Blit:
        if (const raster::Image* img = image(e.images, c.image)) b.blit(picture_, *img, c.x, c.y, options);
        break;
      case DrawCommand::Op::Rotated:
        if (const raster::Image* img = image(e.images, c.image)) {
          if (c.stretch_x == 1.0 && c.stretch_y == 1.0)
            b.draw_rotated(picture_, *img, c.pivot_x, c.pivot_y, c.at_x, c.at_y, c.degrees, options);
          else
            b.draw_rotated_stretched(picture_, *img, c.pivot_x, c.pivot_y, c.at_x, c.at_y, c.degrees,
                                     c.stretch_x, c.stretch_y, options);
        }
        break;
      case DrawCommand::Op::Sprite: {
        const raster::Image* mask = image(e.images, c.image + 1);
        if (const Card card = card_of(e, c); card.texture && mask)
          b.draw_sprite(picture_, *card.texture, card.scale_x, card.scale_y, *mask, c.x, c.y, c.at_x, c.at_y,
                        c.degrees, options);
        break;
      }
      case DrawCommand::Op::Text: {
        if (c.w <= 0 || c.h <= 0) break;
        raster::TextStyle style = c.style;
        style.face = raster::font_face_from_name(c.font);
        style.size_sample = c.size_sample;
        b.draw_text(picture_, c.x, c.y, c.w, c.h, c.text, style, options);
        break;
      }
    }
  }

  bool installed_ = false;       // between install and kill
  std::vector<Entry> entries_;  // in tree order
  raster::Image picture_;
  std::optional<uint32_t> background_;
  bool valid_ = false;            // picture_ holds the latest paint
  bool tracked_ = false;          // and the entries hold their bounds
  std::vector<Rect> damage_;      // of the latest paint
  std::vector<Rect> pending_;     // since the panel painter last took them
  uint64_t commands_seen_ = 0;    // the gauge's commands_made() at the last paint
  uint64_t tree_seen_ = ~uint64_t(0);  // its tree_changes() when entries_ last matched its tree
};

}  // namespace

std::unique_ptr<Painter> make_gauge_painter() { return std::make_unique<GaugePainter>(); }

}  // namespace host
