// A placed gauge: the element-list services over its whole tree, and drawing.
#include "host/gauge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "host/module.h"

namespace host {

namespace {
constexpr int kMaxDepth = 64;
constexpr size_t kMaxElements = 1024;
constexpr int kMaxChildren = 256;
constexpr int kMaxFailureRecords = 64;
constexpr uint32_t kMaxFrames = 64;
constexpr uint32_t kMaxChars = 4096;
constexpr double kPixelLimit = 1e6;  // offsets beyond this are clamped before conversion

int to_pixel(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -kPixelLimit, kPixelLimit)));
}

double direction_degrees(double dx, double dy) {  // clockwise from the +x axis, y down
  return std::atan2(dy, dx) * 180.0 / M_PI;
}

// Keeps `value` when finite, else the last good one.
void hold(double& slot, double value) {
  if (std::isfinite(value)) slot = value;
}

double source_value(const ModuleVar& var) { return var.value.number; }
}  // namespace

Gauge::Gauge(Host& host, Module& module, const PlaceOptions& options)
    : host_(host), module_(module), options_(options) {
  mouse_.fire_event = [this](uint32_t id, uint32_t value) { host_.fire_key_event(id, value); };
}

Gauge::~Gauge() = default;

GaugeHeader* Gauge::header() const { return module_.gauge(); }
ElementHeader* Gauge::root() const { return *module_.gauge()->element_list; }
bool Gauge::owns(ElementHeader* root) const { return root && root == this->root(); }

// ---- routines, in the host's order ------------------------------------------

void Gauge::install() {
  if (installed_) return;
  installed_ = true;
  header()->install_routine(options_.install_arg);
}
void Gauge::initialize() {
  if (installed_) header()->initialize_routine();
}
void Gauge::update() {
  if (installed_) header()->update_routine();
}
void Gauge::generate() {
  if (installed_) header()->generate_routine(0);
}
void Gauge::draw() {
  if (installed_) header()->draw_routine();
}
void Gauge::query() {
  if (installed_) header()->query_routine();
}
void Gauge::kill() {
  if (!installed_) return;
  header()->kill_routine();
  installed_ = false;
}

// ---- tree ---------------------------------------------------------------------

void Gauge::walk(ElementHeader* element, int depth,
                 const std::function<void(ElementHeader*, int)>& visit) const {
  std::set<ElementHeader*> seen;
  size_t visited = 0;
  std::function<void(ElementHeader*, int)> go = [&](ElementHeader* e, int d) {
    if (!e || d > kMaxDepth || visited >= kMaxElements || !seen.insert(e).second) return;
    ++visited;
    visit(e, d);
    if (!e->children) return;
    for (int i = 0; i < kMaxChildren && e->children[i]; ++i) go(e->children[i], d + 1);
  };
  go(element, depth);
}

ElementState* Gauge::state(ElementHeader* element) {
  auto it = states_.find(element);
  return it == states_.end() ? nullptr : it->second.get();
}

std::vector<ElementView> Gauge::element_values() const {
  std::vector<ElementView> views;
  for (ElementHeader* e : order_) {
    const ElementState& s = *states_.at(e);
    views.push_back({.element = e,
                     .depth = s.depth,
                     .value = s.value,
                     .x_value = s.x_value,
                     .y_value = s.y_value,
                     .rotation = s.rotation,
                     .text = s.text,
                     .drawn = s.drawn});
  }
  return views;
}

bool Gauge::failed(const ElementHeader* element, uint32_t action) const {
  const FailureRecord* list = element->failures;
  if (!list) return false;
  for (int i = 0; i < kMaxFailureRecords && list[i].key != 0; ++i)
    if (list[i].action == action && host_.failures().count(list[i].key)) return true;
  return false;
}

// ---- bitmaps ------------------------------------------------------------------

const raster::IndexedBitmap* Gauge::decoded(uint32_t id) {
  auto it = decoded_.find(id);
  if (it != decoded_.end()) return &it->second;
  raster::IndexedBitmap bitmap;
  std::string error;
  if (!module_.bitmap(id, bitmap, error)) {
    problems_.push_back(error);
    return nullptr;
  }
  return &decoded_.emplace(id, std::move(bitmap)).first->second;
}

raster::Image Gauge::load_image(uint32_t id, bool transparent, bool scaled, ElementState* size_of) {
  const raster::IndexedBitmap* bitmap = decoded(id);
  if (!bitmap) return {};
  if (size_of) {
    size_of->bitmap_width = bitmap->width;
    size_of->bitmap_height = bitmap->height;
  }
  raster::Image image = raster::to_image(*bitmap, transparent);
  double sx = double(shown_width_) / std::max(root_width_, 1);
  double sy = double(shown_height_) / std::max(root_height_, 1);
  if (!scaled || (sx == 1.0 && sy == 1.0)) return image;
  int w = std::max(1, int(std::lround(bitmap->width * sx)));
  int h = std::max(1, int(std::lround(bitmap->height * sy)));
  return raster::scale_image(image, w, h);
}

