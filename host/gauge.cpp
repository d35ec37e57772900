// A placed gauge: the element-list services over its whole tree. The tree walk,
// its order, failures and freezing live here; what each kind does lives in its
// operations record (host/elements).
#include "host/gauge.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "host/element_walk.h"
#include "host/elements/element_ops.h"
#include "host/module.h"
#include "host/watch.h"

namespace host {

namespace {
const Renderer*& renderer_slot() {
  static const Renderer* linked = nullptr;
  return linked;
}
}  // namespace

const Renderer* renderer() { return renderer_slot(); }
void set_renderer(const Renderer* linked) { renderer_slot() = linked; }

Gauge::Gauge(Host& host, Module& module, const PlaceOptions& options)
    : host_(host), module_(module), options_(options) {
  mouse_.fire_event = [this](uint32_t id, uint32_t value) {
    Host::Scope scope(host_, this, mouse_.triggering_area());
    host_.fire_key_event(id, value);
  };
  mouse_.call_module = [this](int area, const std::function<void()>& call) {
    Host::Scope scope(host_, this, area);
    ModuleCall mark(module_.path(), "mouse callback of area", std::to_string(area));
    call();
  };
  if (const Renderer* r = renderer()) painter_ = r->gauge_painter();
  // A tree the host cannot walk whole is refused before any of the gauge's
  // routines runs: nothing is installed that would need undoing.
  if (std::string why = install_refusal(module_); !why.empty()) throw LoadError(why);
}

Gauge::~Gauge() = default;

GaugeHeader* Gauge::header() const { return module_.gauge(); }
ElementHeader* Gauge::root() const { return *module_.gauge()->element_list; }

const raster::Image& Gauge::picture() const {
  static const raster::Image none;
  return painter_ ? painter_->picture() : none;
}

bool Gauge::take_damage(std::vector<raster::Rect>& out) { return painter_ && painter_->take_damage(out); }

// ---- routines, in the host's order ------------------------------------------

void Gauge::install() {
  if (installed_) return;
  installed_ = true;
  Host::Scope scope(host_, this);
  ModuleCall mark(module_.path(), "install_routine");
  header()->install_routine(options_.install_arg);
}
void Gauge::initialize() {
  if (!installed_) return;
  Host::Scope scope(host_, this);
  ModuleCall mark(module_.path(), "initialize_routine");
  header()->initialize_routine();
}
void Gauge::update() {
  if (!installed_) return;
  Host::Scope scope(host_, this);
  ModuleCall mark(module_.path(), "update_routine");
  header()->update_routine();
}
void Gauge::generate() {
  if (!installed_) return;
  Host::Scope scope(host_, this);
  ModuleCall mark(module_.path(), "generate_routine");
  header()->generate_routine(0);
}
void Gauge::draw() {
  if (!installed_) return;
  Host::Scope scope(host_, this);
  ModuleCall mark(module_.path(), "draw_routine");
  header()->draw_routine();
}
void Gauge::query() {
  if (!installed_) return;
  Host::Scope scope(host_, this);
  ModuleCall mark(module_.path(), "query_routine");
  header()->query_routine();
}
void Gauge::kill() {
  if (!installed_) return;
  {
    Host::Scope scope(host_, this);
    ModuleCall mark(module_.path(), "kill_routine");
    header()->kill_routine();
  }
  installed_ = false;
}

// ---- tree ---------------------------------------------------------------------

ElementState* Gauge::state(ElementHeader* element) {
  auto it = states_.find(element);
  return it == states_.end() ? nullptr : it->second.get();
}

std::vector<ElementView> Gauge::element_values() const {
  std::vector<ElementView> views;
  for (const ElementState* s : order_) {
    views.push_back({.element = s->element,
                     .depth = s->depth,
                     .value = s->value,
                     .x_value = s->x_value,
                     .y_value = s->y_value,
                     .rotation = s->rotation,
                     .text = s->text,
                     .drawn = s->drawn});
  }
  return views;
}

bool Gauge::failed(const ElementHeader* element, uint32_t action) const {
  const FailureRecord* list = element->failures;
  if (!list || host_.failures().empty()) return false;
  for (int i = 0; i < kMaxFailureRecords && list[i].key != 0; ++i)
    if (list[i].action == action && host_.failures().count(list[i].key)) return true;
  return false;
}

// ---- bitmaps ------------------------------------------------------------------

const raster::IndexedBitmap* Gauge::decoded(uint32_t id) {
  auto it = decoded_.find(id);
  if (it != decoded_.end()) return &it->second;
  // A bitmap the module lacks is one problem, however many elements ask for it.
  if (undecodable_.count(id)) return nullptr;
  raster::IndexedBitmap bitmap;
  std::string error;
  if (!module_.bitmap(id, bitmap, error)) {
    problems_.push_back(error);
    undecodable_.insert(id);
    return nullptr;
  }
  return &decoded_.emplace(id, std::move(bitmap)).first->second;
}

// What the kinds' load operations may ask of the gauge.
class Gauge::Loader : public LoadContext {
 public:
  explicit Loader(Gauge& gauge) : gauge_(gauge) {}
  int add_image(ElementState& s, uint32_t id, bool transparent, bool scaled) override {
    ImageSlot slot{.bitmap = id, .transparent = transparent};
    if (const raster::IndexedBitmap* bitmap = gauge_.decoded(id)) {
      if (s.images.empty()) {
        s.bitmap_width = bitmap->width;
        s.bitmap_height = bitmap->height;
      }
      slot.width = bitmap->width;
      slot.height = bitmap->height;
      if (scaled && (s.sx != 1.0 || s.sy != 1.0)) {
        slot.resample = true;
        slot.width = std::max(1, int(std::lround(bitmap->width * s.sx)));
        slot.height = std::max(1, int(std::lround(bitmap->height * s.sy)));
      }
    }
    s.images.push_back(slot);
    return int(s.images.size() - 1);
  }
  void problem(const std::string& message) override { gauge_.problems_.push_back(message); }

