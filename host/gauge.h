// A placed gauge: its module, shown size, the host's state for every element of
// its tree, its mouse list, and the picture of its latest draw.
#pragma once
#include <cstdint>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/mouse.h"
#include "host/raster/raster.h"

namespace host {

// The host's state for one element, kept from install to kill.
struct ElementState {
  ElementHeader* element = nullptr;
  int depth = 0;
  std::vector<raster::Image> images;  // shown-size images: one, an icon's frames, or texture + mask
  ImageInfo info{};                   // attached to static elements
  double sx = 1, sy = 1;              // shown / design scale factors
  // Values from the latest update (last good values when a callback gave NaN).
  double value = 0, x_value = 0, y_value = 0, rotation = 0;
  std::vector<char> text_buffer;      // strings: char_count + 1 bytes
  std::string text;
  int bitmap_width = 0, bitmap_height = 0;  // design size of images[0]
  // Calibration angles (degrees clockwise from the drawn direction), unwrapped.
  std::vector<double> calibration_angles;
  // What was drawn last, for failures with action 0 (freeze).
  bool has_frozen = false;
  double frozen_value = 0, frozen_x = 0, frozen_y = 0, frozen_rotation = 0;
  std::string frozen_text;
  bool drawn = false;
};

class Gauge {
 public:
  Gauge(Host& host, Module& module, const PlaceOptions& options);
  ~Gauge();

  Host& host() { return host_; }
  Module& module() { return module_; }
  GaugeHeader* header() const;
  ElementHeader* root() const;
  int shown_width() const { return shown_width_; }
  int shown_height() const { return shown_height_; }
  int root_width() const { return root_width_; }
  int root_height() const { return root_height_; }

  // The gauge routines, in the host's order.
  void install();
  void initialize();
  void update();
  void generate();
  void draw();           // plots into picture()
  void query();
  void kill();
  void cycle() { update(); generate(); draw(); }
  bool installed() const { return installed_; }

  const raster::Image& picture() const { return picture_; }
  void set_background(std::optional<uint32_t> rgb) { background_ = rgb; }

  // Element states in tree order (parent before children, children in array order).
  std::vector<ElementView> element_values() const;
  ElementState* state(ElementHeader* element);

  MouseDispatcher& mouse() { return mouse_; }
  // Problems met while installing or drawing (missing bitmaps, bad records).
  const std::vector<std::string>& problems() const { return problems_; }

  // ---- called by the services ------------------------------------------
  void service_install(ElementHeader* root, uint32_t arg);
  void service_initialize(ElementHeader* root);
  void service_update(ElementHeader* root);
  void service_generate(ElementHeader* root, uint32_t arg);
  void service_plot(ElementHeader* root);
  void service_kill(ElementHeader* root);
  bool owns(ElementHeader* root) const;

 private:
  void walk(ElementHeader* element, int depth, const std::function<void(ElementHeader*, int)>& visit) const;
  void load_element(ElementHeader* element, int depth);
  void update_element(ElementState& state);
  void plot_element(ElementState& state);
  bool failed(const ElementHeader* element, uint32_t action) const;

  Host& host_;
  Module& module_;
  PlaceOptions options_;
  int root_width_ = 0, root_height_ = 0;
  int shown_width_ = 0, shown_height_ = 0;
  bool installed_ = false;
  std::vector<ElementHeader*> order_;                      // tree order
  std::map<ElementHeader*, std::unique_ptr<ElementState>> states_;
  raster::Image picture_;
  std::optional<uint32_t> background_;
  MouseDispatcher mouse_;
  std::vector<std::string> problems_;
  std::map<uint32_t, raster::IndexedBitmap> decoded_;
  const raster::IndexedBitmap* decoded(uint32_t id);
  raster::Image load_image(uint32_t id, bool transparent, bool scaled, ElementState* size_of);
};

}  // namespace host