// ---- element_list_install -----------------------------------------------------

void Gauge::service_install(ElementHeader* root, uint32_t /*install_arg*/) {
  states_.clear();
  order_.clear();
  decoded_.clear();

  // The root bitmap fixes the design size; the placement gives the shown size.
  const raster::IndexedBitmap* root_bitmap = decoded(root->bitmap);
  root_width_ = root_bitmap ? root_bitmap->width : int(header()->design_width);
  root_height_ = root_bitmap ? root_bitmap->height : int(header()->design_width);
  if (options_.width > 0 && options_.height > 0) {
    shown_width_ = options_.width;
    shown_height_ = options_.height;
  } else if (options_.width > 0) {
    shown_width_ = options_.width;
    shown_height_ = std::max(1, int(std::lround(double(options_.width) * root_height_ /
                                                 std::max(root_width_, 1))));
  } else {
    shown_width_ = root_width_;
    shown_height_ = root_height_;
  }
  mouse_.set_geometry(shown_width_, shown_height_, root_width_, root_height_);

  walk(root, 0, [&](ElementHeader* e, int depth) { load_element(e, depth); });
}

void Gauge::load_element(ElementHeader* e, int depth) {
  auto st = std::make_unique<ElementState>();
  ElementState& s = *st;
  s.element = e;
  s.depth = depth;
  s.sx = double(shown_width_) / std::max(root_width_, 1);
  s.sy = double(shown_height_) / std::max(root_height_, 1);
  bool transparent = e->image_flags & kImageTransparent;

  switch (e->kind) {
    case kElementStatic: {
      auto* el = reinterpret_cast<StaticElement*>(e);
      s.images.push_back(load_image(e->bitmap, transparent, true, &s));
      s.info = ImageInfo{.host_id = e->bitmap,
                         .width = s.images[0].width,
                         .height = s.images[0].height};
      el->image = &s.info;
      break;
    }
    case kElementNeedle: {
      auto* el = reinterpret_cast<NeedleElement*>(e);
      s.images.push_back(load_image(e->bitmap, transparent, true, &s));
      if (el->calibration && el->calibration_count > 0) {
        uint32_t n = std::min<uint32_t>(el->calibration_count, 256);
        double previous = 0;
        for (uint32_t i = 0; i < n; ++i) {
          NonlinearityPoint& p = el->calibration[i];
          double a = direction_degrees(p.x - e->position.x, p.y - e->position.y);
          if (i > 0) {  // each step turns the short way
            while (a - previous > 180.0) a -= 360.0;
            while (a - previous < -180.0) a += 360.0;
          }
          s.calibration_angles.push_back(a);
          p.degrees = a;
          previous = a;
        }
      }
      break;
    }
    case kElementString: {
      auto* el = reinterpret_cast<StringElement*>(e);
      uint32_t chars = std::min(el->char_count, kMaxChars);
      s.text_buffer.assign(chars + 1, '\0');
      el->text = s.text_buffer.data();
      break;
    }
    case kElementSlider:
      s.images.push_back(load_image(e->bitmap, transparent, true, &s));
      break;
    case kElementIcon: {
      auto* el = reinterpret_cast<IconElement*>(e);
      uint32_t frames = std::min(el->frame_count, kMaxFrames);
      for (uint32_t i = 0; i < std::max(frames, 1u); ++i)
        s.images.push_back(load_image(e->bitmap + 3 * i, transparent, true, i == 0 ? &s : nullptr));
      break;
    }
    case kElementSprite:
      s.images.push_back(load_image(e->bitmap, transparent, false, &s));  // reduced when drawn
      s.images.push_back(load_image(e->bitmap + 3, true, true, nullptr));  // the mask
      break;
    default:
      problems_.push_back(module_.path() + ": element of unknown kind " + std::to_string(e->kind) +
                          " is not drawn");
      break;
  }
  order_.push_back(e);
  states_[e] = std::move(st);
}

// ---- initialize and update ------------------------------------------------------

namespace {
void bind(Host& host, ModuleVar& var) {
  var.var_type = var.token == 0 ? 0 : (VariableStore::is_flag_word(var.token) ? 2 : 1);
  var.value = var.token == 0 ? VarValue{} : host.variables().raw(var.token);
}
void refresh(Host& host, ModuleVar& var) {
  var.value = var.token == 0 ? VarValue{} : host.variables().raw(var.token);
}
}  // namespace

