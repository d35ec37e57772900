// The viewer's workbench: the panels a viewer runs, its window and all it
// shows, the files it watches and the commands it follows. Its member
// functions are defined in the workbench*.cpp files, a job a file, as the
// comments below name them. Compiled only with SDL2 and Dear ImGui
// (GAUGESET_HAVE_SDL).
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <ios>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <SDL2/SDL.h>

#include "host/panel/panel.h"
#include "host/raster/raster.h"
#include "tools/viewer/carry.h"
#include "tools/viewer/cursors.h"
#include "tools/viewer/files.h"
#include "tools/viewer/recorder.h"
#include "tools/viewer/tokens.h"
#include "tools/viewer/viewer.h"

namespace viewer {

using host::panel::Layout;
using host::panel::Panel;
using host::panel::PanelError;
using host::panel::PlacedGauge;

// Says no display can be had, and why; returns the exit code for it (2).
int no_display(const std::string& why);

// A line of the key event log.
struct LoggedEvent {
  double seconds = 0;
  uint64_t frame = 0;
  uint32_t id = 0, value = 0;
  std::string source;  // "yoketoggle area 0", "enginestart update"
  int count = 1;       // repeats folded into this line
  uint64_t serial = 0; // the order lines came to the top of the log in
};

// A token's latest values, as the inspector shows them.
struct TokenHistory {
  std::deque<double> samples;
  double last = 0;
  bool known = false;
  Uint32 changed_at = 0;
};

// A rectangle of the window: the panel's view, a widget (for the dump).
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

class Workbench {
 public:
  // Built, the first panel, the window opened, the frame loop (workbench.cpp).
  explicit Workbench(const ViewerOptions& options);
  ~Workbench();
  int start();
  int open();
  void run();

 private:
  static constexpr int kMenuHeight = 22;
  static constexpr int kStatusHeight = 24;
  static constexpr int kSidebarWidth = 380;
  // The zoom's range, and the frame rate's: the slider's and the rate command's.
  static constexpr double kMinZoom = 0.05, kMaxZoom = 4.0;
  static constexpr double kMinRate = 1, kSliderMaxRate = 120, kMaxRate = 240;

  // Starting again after module code failed, and what a rebuild keeps (workbench_restart.cpp).
  void take_over(Carry c);
  std::vector<std::unique_ptr<Panel>> build_what_it_can();
  std::string gauge_at_fault(const std::string& error) const;
  void cannot_build(const std::string& text);
  Carry capture() const;
  void restore(const Carry& c);
  void keep_snapshot();

  // Building the panels, building them again, another window, another file (workbench_panels.cpp).
  std::string original_path(const Layout& layout, const std::string& module) const;
  std::string plain(std::string message) const;
  std::vector<Layout> read_windows(const std::string& file) const;
  std::vector<std::unique_ptr<Panel>> build_all(const std::vector<Layout>& designs, std::string& error);
  std::unique_ptr<Panel> build(const Layout& design, std::string& error, Panel* shares_tokens_with = nullptr);
  bool rebuild(const std::vector<Layout>& designs, bool keep_state, const std::function<void()>& undo = {});
  void switch_window(int step);
  void draw_shown_undrawn();
  void open_panel(const std::string& file);
  void after_build();

  // Hot reload (workbench_hot_reload.cpp).
  void watch_files();
  void reload(std::string name);

  // Frames and events (workbench_frames.cpp).
  void sim_frame(bool paced = false);
  EventList take_events();
  void sample_tokens();
  void set_token(uint32_t token, double value);
  void set_failure(uint32_t key, bool on);
  void set_night(bool night);
  void drawn_without_update();
  void message(const std::string& text, bool error);

  // The view: zoom and pan (workbench_view.cpp).
  void update_layout();
  double fit_zoom() const;
  void apply_zoom();
  void set_zoom(double zoom, float wx, float wy, bool at_pointer = false);
  void zoom_step(int direction, float wx, float wy, bool at_pointer = true);
  void clamp_pan();
  void clamp_pan_from(double from_x, double from_y);
  // The pan with the sizes it was taken at, to hold it through a resize or a rebuild.
  struct ViewShape {
    double pan_x = 0, pan_y = 0, panel_w = 0, panel_h = 0, view_w = 0, view_h = 0;
  };
  ViewShape view_shape() const;
  void hold_view(const ViewShape& was);
  void center();

