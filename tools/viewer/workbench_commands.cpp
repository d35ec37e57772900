// The command channel: one command a line, appended to the --commands file:
// set T V, pin T [V], unpin T, fail K, repair K, night on|off, zoom Z [WX WY],
// fit, pan X Y, rate FPS, pause, resume, step [N], areas on|off, search TEXT,
// tab NAME, screenshot FILE, window-shot FILE, contact-sheet FILE, record FILE,
// record stop, reload GAUGE, open FILE, clear-events, dump FILE, quit.
#ifdef GAUGESET_HAVE_SDL
#include "tools/viewer/workbench.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "imgui.h"
#include "tools/isolation.h"

namespace viewer {

namespace fs = std::filesystem;

void Workbench::follow_commands() {
  if (options_.commands_file.empty()) return;
  std::ifstream in(options_.commands_file, std::ios::binary);
  if (!in) return;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size <= commands_read_) return;
  in.seekg(commands_read_);
  std::string chunk(size_t(size - commands_read_), '\0');
  in.read(chunk.data(), std::streamsize(chunk.size()));
  // Whole lines in order, each counted as read once it ran. A window shot is
  // taken some frames later, so the lines after it wait for it: a script
  // written at once (window-shot, then quit) runs as it reads.
  size_t at = 0;
  for (size_t end; window_shot_.empty() && (end = chunk.find('\n', at)) != std::string::npos; at = end + 1) {
    commands_read_ += std::streamoff(end + 1 - at);
    command(chunk.substr(at, end - at));
  }
}

void Workbench::command(const std::string& line) {
  std::istringstream words(line);
  std::string op;
  words >> op;
  auto rest = [&] {
    std::string r;
    std::getline(words, r);
    size_t a = r.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : r.substr(a);
  };
  const float cx = view_.x + view_.w / 2, cy = view_.y + view_.h / 2;
  if (op == "set") {
    uint32_t t = 0;
    double v = 0;
    words >> t >> v;
    set_token(t, v);
  } else if (op == "pin") {
    uint32_t t = 0;
    words >> t;
    double v = panel_ ? panel_->host().variables().get(t) : 0;
    if (words >> v) set_token(t, v);
    pins_[t] = panel_ ? panel_->host().variables().get(t) : v;
  } else if (op == "unpin") {
    uint32_t t = 0;
    words >> t;
    pins_.erase(t);
  } else if (op == "fail" || op == "repair") {
    uint32_t k = 0;
    words >> k;
    set_failure(k, op == "fail");
  } else if (op == "night") {
    set_night(rest() == "on");
  } else if (op == "zoom") {
    double z = 1;
    float x = cx, y = cy;
    words >> z >> x >> y;
    set_zoom(z, x, y);
  } else if (op == "fit") {
    fit();
  } else if (op == "pan") {
    words >> pan_x_ >> pan_y_;
    clamp_pan();
  } else if (op == "rate") {
    words >> fps_;
    fps_ = std::clamp(fps_, 1.0, 240.0);
  } else if (op == "pause") {
    paused_ = true;
  } else if (op == "resume") {
    paused_ = false;
  } else if (op == "step") {
    int n = 1;
    words >> n;
    for (int i = 0; i < n; ++i) sim_frame();
  } else if (op == "areas") {
    show_areas_ = rest() == "on";
  } else if (op == "search") {
    search_ = rest();
  } else if (op == "tab") {
    select_tab_ = rest();
  } else if (op == "screenshot") {
    screenshot(rest());
  } else if (op == "window-shot") {
    window_shot(rest());
  } else if (op == "contact-sheet") {
    write_contact_sheet(rest());
  } else if (op == "record") {
    std::string file = rest();
    if (file == "stop") recorder_stop();
    else if (!recorder_.active()) toggle_record(file);
  } else if (op == "reload") {
    reload(rest());
  } else if (op == "open") {
    open_panel(rest());
  } else if (op == "clear-events") {
    events_.clear();
  } else if (op == "dump") {
    dump(rest());
  } else if (op == "quit") {
    running_ = false;
  } else if (!op.empty()) {
    message("unknown command: " + line, true);
  }
}

// The viewer's state as lines of words, written whole (for tests).
void Workbench::dump(const std::string& file) {
  std::ostringstream out;
  out << "window " << window_w_ << " " << window_h_ << "\n";
  out << "screen " << screen_w_ << " " << screen_h_ << "\n";
  out << "view " << view_.x << " " << view_.y << " " << view_.w << " " << view_.h << "\n";
  out << "zoom " << zoom_ << "\npan " << pan_x_ << " " << pan_y_ << "\n";
  out << "frame " << frame_count_ << "\npaused " << paused_ << "\nrate " << fps_ << "\nreached "
      << fps_times_.size() << "\n";
  out << "night " << night_ << "\nareas " << show_areas_ << "\n";
  out << "recording " << recorder_.active() << " " << recorder_.path() << "\n";
  out << "input " << imgui_hovered_ << " " << ImGui::IsAnyItemActive() << " " << over_view_ << " " << button_down_
      << " " << ImGui::GetIO().WantTextInput << "\n";
  out << "search " << search_ << "\n";
  out << "buttons " << buttons_seen_[0] << " " << buttons_seen_[1] << " at " << ImGui::GetIO().MousePos.x << " "
      << ImGui::GetIO().MousePos.y << "\n";
  out << "restarts " << (isolation::survival() ? isolation::survival()->restarts.load() : 0u) << "\n";
  if (!banner_.empty()) out << "banner " << banner_ << "\n";
  if (panel_) {
    out << "panel " << panel_->design_layout().file << "\n";
    out << "showing " << current_ + 1 << " " << panels_.size() << "\n";
    out << "picture " << panel_->layout().width << " " << panel_->layout().height << "\n";
    for (const PlacedGauge& g : panel_->gauges())
      out << "gauge " << g.name << " " << g.x << " " << g.y << " " << g.width << " " << g.height << " reloads "
          << reloads_[g.name] << "\n";
    for (const auto& [t, v] : panel_->host().variables().all())
      out << "token " << t << " " << scenario_number(panel_->host().variables().get(t)) << "\n";
    for (uint32_t t : contract_.all()) out << "inspected " << t << "\n";
    for (uint32_t k : panel_->host().failures()) out << "failure " << k << "\n";
    for (const auto& [k, paths] : failure_catalog_) out << "failure-key " << k << " " << paths.size() << "\n";
    host::panel::PanelHover h = panel_->hover();
    out << "hover " << h.gauge << " " << h.cursor << " " << h.help_id << " " << h.help_text << "\n";
  }
  for (const auto& [t, v] : pins_) out << "pin " << t << " " << scenario_number(v) << "\n";
  for (const auto& d : dead_) out << "dead " << d << "\n";
  for (const LoggedEvent& e : events_)
    out << "event " << e.frame << " " << e.id << " " << e.value << " " << e.count << " " << e.source << "\n";
  for (const auto& m : messages_) out << (m.error ? "error " : "message ") << m.text << "\n";
  for (const auto& line : tooltip_) out << "tooltip " << line << "\n";
  for (const auto& [name, r] : widgets_) out << "widget " << name << " " << r.x << " " << r.y << " " << r.w << " " << r.h << "\n";
  std::string tmp = file + ".tmp";
  {
    std::ofstream f(tmp);
    f << out.str() << "end\n";
  }
  std::error_code ec;
  fs::rename(tmp, file, ec);
}

}  // namespace viewer

#endif
