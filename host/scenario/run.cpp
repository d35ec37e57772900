// Scenario runner: places the script's module in a host with the sim model,
// or loads its panel (which brings a host and sim model of its own), drives
// frames and the pointer, and checks the expectations in order. The first
// failed expectation ends the run.
#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "host/contract.h"
#include "host/element_paths.h"
#include "host/gauge.h"
#include "host/host.h"
#include "host/loader.h"
#include "host/module.h"
#include "host/panel/panel.h"
#include "host/panel/panel_cfg.h"
#include "host/raster/raster.h"
#include "host/renderer.h"
#include "host/scenario/invariants.h"
#include "host/scenario/picture.h"
#include "host/watch.h"
#include "host/scenario/scenario.h"
#include "host/sim_model.h"
#include "host/read_file.h"

namespace fs = std::filesystem;

namespace scenario {

namespace {

constexpr int kMaxChildren = 256;
constexpr double kDefaultTolerance = 1e-9;  // relative, for values given without "within"

struct Failed {
  std::string message;
};
struct BadInput {
  std::string message;
};

// Whether a file is there; a name the system cannot look up (too long, a loop
// of symbolic links) is simply not there.
bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The shortest text that reads back as the same double, so that values a last
// bit apart print apart.
std::string format_number(double v) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string format_events(const std::vector<host::KeyEvent>& events, size_t from) {
  if (from >= events.size()) return "none";
  std::string s;
  for (size_t i = from; i < events.size(); ++i) {
    if (!s.empty()) s += ' ';
    s += std::to_string(events[i].id) + "=" + std::to_string(events[i].value);
  }
  return s;
}

std::string format_patterns(const std::vector<EventPattern>& events) {
  std::string s;
  for (const EventPattern& e : events) {
    if (!s.empty()) s += ' ';
    s += std::to_string(e.id);
    if (e.value) s += "=" + std::to_string(*e.value);
  }
  return s;
}

std::string hex(uint32_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

// Exact and the same on every target: the shortest text that reads back as v.
std::string exact(double v) {
  if (std::isnan(v)) return "nan";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string quoted(const std::string& text) {
  std::string s = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      s += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s + "\"";
}

// What an element shows, as one log entry.
std::string describe_state(const host::ElementView& v) {
  const ElementHeader* e = v.element;
  std::string s;
  switch (e->kind) {
    case kElementStatic: s = "static"; break;
    case kElementNeedle: s = "needle value=" + exact(v.value); break;
    case kElementIcon: s = "icon value=" + exact(v.value); break;
    case kElementString: s = "string value=" + exact(v.value) + " text=" + quoted(v.text); break;
    case kElementSlider: s = "slider x=" + exact(v.x_value) + " y=" + exact(v.y_value); break;
    case kElementSprite:
      s = "sprite x=" + exact(v.x_value) + " y=" + exact(v.y_value) + " rotation=" + exact(v.rotation);
      break;
    default: s = "kind " + std::to_string(e->kind); break;
  }
  return s + " flags=" + hex(e->image_flags, 1) + (v.drawn ? " drawn" : " not drawn");
}

const char* field_name(Field f) {
  switch (f) {
    case Field::X: return "x";
    case Field::Y: return "y";
    case Field::Rotation: return "rotation";
    default: return "value";
  }
}

class Runner {
 public:
  Runner(const Script& script, const Options& options, std::ostream& out, std::ostream& err)
      : script_(script), options_(options), out_(out), err_(err) {
    sim_.attach(host_);
    output_dir_ = options.output_dir.empty() ? fs::path(".") : fs::path(options.output_dir);
  }

  int run() {
    int code = kPassed;
    const Step* current = nullptr;
    result_.file = script_.file;
    for (const Step& step : script_.steps)
      if (is_expectation(step.op)) {
        expectation_of_[&step] = result_.expectations.size();
        result_.expectations.push_back({.line = step.line, .source = step.source});
      }
    try {
      prepare(current);
      for (const Step& step : script_.steps) {
        current = &step;
        host::watch_scenario_step(script_.file + ":" + std::to_string(step.line));
        log_ << script_.file << ":" << step.line << ": " << step.source << "\n";
        const std::vector<host::KeyEvent>* fired_on = &key_events();
        size_t before = fired_on->size();
        try {
          execute(step);
        } catch (...) {
          note_events(step, fired_on, before);
          log_changes();
          throw;
        }
        note_events(step, fired_on, before);
        log_changes();
        if (check_invariants_) invariants(step);
      }
      out_ << script_.file << ": passed (" << expectations_ << " expectations, " << frames_
           << " frames)\n";
    } catch (const Failed& f) {
      std::string text = script_.file + ":" + std::to_string(current->line) + ": " + f.message;
      err_ << text << "\n";
      log_ << "FAILED: " << text << "\n";
      code = kExpectationFailed;
      result_.line = current->line;
      result_.message = text;
    } catch (const BadInput& b) {
      std::string text = script_.file + ":" + std::to_string(current->line) + ": " + b.message;
      err_ << "gaugehost: " << text << "\n";
      log_ << "BAD INPUT: " << text << "\n";
      code = kBadInput;
      result_.line = current->line;
      result_.message = text;
    }
    if (code != kBadInput && (gauge_ || panel_)) warn_unused_inputs();
    if (code != kBadInput) warn_unused_references();
    if (gauge_)
      for (const std::string& p : gauge_->problems()) warn(p);
    for (const auto& window : windows_)
      for (const host::panel::PlacedGauge& g : window->gauges())
        for (const std::string& p : g.gauge->problems()) warn(g.name + ": " + p);
    write_log();
    result_.code = code;
    result_.frames = frames_;
    if (options_.result) *options_.result = std::move(result_);
    return code;
  }

 private:
  // A token the script (or its panel) sets that no gauge read, a failure key
  // no gauge lists: most likely a typo, so say so.
  void warn_unused_inputs() {
    std::vector<host::GivenInput> tokens, failures;
    std::vector<host::Host*> hosts{&host()};
    if (panel_) {
      hosts.clear();
      for (const auto& window : windows_) hosts.push_back(&window->host());
      // A panel.cfg's [gaugehost] values are every window's: named once.
      const host::panel::Layout& layout = windows_.front()->layout();
      for (const host::panel::TokenSetting& t : layout.tokens)
        if (t.line > 0)
          tokens.push_back({t.token, layout.where(t.line) + "set " + std::to_string(t.token) + "=" +
                                         format_number(t.value)});
    }
    for (const Step& step : script_.steps) {
      std::string where = script_.file + ":" + std::to_string(step.line) + ": " + step.source;
      if (step.op == Op::Set) tokens.push_back({step.number, where});
      if (step.op == Op::Fail) failures.push_back({step.number, where});
    }
    for (const std::string& w : host::unused_input_warnings(hosts, tokens, failures)) warn(w);
  }

  void warn(const std::string& text) {
    err_ << "gaugehost: warning: " << text << "\n";
    result_.warnings.push_back(text);
  }

  static bool is_expectation(Op op) {
    switch (op) {
      case Op::ExpectEvents: case Op::ExpectNoEvents: case Op::ExpectValue: case Op::ExpectText:
      case Op::ExpectHidden: case Op::ExpectShown: case Op::ExpectCursor: case Op::ExpectHelp:
      case Op::ExpectToken: case Op::ExpectPixel: case Op::ExpectPicture:
        return true;
      default:
        return false;
    }
  }

  // The key events a line fired, into the log and the result. A line that
  // loads a panel moves to the panel's events, of which none was fired before.
  void note_events(const Step& step, const std::vector<host::KeyEvent>* fired_on, size_t before) {
    if (&key_events() != fired_on) {
      fired_on = &key_events();
      before = 0;
    }
    const auto& events = *fired_on;
    for (size_t i = before; i < events.size(); ++i)
      result_.events.push_back({.line = step.line, .id = events[i].id, .value = events[i].value});
  }

  // The host the script acts on: the shown window's once a panel is loaded
  // (a panel.cfg's windows share its tokens and failures), else our own.
  host::Host& host() { return panel_ ? panel_->host() : host_; }
  // The key events fired so far: on a panel those of all its windows, in the
  // order they were fired.
  const std::vector<host::KeyEvent>& key_events() { return panel_ ? panel_events_ : host_.key_events(); }

  // ---- the log ------------------------------------------------------------------
  // What the line just run changed, below it: key events, tokens, element
  // states, sounds.
  void log_changes() {
    host::Host& h = host();
    // A panel's events take over from the runner's own host's: they count from their first.
    const auto& events = key_events();
    if (&events != events_host_ || events.size() < events_logged_) events_host_ = &events, events_logged_ = 0;
    for (; events_logged_ < events.size(); ++events_logged_)
      log_ << "  event " << events[events_logged_].id << "=" << events[events_logged_].value << "\n";
    for (const auto& [token, raw] : h.variables().all()) {
      double value = h.variables().get(token);
      auto it = tokens_.find(token);
      if (it != tokens_.end() && (it->second == value || (std::isnan(it->second) && std::isnan(value)))) continue;
      tokens_[token] = value;
      log_ << "  token " << token << " = "
           << (host::VariableStore::is_flag_word(token) ? hex(uint32_t(raw.flags), 1) : exact(value)) << "\n";
    }
    if (gauge_) log_states(*gauge_, "");
    for (const auto& window : windows_)
      for (const host::panel::PlacedGauge& g : window->gauges()) log_states(*g.gauge, g.name + ":");
    if (options_.sounds_started) {
      unsigned started = options_.sounds_started();
      for (; sounds_ < started; ++sounds_) log_ << "  sound " << sounds_ + 1 << " started\n";
    }
  }

  // The elements whose state changed, by path (root/0/1) in tree order.
  void log_states(host::Gauge& gauge, const std::string& prefix) {
    std::vector<int> indexes;  // child index at each depth below the root
    std::vector<int> next{0};  // the next child index at each depth
    for (const host::ElementView& v : gauge.element_values()) {
      const size_t depth = size_t(std::max(v.depth, 0));
      next.resize(depth + 1, 0);
      indexes.resize(depth);
      if (depth > 0) indexes[depth - 1] = next[depth]++;
      next.push_back(0);
      std::string path = prefix + "root";
      for (int i : indexes) path += "/" + std::to_string(i);
      std::string entry = describe_state(v);
      auto [it, fresh] = states_.emplace(path, entry);
      if (!fresh && it->second == entry) continue;
      it->second = entry;
      log_ << "  " << path << " " << entry << "\n";
    }
  }

  // Pointer input: panel pixels through the panel's routing, or the gauge's
  // shown pixels straight to its mouse list.
  void move(int x, int y) {
    if (panel_) {
      panel_->move(x, y);
      panel_x_ = x, panel_y_ = y;
    } else {
      gauge_->mouse().move(x, y);
    }
  }
  void press(int x, int y) {
    if (panel_) {
      panel_->press(x, y);
      panel_x_ = x, panel_y_ = y;
      held_ = true;
    } else {
      gauge_->mouse().press(x, y);
    }
  }
  void release(int x, int y) {
    if (panel_) {
      panel_->release(x, y);
      panel_x_ = x, panel_y_ = y;
      held_ = false;
    } else {
      gauge_->mouse().release(x, y);
    }
  }

  void execute(const Step& step) {
    switch (step.op) {
      case Op::Module: place(step); break;
      case Op::Panel: load_panel(); break;
      case Op::Set:
        host().variables().set(step.number, step.value);
        for (host::panel::Layout& l : layouts_) l.tokens.push_back({.line = 0, .token = step.number, .value = step.value});
        break;
      case Op::Frames:
        for (uint32_t i = 0; i < step.number; ++i) {
          if (panel_) {
            for (const auto& window : windows_) window->frame();  // the first steps the sim model
          } else {
            gauge_->cycle();
            sim_.step();
          }
          ++frames_;
        }
        break;
      case Op::Hover:
      case Op::Move: move(step.x, step.y); break;
      case Op::Press: press(step.x, step.y); break;
      case Op::Release: release(step.x, step.y); break;
      case Op::Click:
        press(step.x, step.y);
        release(step.x, step.y);
        break;
      case Op::Drag: {
        press(step.x, step.y);
        for (int i = 1; i <= step.steps; ++i) {
          double f = double(i) / step.steps;
          move(int(std::lround(step.x + (step.x2 - step.x) * f)),
               int(std::lround(step.y + (step.y2 - step.y) * f)));
        }
        release(step.x2, step.y2);
        break;
      }
      case Op::Fail: host().failures().insert(step.number); break;
      case Op::Repair: host().failures().erase(step.number); break;
      case Op::Clear: event_mark_ = key_events().size(); break;
      case Op::Snapshot: snapshot(step); break;
      case Op::CheckInvariants: start_invariants(); break;
      case Op::Window: show_window(int(step.number)); break;
      case Op::Night:
        night_ = step.number != 0;
        for (const auto& window : windows_) window->set_night(night_);
        host_.night = night_;
        break;
      case Op::ExpectPixel:
        if (!options_.pictures) {
          log_ << "  pixel not checked (no pictures)\n";
          break;
        }
        [[fallthrough]];
      case Op::ExpectPicture:
        if (!options_.pictures) {
          log_ << "  picture " << step.name << " not compared (no pictures)\n";
          break;
        }
        [[fallthrough]];
      default:
        ++expectations_;
        expect(step);
        break;
    }
  }

  std::string resolve(const std::string& name) const {
    bool is_path = name.find('/') != std::string::npos ||
                   (name.size() > 3 && (name.ends_with(".so") || name.ends_with(".gau")));
    if (is_path) {
      fs::path p(name);
      if (p.is_relative()) {
        fs::path beside = fs::path(script_.file).parent_path() / p;
        if (present(beside)) return beside.string();
      }
      return name;
    }
    if (options_.resolve_module) {
      std::string r = options_.resolve_module(name);
      if (!r.empty() && present(r)) return r;
    }
    for (const std::string& dir : options_.module_dirs)
      for (const char* ext : {".so", ".gau"}) {
        fs::path candidate = fs::path(dir) / (name + ext);
        if (present(candidate)) return candidate.string();
      }
    throw BadInput{"module \"" + name + "\" not found" +
                   (options_.module_dirs.empty() ? std::string()
                                                 : " in " + options_.module_dirs.front())};
  }

  void place(const Step& step) {
    std::string path = resolve(step.name);
    try {
      host::Module& module = host_.load(path);
      gauge_ = &host_.place(module, {.width = step.width, .height = step.height});
    } catch (const host::LoadError& e) {
      throw BadInput{e.what()};
    }
  }

  // "default" is the shipped default panel; anything else a layout file,
  // relative to the scenario's folder.
  std::string panel_path(const std::string& name) const {
    if (name == "default") {
      fs::path dir = options_.panels_dir;
      if (dir.empty()) {
        fs::path exe = host::loader::executable_path();
        dir = exe.empty() ? fs::path("panels") : exe.parent_path() / "panels";
      }
      return (dir / "default.panel").string();
    }
    fs::path p(name);
    if (p.is_relative()) p = fs::path(script_.file).parent_path() / p;
    return p.string();
  }

  // A panel scenario reads its layout before anything runs, so that an element
  // path naming a gauge the panel does not place is bad input from the start.
  void prepare(const Step*& current) {
    // Pictures without a renderer: refused before anything runs.
    if (options_.pictures && !host::renderer())
      for (const Step& step : script_.steps)
        if (step.op == Op::Snapshot || step.op == Op::ExpectPixel || step.op == Op::ExpectPicture) {
          current = &step;
          const char* what = step.op == Op::Snapshot ? "snapshot" : step.op == Op::ExpectPixel ? "expect pixel"
                                                                                                : "expect picture";
          throw BadInput{std::string(what) +
                         " needs the renderer, which the win32 build of gaugehost does not have "
                         "(play --no-pictures logs it instead)"};
        }
    for (const Step& step : script_.steps) {
      if (step.op != Op::Panel) continue;
      current = &step;
      read_windows(panel_path(step.name));
    }
    for (const Step& step : script_.steps) {
      if (step.op != Op::Window) continue;
      current = &step;
      if (!panel_cfg_)
        throw BadInput{"window " + std::to_string(step.number) +
                       ": the panel is a layout file, one window; windows are a panel.cfg's"};
      if (std::find(window_numbers_.begin(), window_numbers_.end(), int(step.number)) == window_numbers_.end())
        throw BadInput{"window " + std::to_string(step.number) + ": the panel.cfg has no [Window" +
                       two_digits(int(step.number)) + "] (it has " + window_list() + ")"};
    }
    probe_own_events(current);
    if (layouts_.empty()) return;
    for (const Step& step : script_.steps) {
      if (step.gauge.empty()) continue;
      bool placed = false;
      std::string names;
      for (const host::panel::Layout& layout : layouts_)
        for (const host::panel::GaugePlacement& g : layout.gauges) {
          placed = placed || g.name == step.gauge;
          names += (names.empty() ? "" : ", ") + g.name;
        }
      if (placed) continue;
      current = &step;
      throw BadInput{"element path \"" + step.path_text + "\": the panel places no gauge \"" + step.gauge +
                     "\" (" + (names.empty() ? std::string("it places none") : "it places " + names) + ")"};
    }
    current = nullptr;
  }

  // A module a panel names: a path holding a / is relative to the layout's
  // folder; a bare name is looked up as a scenario's module is.
  static std::string resolve_panel_module(const Options& options, const host::panel::Layout& layout,
                                          const std::string& name) {
    if (name.find('/') != std::string::npos) {
      fs::path p(name);
      if (p.is_relative()) p = fs::path(layout.file).parent_path() / p;
      return p.string();
    }
    if (options.resolve_module) {
      std::string r = options.resolve_module(name);
      if (!r.empty() && present(r)) return r;
    }
    for (const std::string& dir : options.module_dirs)
      for (const char* ext : {".so", ".gau"}) {
        fs::path candidate = fs::path(dir) / (name + ext);
        if (present(candidate)) return candidate.string();
      }
    int line = 0;
    for (const host::panel::GaugePlacement& g : layout.gauges)
      if (g.module == name) line = g.line;
    throw host::panel::PanelError(
        layout.where(line) + "module \"" + name + "\" not found" +
        (options.module_dirs.empty() ? std::string() : " in " + options.module_dirs.front()));
  }

  // The layout file's one panel, or a panel.cfg's windows with their numbers.
  void read_windows(const std::string& path) {
    std::vector<std::string> notes;
    try {
      layouts_ = host::panel::read_panel_file(path, {.gauges_dir = panel_cfg_gauges_dir(options_, path)}, &notes);
    } catch (const host::panel::PanelError& e) {
      throw BadInput{e.what()};
    }
    for (const std::string& note : notes) err_ << "gaugehost: note: " << note << "\n";
    panel_cfg_ = host::panel::is_panel_cfg(path);
    for (const host::panel::Layout& l : layouts_) window_numbers_.push_back(l.window);
  }

  static std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
  std::string window_list() const {
    std::string list;
    for (int n : window_numbers_) list += (list.empty() ? "" : ", ") + std::string("[Window") + two_digits(n) + "]";
    return list;
  }

  void load_panel() {
    // Values set before this line go in after the layout's, before the gauges
    // initialise; failures set before it carry over to the panel's host. The
    // windows of a panel.cfg show one aircraft: the first window's tokens,
    // failures and sim model.
    for (host::panel::Layout& l : layouts_) {
      host::panel::PanelOptions panel_options;
      auto layout = std::make_shared<const host::panel::Layout>(l);  // the lines, for messages
      panel_options.resolve = [&options = options_, layout](const std::string& module) {
        return resolve_panel_module(options, *layout, module);
      };
      if (!windows_.empty()) panel_options.shares_tokens_with = windows_.front().get();
      try {
        windows_.push_back(std::make_unique<host::panel::Panel>(std::move(l), std::move(panel_options)));
      } catch (const host::panel::PanelError& e) {
        throw BadInput{e.what()};
      }
      // Every window's key events, in the order they are fired.
      host::Host& h = windows_.back()->host();
      h.on_key_event = [this, &h, next = std::move(h.on_key_event)](uint32_t id, uint32_t value) {
        panel_events_.push_back(h.key_events().back());
        if (next) next(id, value);
      };
    }
    layouts_.clear();
    panel_ = windows_.front().get();
    panel_->host().failures() = host_.failures();
    for (const auto& window : windows_) window->set_night(night_);
    event_mark_ = 0;  // no gauge ran before, so no event was fired
  }

  // `window N`: the pointer leaves the window shown (a press held there is
  // released where it was), and pointer commands, cursors, help and pictures
  // act on window N from here on.
  void show_window(int number) {
    auto at = std::find(window_numbers_.begin(), window_numbers_.end(), number);
    if (at == window_numbers_.end() || !panel_) return;  // checked in prepare()
    host::panel::Panel* next = windows_[size_t(at - window_numbers_.begin())].get();
    if (next == panel_) return;
    if (held_) panel_->release(panel_x_, panel_y_);
    held_ = false;
    panel_->move(-1, -1);
    panel_x_ = panel_y_ = -1;
    panel_ = next;
  }

  // The gauge an element path names: the module's, or a window's by name.
  host::Gauge* gauge_of(const Step& step) const {
    if (!panel_) return gauge_;
    for (const auto& window : windows_)
      if (const host::panel::PlacedGauge* g = window->find(step.gauge)) return g->gauge;
    throw BadInput{"the panel places no gauge \"" + step.gauge + "\""};  // checked in prepare()
  }

  ElementHeader* element(const Step& step) const {
    ElementHeader* e = gauge_of(step)->root();
    std::string walked = (step.gauge.empty() ? "" : step.gauge + ":") + "root";
    for (int index : step.path) {
      int count = 0;
      if (e->children)
        while (count < kMaxChildren && e->children[count]) ++count;
      if (index >= count)
        throw BadInput{"no element " + walked + "/" + std::to_string(index) + ": " + walked + " has " +
                       std::to_string(count) + (count == 1 ? " child" : " children")};
      e = e->children[index];
      walked += '/';
      walked += std::to_string(index);
    }
    return e;
  }

  host::ElementView view(const Step& step) const {
    ElementHeader* e = element(step);
    for (const host::ElementView& v : gauge_of(step)->element_values())
      if (v.element == e) return v;
    host::ElementView none;
    none.element = e;
    return none;
  }

  // The fields an element's kind holds, as `expect value` names them.
  static std::string fields_of(const ElementHeader* e) {
    switch (e->kind) {
      case kElementNeedle: case kElementString: case kElementIcon: return "value";
      case kElementSlider: return "x, y";
      case kElementSprite: return "x, y, rotation";
      default: return "";
    }
  }
  static std::string kind_of(const ElementHeader* e) {
    switch (e->kind) {
      case kElementNeedle: return "a needle";
      case kElementString: return "a string";
      case kElementIcon: return "an icon";
      case kElementSlider: return "a slider";
      case kElementSprite: return "a sprite";
      case kElementStatic: return "a static image";
      default: return "an element of kind " + std::to_string(e->kind);
    }
  }

  static Field default_field(const ElementHeader* e) {
    if (e->kind == kElementSlider) {
      auto* s = reinterpret_cast<const SliderElement*>(e);
      return (s->y_source.token != 0 || s->y_callback) ? Field::Y : Field::X;
    }
    if (e->kind == kElementSprite) return Field::Rotation;
    return Field::Value;
  }

  // Records an expectation's outcome for the report; a failed one ends the
  // run with `message` ("expected EXPECTED, got GOT" unless given).
  void outcome(const Step& step, bool ok, const std::string& expected, const std::string& got,
               const std::string& message = "") {
    if (auto it = expectation_of_.find(&step); it != expectation_of_.end()) {
      ExpectationResult& r = result_.expectations[it->second];
      r.expected = expected;
      r.got = got;
      r.status = ok ? ExpectationResult::Status::Passed : ExpectationResult::Status::Failed;
    }
    if (!ok) throw Failed{message.empty() ? "expected " + expected + ", got " + got : message};
  }

  void check_number(const Step& step, const std::string& what, double actual) {
    double tolerance = step.has_within ? step.within
                                       : kDefaultTolerance * std::max(1.0, std::fabs(step.value));
    // nan and the infinities hold only as themselves, whatever the tolerance.
    bool finite = std::isfinite(actual) && std::isfinite(step.value);
    bool passed = finite ? std::fabs(actual - step.value) <= tolerance
                         : actual == step.value || (std::isnan(actual) && std::isnan(step.value));
    outcome(step, passed,
            what + " = " + format_number(step.value) +
                (step.has_within ? " within " + format_number(step.within) : std::string()),
            format_number(actual));
  }

  void expect(const Step& step) {
    const auto& events = key_events();
    switch (step.op) {
      case Op::ExpectEvents: {
        size_t from = event_mark_;
        event_mark_ = events.size();
        bool same = events.size() - from == step.events.size();
        for (size_t i = 0; same && i < step.events.size(); ++i) {
          const host::KeyEvent& e = events[from + i];
          same = e.id == step.events[i].id && (!step.events[i].value || e.value == *step.events[i].value);
        }
        outcome(step, same, "events " + format_patterns(step.events), format_events(events, from));
        break;
      }
      case Op::ExpectNoEvents: {
        size_t from = event_mark_;
        event_mark_ = events.size();
        outcome(step, events.size() == from, "no events", format_events(events, from));
        break;
      }
      case Op::ExpectValue: {
        host::ElementView v = view(step);
        Field f = step.field == Field::Default ? default_field(v.element) : step.field;
        const std::string fields = fields_of(v.element);
        if ((", " + fields + ",").find(", " + std::string(field_name(f)) + ",") == std::string::npos)
          throw BadInput{"expect value " + step.path_text + " " + field_name(f) + ": " + kind_of(v.element) +
                         (fields.empty() ? " has no values to expect" : " has no " + std::string(field_name(f)) +
                                                                            " (its fields: " + fields + ")")};
        double actual = f == Field::X ? v.x_value : f == Field::Y ? v.y_value
                        : f == Field::Rotation ? v.rotation : v.value;
        check_number(step, std::string(field_name(f)) + " of " + step.path_text, actual);
        break;
      }
      case Op::ExpectText: {
        host::ElementView v = view(step);
        outcome(step, v.text == step.name, "text of " + step.path_text + " = \"" + step.name + "\"",
                "\"" + v.text + "\"");
        break;
      }
      case Op::ExpectHidden:
      case Op::ExpectShown: {
        bool hidden = (element(step)->image_flags & kImageHidden) != 0;
        bool want = step.op == Op::ExpectHidden;
        std::string expected = step.path_text + (want ? " hidden" : " shown");
        std::string got = hidden ? "hidden" : "shown";
        outcome(step, hidden == want, expected, got, "expected " + expected + ", it is " + got);
        break;
      }
      case Op::ExpectCursor: {
        host::HoverInfo h = hover();
        outcome(step, h.cursor == int32_t(step.value),
                "cursor " + std::to_string(int32_t(step.value)) + " at " + pointer(),
                h.cursor == -1 ? std::string("none") : std::to_string(h.cursor));
        break;
      }
      case Op::ExpectHelp: {
        host::HoverInfo h = hover();
        outcome(step, h.help_id == step.number,
                "help " + (step.number ? hex(step.number, 4) : "none") + " at " + pointer(),
                h.help_id ? hex(h.help_id, 4) : "none");
        break;
      }
      case Op::ExpectToken:
        check_number(step, "token " + std::to_string(step.number), host().variables().get(step.number));
        break;
      case Op::ExpectPixel: {
        const raster::Image& p = panel_ ? panel_->compose() : gauge_->picture();
        std::string at = "pixel (" + std::to_string(step.x) + "," + std::to_string(step.y) + ")";
        int tolerance = step.has_within ? int(step.within) : 0;
        std::string expected = step.clear_pixel ? at + " clear"
                                                : at + " = " + hex(step.rgb, 6) +
                                                      (step.has_within ? " within " + std::to_string(tolerance)
                                                                       : std::string());
        if (step.x < 0 || step.y < 0 || step.x >= p.width || step.y >= p.height)
          // A point off the picture is a mistake in the script, not a failed expectation.
          throw BadInput{at + " is outside the picture, which is " + std::to_string(p.width) + " x " +
                         std::to_string(p.height) + (p.empty() ? " (no frame drawn yet)" : "")};
        uint32_t px = p.at(step.x, step.y);
        uint32_t alpha = px >> 24;
        std::string got = alpha == 0 ? std::string("clear")
                                     : hex(px & 0xFFFFFF, 6) + (alpha == 255 ? "" : " alpha " + std::to_string(alpha));
        if (step.clear_pixel) {
          outcome(step, alpha == 0, expected, got);
          break;
        }
        bool ok = alpha == 255;
        for (int shift = 0; ok && shift <= 16; shift += 8) {
          int a = int(px >> shift & 0xFF), b = int(step.rgb >> shift & 0xFF);
          ok = std::abs(a - b) <= tolerance;
        }
        outcome(step, ok, expected, got);
        break;
      }
      case Op::ExpectPicture: expect_picture(step); break;
      default: break;
    }
  }

  // What the pointer is over: the gauge's areas, or on a panel those of the
  // gauge the panel routes the pointer to.
  host::HoverInfo hover() const {
    if (!panel_) return gauge_->mouse().hover();
    host::panel::PanelHover p = panel_->hover();
    host::HoverInfo h;
    h.over_gauge = p.gauge >= 0;
    h.cursor = p.cursor;
    h.help_id = p.help_id;
    return h;
  }

  std::string pointer() const {
    if (!panel_)
      return "(" + std::to_string(gauge_->mouse().pointer_x()) + "," +
             std::to_string(gauge_->mouse().pointer_y()) + ")";
    std::string at = "(" + std::to_string(panel_x_) + "," + std::to_string(panel_y_) + ")";
    int index = panel_->hover().gauge;
    return at + (index < 0 ? " over no gauge" : " over " + panel_->gauges()[index].name);
  }

  void snapshot(const Step& step) {
    if (!options_.pictures) {
      log_ << "  snapshot " << step.name << " (not written)\n";
      return;
    }
    // Nothing drawn yet: plot without an update.
    if (panel_) {
      for (host::panel::PlacedGauge& g : panel_->gauges())
        if (g.gauge->picture().empty()) g.gauge->draw();
    } else if (gauge_->picture().empty()) {
      gauge_->draw();
    }
    const raster::Image& picture = panel_ ? panel_->compose() : gauge_->picture();
    std::error_code ec;
    fs::create_directories(output_dir_, ec);
    fs::path file = output_dir_ / (step.name + ".png");
    std::string error;
    const host::Renderer* renderer = host::renderer();
    if (!renderer || !renderer->write_png(file.string(), picture, error))
      throw BadInput{"snapshot " + file.string() + ": " + error};
    log_ << "  wrote " << file.string() << "\n";
    snapshots_[step.name] = file.string();
    result_.snapshots.push_back({.line = step.line, .name = step.name, .file = file.string()});
  }

  // ---- golden pictures ------------------------------------------------------
  // The references of scenario DIR/STEM.scn are DIR/STEM/NAME.png.
  fs::path reference_dir() const {
    fs::path f(script_.file);
    return f.parent_path() / f.stem();
  }

  void write_reference(const std::string& snapshot, const fs::path& reference) {
    std::error_code ec;
    fs::create_directories(reference.parent_path(), ec);
    if (!fs::copy_file(snapshot, reference, fs::copy_options::overwrite_existing, ec))
      throw BadInput{"cannot write the reference " + reference.string() + ": " + ec.message()};
    log_ << "  wrote " << reference.string() << "\n";
    out_ << "gaugehost: updated " << reference.string() << "\n";
  }

  // The latest snapshot NAME (parse() makes sure a snapshot line comes first)
  // against its reference, within picture_tolerance(). On a mismatch a diff
  // picture is written beside the snapshot: NAME.diff.png.
  void expect_picture(const Step& step) {
    const host::Renderer* renderer = host::renderer();
    if (!renderer || !renderer->read_png || !renderer->write_png)
      throw BadInput{"expect picture: no renderer is linked to read pictures"};
    auto snapshot = snapshots_.find(step.name);
    if (snapshot == snapshots_.end()) throw BadInput{"expect picture " + step.name + ": no snapshot taken yet"};
    fs::path reference = reference_dir() / (step.name + ".png");
    std::string expected = "picture " + step.name + " to match " + reference.string();
    raster::Image got, want;
    std::string error;
    if (!renderer->read_png(snapshot->second, got, error))
      throw BadInput{"snapshot " + snapshot->second + ": " + error};
    std::error_code ec;
    if (!fs::exists(reference, ec)) {
      if (options_.update_references) {
        write_reference(snapshot->second, reference);
        return outcome(step, true, expected, "no reference: written");
      }
      return outcome(step, false, expected, "no reference (gaugehost play --update writes it)");
    }
    if (!renderer->read_png(reference.string(), want, error)) {
      if (options_.update_references) {
        write_reference(snapshot->second, reference);
        return outcome(step, true, expected, "an unreadable reference: rewritten");
      }
      return outcome(step, false, expected, "a reference that cannot be read: " + error);
    }
    const PictureTolerance tolerance = picture_tolerance();
    PictureDiff diff = compare_pictures(got, want, tolerance);
    if (diff.matches(tolerance))
      return outcome(step, true, expected,
                     diff.differing == 0 && diff.largest <= tolerance.levels
                         ? "a match"
                         : "a match within the tolerance (" + std::to_string(diff.differing) + " pixels beyond " +
                               std::to_string(tolerance.levels) + " levels)");
    if (options_.update_references) {
      write_reference(snapshot->second, reference);
      return outcome(step, true, expected, "a mismatch: rewritten");
    }
    fs::path marked = fs::path(snapshot->second).replace_extension(".diff.png");
    std::string how = diff.same_size
                          ? std::to_string(diff.differing) + " pixels differing by up to " +
                                std::to_string(diff.largest) + " levels (the tolerance is " +
                                std::to_string(tolerance.levels) + " levels on " + std::to_string(tolerance.pixels) +
                                " pixels)"
                          : "a " + std::to_string(got.width) + " x " + std::to_string(got.height) +
                                " picture, the reference is " + std::to_string(want.width) + " x " +
                                std::to_string(want.height);
    if (renderer->write_png(marked.string(), diff.marked, error))
      how += "; diff: " + marked.string();
    else
      how += "; the diff cannot be written: " + error;
    outcome(step, false, expected, how);
  }

  // Every reference in the scenario's folder that no `expect picture` names.
  void warn_unused_references() {
    std::error_code ec;
    fs::path dir = reference_dir();
    if (!fs::is_directory(dir, ec)) return;
    std::set<std::string> used;
    for (const Step& step : script_.steps)
      if (step.op == Op::ExpectPicture) used.insert(step.name + ".png");
    std::vector<std::string> unused;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
      if (e.path().extension() == ".png" && !used.count(e.path().filename().string()))
        unused.push_back(e.path().string());
    std::sort(unused.begin(), unused.end());
    for (const std::string& file : unused)
      warn(file + ": a reference no scenario uses (" + script_.file + " has no \"expect picture " +
           fs::path(file).stem().string() + "\")");
  }

  // ---- invariants -------------------------------------------------------------
  // With `check invariants` anywhere in the script, the key events each module
  // may fire are found first, in a host of their own, before the run loads
  // anything (the probe's module state goes with its host).
  void probe_own_events(const Step*& current) {
    auto check = std::find_if(script_.steps.begin(), script_.steps.end(),
                              [](const Step& s) { return s.op == Op::CheckInvariants; });
    if (check == script_.steps.end()) return;
    current = &*check;
    if (options_.own_key_events) {
      own_events_ = *options_.own_key_events;
      return;
    }
    std::vector<std::string> paths;
    for (const Step& step : script_.steps)
      if (step.op == Op::Module) paths.push_back(resolve(step.name));
    try {
      for (const host::panel::Layout& layout : layouts_)
        for (const host::panel::GaugePlacement& g : layout.gauges)
          paths.push_back(resolve_panel_module(options_, layout, g.module));
    } catch (const host::panel::PanelError& e) {
      throw BadInput{e.what()};
    }
    for (const std::string& path : paths) {
      try {
        std::set<uint32_t> own = own_key_events(path);
        own_events_.insert(own.begin(), own.end());
      } catch (const host::LoadError& e) {
        throw BadInput{e.what()};
      }
    }
  }

  void start_invariants() {
    check_invariants_ = true;
    invariant_host_ = &key_events();
    invariant_mark_ = key_events().size();
  }

  void broken(const Violation& v) {
    result_.invariant = v.id;
    throw Failed{"invariant broken: " + v.message};
  }

  // After every step from `check invariants` on: the elements of every gauge
  // placed so far, and the key events fired since the last check.
  void invariants(const Step&) {
    std::vector<std::pair<host::Gauge*, std::string>> gauges;
    for (const auto& window : windows_)
      for (const host::panel::PlacedGauge& g : window->gauges()) gauges.push_back({g.gauge, g.name + ":"});
    if (gauge_)
      gauges.push_back({gauge_, ""});
    for (auto& [gauge, prefix] : gauges) {
      auto& paths = paths_[gauge];
      if (paths.empty())
        for (const host::ElementPath& p : host::element_paths(gauge->root())) paths[p.element] = p.path;
      if (auto v = check_elements(*gauge, prefix, paths)) broken(*v);
    }
    if (invariant_host_ != &key_events()) {  // the panel's events, of which none was fired before
      invariant_host_ = &key_events();
      invariant_mark_ = 0;
    }
    const auto& events = key_events();
    for (; invariant_mark_ < events.size(); ++invariant_mark_)
      if (auto v = check_event(events[invariant_mark_], own_events_)) broken(*v);
  }

  void write_log() {
    if (!options_.write_log || options_.output_dir.empty()) return;
    std::error_code ec;
    fs::create_directories(output_dir_, ec);
    fs::path file = output_dir_ / (fs::path(script_.file).stem().string() + ".log");
    std::ofstream out(file, std::ios::binary);  // the same bytes on every target
    out << log_.str();
    if (!out) err_ << "gaugehost: warning: cannot write " << file.string() << "\n";
  }

  const Script& script_;
  const Options& options_;
  std::ostream& out_;
  std::ostream& err_;
  host::Host host_;
  host::SimModel sim_;
  host::Gauge* gauge_ = nullptr;               // a module scenario's gauge
  // A panel scenario's layouts (a panel.cfg's windows, or the layout file's
  // one) until the panel loads, and the windows' numbers.
  std::vector<host::panel::Layout> layouts_;
  std::vector<int> window_numbers_;
  bool panel_cfg_ = false;
  // Fired in any window, in order; declared first so that it outlives the
  // windows, whose gauges' kill routines may still fire events.
  std::vector<host::KeyEvent> panel_events_;
  std::vector<std::unique_ptr<host::panel::Panel>> windows_;  // the first with the host and sim model
  host::panel::Panel* panel_ = nullptr;        // the window shown
  int panel_x_ = -1, panel_y_ = -1;            // the pointer on the panel
  bool held_ = false;                          // a press on it not yet released
  fs::path output_dir_;
  size_t event_mark_ = 0;
  const std::vector<host::KeyEvent>* events_host_ = nullptr;  // the events the log has followed
  size_t events_logged_ = 0;
  std::map<uint32_t, double> tokens_;        // as last logged
  std::map<std::string, std::string> states_;  // element path -> entry last logged
  unsigned sounds_ = 0;                      // sounds started, as last logged
  int expectations_ = 0;
  long long frames_ = 0;
  std::ostringstream log_;
  Result result_;
  std::map<const Step*, size_t> expectation_of_;  // index into result_.expectations
  std::map<std::string, std::string> snapshots_;  // snapshot name -> the file last written
  bool check_invariants_ = false;
  std::set<uint32_t> own_events_;              // every placed module's own key events
  const std::vector<host::KeyEvent>* invariant_host_ = nullptr;  // the events checked
  size_t invariant_mark_ = 0;                  // events checked so far
  std::map<host::Gauge*, std::map<const ElementHeader*, std::string>> paths_;
  bool night_ = false;
};

}  // namespace

std::string panel_cfg_gauges_dir(const Options& options, const std::string& panel_cfg) {
  if (!options.gauges_dir.empty()) return options.gauges_dir;
  if (!options.module_dirs.empty()) return options.module_dirs.front();
  return fs::path(panel_cfg).parent_path().string();
}

int run_text(const std::string& file, const std::string& text, const Options& options) {
  std::ostream& out = options.out ? *options.out : std::cout;
  std::ostream& err = options.err ? *options.err : std::cerr;
  Script script;
  ParseError error;
  if (!parse(file, text, script, error)) {
    err << "gaugehost: " << error.what() << "\n";
    if (options.result) *options.result = {.file = file, .code = kBadInput, .line = error.line, .message = error.what()};
    return kBadInput;
  }
  Runner runner(script, options, out, err);
  return runner.run();
}

int run_file(const std::string& path, const Options& options) {
  std::ostream& err = options.err ? *options.err : std::cerr;
  std::string text;
  std::string why = host::read_whole_file(path, kMaxScenarioBytes, {"a scenario", "cannot read the scenario"}, text);
  if (!why.empty()) {
    err << "gaugehost: " << path << ": " << why << "\n";
    if (options.result) *options.result = {.file = path, .code = kBadInput, .message = path + ": " + why};
    return kBadInput;
  }
  return run_text(path, text, options);
}

}  // namespace scenario
