// The command channel: one command a line, appended to the --commands file:
// set T V, pin T [V], unpin T, fail K, repair K, night on|off, zoom Z [WX WY],
// fit, pan X Y, rate FPS, pause, resume, step [N], areas on|off, search TEXT,
// tab NAME, screenshot FILE, window-shot FILE, contact-sheet FILE, record FILE,
// record stop, reload GAUGE, open FILE, clear-events, dump FILE, quit.
#ifdef GAUGESET_HAVE_SDL
#include "tools/viewer/workbench.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "host/scenario/numbers.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "tools/isolation.h"
#include "tools/viewer/text.h"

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

namespace {

// A command's arguments that do not read: the command is refused whole.
struct BadArguments {
  std::string why;
};

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Numbers by the rules of scenarios, panel files and the command line.
uint32_t whole_argument(const std::string& text, const char* what) {
  std::string error;
  auto v = scenario::read_whole(text, what, 0, UINT32_MAX, error);
  if (!v) throw BadArguments{error};
  return uint32_t(*v);
}

double finite_argument(const std::string& text, const char* what) {
  std::string error;
  auto v = scenario::read_value(text, what, error);
  if (!v) throw BadArguments{error};
  if (!std::isfinite(*v)) throw BadArguments{std::string(what) + " \"" + text + "\" is not a finite number"};
  return *v;
}

// A finite number within lo to hi: one outside is refused, not clamped.
double ranged_argument(const std::string& text, const char* what, double lo, double hi) {
  const double v = finite_argument(text, what);
  if (v < lo || v > hi)
    throw BadArguments{std::string(what) + " " + text + " is outside " + scenario_number(lo) + " to " +
                       scenario_number(hi)};
  return v;
}

bool on_off(const std::vector<std::string>& w) {
  if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) throw BadArguments{"expected " + w[0] + " on|off"};
  return w[1] == "on";
}

}  // namespace

