// Fuzzing: a target probed once (its size, mouse areas, the tokens it reads,
// its failure keys and own key events), steps drawn from a seeded generator,
// one run of them all, and on a broken invariant a shrinking by removing
// steps while the same invariant still breaks.
#include "host/scenario/fuzz.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "host/contract.h"
#include "host/file_path.h"
#include "host/gauge.h"
#include "host/host.h"
#include "host/loader.h"
#include "host/module.h"
#include "host/panel/panel.h"
#include "host/panel/panel_cfg.h"
#include "host/scenario/invariants.h"
#include "host/token_names.h"
#include "host/variables.h"
#include "host/watch.h"

namespace fs = std::filesystem;

namespace scenario {

namespace {

constexpr int kMaxSteps = 100000;
constexpr int kMaxShrinkRuns = 2000;
constexpr int kProbeFrames = 3;

// splitmix64: the same numbers from a seed on every platform and compiler.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t below(uint64_t n) { return n ? next() % n : 0; }
  int between(int lo, int hi) { return lo + int(below(uint64_t(int64_t(hi) - lo + 1))); }
  bool chance(int percent) { return below(100) < uint64_t(percent); }
  double unit() { return double(next() >> 11) * 0x1p-53; }

 private:
  uint64_t state_;
};

struct Area {
  int x0, y0, x1, y1;  // columns [x0, x1), rows [y0, y1), in the target's pixels
};

// What the pointer can reach: the module's gauge, a layout file's panel, or
// each window of a panel.cfg.
struct Window {
  int number = 0;  // NN of [WindowNN]
  int width = 0, height = 0;
  std::vector<Area> areas;
};

struct Target {
  std::string header;  // "module ..." or "panel ..."
  std::string stem;    // for the file name
  std::vector<Window> windows;  // the first shown first
  std::vector<uint32_t> tokens;
  std::vector<uint32_t> failure_keys;
  std::set<uint32_t> own_events;
};

struct BadTarget {
  std::string message;
};

bool is_panel(const std::string& target) {
  return target == "default" || target.ends_with(".panel") || host::panel::is_panel_cfg(target);
}

// Module names as the scenario runner resolves them.
std::string resolve_module(const Options& o, const std::string& name) {
  const bool is_path =
      name.find('/') != std::string::npos || name.ends_with(".so") || name.ends_with(".gau");
  std::error_code ec;
  if (is_path) return fs::exists(host::to_path(name), ec) ? name : "";
  if (o.resolve_module) {
    std::string r = o.resolve_module(name);
    if (!r.empty() && fs::exists(host::to_path(r), ec)) return r;
  }
  for (const std::string& dir : o.module_dirs)
    if (std::string found = module_in_folder(dir, name); !found.empty()) return found;
  return "";
}

std::string panel_path(const Options& o, const std::string& target) {
  if (target != "default") return target;
  fs::path dir = host::to_path(o.panels_dir);
  if (dir.empty()) {
    const fs::path exe = host::to_path(host::loader::executable_path());
    dir = exe.empty() ? fs::path("panels") : exe.parent_path() / "panels";
  }
  return host::from_path(dir / "default.panel");
}

void add_areas(host::Gauge& gauge, int x, int y, Window& w) {
  host::MouseDispatcher& mouse = gauge.mouse();
  for (int i = 0; i < mouse.child_count(); ++i) {
    host::MouseDispatcher::ShownBox b = mouse.shown_box(i);
    if (b.right > b.left && b.bottom > b.top) w.areas.push_back({x + b.left, y + b.top, x + b.right, y + b.bottom});
  }
}

// What a failure of module code in the probe says after the call: the probe
// comes before the first step, and the scenario kept runs into it again.
struct ProbeNote {
  bool active = false;
  std::string replay;  // "; gaugehost play FILE runs into it again"
  void operator()(const std::string& what, const std::string& phase) const {
    if (!active) return;
    host::watch_doing(phase.empty() ? "" : "before the first step, as the fuzz run probed the " + what + " (" + phase + ")" + replay);
  }
};

// The target's first line and the stem of the file named for it, before it is probed.
Target name_target(const Options& o, const std::string& target) {
  Target t;
  if (is_panel(target)) {
    const std::string path = panel_path(o, target);
    t.header = "panel " + (target == "default" ? target : scenario_word(host::from_path(host::absolute(host::to_path(path)))));
    t.stem = host::from_path(host::to_path(path).stem());
    return t;
  }
  const std::string path = resolve_module(o, target);
  if (path.empty()) throw BadTarget{"module \"" + target + "\" not found"};
  const bool bare = path != target;
  t.header = "module " + (bare ? target : scenario_word(host::from_path(host::absolute(host::to_path(path)))));
  t.stem = host::from_path(host::to_path(target).stem());
  return t;
}

Target probe_module(const Options& o, const std::string& name, const ProbeNote& note) {
  std::string path = resolve_module(o, name);
  Target t = name_target(o, name);
  try {
    host::Host host;
    note("module", "loading it");
    host::Module& module = host.load(path);
    note("module", "placing its gauge");
    host::Gauge& gauge = host.place(module);
    note("module", "its first frames");
    for (int i = 0; i < kProbeFrames; ++i) gauge.cycle();
    Window& w = t.windows.emplace_back();
    w.width = gauge.shown_width();
    w.height = gauge.shown_height();
    add_areas(gauge, 0, 0, w);
    const std::set<uint32_t>& read = host.variables().tokens_read();
    t.tokens.assign(read.begin(), read.end());
    std::set<uint32_t> keys = host::failure_keys(gauge);
    t.failure_keys.assign(keys.begin(), keys.end());
    note("module", "unloading it");
  } catch (const host::LoadError& e) {
    throw BadTarget{e.what()};
  }
  note("module", "finding its own key events: frames and a press on each mouse area");
  t.own_events = own_key_events(path);
  note("", "");
  return t;
}

Target probe_panel(const Options& o, const std::string& target, const ProbeNote& note) {
  const std::string path = panel_path(o, target);
  Target t = name_target(o, target);
  std::vector<std::string> modules;
  std::set<uint32_t> tokens, keys;
  try {
    // A layout file is one window; a panel.cfg's windows share one aircraft.
    std::vector<host::panel::Layout> layouts =
        host::panel::read_panel_file(path, {.gauges_dir = panel_cfg_gauges_dir(o, path)});
    std::vector<std::unique_ptr<host::panel::Panel>> panels;
    for (host::panel::Layout& layout : layouts) {
      host::panel::PanelOptions panel_options;
      const std::string folder = host::from_path(host::to_path(layout.file).parent_path());
      panel_options.resolve = [&o, folder](const std::string& module) {
        if (module.find('/') != std::string::npos)
          return host::is_relative(host::to_path(module))
                     ? host::from_path(host::in_folder(host::to_path(folder), host::to_path(module)))
                     : module;
        if (std::string in_gauges = module_in_gauges_dir(o, module); !in_gauges.empty()) return in_gauges;
        std::string r = resolve_module(o, module);
        return r.empty() ? module : r;
      };
      if (!panels.empty()) panel_options.shares_tokens_with = panels.front().get();
      note("panel", "loading its gauges");
      panels.push_back(std::make_unique<host::panel::Panel>(std::move(layout), std::move(panel_options)));
    }
    note("panel", "its first frames");
    for (int i = 0; i < kProbeFrames; ++i)
      for (auto& panel : panels) panel->frame();
    for (auto& panel : panels) {
      Window& w = t.windows.emplace_back();
      w.number = panel->layout().window;
      w.width = panel->layout().width;
      w.height = panel->layout().height;
      for (host::panel::PlacedGauge& g : panel->gauges()) {
        add_areas(*g.gauge, g.x, g.y, w);
        std::set<uint32_t> k = host::failure_keys(*g.gauge);
        keys.insert(k.begin(), k.end());
        modules.push_back(g.path);
      }
      const std::set<uint32_t>& read = panel->host().variables().tokens_read();
      tokens.insert(read.begin(), read.end());
    }
    note("panel", "unloading its gauges");
  } catch (const host::panel::PanelError& e) {
    throw BadTarget{e.what()};
  }
  t.tokens.assign(tokens.begin(), tokens.end());
  t.failure_keys.assign(keys.begin(), keys.end());
  note("panel", "finding its modules' own key events: frames and a press on each mouse area");
  for (const std::string& m : modules) {
    std::set<uint32_t> own = own_key_events(m);
    t.own_events.insert(own.begin(), own.end());
  }
  note("", "");
  return t;
}

Target probe(const Options& o, const std::string& target, const ProbeNote& note = {}) {
  return is_panel(target) ? probe_panel(o, target, note) : probe_module(o, target, note);
}

// ---- the steps ---------------------------------------------------------------

// The shortest text that reads back as the same double.
std::string number(double v) {
  char b[40];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(b, sizeof b, "%.*g", digits, v);
    if (std::strtod(b, nullptr) == v) break;
  }
  return b;
}

