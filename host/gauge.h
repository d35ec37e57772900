// A placed gauge: its module, shown size, the host's state for every element of
// its tree, its mouse list, and the picture of its latest draw (when a painter
// is linked, see host/renderer.h).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/elements/element_state.h"
#include "host/host.h"
#include "host/mouse.h"
#include "host/renderer.h"
#include "host/raster/raster.h"

namespace host {

class Gauge {
 public:
  Gauge(Host& host, Module& module, const PlaceOptions& options);
  ~Gauge();
  Gauge(const Gauge&) = delete;
  Gauge& operator=(const Gauge&) = delete;

  Host& host() { return host_; }
  Module& module() { return module_; }
  GaugeHeader* header() const;
  ElementHeader* root() const;
  int shown_width() const { return shown_width_; }
  int shown_height() const { return shown_height_; }
  int root_width() const { return root_width_; }
  int root_height() const { return root_height_; }

  // The gauge routines, in the host's order; each runs with this gauge's host
  // as the one that module code calls back.
  void install();
  void initialize();
  void update();
  void generate();
  void draw();           // plots into picture()
  void query();
  void kill();
  void cycle() { update(); generate(); draw(); }
  // Plots every element again from the values it last showed and paints the
  // picture, running no module code: a gauge placed again (at another scale)
  // shows what it showed before its next frame.
  void replot();
  bool installed() const { return installed_; }

  // The latest drawing; empty without a painter or before the first draw.
  const raster::Image& picture() const;
  // The picture's rectangles painted since the last call, added to `out`;
  // false when there is no painter to say (take all of it as changed).
  bool take_damage(std::vector<raster::Rect>& out);
  void set_background(std::optional<uint32_t> rgb) { background_ = rgb; }
  std::optional<uint32_t> background() const { return background_; }

  // Element states in tree order (parent before children, children in array order).
  std::vector<ElementView> element_values() const;
  ElementState* state(ElementHeader* element);
  const std::vector<ElementState*>& states_in_order() const { return order_; }
  // Moves on whenever an element's command is made again (the element's
  // command_serial takes the new value): unchanged, no command changed.
  uint64_t commands_made() const { return commands_made_; }
  // Moves on whenever an element joins or leaves states_in_order().
  uint64_t tree_changes() const { return tree_changes_; }

  MouseDispatcher& mouse() { return mouse_; }
  // Problems met while installing or drawing (missing bitmaps, bad records).
  const std::vector<std::string>& problems() const { return problems_; }
  // A bitmap of the module, decoded once; null (and a problem noted) when missing.
  const raster::IndexedBitmap* decoded(uint32_t id);

  // ---- called by the services ------------------------------------------
  void service_install(ElementHeader* root, uint32_t arg);
  void service_initialize(ElementHeader* root);
  void service_update(ElementHeader* root);
  void service_generate(ElementHeader* root, uint32_t arg);
  void service_plot(ElementHeader* root);
  void service_kill(ElementHeader* root);

 private:
  friend class Host;  // routes service calls by the records as placed
  class Loader;
  bool stretched() const;
  void load_element(ElementHeader* element, int depth, const std::string& path);
  // With `last_shown`, from the values the element last showed.
  void plot_element(ElementState& state, bool last_shown = false);
  bool failed(const ElementHeader* element, uint32_t action) const;

  Host& host_;
  Module& module_;
  PlaceOptions options_;
  int root_width_ = 0, root_height_ = 0;
  int shown_width_ = 0, shown_height_ = 0;
  bool installed_ = false;
  std::vector<ElementState*> order_;  // tree order
  std::map<ElementHeader*, std::unique_ptr<ElementState>> states_;
  std::optional<uint32_t> background_;
  MouseDispatcher mouse_;
  std::vector<std::string> problems_;
  std::map<uint32_t, raster::IndexedBitmap> decoded_;
  std::set<uint32_t> undecodable_;  // ids whose bitmap is missing or bad: reported once
  std::unique_ptr<Painter> painter_;
  uint64_t commands_made_ = 0;
  uint64_t tree_changes_ = 0;
  const ElementHeader* routed_root_ = nullptr;
  const GaugeHeader* routed_header_ = nullptr;
};

// The size a gauge is shown at for a placement and its root bitmap's size, as
// install computes it: the root's size, or the width given and the height
// following the root's aspect, or both as given.
struct ShownSize {
  int width = 0, height = 0;
};
ShownSize shown_size(const PlaceOptions& options, int root_width, int root_height);
// The same for a loaded module before its gauge is placed, without running
// its code: its root element's bitmap decoded (the design width square
// without one).
ShownSize shown_size(const Module& module, const PlaceOptions& options);

}  // namespace host
