// A panel of gauges on one host, with the sim model, composition and pointer routing.
#include "host/panel/panel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "host/element_walk.h"
#include "host/file_path.h"
#include "host/loader.h"
#include "host/module.h"
#include "host/renderer.h"

namespace fs = std::filesystem;

namespace host::panel {

namespace {

std::string exe_modules_dir() {
  std::string exe = loader::executable_path();
  return exe.empty() ? std::string("modules") : from_path(to_path(exe).parent_path() / "modules");
}

std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

int scaled(int v, double scale) { return int(std::lround(v * scale)); }

// Every gauge has a size and lies wholly on the panel: the refusal of one
// without a size or shown past the panel, naming the layout's line, or ""
// when it is a gauge on the panel.
std::string past_the_panel(const Layout& layout, const GaugePlacement& p, int width, int height) {
  if (width <= 0 || height <= 0)
    return layout.where(p.line) + "gauge " + p.name + " has no size (its root bitmap is missing)";
  if (p.x + width <= layout.width && p.y + height <= layout.height) return "";
  return layout.where(p.line) + "gauge " + p.name + " at " + std::to_string(p.x) + "," + std::to_string(p.y) +
         (p.design_at.empty() ? "" : " (" + p.design_at + " in design units)") + " shown " +
         size_text(width, height) + " reaches past the panel (" + size_text(layout.width, layout.height) + ")";
}

Layout scaled_layout(const Layout& design, double scale) {
  Layout l = design;
  if (scale == 1.0) return l;
  l.width = std::max(1, scaled(design.width, scale));
  l.height = std::max(1, scaled(design.height, scale));
  for (GaugePlacement& g : l.gauges) {
    g.x = scaled(g.x, scale);
    g.y = scaled(g.y, scale);
  }
  for (Label& d : l.labels) {
    d.x = scaled(d.x, scale), d.y = scaled(d.y, scale);
    d.width = std::max(1, scaled(d.width, scale)), d.height = std::max(1, scaled(d.height, scale));
  }
  for (Plate& d : l.plates) {
    d.x = scaled(d.x, scale), d.y = scaled(d.y, scale);
    d.width = std::max(1, scaled(d.width, scale)), d.height = std::max(1, scaled(d.height, scale));
  }
  return l;
}

// What a failure froze, by element path, to carry over a new placement.
std::map<std::string, ShownValues> frozen_states(Gauge& gauge) {
  std::map<std::string, ShownValues> frozen;
  for (const ElementState* s : gauge.states_in_order())
    if (s->has_frozen) frozen[s->path] = s->frozen;
  return frozen;
}

void restore_frozen(Gauge& gauge, const std::map<std::string, ShownValues>& frozen) {
  for (ElementState* s : gauge.states_in_order()) {
    auto it = frozen.find(s->path);
    if (it == frozen.end()) continue;
    s->frozen = it->second;
    s->has_frozen = true;
  }
}

}  // namespace

Panel::Panel(Layout layout, PanelOptions options)
    : layout_(std::move(layout)), design_(layout_), options_(std::move(options)), host_(std::make_unique<Host>()) {
  host_->log_services = options_.log_services;
  if (Panel* owner = options_.shares_tokens_with) {
    host_->share_state(owner->host());
    token_owner_ = owner;
    host_->on_key_event = [this](uint32_t id, uint32_t value) {
      if (token_owner_) token_owner_->sim_.on_event(id, value);
    };
  }
  // Token values first: initialize binds the gauges' variables to them.
  for (const TokenSetting& t : layout_.tokens) host_->variables().set(t.token, t.value);
  if (!token_owner_) sim_.attach(*host_);

  std::vector<fs::path> loaded;
  for (const GaugePlacement& p : layout_.gauges) {
    const std::string where = layout_.where(p.line);
    std::string path = resolve(p);
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(to_path(path), ec);
    if (ec) canonical = to_path(path);
    for (size_t i = 0; i < loaded.size(); ++i)
      if (loaded[i] == canonical)
        throw PanelError(where + "module " + path + " is placed already at line " +
                         std::to_string(gauges_[i].line) +
                         "; its records exist once, so a module can be placed once per panel");
    Module* module = nullptr;
    try {
      module = &host_->load(path);
    } catch (const LoadError& e) {
      throw PanelError(where + e.what());
    }
    PlaceOptions place = place_options(gauges_.size(), *module);
    Gauge* gauge = nullptr;
    try {
      gauge = &host_->place(*module, place);
    } catch (const LoadError& e) {
      throw PanelError(where + e.what());
    }
    PlacedGauge placed{.name = p.name, .path = path, .line = p.line, .gauge = gauge, .x = p.x, .y = p.y,
                       .width = gauge->shown_width(), .height = gauge->shown_height()};
    if (const std::string past = past_the_panel(layout_, p, placed.width, placed.height); !past.empty())
      throw PanelError(past);
    gauges_.push_back(std::move(placed));
    loaded.push_back(canonical);
  }
  if (const Renderer* r = renderer()) painter_ = r->panel_painter(*this);
  // Last, once nothing can throw: a window that failed to build is never
  // left in its first window's list.
  if (token_owner_) token_owner_->token_sharers_.push_back(this);
}

Panel::~Panel() {
  for (Panel* sharer : token_sharers_) sharer->token_owner_ = nullptr;
  if (token_owner_) std::erase(token_owner_->token_sharers_, this);
  token_owner_ = nullptr;  // a gauge's kill routine fires its events nowhere now
  sim_.detach();
  host_.reset();  // kills every gauge and unloads the modules
}

PlaceOptions Panel::place_options(size_t index, const Module& module, std::optional<double> at_scale) const {
  const double scale = at_scale.value_or(scale_);
  const GaugePlacement& p = design_.gauges[index];
  PlaceOptions place;
  place.width = p.width;
  place.height = p.height;
  if (p.width == 0) {
    // No width given: the module's design width, the height following the aspect.
    uint32_t design = module.gauge()->design_width;
    if (design >= 1 && design <= uint32_t(kMaxPanelSide)) place.width = int(design);
  }
  if (scale != 1.0) {
    if (place.width > 0) place.width = std::max(1, scaled(place.width, scale));
    if (place.height > 0) place.height = std::max(1, scaled(place.height, scale));
  }
  return place;
}

void Panel::set_scale(double scale) {
  scale = std::clamp(scale, 0.05, 8.0);
  if (scale == scale_) return;
  scale_ = scale;
  layout_ = scaled_layout(design_, scale_);
  // A press under way stays with its gauge and area: the drag goes on at the scale.
  const int held = pressed_;
  const int drag = held >= 0 ? gauges_[held].gauge->mouse().drag_child() : -1;
  hovered_ = -1;
  for (size_t i = 0; i < gauges_.size(); ++i) {
    PlacedGauge& g = gauges_[i];
    Module& module = g.gauge->module();
    auto frozen = frozen_states(*g.gauge);
    host_->remove(*g.gauge);
    g.gauge = &host_->place(module, place_options(i, module));
    restore_frozen(*g.gauge, frozen);
    g.x = layout_.gauges[i].x;
    g.y = layout_.gauges[i].y;
    g.width = g.gauge->shown_width();
    g.height = g.gauge->shown_height();
  }
  if (held >= 0) gauges_[held].gauge->mouse().hold(drag);
  if (const Renderer* r = renderer()) painter_ = r->panel_painter(*this);
  // Drawn at once from what they showed: a paused viewer zoomed shows its
  // gauges, not blank faces, before the next frame.
  for (PlacedGauge& g : gauges_) g.gauge->replot();
}

void Panel::replace_module(int index, const std::string& path) {
  if (index < 0 || size_t(index) >= gauges_.size()) return;
  PlacedGauge& g = gauges_[index];
  Module& fresh = host_->load(path);  // throws LoadError; the old gauge is untouched
  refuse_past_the_panel(size_t(index), fresh);
  // Refused before the old gauge goes, as placing it would refuse it after.
  if (std::string why = install_refusal(fresh); !why.empty()) {
    host_->unload(fresh);
    throw LoadError(why);
  }
  // A press under way on this gauge stays with the new one (with its area,
  // should that be a drag area there too).
  const bool held = pressed_ == index;
  const int drag = held ? g.gauge->mouse().drag_child() : -1;
  hovered_ = -1;
  host_->unload(g.gauge->module());
  place_again(size_t(index), fresh, held, drag);
}

void Panel::refuse_past_the_panel(size_t index, Module& module) {
  const ShownSize shown = shown_size(module, place_options(index, module, 1.0));
  if (const std::string past = past_the_panel(design_, design_.gauges[index], shown.width, shown.height);
      !past.empty()) {
    host_->unload(module);
    throw LoadError(past);
  }
}

void Panel::place_again(size_t index, Module& module, bool held, int drag) {
  PlacedGauge& g = gauges_[index];
  g.gauge = &host_->place(module, place_options(index, module));
  if (held) g.gauge->mouse().hold(drag);
  g.width = g.gauge->shown_width();
  g.height = g.gauge->shown_height();
  if (const Renderer* r = renderer()) painter_ = r->panel_painter(*this);
}

void Panel::reload_module(int index) {
  if (index < 0 || size_t(index) >= gauges_.size()) return;
  PlacedGauge& g = gauges_[index];
  const std::string path = g.gauge->module().path();
  const bool held = pressed_ == index;
  const int drag = held ? g.gauge->mouse().drag_child() : -1;
  hovered_ = -1;
  host_->unload(g.gauge->module());
  g.gauge = nullptr;
  try {
    Module& fresh = host_->load(path);
    refuse_past_the_panel(size_t(index), fresh);
    place_again(size_t(index), fresh, held, drag);
  } catch (...) {
    // Left out whole, so that every gauge in gauges() is a placed one.
    gauges_.erase(gauges_.begin() + index);
    layout_.gauges.erase(layout_.gauges.begin() + index);
    design_.gauges.erase(design_.gauges.begin() + index);
    if (pressed_ == index) pressed_ = -1;
    else if (pressed_ > index) --pressed_;
    if (const Renderer* r = renderer()) painter_ = r->panel_painter(*this);
    throw;
  }
}

std::string Panel::resolve(const GaugePlacement& p) const {
  if (options_.resolve) return options_.resolve(p.module);
  if (p.module.find('/') != std::string::npos) {
    fs::path path = to_path(p.module);
    path = in_folder(to_path(layout_.file).parent_path(), path);
    return from_path(path);
  }
  std::string dir = options_.module_dir.empty() ? exe_modules_dir() : options_.module_dir;
  for (const char* ext : host::loader::kModuleExtensions) {
    fs::path candidate = in_folder(to_path(dir), to_path(p.module + ext));
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return from_path(candidate);
  }
  throw PanelError(layout_.where(p.line) + "no module named " + p.module + " (looked for " +
                   from_path(in_folder(to_path(dir), to_path(p.module))) + host::loader::kModuleExtensions[0] + " and " +
                   host::loader::kModuleExtensions[1] + ")");
}

ShownSize Panel::design_size(size_t index) const {
  if (index >= gauges_.size()) return {};
  Gauge& g = *gauges_[index].gauge;
  return shown_size(place_options(index, g.module(), 1.0), g.root_width(), g.root_height());
}

const PlacedGauge* Panel::find(const std::string& name) const {
  for (const PlacedGauge& g : gauges_)
    if (g.name == name) return &g;
  return nullptr;
}

void Panel::toggle_failure(uint32_t key) {
  auto& failures = host_->failures();
  if (!failures.erase(key)) failures.insert(key);
}

void Panel::frame() {
  for (PlacedGauge& g : gauges_) g.gauge->cycle();
  if (sim_.attached()) sim_.step();
}

void Panel::draw_undrawn() {
  for (PlacedGauge& g : gauges_)
    if (g.gauge->picture().empty()) g.gauge->draw();
}

const raster::Image& Panel::compose() {
  static const raster::Image none;
  return painter_ ? painter_->compose(*this) : none;
}

const std::vector<raster::Rect>& Panel::dirty_rects() const {
  static const std::vector<raster::Rect> none;
  return painter_ ? painter_->damage() : none;
}

// ---- pointer ---------------------------------------------------------------------

int Panel::gauge_at(int x, int y) const {
  for (size_t i = gauges_.size(); i-- > 0;)
    if (gauges_[i].contains(x, y)) return int(i);
  return -1;
}

int Panel::route(int x, int y) const { return pressed_ >= 0 ? pressed_ : gauge_at(x, y); }

void Panel::move(int x, int y) {
  pointer_x_ = x;
  pointer_y_ = y;
  int target = route(x, y);
  // The gauge the pointer left sees it leave its area.
  if (hovered_ >= 0 && hovered_ != target) {
    PlacedGauge& left = gauges_[hovered_];
    left.gauge->mouse().move(x - left.x, y - left.y);
  }
  hovered_ = target;
  if (target < 0) return;
  PlacedGauge& g = gauges_[target];
  g.gauge->mouse().move(x - g.x, y - g.y);
}

void Panel::press(int x, int y) {
  if (pressed_ >= 0) release(x, y);  // a press without its release: end the old one first
  move(x, y);
  pressed_ = gauge_at(x, y);
  if (pressed_ < 0) return;
  PlacedGauge& g = gauges_[pressed_];
  g.gauge->mouse().press(x - g.x, y - g.y);
}

void Panel::release(int x, int y) {
  pointer_x_ = x;
  pointer_y_ = y;
  if (pressed_ >= 0) {
    PlacedGauge& g = gauges_[pressed_];
    g.gauge->mouse().release(x - g.x, y - g.y);
    pressed_ = -1;
  }
  move(x, y);
}

PanelHover Panel::hover() const {
  PanelHover h;
  int index = route(pointer_x_, pointer_y_);
  if (index < 0) return h;
  const PlacedGauge& g = gauges_[index];
  h.gauge = index;
  h.local_x = pointer_x_ - g.x;
  h.local_y = pointer_y_ - g.y;
  HoverInfo info = g.gauge->mouse().hover();
  if (!info.over_gauge) return h;
  h.cursor = info.cursor;
  h.help_id = info.help_id;
  h.help_text = help_.describe(info.help_id);
  return h;
}

}  // namespace host::panel