void Gauge::service_initialize(ElementHeader*) {
  for (ElementHeader* e : order_) {
    switch (e->kind) {
      case kElementNeedle: bind(host_, reinterpret_cast<NeedleElement*>(e)->source); break;
      case kElementIcon: bind(host_, reinterpret_cast<IconElement*>(e)->source); break;
      case kElementString:
        for (auto& v : reinterpret_cast<StringElement*>(e)->sources) bind(host_, v);
        break;
      case kElementSlider: {
        auto* el = reinterpret_cast<SliderElement*>(e);
        bind(host_, el->x_source);
        bind(host_, el->y_source);
        break;
      }
      case kElementSprite: {
        auto* el = reinterpret_cast<SpriteElement*>(e);
        bind(host_, el->x_source);
        bind(host_, el->y_source);
        bind(host_, el->rotation_source);
        break;
      }
      default: break;
    }
  }
}

void Gauge::service_update(ElementHeader*) {
  for (ElementHeader* e : order_) update_element(*states_[e]);
}

void Gauge::update_element(ElementState& s) {
  ElementHeader* e = s.element;
  auto value_of = [&](ModuleVar& var, ValueCallback cb) {
    refresh(host_, var);
    return cb ? cb(&var) : source_value(var);
  };
  switch (e->kind) {
    case kElementNeedle: {
      auto* el = reinterpret_cast<NeedleElement*>(e);
      hold(s.value, value_of(el->source, el->callback));
      break;
    }
    case kElementIcon: {
      auto* el = reinterpret_cast<IconElement*>(e);
      hold(s.value, value_of(el->source, el->callback));
      break;
    }
    case kElementSlider: {
      auto* el = reinterpret_cast<SliderElement*>(e);
      hold(s.x_value, value_of(el->x_source, el->x_callback));
      hold(s.y_value, value_of(el->y_source, el->y_callback));
      break;
    }
    case kElementSprite: {
      auto* el = reinterpret_cast<SpriteElement*>(e);
      hold(s.x_value, value_of(el->x_source, el->x_callback));
      hold(s.y_value, value_of(el->y_source, el->y_callback));
      hold(s.rotation, value_of(el->rotation_source, el->rotation_callback) * el->rotation_scale);
      break;
    }
    case kElementString: {
      auto* el = reinterpret_cast<StringElement*>(e);
      for (auto& v : el->sources) refresh(host_, v);
      if (!el->callback || s.text_buffer.empty()) break;
      el->text = s.text_buffer.data();
      hold(s.value, el->callback(source_value(el->sources[0])));
      s.text_buffer.back() = '\0';  // read no further than the buffer
      s.text.assign(s.text_buffer.data(), strnlen(s.text_buffer.data(), s.text_buffer.size()));
      break;
    }
    default: break;
  }
}

void Gauge::service_generate(ElementHeader*, uint32_t) {}

// ---- plot -----------------------------------------------------------------------

void Gauge::service_plot(ElementHeader*) {
  picture_ = raster::Image(shown_width_, shown_height_, 0);
  if (background_) raster::fill(picture_, *background_);
  for (ElementHeader* e : order_) plot_element(*states_[e]);
}

namespace {
double map_calibration(const NeedleElement& el, const std::vector<double>& angles, double v) {
  size_t n = angles.size();
  const NonlinearityPoint* p = el.calibration;
  if (v <= p[0].value) return angles[0];
  if (v >= p[n - 1].value) return angles[n - 1];
  for (size_t i = 0; i + 1 < n; ++i) {
    if (v >= p[i].value && v <= p[i + 1].value) {
      double span = p[i + 1].value - p[i].value;
      if (span <= 0) return angles[i];
      return angles[i] + (angles[i + 1] - angles[i]) * (v - p[i].value) / span;
    }
  }
  return angles[n - 1];
}
}  // namespace