 private:
  Gauge& gauge_;
};

// ---- element_list_install -----------------------------------------------------

void Gauge::service_install(ElementHeader* root, uint32_t /*install_arg*/) {
  states_.clear();
  order_.clear();
  decoded_.clear();
  undecodable_.clear();

  // The root bitmap fixes the design size; the placement gives the shown size.
  const raster::IndexedBitmap* root_bitmap = decoded(root->bitmap);
  root_width_ = root_bitmap ? root_bitmap->width : int(header()->design_width);
  root_height_ = root_bitmap ? root_bitmap->height : int(header()->design_width);
  const ShownSize shown = shown_size(options_, root_width_, root_height_);
  shown_width_ = shown.width;
  shown_height_ = shown.height;
  mouse_.set_geometry(shown_width_, shown_height_, root_width_, root_height_);

  // Checked when the gauge was placed; should install find it otherwise, the
  // elements up to the fault are loaded and the fault is a problem.
  const ElementWalk tree = walk_elements(module_, root);
  for (const ElementPath& p : tree.elements) load_element(p.element, p.depth, p.path);
  if (tree.fault) problems_.push_back(module_.path() + ": " + tree.fault->text());
  if (painter_) painter_->install(*this);
}

ShownSize shown_size(const PlaceOptions& options, int root_width, int root_height) {
  if (options.width > 0 && options.height > 0) return {options.width, options.height};
  if (options.width > 0)
    return {options.width,
            std::max(1, int(std::lround(double(options.width) * root_height / std::max(root_width, 1))))};
  return {root_width, root_height};
}

ShownSize shown_size(const Module& module, const PlaceOptions& options) {
  const GaugeHeader* header = module.gauge();
  const ElementHeader* root = header && header->element_list ? *header->element_list : nullptr;
  raster::IndexedBitmap bitmap;
  std::string error;
  if (root && module.bitmap(root->bitmap, bitmap, error)) return shown_size(options, bitmap.width, bitmap.height);
  const int design = header ? int(header->design_width) : 0;
  return shown_size(options, design, design);
}

// A size whose height is the width's at the root's aspect (or the other way
// round), rounded, keeps the aspect: its two factors differ by rounding only.
bool Gauge::stretched() const {
  auto follows = [](int shown, int other_shown, int design, int other_design) {
    return shown == std::max(1, int(std::lround(double(other_shown) * design / std::max(other_design, 1))));
  };
  return !follows(shown_height_, shown_width_, root_height_, root_width_) &&
         !follows(shown_width_, shown_height_, root_width_, root_height_);
}

void Gauge::load_element(ElementHeader* e, int depth, const std::string& path) {
  auto st = std::make_unique<ElementState>();
  ElementState& s = *st;
  s.element = e;
  s.depth = depth;
  s.path = path;
  s.module = module_.path();
  s.sx = double(shown_width_) / std::max(root_width_, 1);
  s.sy = double(shown_height_) / std::max(root_height_, 1);
  s.stretched = stretched();
  s.ops = element_ops(e->kind);
  if (const ElementOps* ops = s.ops) {
    Loader loader(*this);
    ops->load(loader, s);
  } else {
    problems_.push_back(module_.path() + ": element of unknown kind " + std::to_string(e->kind) +
                        " is not drawn");
  }
  order_.push_back(&s);
  ++tree_changes_;
  states_[e] = std::move(st);
}

// ---- initialize and update ------------------------------------------------------

void Gauge::service_initialize(ElementHeader*) {
  for (ElementState* s : order_)
    if (s->ops) s->ops->bind(host_.variables(), s->element);
}

void Gauge::service_update(ElementHeader*) {
  const VariableStore& variables = host_.variables();
  for (ElementState* s : order_)
    if (s->ops) s->ops->update(variables, *s);
}

void Gauge::service_generate(ElementHeader*, uint32_t) {}

// ---- plot -----------------------------------------------------------------------

// Inlined in the plot loop: it runs for every element every frame.
[[gnu::always_inline]] inline void Gauge::plot_element(ElementState& s, bool last_shown) {
  ElementHeader* e = s.element;
  s.drawn = false;
  const ElementOps* ops = s.ops;
  // Hidden: the element only, children still drawn; failure action 2 blanks it.
  const bool may_fail = e->failures && !host_.failures().empty();
  if (!ops || (e->image_flags & kImageHidden) || (may_fail && failed(e, 2))) {
    if (s.command.op != DrawCommand::Op::None) {
      s.command.op = DrawCommand::Op::None;
      s.command_serial = ++commands_made_;
    }
    s.plotted.count = 0;
    return;
  }
  // Action 0 freezes the element at its last drawn state.
  if (!last_shown && (!may_fail || !failed(e, 0) || !s.has_frozen)) {
    ShownValues& f = s.frozen;
    f.value = s.value, f.x = s.x_value, f.y = s.y_value, f.rotation = s.rotation;
    if (f.text != s.text) f.text = s.text;  // into the buffer it had: no allocation frame after frame
    s.has_frozen = true;
  }
  PlotContext context;
  if (host_.night && !(e->image_flags & kImageBright)) context.brightness = host_.night_brightness;
  s.drawn = true;
  if (ops->same_inputs(context, s.frozen, s) && (!ops->plots_text || s.command.text == s.frozen.text)) return;
  s.command.op = DrawCommand::Op::None;  // each plot sets every field its kind uses
  ops->plot(context, s.frozen, s);
  s.command_serial = ++commands_made_;
  ops->keep_inputs(context, s.frozen, s);
}

void Gauge::service_plot(ElementHeader*) {
  for (ElementState* s : order_) plot_element(*s);
  if (painter_) painter_->paint(*this);
}

void Gauge::replot() {
  if (!installed_) return;
  for (ElementState* s : order_)
    if (s->has_frozen) plot_element(*s, true);
  if (painter_) painter_->paint(*this);
}

// ---- element_list_kill -----------------------------------------------------------

void Gauge::service_kill(ElementHeader*) {
  // Give back what install attached; the records' host fields return to 0.
  for (ElementState* s : order_)
    if (s->ops) s->ops->release(s->element);
  if (painter_) painter_->kill();
  order_.clear();
  ++tree_changes_;
  states_.clear();
  decoded_.clear();
  undecodable_.clear();
}

}  // namespace host
