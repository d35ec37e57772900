// A panel: the gauges of a layout loaded through one host, placed at their
// shown sizes on a panel picture, run together with the sim model, and driven
// by pointer input in panel pixels.
//
//   host::panel::Panel panel(host::panel::read_layout("panels/default.panel"));
//   panel.frame();                              // every gauge: update, generate, draw; sim step
//   raster::write_png("panel.png", panel.compose(), error);
//   panel.press(420, 300);  panel.move(420, 280);  panel.release(420, 280);
//   panel.hover().help_text;
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/gauge.h"
#include "host/help_texts.h"
#include "host/host.h"
#include "host/panel/layout.h"
#include "host/raster/raster.h"
#include "host/renderer.h"
#include "host/sim_model.h"

namespace host::panel {

class Panel;

struct PanelOptions {
  // Folder of the built modules, for bare module names ("hydpress" ->
  // DIR/hydpress.so, then DIR/hydpress.gau). Names holding a / are paths,
  // relative to the panel file's folder.
  std::string module_dir;
  // Replaces that lookup when set: module as written -> path to load.
  std::function<std::string(const std::string& module)> resolve;
  // Another window of the same panel: this one reads and writes its tokens
  // and failures, and its key events go to that window's sim model, which
  // steps once a frame for both. Should that window go first, this one keeps
  // the tokens and failures and runs on without a sim model.
  Panel* shares_tokens_with = nullptr;
  // The host records every service call from the first (Host::log_services):
  // what the gauges do in their install and initialize routines too.
  bool log_services = false;
};

struct PlacedGauge {
  std::string name;    // the module's name, as in the layout
  std::string path;    // the module file loaded
  int line = 0;        // the layout line that placed it
  Gauge* gauge = nullptr;
  int x = 0, y = 0;    // top-left corner in panel pixels
  int width = 0, height = 0;  // shown size
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct PanelHover {
  int gauge = -1;             // index into gauges(), -1 over no gauge
  int local_x = 0, local_y = 0;  // the pointer in the gauge's shown pixels
  int32_t cursor = -1;        // -1 none; 1 step up, 2 step down, 5 hand
  uint32_t help_id = 0;       // 0 none
  std::string help_text;      // the help table's text for help_id
};

class Panel {
 public:
  // Loads every module of the layout, places its gauge, applies the layout's
  // token values and attaches the sim model. Throws PanelError naming the
  // layout file and line (a module that does not load, a gauge off the panel).
  explicit Panel(Layout layout, PanelOptions options = {});
  ~Panel();
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  // The layout as shown: at scale() 1 the file's, else scaled (positions,
  // sizes, decorations). design_layout() is the file's at 1x.
  const Layout& layout() const { return layout_; }
  const Layout& design_layout() const { return design_; }
  double scale() const { return scale_; }

  // Shows the panel at `scale` (0.05 to 8): every gauge is killed and placed
  // again at its scaled place and size, so it draws at that size; the panel
  // picture and decorations follow. The host, its variables, failures and the
  // sim model stay, the modules stay loaded (their globals keep), an
  // element frozen by a failure stays frozen at what it showed, and a press
  // under way stays with its gauge (a lever being dragged drags on).
  void set_scale(double scale);