// A command with arguments missing, left over or not numbers is refused with a
// message naming it, and nothing of it is done.
void Workbench::command(const std::string& text) {
  // A script written with CRLF line ends reads as one written with LF.
  std::string line = text;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::vector<std::string> w = words_of(line);
  const std::string op = w.empty() ? std::string() : w[0];
  // The text after the command word: a file name, a search, a tab's name.
  auto rest = [&] {
    size_t a = line.find_first_not_of(" \t");
    a = a == std::string::npos ? std::string::npos : line.find_first_of(" \t", a);
    a = a == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", a);
    return a == std::string::npos ? std::string() : line.substr(a);
  };
  auto count = [&](size_t lo, size_t hi, const char* usage) {
    if (w.size() < lo + 1 || w.size() > hi + 1) throw BadArguments{std::string("expected ") + usage};
  };
  try {
    if (op == "set") {
      count(2, 2, "set TOKEN VALUE");
      const uint32_t t = whole_argument(w[1], "token");
      std::string error;
      auto v = scenario::read_token_value(t, w[2], "value", error);
      if (!v) throw BadArguments{error};
      set_token(t, *v);
    } else if (op == "pin") {
      count(1, 2, "pin TOKEN [VALUE]");
      const uint32_t t = whole_argument(w[1], "token");
      std::optional<double> v;
      if (w.size() == 3) {
        std::string error;
        v = scenario::read_token_value(t, w[2], "value", error);
        if (!v) throw BadArguments{error};
      }
      if (v) set_token(t, *v);
      pins_[t] = panel_ ? panel_->host().variables().get(t) : v.value_or(0);
    } else if (op == "unpin") {
      count(1, 1, "unpin TOKEN");
      pins_.erase(whole_argument(w[1], "token"));
    } else if (op == "fail" || op == "repair") {
      count(1, 1, op == "fail" ? "fail KEY" : "repair KEY");
      set_failure(whole_argument(w[1], "failure key"), op == "fail");
    } else if (op == "night") {
      set_night(on_off(w));
    } else if (op == "zoom") {
      if (w.size() != 2 && w.size() != 4) throw BadArguments{"expected zoom Z [X Y]"};
      const double z = ranged_argument(w[1], "zoom", kMinZoom, kMaxZoom);
      float x = view_.x + view_.w / 2, y = view_.y + view_.h / 2;
      if (w.size() == 4) x = float(finite_argument(w[2], "x")), y = float(finite_argument(w[3], "y"));
      // At a point, as the wheel zooms there; else about the view's centre.
      set_zoom(z, x, y, w.size() == 4);
    } else if (op == "fit") {
      count(0, 0, "fit");
      fit();
    } else if (op == "pan") {
      count(2, 2, "pan X Y");
      const double x = finite_argument(w[1], "x"), y = finite_argument(w[2], "y");
      pan_x_ = x, pan_y_ = y;
      clamp_pan();
    } else if (op == "rate") {
      count(1, 1, "rate FPS");
      fps_ = ranged_argument(w[1], "rate", kMinRate, kMaxRate);
    } else if (op == "pause" || op == "resume") {
      count(0, 0, op.c_str());
      paused_ = op == "pause";
    } else if (op == "step") {
      count(0, 1, "step [N]");
      // As many as --frames takes: a mistyped count must not stall the viewer for hours.
      long long n = 1;
      if (w.size() == 2) {
        std::string error;
        auto v = scenario::read_whole(w[1], "frame count", 1, 100000, error);
        if (!v) throw BadArguments{error};
        n = *v;
      }
      for (long long i = 0; i < n; ++i) sim_frame();
    } else if (op == "areas") {
      show_areas_ = on_off(w);
    } else if (op == "search") {
      search_ = rest();
    } else if (op == "tab") {
      const std::string name = rest();
      if (name != "Tokens" && name != "Events" && name != "Failures" && name != "Areas" && name != "Gauges")
        throw BadArguments{"expected tab Tokens|Events|Failures|Areas|Gauges"};
      select_tab_ = name;
    } else if (op == "screenshot") {
      screenshot(rest());
    } else if (op == "window-shot") {
      if (w.size() < 2) throw BadArguments{"expected window-shot FILE"};
      window_shot(rest());
    } else if (op == "contact-sheet") {
      write_contact_sheet(rest());
    } else if (op == "record") {
      std::string file = rest();
      if (file == "stop") recorder_stop();
      else if (recorder_.active()) throw BadArguments{"a recording is under way (to " + recorder_.path() + ")"};
      else toggle_record(file);
    } else if (op == "reload") {
      if (w.size() < 2) throw BadArguments{"expected reload GAUGE"};
      reload(rest());
    } else if (op == "open") {
      if (w.size() < 2) throw BadArguments{"expected open FILE"};
      open_panel(rest());
    } else if (op == "clear-events") {
      count(0, 0, "clear-events");
      events_.clear();
    } else if (op == "dump") {
      if (w.size() < 2) throw BadArguments{"expected dump FILE"};
      dump(rest());
    } else if (op == "quit") {
      count(0, 0, "quit");
      running_ = false;
    } else if (!op.empty()) {
      message("unknown command: " + line, true);
    }
  } catch (const BadArguments& bad) {
    message(line + ": " + bad.why, true);
  }
}

