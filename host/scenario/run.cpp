// Scenario runner: places the script's module in a host with the sim model,
// or loads its panel (which brings a host and sim model of its own), drives
// frames and the pointer, and checks the expectations in order. The first
// failed expectation ends the run.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"
#include "host/panel/panel.h"
#include "host/raster/raster.h"
#include "host/renderer.h"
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
    try {
      prepare(current);
      for (const Step& step : script_.steps) {
        current = &step;
        host::watch_scenario_step(script_.file + ":" + std::to_string(step.line));
        log_ << script_.file << ":" << step.line << ": " << step.source << "\n";
        // The events of the host the step ran on: the panel's from its line on.
        const host::Host* before_host = &host();
        size_t before = host().key_events().size();
        execute(step);
        if (&host() != before_host) before = 0;
        const auto& events = host().key_events();
        for (size_t i = before; i < events.size(); ++i)
          log_ << "  event " << events[i].id << "=" << events[i].value << "\n";
      }
      out_ << script_.file << ": passed (" << expectations_ << " expectations, " << frames_
           << " frames)\n";
    } catch (const Failed& f) {
      std::string text = script_.file + ":" + std::to_string(current->line) + ": " + f.message;
      err_ << text << "\n";
      log_ << "FAILED: " << text << "\n";
      code = kExpectationFailed;
    } catch (const BadInput& b) {
      std::string text = script_.file + ":" + std::to_string(current->line) + ": " + b.message;
      err_ << "gaugehost: " << text << "\n";
      log_ << "BAD INPUT: " << text << "\n";
      code = kBadInput;
    }
    if (gauge_)
      for (const std::string& p : gauge_->problems()) err_ << "gaugehost: warning: " << p << "\n";
    if (panel_)
      for (const host::panel::PlacedGauge& g : panel_->gauges())
        for (const std::string& p : g.gauge->problems())
          err_ << "gaugehost: warning: " << g.name << ": " << p << "\n";
    write_log();
    return code;
  }

 private:
  // The host the script acts on: the panel's once it is loaded, else our own.
  host::Host& host() { return panel_ ? panel_->host() : host_; }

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
    } else {
      gauge_->mouse().press(x, y);
    }
  }
  void release(int x, int y) {
    if (panel_) {
      panel_->release(x, y);
      panel_x_ = x, panel_y_ = y;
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
        if (layout_) layout_->tokens.push_back({.line = 0, .token = step.number, .value = step.value});
        break;
      case Op::Frames:
        for (uint32_t i = 0; i < step.number; ++i) {
          if (panel_) {
            panel_->frame();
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
      case Op::Clear: event_mark_ = host().key_events().size(); break;
      case Op::Snapshot: snapshot(step); break;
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
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        dir = ec ? fs::path("panels") : exe.parent_path() / "panels";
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
    for (const Step& step : script_.steps) {
      if (step.op != Op::Panel) continue;
      current = &step;
      try {
        layout_ = host::panel::read_layout(panel_path(step.name));
      } catch (const host::panel::PanelError& e) {
        throw BadInput{e.what()};
      }
    }
    if (!layout_) return;
    for (const Step& step : script_.steps) {
      if (step.gauge.empty()) continue;
      bool placed = false;
      std::string names;
      for (const host::panel::GaugePlacement& g : layout_->gauges) {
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

  void load_panel() {
    // Values set before this line go in after the layout's, before the gauges
    // initialise; failures set before it carry over to the panel's host.
    host::panel::PanelOptions panel_options;
    auto layout = std::make_shared<const host::panel::Layout>(*layout_);  // the lines, for messages
    panel_options.resolve = [&options = options_, layout](const std::string& module) {
      return resolve_panel_module(options, *layout, module);
    };
    try {
      panel_ = std::make_unique<host::panel::Panel>(std::move(*layout_), std::move(panel_options));
    } catch (const host::panel::PanelError& e) {
      throw BadInput{e.what()};
    }
    layout_.reset();
    panel_->host().failures() = host_.failures();
    event_mark_ = 0;  // no gauge ran before, so no event was fired
  }

  // The gauge an element path names: the module's, or the panel's by name.
  host::Gauge* gauge_of(const Step& step) const {
    if (!panel_) return gauge_;
    const host::panel::PlacedGauge* g = panel_->find(step.gauge);
    if (!g) throw BadInput{"the panel places no gauge \"" + step.gauge + "\""};  // checked in prepare()
    return g->gauge;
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

  static Field default_field(const ElementHeader* e) {
    if (e->kind == kElementSlider) {
      auto* s = reinterpret_cast<const SliderElement*>(e);
      return (s->y_source.token != 0 || s->y_callback) ? Field::Y : Field::X;
    }
    if (e->kind == kElementSprite) return Field::Rotation;
    return Field::Value;
  }

  void check_number(const Step& step, const std::string& what, double actual) {
    double tolerance = step.has_within ? step.within
                                       : kDefaultTolerance * std::max(1.0, std::fabs(step.value));
    // nan and the infinities hold only as themselves, whatever the tolerance.
    bool finite = std::isfinite(actual) && std::isfinite(step.value);
    if (finite ? std::fabs(actual - step.value) <= tolerance
               : actual == step.value || (std::isnan(actual) && std::isnan(step.value)))
      return;
    throw Failed{"expected " + what + " = " + format_number(step.value) +
                 (step.has_within ? " within " + format_number(step.within) : std::string()) +
                 ", got " + format_number(actual)};
  }

  void expect(const Step& step) {
    const auto& events = host().key_events();
    switch (step.op) {
      case Op::ExpectEvents: {
        size_t from = event_mark_;
        event_mark_ = events.size();
        bool same = events.size() - from == step.events.size();
        for (size_t i = 0; same && i < step.events.size(); ++i) {
          const host::KeyEvent& e = events[from + i];
          same = e.id == step.events[i].id && (!step.events[i].value || e.value == *step.events[i].value);
        }
        if (!same)
          throw Failed{"expected events " + format_patterns(step.events) + ", got " +
                       format_events(events, from)};
        break;
      }
      case Op::ExpectNoEvents: {
        size_t from = event_mark_;
        event_mark_ = events.size();
        if (events.size() != from) throw Failed{"expected no events, got " + format_events(events, from)};
        break;
      }
      case Op::ExpectValue: {
        host::ElementView v = view(step);
        Field f = step.field == Field::Default ? default_field(v.element) : step.field;
        double actual = f == Field::X ? v.x_value : f == Field::Y ? v.y_value
                        : f == Field::Rotation ? v.rotation : v.value;
        check_number(step, std::string(field_name(f)) + " of " + step.path_text, actual);
        break;
      }
      case Op::ExpectText: {
        host::ElementView v = view(step);
        if (v.text != step.name)
          throw Failed{"expected text of " + step.path_text + " = \"" + step.name + "\", got \"" +
                       v.text + "\""};
        break;
      }
      case Op::ExpectHidden:
      case Op::ExpectShown: {
        bool hidden = (element(step)->image_flags & kImageHidden) != 0;
        bool want = step.op == Op::ExpectHidden;
        if (hidden != want)
          throw Failed{"expected " + step.path_text + (want ? " hidden" : " shown") + ", it is " +
                       (hidden ? "hidden" : "shown")};
        break;
      }
      case Op::ExpectCursor: {
        host::HoverInfo h = hover();
        if (h.cursor != int32_t(step.value))
          throw Failed{"expected cursor " + std::to_string(int32_t(step.value)) + " at " + pointer() +
                       ", got " + (h.cursor == -1 ? std::string("none") : std::to_string(h.cursor))};
        break;
      }
      case Op::ExpectHelp: {
        host::HoverInfo h = hover();
        if (h.help_id != step.number)
          throw Failed{"expected help " + (step.number ? hex(step.number, 4) : "none") + " at " +
                       pointer() + ", got " + (h.help_id ? hex(h.help_id, 4) : "none")};
        break;
      }
      case Op::ExpectToken:
        check_number(step, "token " + std::to_string(step.number), host().variables().get(step.number));
        break;
      case Op::ExpectPixel: {
        const raster::Image& p = panel_ ? panel_->compose() : gauge_->picture();
        if (step.x < 0 || step.y < 0 || step.x >= p.width || step.y >= p.height)
          // A point off the picture is a mistake in the script, not a failed expectation.
          throw BadInput{"pixel (" + std::to_string(step.x) + "," + std::to_string(step.y) +
                         ") is outside the picture, which is " + std::to_string(p.width) + " x " +
                         std::to_string(p.height) + (p.empty() ? " (no frame drawn yet)" : "")};
        uint32_t px = p.at(step.x, step.y);
        uint32_t alpha = px >> 24;
        std::string at = "pixel (" + std::to_string(step.x) + "," + std::to_string(step.y) + ")";
        auto got = [&] {
          return alpha == 0 ? std::string("clear")
                            : hex(px & 0xFFFFFF, 6) + (alpha == 255 ? "" : " alpha " + std::to_string(alpha));
        };
        if (step.clear_pixel) {
          if (alpha != 0) throw Failed{"expected " + at + " clear, got " + got()};
          break;
        }
        int tolerance = step.has_within ? int(step.within) : 0;
        bool ok = alpha == 255;
        for (int shift = 0; ok && shift <= 16; shift += 8) {
          int a = int(px >> shift & 0xFF), b = int(step.rgb >> shift & 0xFF);
          ok = std::abs(a - b) <= tolerance;
        }
        if (!ok)
          throw Failed{"expected " + at + " = " + hex(step.rgb, 6) +
                       (step.has_within ? " within " + std::to_string(tolerance) : std::string()) +
                       ", got " + got()};
        break;
      }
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
  }

  void write_log() {
    if (!options_.write_log || options_.output_dir.empty()) return;
    std::error_code ec;
    fs::create_directories(output_dir_, ec);
    fs::path file = output_dir_ / (fs::path(script_.file).stem().string() + ".log");
    std::ofstream out(file);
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
  std::optional<host::panel::Layout> layout_;  // a panel scenario's layout, until it loads
  std::unique_ptr<host::panel::Panel> panel_;  // with its own host and sim model
  int panel_x_ = -1, panel_y_ = -1;            // the pointer on the panel
  fs::path output_dir_;
  size_t event_mark_ = 0;
  int expectations_ = 0;
  long long frames_ = 0;
  std::ostringstream log_;
};

}  // namespace

int run_text(const std::string& file, const std::string& text, const Options& options) {
  std::ostream& out = options.out ? *options.out : std::cout;
  std::ostream& err = options.err ? *options.err : std::cerr;
  Script script;
  ParseError error;
  if (!parse(file, text, script, error)) {
    err << "gaugehost: " << error.what() << "\n";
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
    return kBadInput;
  }
  return run_text(path, text, options);
}

}  // namespace scenario