  // Window pixels to the panel's pixels at the zoom, and to 1x.
  int panel_x(float wx) const { return int(std::floor(wx - view_.x + pan_x_)); }
  int panel_y(float wy) const { return int(std::floor(wy - view_.y + pan_y_)); }
  int design_x(int px) const { return int(std::floor(px / zoom_)); }
  int design_y(int py) const { return int(std::floor(py / zoom_)); }
  float window_x(double px) const { return float(px - pan_x_ + view_.x); }
  float window_y(double py) const { return float(py - pan_y_ + view_.y); }

  // Input (workbench_input.cpp).
  void pointer_to_panel(const char* what, float wx, float wy);
  void place_pointer(bool moved);
  void take(const SDL_Event& e);
  void handle(const SDL_Event& e);
  void zoom_key(int direction);
  void key(SDL_Keycode k);
  void toggle_failure(uint32_t key);
  void fit();
  bool reload_panel();

  // Screenshots, contact sheets, recordings (workbench_output.cpp).
  void screenshot(const std::string& file);
  void write_contact_sheet(const std::string& file);
  void toggle_record(const std::string& file = "");
  void recorder_stop();
  void window_shot(const std::string& file);

  // The command channel (workbench_commands.cpp).
  void follow_commands();
  void command(const std::string& line);
  void dump(const std::string& file);

  // A frame of the window (workbench_render.cpp).
  void mark(const std::string& name);
  const raster::Image& composed();
  void upload_picture(const SDL_Rect& visible);
  void render();
  void update_title(const host::panel::PanelHover& hover);

  // The menu, the banner, the status line, the overlays on the panel (workbench_chrome.cpp).
  void draw_menu();
  void draw_banner();
  std::string status_text(const host::panel::PanelHover& hover) const;
  void draw_status(const host::panel::PanelHover& hover);
  std::string element_at(const host::Gauge& gauge, int x, int y) const;
  void draw_overlays(const host::panel::PanelHover& hover);

  // The sidebar: its toolbar and tabs (workbench_sidebar.cpp).
  bool tab(const char* name);
  void draw_sidebar();
  void draw_toolbar();
  void draw_events();
  void draw_failures();
  void draw_areas();
  void draw_gauges();
  std::string place_text(size_t gauge) const;
  std::string area_text(size_t gauge, int area) const;

  // The sidebar's Tokens tab (workbench_token_tab.cpp).
  void draw_token(uint32_t token, const TokenUse& use, const std::string& id_suffix);
  void enter_token(uint32_t token, const std::string& text);
  void draw_tokens();

  struct Message {
    std::string text;
    bool error;
    Uint32 at;
  };