// Values no instrument reports, and values at the edges of what doubles and
// 32-bit words hold.
const char* const kHostile[] = {"nan",    "inf",         "-inf",      "1e308", "-1e308", "4.9406564584124654e-324",
                                "-2.2250738585072009e-308", "-0", "4294967295", "2147483648", "-2147483649",
                                "1e15",   "-1e15",       "0xFFFFFFFF"};
const uint32_t kFlagPatterns[] = {0x0, 0x8, 0x80, 0x88, 0x77, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000};

std::string value_for(uint32_t token, Rng& r) {
  if (host::VariableStore::is_flag_word(token)) {
    char b[16];
    uint32_t v = r.chance(70) ? kFlagPatterns[r.below(std::size(kFlagPatterns))] : uint32_t(r.next());
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
  }
  if (r.chance(25)) return kHostile[r.below(std::size(kHostile))];
  double lo = -20000, hi = 70000;
  if (const host::TokenInfo* t = host::token_info(token); t && t->has_range) {
    double span = t->max - t->min;
    lo = t->min - span / 4;
    hi = t->max + span / 4;
  }
  double v = lo + (hi - lo) * r.unit();
  v = r.chance(50) ? std::round(v) : std::round(v * 100) / 100;
  return number(v);
}

struct Point {
  int x, y;
};