  // Swaps gauge `index` for the module file at `path` (a fresh copy of its
  // file: a file loaded already is the same library): loads and checks it
  // first, so a refused file throws LoadError and the old gauge runs on (so
  // does one whose gauge would have no size or reach past the panel at its
  // placement, or whose element tree cannot be walked); then kills the old gauge, unloads its module and places the
  // new one at the same place and scale. Variables, failures, the other
  // gauges and a press under way on the gauge (a drag goes on in the new
  // one's area) are kept.
  void replace_module(int index, const std::string& path);
  // Loads gauge `index`'s own module file again, as a scenario's `reload`
  // does: kills the gauge and unloads its module first (the platform loader
  // would hand back the library still loaded), then loads the file and places
  // the new gauge as replace_module does, its module state fresh. A file
  // refused by then, or whose gauge would now have no size or reach past the
  // panel, throws LoadError and the panel runs on without the gauge.
  void reload_module(int index);
  Host& host() { return *host_; }
  const Host& host() const { return *host_; }
  SimModel& sim() { return sim_; }
  std::vector<PlacedGauge>& gauges() { return gauges_; }
  const std::vector<PlacedGauge>& gauges() const { return gauges_; }
  const PlacedGauge* find(const std::string& name) const;
  // Gauge `index`'s shown size at 1x, as the file places it (at another
  // scale its size is rounded from it).
  ShownSize design_size(size_t index) const;

  HelpTexts& help_texts() { return help_; }
  void set_night(bool night) { host_->night = night; }
  bool night() const { return host_->night; }
  void toggle_failure(uint32_t key);

  // One frame: every gauge's update, generate and draw in layout order, then
  // one step of the sim model (not in a window that shares another's tokens:
  // the sim model is that window's).
  void frame();
  // Draws, without an update, every gauge that has not drawn yet: a picture
  // taken before any frame ran shows the gauges as they start.
  void draw_undrawn();
  // The panel picture: the background and decorations, every gauge's latest
  // picture over it at its place (later gauges over earlier ones).
  // Empty without a renderer.
  const raster::Image& compose();
  // The rectangles of the panel picture that the latest compose changed (all
  // of it the first time and when night lighting switches; none when nothing
  // changed): what a viewer needs to upload again.
  const std::vector<raster::Rect>& dirty_rects() const;

  // The background picture as the first painter read it, for the painters
  // built again later (at another scale, after a module swap): by then the
  // file may have gone or changed, and the panel runs on as it was built.
  std::shared_ptr<const raster::Image>& background_picture() const { return background_picture_; }

  // Pointer input in panel pixels. A press goes to the gauge under the pointer
  // and the drag stays with that gauge until the release, wherever the pointer
  // goes; otherwise moves go to the gauge under the pointer.
  void move(int x, int y);
  void press(int x, int y);
  void release(int x, int y);
  PanelHover hover() const;
  int gauge_at(int x, int y) const;  // the topmost gauge there, -1 none

 private:
  std::string resolve(const GaugePlacement& placement) const;
  // How gauge `index` is placed from `module`, at `at_scale` (by default the panel's scale).
  PlaceOptions place_options(size_t index, const Module& module, std::optional<double> at_scale = {}) const;
  // Places gauge `index` anew from `module` at its place and scale; a press
  // that was under way on it (`held`, in drag area `drag`) goes on.
  void place_again(size_t index, Module& module, bool held, int drag);
  // Throws LoadError, `module` unloaded, when the gauge `module` makes would
  // have no size or reach past the panel at gauge `index`'s placement (at 1x,
  // before any of its code runs), as the panel's first building refuses it.
  void refuse_past_the_panel(size_t index, Module& module);
  int route(int x, int y) const;  // the gauge that gets pointer input now

  Layout layout_;  // as shown, at scale_
  Layout design_;  // as read
  double scale_ = 1.0;
  PanelOptions options_;
  std::unique_ptr<Host> host_;
  SimModel sim_;
  Panel* token_owner_ = nullptr;          // the window whose tokens and sim model this one shares
  std::vector<Panel*> token_sharers_;     // the windows sharing this one's
  HelpTexts help_;
  std::vector<PlacedGauge> gauges_;
  std::unique_ptr<PanelPainter> painter_;
  mutable std::shared_ptr<const raster::Image> background_picture_;
  int pressed_ = -1;   // gauge holding the button, -1 none
  int hovered_ = -1;   // gauge that saw the latest move
  int pointer_x_ = -1, pointer_y_ = -1;
};

}  // namespace host::panel