  ViewerOptions options_;
  std::vector<std::unique_ptr<Panel>> panels_;  // the windows (one, or a panel.cfg's)
  size_t current_ = 0;                           // the one shown
  int window_step_ = 0;                          // windows to step on at the next frame (the menu)
  Panel* panel_ = nullptr;                       // panels_[current_]
  std::vector<Layout> designs_;
  std::string panel_file_;
  std::optional<Carry> carry_;  // what a restarted viewer took over
  std::optional<Carry> held_;   // the values of panels being built, for the snapshot
  std::map<std::string, std::string> kept_copies_;  // gauge name -> the dead viewer's copy, until built
  bool started_ = false;        // the window is open and the frames run
  // Gauges were drawn without an update (built again, swapped in) and no
  // frame ran since: a failure switched on freezes what they show.
  bool drawn_unupdated_ = false;
  std::set<std::string> dead_;
  std::map<std::string, std::pair<int, int>> sizes_;
  std::map<std::string, std::string> loaded_;     // copy loaded -> gauge name
  std::map<std::string, std::string> originals_;  // gauge name -> its module file
  std::map<std::string, int> reloads_;
  std::map<std::string, std::string> current_copy_;  // gauge name -> the copy it runs from
  std::set<std::string> refused_;                    // gauges whose rebuilt file was refused
  std::map<std::string, WatchedFile> watched_;
  WatchedFile panel_watch_;
  PrivateCopies copies_;
  TokenContract contract_;
  std::map<uint32_t, TokenHistory> history_;
  std::map<uint32_t, double> pins_;
  std::map<uint32_t, std::vector<std::string>> failure_catalog_;
  std::deque<LoggedEvent> events_;
  uint64_t events_serial_ = 0;      // the latest line's serial
  uint64_t events_drawn_ = 0;       // the newest line's serial as the log was last drawn
  unsigned events_window_ = 0;      // the log's scrolling window (an ImGuiID), once drawn
  float event_row_h_ = 0;           // a line's height in the log, as last drawn
  uint64_t events_top_ = 0;         // the serial of the line at the top of the log's view, for the dump
  std::deque<Message> messages_;
  std::string last_error_;
  bool alert_is_panels_ = false;  // last_error_ says the panel file does not read or build
  std::string banner_;
  std::string banner_gauge_;  // the dead gauge the banner names, for its Reload button
  int banner_h_ = 46;
  Recorder recorder_;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  SDL_Rect uploaded_{0, 0, 0, 0};
  std::vector<raster::Rect> damage_;  // changed since the last upload
  bool full_upload_ = true;
  bool picture_dirty_ = true;
  bool imgui_ = false;
  std::unique_ptr<Cursors> cursors_;
  int window_w_ = 0, window_h_ = 0, screen_w_ = 0, screen_h_ = 0, sidebar_w_ = kSidebarWidth;
  Rect view_;
  std::map<std::string, Rect> widgets_;
  Rect windows_menu_;  // the Windows menu's header, as last drawn closed

  bool running_ = true;
  bool paused_ = false, step_ = false;
  double fps_ = 18;
  double rate_before_ = 18;              // as the rate field was taken up
  std::optional<double> rate_refused_;   // a rate typed there, outside the range
  std::deque<Uint32> fps_times_;  // of the frames of the last second run unpaused
  // Frames a second, as the last second's frames were spaced; in the first
  // half second of a run, the frames run so far.
  double measured_fps() const {
    if (fps_times_.size() < 2 || fps_times_.back() - fps_times_.front() < 500) return double(fps_times_.size());
    return double(fps_times_.size() - 1) * 1000.0 / double(fps_times_.back() - fps_times_.front());
  }
  uint64_t frame_count_ = 0;  // goes on from the dead viewer's after a restart
  uint64_t frames_here_ = 0;  // run by this viewer, for the dump
  uint64_t buttons_seen_[2] = {};  // button presses and releases, for the dump
  std::vector<std::string> tooltip_;  // the hovered area's details as last drawn, for the dump
  bool night_ = false;
  bool show_areas_ = false;
  bool close_menus_ = false;  // Esc came with a menu open: closed at the next frame
  bool fold_repeats_ = true;
  double zoom_ = 1, pan_x_ = 0, pan_y_ = 0;
  bool panning_ = false, space_held_ = false;
  int pan_from_x_ = 0, pan_from_y_ = 0;
  double pan_start_x_ = 0, pan_start_y_ = 0;
  bool button_down_ = false, over_view_ = false, imgui_hovered_ = false;
  float mouse_x_ = -1, mouse_y_ = -1;
  int px_ = -1, py_ = -1;
  Uint32 last_motion_ = 0;
  std::string title_, search_, event_filter_, open_path_, select_tab_, window_shot_;
  std::string recording_doing_;  // the pointer action under way while recording ("press X Y")
  int window_shot_wait_ = 0;
  std::vector<SDL_Event> held_keys_;  // keys for the next frame
  std::set<int> keys_down_;           // pressed in this frame's batch
  std::streamoff commands_read_ = 0;
};

}  // namespace viewer