// The viewer's state as lines of words, written whole (for tests).
void Workbench::dump(const std::string& file) {
  std::ostringstream out;
  out << "window " << window_w_ << " " << window_h_ << "\n";
  out << "screen " << screen_w_ << " " << screen_h_ << "\n";
  out << "view " << view_.x << " " << view_.y << " " << view_.w << " " << view_.h << "\n";
  out << "zoom " << zoom_ << "\npan " << pan_x_ << " " << pan_y_ << "\n";
  out << "frame " << frame_count_ << "\nframes-here " << frames_here_ << "\npaused " << paused_ << "\nrate " << fps_ << "\nreached "
      << measured_fps() << "\n";
  out << "night " << night_ << "\nareas " << show_areas_ << "\n";
  out << "recording " << recorder_.active() << " " << recorder_.path() << "\n";
  out << "input " << imgui_hovered_ << " " << ImGui::IsAnyItemActive() << " " << over_view_ << " " << button_down_
      << " " << ImGui::GetIO().WantTextInput << "\n";
  out << "search " << search_ << "\n";
  out << "events-filter " << event_filter_ << "\n";
  out << "buttons " << buttons_seen_[0] << " " << buttons_seen_[1] << " at " << ImGui::GetIO().MousePos.x << " "
      << ImGui::GetIO().MousePos.y << "\n";
  out << "restarts " << (isolation::survival() ? isolation::survival()->restarts.load() : 0u) << "\n";
  if (!banner_.empty()) out << "banner " << banner_ << "\n";
  out << "status " << status_text(panel_ && px_ >= 0 ? panel_->hover() : host::panel::PanelHover{}) << "\n";
  if (panel_) {
    out << "panel " << panel_->design_layout().file << "\n";
    out << "showing " << current_ + 1 << " " << panels_.size() << "\n";
    // Each window's title and how many of its letters the font has no glyph
    // for (the font is there once the first frame was drawn; a dump may come
    // before it, as a child started again gives one).
    const ImFont* font = imgui_ && !ImGui::GetIO().Fonts->Fonts.empty() ? ImGui::GetIO().Fonts->Fonts[0] : nullptr;
    for (size_t i = 0; font && !font->Glyphs.empty() && i < panels_.size(); ++i) {
      const std::string& title = panels_[i]->layout().name;
      int lacking = 0;
      for (const char* at = title.c_str(); *at;) {
        unsigned int c = 0;
        at += ImTextCharFromUtf8(&c, at, nullptr);
        lacking += c != 0 && !font->FindGlyphNoFallback(ImWchar(c));
      }
      out << "title " << i + 1 << " lacks " << lacking << " " << title << "\n";
    }
    out << "picture " << panel_->layout().width << " " << panel_->layout().height << "\n";
    for (const PlacedGauge& g : panel_->gauges())
      out << "gauge " << g.name << " " << g.x << " " << g.y << " " << g.width << " " << g.height << " reloads "
          << reloads_[g.name] << "\n";
    // As the Gauges and Areas tabs say them, at 1x.
    for (size_t i = 0; i < panel_->gauges().size(); ++i) {
      const PlacedGauge& g = panel_->gauges()[i];
      out << "place " << g.name << " " << place_text(i) << "\n";
      if (const MouseRect* whole = g.gauge->mouse().parent(); whole && (whole->help_id || whole->cursor > 0))
        out << "area-whole " << g.name << " cursor " << whole->cursor << " help " << hex(whole->help_id) << " "
            << panel_->help_texts().describe(whole->help_id) << "\n";
      for (int a = 0; a < g.gauge->mouse().child_count(); ++a)
        out << "area " << g.name << " " << a << " " << area_text(i, a) << "\n";
    }
    for (const auto& [t, v] : panel_->host().variables().all())
      out << "token " << t << " " << scenario_number(panel_->host().variables().get(t)) << "\n";
    for (uint32_t t : contract_.all()) out << "inspected " << t << "\n";
    for (const GaugeTokens& g : contract_.gauges()) {
      out << "reads " << g.gauge;
      for (const TokenUse& u : g.tokens) out << " " << u.token;
      out << "\n";
    }
    for (uint32_t k : panel_->host().failures()) out << "failure " << k << "\n";
    for (const auto& [k, paths] : failure_catalog_) out << "failure-key " << k << " " << paths.size() << "\n";
    host::panel::PanelHover h = panel_->hover();
    out << "hover " << h.gauge << " " << h.cursor << " " << h.help_id << " " << h.help_text << "\n";
  }
  for (const auto& [t, v] : pins_) out << "pin " << t << " " << scenario_number(v) << "\n";
  for (const auto& d : dead_) out << "dead " << d << "\n";
  out << "events-top " << events_top_ << "\n";  // the serial of the line at the top of the log's view
  out << "events-newest " << events_serial_ << "\n";
  for (const LoggedEvent& e : events_)
    out << "event " << e.frame << " " << e.id << " " << e.value << " " << e.count << " " << e.source << "\n";
  for (const auto& m : messages_) out << (m.error ? "error " : "message ") << m.text << "\n";
  if (!last_error_.empty()) out << "alert " << last_error_ << "\n";  // the error shown above the tabs
  for (const auto& line : tooltip_) out << "tooltip " << line << "\n";
  for (const auto& [name, r] : widgets_) out << "widget " << name << " " << r.x << " " << r.y << " " << r.w << " " << r.h << "\n";
  // Written beside and moved into place, so a reader never sees half of it.
  std::string tmp = file + ".tmp";
  std::error_code ec;
  {
    std::ofstream f(tmp);
    f << out.str() << "end\n";
    f.close();
    if (!f) {
      fs::remove(tmp, ec);
      return message(file + ": cannot write the state", true);
    }
  }
  fs::rename(tmp, file, ec);
  if (ec) {
    fs::remove(tmp, ec);
    message(file + ": cannot write the state", true);
  }
}

}  // namespace viewer

#endif