void Gauge::plot_element(ElementState& s) {
  ElementHeader* e = s.element;
  s.drawn = false;
  if (e->image_flags & kImageHidden) return;  // the element only; children still drawn
  if (failed(e, 2)) return;                   // action 2 blanks it
  // Action 0 freezes the element at its last drawn state.
  if (!failed(e, 0) || !s.has_frozen) {
    s.frozen_value = s.value;
    s.frozen_x = s.x_value;
    s.frozen_y = s.y_value;
    s.frozen_rotation = s.rotation;
    s.frozen_text = s.text;
    s.has_frozen = true;
  }
  raster::DrawOptions options;
  if (host_.night && !(e->image_flags & kImageBright)) options.brightness = host_.night_brightness;
  int x = to_pixel(e->position.x * s.sx), y = to_pixel(e->position.y * s.sy);

  switch (e->kind) {
    case kElementStatic:
      if (!s.images.empty()) raster::blit(picture_, s.images[0], x, y, options);
      break;
    case kElementNeedle: {
      auto* el = reinterpret_cast<NeedleElement*>(e);
      if (s.images.empty() || s.images[0].empty() || s.bitmap_width <= 0) break;
      double angle = s.calibration_angles.empty()
                         ? s.frozen_value
                         : map_calibration(*el, s.calibration_angles, s.frozen_value);
      if (!std::isfinite(angle)) break;
      angle = std::fmod(angle, 360.0);
      const raster::Image& img = s.images[0];
      double isx = double(img.width) / s.bitmap_width, isy = double(img.height) / s.bitmap_height;
      raster::draw_rotated(picture_, img, (e->offset.x + 0.5) * isx, (e->offset.y + 0.5) * isy,
                           (e->position.x + 0.5) * s.sx, (e->position.y + 0.5) * s.sy, angle, options);
      break;
    }
    case kElementSlider: {
      auto* el = reinterpret_cast<SliderElement*>(e);
      if (s.images.empty()) break;
      int dx = to_pixel(s.frozen_x * el->x_scale * s.sx);
      int dy = to_pixel(s.frozen_y * el->y_scale * s.sy);
      raster::blit(picture_, s.images[0], x + dx, y + dy, options);
      break;
    }
    case kElementIcon: {
      auto* el = reinterpret_cast<IconElement*>(e);
      if (s.images.empty()) break;
      double f = el->switch_type == 3 ? s.frozen_value : s.frozen_value * el->scale + el->icon_offset;
      if (!std::isfinite(f)) break;
      long frame = std::lround(std::clamp(f, 0.0, double(s.images.size() - 1)));
      raster::blit(picture_, s.images[size_t(frame)], x, y, options);
      break;
    }
    case kElementSprite: {
      auto* el = reinterpret_cast<SpriteElement*>(e);
      if (s.images.size() < 2 || s.images[0].empty() || s.images[1].empty()) break;
      double tsx = el->texture_scale_x > 0 && std::isfinite(el->texture_scale_x) ? el->texture_scale_x : 1.0;
      double tsy = el->texture_scale_y > 0 && std::isfinite(el->texture_scale_y) ? el->texture_scale_y : 1.0;
      // The offset names the centre of the mask's disc as a point between pixels
      // ((150,150) in a 300 x 300 mask), unlike the pixel points of needles.
      double cx = (e->offset.x + s.frozen_x * el->x_scale) * s.sx;
      double cy = (e->offset.y + s.frozen_y * el->y_scale) * s.sy;
      if (!std::isfinite(cx) || !std::isfinite(cy) || std::fabs(cx) > kPixelLimit ||
          std::fabs(cy) > kPixelLimit)
        break;
      raster::draw_sprite(picture_, s.images[0], tsx / s.sx, tsy / s.sy, s.images[1], x, y, cx, cy,
                          std::fmod(s.frozen_rotation, 360.0), options);
      break;
    }
    case kElementString: {
      auto* el = reinterpret_cast<StringElement*>(e);
      raster::TextStyle style;
      style.face = raster::font_face_from_name(
          std::string_view(el->font_face, strnlen(el->font_face, sizeof el->font_face)));
      style.text_colour = el->text_colour;
      style.background_colour = el->background_colour;
      style.draw_background = !(e->image_flags & kImageTransparent);
      style.weight = int(std::min<uint32_t>(el->font_weight, 1000));
      // One size for the element, fitted to a full readout of its character count.
      std::string sample(std::min<uint32_t>(std::max<uint32_t>(el->char_count, 1), 64), '0');
      style.size_sample = sample;
      int w = to_pixel(el->box_width * s.sx), h = to_pixel(el->box_height * s.sy);
      if (w > 0 && h > 0) raster::draw_text(picture_, x, y, w, h, s.frozen_text, style, options);
      break;
    }
    default: return;
  }
  s.drawn = true;
}

// ---- element_list_kill -----------------------------------------------------------

void Gauge::service_kill(ElementHeader*) {
  // Give back what install attached; the records' host fields return to 0.
  for (ElementHeader* e : order_) {
    if (e->kind == kElementStatic) reinterpret_cast<StaticElement*>(e)->image = nullptr;
    if (e->kind == kElementString) reinterpret_cast<StringElement*>(e)->text = nullptr;
  }
  order_.clear();
  states_.clear();
  decoded_.clear();
}

}  // namespace host