Point point(const Window& t, Rng& r) {
  if (!t.areas.empty() && r.chance(60)) {
    const Area& a = t.areas[r.below(t.areas.size())];
    return {r.between(a.x0, a.x1 - 1), r.between(a.y0, a.y1 - 1)};
  }
  if (r.chance(85)) return {r.between(0, std::max(0, t.width - 1)), r.between(0, std::max(0, t.height - 1))};
  return {r.between(-40, t.width + 40), r.between(-40, t.height + 40)};
}

std::string at(const Point& p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

// One step; `shown` is the index of the window the pointer acts on, which a
// window step changes.
std::string step(const Target& t, Rng& r, size_t& shown) {
  struct Weighted {
    int weight;
    int kind;
  };
  enum { Set, Frames, Click, Drag, Move, Press, Release, Failure, Night, Show };
  const Weighted table[] = {{t.tokens.empty() ? 0 : 30, Set}, {25, Frames}, {15, Click},
                            {10, Drag},  {8, Move},   {4, Press},
                            {4, Release}, {t.failure_keys.empty() ? 0 : 3, Failure}, {1, Night},
                            {t.windows.size() > 1 ? 5 : 0, Show}};
  int total = 0;
  for (const Weighted& w : table) total += w.weight;
  int pick = int(r.below(uint64_t(total)));
  int kind = Frames;
  for (const Weighted& w : table) {
    if (pick < w.weight) {
      kind = w.kind;
      break;
    }
    pick -= w.weight;
  }
  const Window& w = t.windows[shown];
  switch (kind) {
    case Show:
      shown = (shown + 1 + r.below(t.windows.size() - 1)) % t.windows.size();
      return "window " + std::to_string(t.windows[shown].number);
    case Set: {
      uint32_t token = t.tokens[r.below(t.tokens.size())];
      return "set " + std::to_string(token) + " = " + value_for(token, r);
    }
    case Click: return "click " + at(point(w, r));
    case Drag: {
      Point from = point(w, r), to = point(w, r);
      return "drag " + at(from) + " to " + at(to) + " steps " + std::to_string(r.between(1, 6));
    }
    case Move: return "move " + at(point(w, r));
    case Press: return "press " + at(point(w, r));
    case Release: return "release " + at(point(w, r));
    case Failure: {
      uint32_t key = t.failure_keys[r.below(t.failure_keys.size())];
      return (r.chance(50) ? "fail " : "repair ") + std::to_string(key);
    }
    case Night: return r.chance(50) ? "night on" : "night off";
    default: return "frames " + std::to_string(r.between(1, 3));
  }
}

std::vector<std::string> generate(const Target& t, uint64_t seed, int steps) {
  Rng r(seed);
  std::vector<std::string> lines;
  size_t shown = 0;
  for (int i = 0; i < steps; ++i) lines.push_back(step(t, r, shown));
  return lines;
}

// ---- runs ----------------------------------------------------------------------

struct Trial {
  int code = kPassed;
  int line = 0;
  std::string invariant, message;
};

std::string join(const std::vector<std::string>& header, const std::vector<std::string>& steps) {
  std::string text;
  for (const std::string& l : header) text += l + "\n";
  for (const std::string& l : steps) text += l + "\n";
  return text;
}

// Each trial's steps are in the run's scenario file while it runs: should
// module code end the process (a crash, a hang), the supervisor's message
// names a line of that file, which `gaugehost play` then runs again. The note
// that says so comes after the steps, keeping their line numbers.
// Before the probe, the file holds what plays the probe again: the target,
// `check invariants` (whose own probe presses each mouse area) and the
// probe's frames, so that module code ending the process there leaves a
// scenario that runs into it.
void keep_probe(const FuzzOptions& o, const std::string& file, const std::string& header) {
  std::error_code ec;
  if (const fs::path p = host::to_path(file); p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  const std::string replay = o.replay_options.empty() ? "" : " " + o.replay_options;
  std::ofstream(host::to_path(file), std::ios::binary)
      << header << "\ncheck invariants\nframes " << kProbeFrames << "\n"
      << "# Left by gaugehost play --fuzz " << o.seed << " --steps " << std::clamp(o.steps, 1, kMaxSteps) << replay
      << " " << o.target << ", which module code ended (a crash or a hang)\n"
      << "# before the first step, as the run probed the target; gaugehost play" << replay
      << " this file runs into it again.\n";
}

void keep_trial(const FuzzOptions& o, const std::string& file, const std::string& text) {
  std::error_code ec;
  if (const fs::path p = host::to_path(file); p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  const std::string replay = o.replay_options.empty() ? "" : " " + o.replay_options;
  std::ofstream(host::to_path(file), std::ios::binary)
      << text << "# Left by gaugehost play --fuzz " << o.seed << " --steps " << std::clamp(o.steps, 1, kMaxSteps)
      << replay << " " << o.target << ", which module code ended (a crash or a hang) at the line its message\n"
      << "# names; gaugehost play" << replay << " this file runs to that line again.\n";
}

Trial run(const FuzzOptions& o, const Target& t, const std::string& file, const std::vector<std::string>& header,
          const std::vector<std::string>& steps) {
  if (o.keep_trials) keep_trial(o, file, join(header, steps));
  Options options = o.run;
  std::ostringstream sink;
  options.out = &sink;
  options.err = &sink;
  options.write_log = false;
  options.own_key_events = t.own_events;
  Result result;
  options.result = &result;
  Trial trial;
  trial.code = run_text(file, join(header, steps), options);
  trial.line = result.line;
  trial.invariant = result.invariant;
  trial.message = result.message;
  return trial;
}

std::string output_file(const FuzzOptions& o, const Target& t) {
  const fs::path dir = o.run.output_dir.empty() ? fs::path(".") : host::to_path(o.run.output_dir);
  return host::from_path(host::in_folder(dir, host::to_path("fuzz-" + t.stem + "-" + std::to_string(o.seed) + ".scn")));
}

}  // namespace

std::vector<std::string> fuzz_steps(const FuzzOptions& options, std::vector<std::string>& header,
                                    std::string& error) {
  try {
    Target t = probe(options.run, options.target);
    header = {t.header, "check invariants"};
    return generate(t, options.seed, std::clamp(options.steps, 1, kMaxSteps));
  } catch (const BadTarget& b) {
    error = b.message;
    return {};
  }
}

FuzzResult fuzz(const FuzzOptions& o) {
  FuzzResult out;
  out.seed = o.seed;
  Target t;
  try {
    t = name_target(o.run, o.target);
  } catch (const BadTarget& b) {
    out.code = kBadInput;
    out.message = b.message;
    return out;
  }
  const int count = std::clamp(o.steps, 1, kMaxSteps);
  const std::string file = output_file(o, t);
  // Found before the run rather than after a break the file could not keep.
  if (std::error_code ec; fs::is_directory(host::to_path(file), ec)) {
    out.code = kBadInput;
    out.message = file + ": is a folder, not a file (a broken invariant's scenario is written there)";
    return out;
  }

  // The probe and the trials go to `file` as they run (keep_probe,
  // keep_trial); a run that finds nothing leaves it as it was, an earlier
  // run's scenario or none.
  std::optional<std::string> earlier;
  if (std::error_code ec; o.keep_trials && fs::is_regular_file(host::to_path(file), ec)) {
    std::ifstream in(host::to_path(file), std::ios::binary);
    earlier = std::string(std::istreambuf_iterator<char>(in), {});
  }
  const auto restore = [&] {
    if (!o.keep_trials) return;
    std::error_code ec;
    if (earlier) std::ofstream(host::to_path(file), std::ios::binary) << *earlier;
    else fs::remove(host::to_path(file), ec);
  };
  ProbeNote note{.active = true};
  if (o.keep_trials) {
    keep_probe(o, file, t.header);
    std::string replay = "gaugehost play" + (o.replay_options.empty() ? "" : " " + o.replay_options) + " ";
    note.replay = "; " + replay + scenario_word(file) + " runs into it again";
    if (note.replay.size() > 300) note.replay = "; " + replay + "of the fuzz run's scenario runs into it again";
  }
  try {
    t = probe(o.run, o.target, note);
  } catch (const BadTarget& b) {
    note("", "");
    restore();
    out.code = kBadInput;
    out.message = b.message;
    return out;
  }
  const std::vector<std::string> header = {t.header, "check invariants"};
  std::vector<std::string> steps = generate(t, o.seed, count);
  Trial first = run(o, t, file, header, steps);
  out.runs = 1;
  if (first.code == kPassed) {
    restore();
    return out;
  }
  if (first.code == kBadInput || first.invariant.empty()) {
    restore();
    out.code = kBadInput;
    out.message = first.message;
    return out;
  }
  const int header_lines = int(header.size());
  out.step = std::clamp(first.line - header_lines, 1, count);
  const std::string invariant = first.invariant;

  // The steps up to the one that broke it, then fewer while it still breaks.
  steps.resize(size_t(out.step));
  auto still_breaks = [&](std::vector<std::string>& candidate) {
    if (out.runs >= kMaxShrinkRuns) return false;
    ++out.runs;
    Trial trial = run(o, t, file, header, candidate);
    if (trial.code != kExpectationFailed || trial.invariant != invariant) return false;
    // Nothing after the step that broke it matters.
    candidate.resize(size_t(std::clamp(trial.line - header_lines, 1, int(candidate.size()))));
    return true;
  };
  for (size_t chunk = std::max<size_t>(steps.size() / 2, 1); chunk >= 1;) {
    bool removed = false;
    for (size_t i = 0; i < steps.size() && steps.size() > 1;) {
      std::vector<std::string> candidate(steps.begin(), steps.begin() + i);
      candidate.insert(candidate.end(), steps.begin() + std::min(steps.size(), i + chunk), steps.end());
      if (!candidate.empty() && still_breaks(candidate)) {
        steps = std::move(candidate);
        removed = true;
      } else {
        i += chunk;
      }
    }
    if (removed) continue;
    if (chunk == 1 || out.runs >= kMaxShrinkRuns) break;
    chunk /= 2;
  }

  Trial last = run(o, t, file, header, steps);
  ++out.runs;
  std::string broken = last.message;
  if (size_t colon = broken.find("invariant broken: "); colon != std::string::npos)
    broken = broken.substr(colon + std::string("invariant broken: ").size());
  std::ostringstream text;
  const std::string replay = o.replay_options.empty() ? "" : " " + o.replay_options;
  text << "# gaugehost play --fuzz " << o.seed << " --steps " << count << replay << " " << o.target << "\n"
       << "# Step " << out.step << " of " << count << " broke an invariant: " << broken << "\n"
       << "# Shrunk to the " << steps.size() << (steps.size() == 1 ? " step that still breaks" : " steps that still break")
       << " it; gaugehost play" << replay << " this file to see it again.\n"
       << join(header, steps);
  std::error_code ec;
  if (const fs::path p = host::to_path(file); p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  errno = 0;
  std::ofstream f(host::to_path(file), std::ios::binary);
  const int open_errno = f ? 0 : errno;
  f << text.str();
  f.close();
  out.code = kExpectationFailed;
  out.message = broken;
  out.file = file;
  out.kept_steps = int(steps.size());
  if (!f) {
    // What broke still counts: the caller says so and shows the scenario.
    out.write_error = "cannot write " + file +
                      (open_errno ? std::string(" (") + std::strerror(open_errno) + ")" : std::string());
    out.text = text.str();
  }
  return out;
}

}  // namespace scenario
