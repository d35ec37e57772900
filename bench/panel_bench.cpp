// Whole panels through the renderer and through pixman in the same process,
// the same painters switched between the two back ends (host/render/painters.h),
// in interleaved rounds; every figure is the median of its rounds.
//
//   DefaultPanel   the default panel: a frame (every gauge's update, generate
//                  and draw, then the composition) with everything redrawn,
//                  ours and pixman's (`ratio`, target at most 0.40); a frame in
//                  which nothing changed (`nothing_ratio` of a full frame,
//                  target at most 0.02); a frame in which one needle moves
//                  (`needle_ratio`, against `needle_share`, the share of the
//                  panel's pixels in its dirty rectangles: target
//                  needle_ratio <= 1.5 * needle_share).
//   Growth         the default panel scaled 0.5x to 4x and panels of 10, 50
//                  and 100 gauges, everything redrawn: time per shown gauge
//                  pixel, ours and pixman's, and ours against the 1x figure
//                  (target within 20%); ratio at 4x and 100 gauges at most 0.45.
//   OneKindOfFrame nothing changed (0), one needle moving (1) or everything
//                  redrawn (2), frame after frame, for a profiler.
//   GrowthScene    one scene of Growth alone (0 to 3: 0.5x to 4x; 4 to 6: 10,
//                  50 and 100 gauges), ours, everything redrawn, for a profiler.
//   Startup        `gaugehost panel --headless -o DIR` as a whole process
//                  (target at most half of 0.195 s); with GAUGEHOST_BEFORE naming
//                  another gaugehost, that one too, interleaved.
//
// Before timing, each scene's picture through pixman is compared with ours
// (`max_diff_pixman`: the largest channel difference; `diff_share`: the share
// of pixels that differ at all). Panels other than the default one load copies
// of the module files (a module is placed once per panel).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/pixman_backend.h"
#include "host/panel/panel.h"
#include "host/render/painters.h"
#include "host/watch.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using host::panel::Layout;
using host::panel::Panel;

int rounds() {
  const char* env = std::getenv("BENCH_ROUNDS");
  return env ? std::max(1, std::atoi(env)) : 15;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

Layout default_layout() { return host::panel::read_layout(GAUGESET_SOURCE_DIR "/panels/default.panel"); }

// The default panel's gauges copied under names of their own (NAME_K.so) in
// the folder of one scene, as many copies as asked.
fs::path copies_dir(const std::string& scene) {
  const fs::path dir = fs::temp_directory_path() / ("gaugeset_panel_bench_" + std::to_string(::getpid())) / scene;
  fs::create_directories(dir);
  return dir;
}
std::string copy_module(const fs::path& dir, const std::string& name, int k) {
  const fs::path to = dir / (name + "_" + std::to_string(k) + ".so");
  fs::copy_file(fs::path(GAUGESET_MODULE_DIR) / (name + ".so"), to, fs::copy_options::overwrite_existing);
  return to.string();
}

// The default panel with every length multiplied by `s`, over module copies.
Layout scaled_layout(double s, const fs::path& dir) {
  Layout l = default_layout();
  const auto z = [s](int v) { return int(std::lround(v * s)); };
  l.width = z(l.width), l.height = z(l.height);
  for (auto& g : l.gauges) {
    g.module = copy_module(dir, g.name, 0);
    g.name = host::panel::module_name(g.module);
    // Rounded down, so a gauge scaled up never reaches past the panel.
    g.x = z(g.x), g.y = z(g.y), g.width = std::max(1, int(g.width * s)), g.height = g.height ? int(g.height * s) : 0;
  }
  for (auto& p : l.plates) p.x = z(p.x), p.y = z(p.y), p.width = z(p.width), p.height = z(p.height);
  for (auto& t : l.labels) t.x = z(t.x), t.y = z(t.y), t.width = z(t.width), t.height = z(t.height);
  return l;
}

// `n` gauges, the default panel's ten over and over at their default sizes,
// in rows on a panel about square, with as much panel around each gauge as the
// default panel has.
Layout grid_layout(int n, const fs::path& dir) {
  const Layout base = default_layout();
  std::map<std::string, std::pair<int, int>> shown;
  {
    host::panel::PanelOptions options;
    options.module_dir = GAUGESET_MODULE_DIR;
    Panel probe(default_layout(), options);
    for (const auto& g : probe.gauges()) shown[g.name] = {g.width, g.height};
  }
  Layout l = base;
  l.name = std::to_string(n) + " gauges";
  l.gauges.clear();
  l.labels.clear();
  l.plates.clear();
  double area = 0;
  for (int i = 0; i < n; ++i) {
    const auto [w, h] = shown[base.gauges[size_t(i) % base.gauges.size()].name];
    area += double(w) * h;
  }
  const int gap = 36, width = std::clamp(int(std::sqrt(area * 1.9)), 1220, 16000);
  int x = gap, y = gap, row = 0;
  for (int i = 0; i < n; ++i) {
    host::panel::GaugePlacement g = base.gauges[size_t(i) % base.gauges.size()];
    const auto [w, h] = shown[g.name];
    if (x + w + gap > width) x = gap, y += row + gap, row = 0;
    g.module = copy_module(dir, g.name, i / int(base.gauges.size()));
    g.name = host::panel::module_name(g.module);
    g.x = x, g.y = y;
    x += w + gap;
    row = std::max(row, h);
    l.gauges.push_back(g);
  }
  l.width = width;
  l.height = y + row + gap;
  return l;
}

struct Scene {
  std::string name;
  std::unique_ptr<Panel> panel;
  int64_t gauge_pixels = 0;
  int frames = 1;  // per round and back end
};

Scene make_scene(const std::string& name, Layout layout, const std::string& module_dir = GAUGESET_MODULE_DIR) {
  host::panel::PanelOptions options;
  options.module_dir = module_dir;
  Scene s{name, std::make_unique<Panel>(std::move(layout), options)};
  for (const auto& g : s.panel->gauges()) s.gauge_pixels += int64_t(g.width) * g.height;
  return s;
}

void use_pixman(bool on) { host::render::set_draw_backend(on ? &bench::pixman_backend() : nullptr); }

// Frames with the back end set, after two that warm the caches for it (the
// scene measured before may have left them cold).
double frames_ms(Panel& panel, int frames) {
  for (int i = 0; i < 2; ++i) {
    panel.frame();
    benchmark::DoNotOptimize(panel.compose().pixels.data());
  }
  const auto t0 = Clock::now();
  for (int i = 0; i < frames; ++i) {
    panel.frame();
    benchmark::DoNotOptimize(panel.compose().pixels.data());
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / frames;
}

// Pictures of one full frame through each back end, compared; sets how many
// frames make a round of about 10 ms.
void prepare(Scene& s, benchmark::State& state) {
  host::render::set_incremental(false);
  use_pixman(false);
  s.panel->frame();
  const raster::Image ours = s.panel->compose();
  use_pixman(true);
  s.panel->frame();
  const raster::Image& theirs = s.panel->compose();
  int worst = 0;
  int64_t differ = 0;
  for (size_t i = 0; i < ours.pixels.size(); ++i) {
    int d = 0;
    for (int sh = 0; sh < 32; sh += 8)
      d = std::max(d, std::abs(int((ours.pixels[i] >> sh) & 0xFF) - int((theirs.pixels[i] >> sh) & 0xFF)));
    worst = std::max(worst, d);
    differ += d > 0;
  }
  state.counters["max_diff_pixman"] = worst;
  state.counters["diff_share"] = double(differ) / double(std::max<size_t>(1, ours.pixels.size()));
  use_pixman(false);
  const double once = frames_ms(*s.panel, 3);
  s.frames = std::clamp(int(10.0 / std::max(once, 1e-3)), 2, 200);
}

void DefaultPanel(benchmark::State& state) {
  Scene s = make_scene("default", default_layout());
  prepare(s, state);
  std::vector<double> ours, theirs, ratio, nothing, needle, share;
  for (auto _ : state) {
    for (int r = 0; r < rounds(); ++r) {
      host::render::set_incremental(false);
      double o, t;
      if (r % 2) {  // either back end first, by turns
        use_pixman(true);
        t = frames_ms(*s.panel, s.frames);
        use_pixman(false);
        o = frames_ms(*s.panel, s.frames);
      } else {
        o = frames_ms(*s.panel, s.frames);
        use_pixman(true);
        t = frames_ms(*s.panel, s.frames);
        use_pixman(false);
      }
      host::render::set_incremental(true);
      const double n = frames_ms(*s.panel, s.frames);  // its warm-up frames redraw what pixman drew
      // One needle: the hydraulic pressure, moving every frame.
      double moved = 0, area = 0;
      for (int i = 0; i < s.frames; ++i) {
        s.panel->host().variables().set(150, i % 2 ? 8192.0 : 8420.0);
        const auto t0 = Clock::now();
        s.panel->frame();
        benchmark::DoNotOptimize(s.panel->compose().pixels.data());
        moved += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        for (const raster::Rect& d : s.panel->dirty_rects()) area += double(d.area());
      }
      ours.push_back(o), theirs.push_back(t), ratio.push_back(o / t);
      nothing.push_back(n / o), needle.push_back(moved / s.frames / o);
      share.push_back(area / s.frames / (double(s.panel->layout().width) * s.panel->layout().height));
    }
  }
  state.counters["ours_ms"] = median(ours);
  state.counters["pixman_ms"] = median(theirs);
  state.counters["ratio"] = median(ratio);
  state.counters["nothing_ratio"] = median(nothing);
  state.counters["needle_ratio"] = median(needle);
  state.counters["needle_share"] = median(share);
  state.counters["needle_over_share"] = median(needle) / median(share);
}
BENCHMARK(DefaultPanel)->Iterations(1)->Unit(benchmark::kMillisecond);

// Frames of one kind alone, for a profiler: nothing changed, the hydraulic
// pressure's needle moving every frame (changes tracked), or everything
// redrawn.
void OneKindOfFrame(benchmark::State& state) {
  Scene s = make_scene("default", default_layout());
  host::render::set_incremental(state.range(0) != 2);
  s.panel->frame();
  s.panel->compose();
  const bool needle = state.range(0) == 1;
  int i = 0;
  double rects = 0, area = 0;
  for (auto _ : state) {
    if (needle) s.panel->host().variables().set(150, ++i % 2 ? 8192.0 : 8420.0);
    s.panel->frame();
    benchmark::DoNotOptimize(s.panel->compose().pixels.data());
    rects += double(s.panel->dirty_rects().size());
    for (const raster::Rect& d : s.panel->dirty_rects()) area += double(d.area());
  }
  // The panel's dirty rectangles a frame, and the pixels they hold.
  state.counters["dirty_rects"] = benchmark::Counter(rects, benchmark::Counter::kAvgIterations);
  state.counters["dirty_px"] = benchmark::Counter(area, benchmark::Counter::kAvgIterations);
  host::render::set_incremental(true);
  state.SetLabel(state.range(0) == 2 ? "everything redrawn" : needle ? "one needle moving" : "nothing changed");
}
// BENCH_ITERATIONS=N runs N frames in one run, no trial runs: two counts of
// instructions with different N, subtracted, give one frame's exactly.
void fixed_iterations(benchmark::internal::Benchmark* b) {
  if (const char* env = std::getenv("BENCH_ITERATIONS")) b->Iterations(std::max(1, std::atoi(env)));
}
BENCHMARK(OneKindOfFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Apply(fixed_iterations);

// What isolation costs a frame: module code runs in a child whose every call
// into a module is marked in a shared record (host/watch.h); the same frames
// with and without the record, everything redrawn, by turns.
void Isolation(benchmark::State& state) {
  Scene s = make_scene("default", default_layout());
  prepare(s, state);
  host::render::set_incremental(false);
  host::WatchRecord record;
  std::vector<double> ratio;
  for (auto _ : state) {
    for (int r = 0; r < rounds(); ++r) {
      host::set_watch_record(nullptr);
      const double plain = frames_ms(*s.panel, s.frames);
      host::set_watch_record(&record);
      const double watched = frames_ms(*s.panel, s.frames);
      host::set_watch_record(nullptr);
      ratio.push_back(watched / plain);
    }
  }
  host::render::set_incremental(true);
  state.counters["watched_ratio"] = median(ratio);
}
BENCHMARK(Isolation)->Iterations(1)->Unit(benchmark::kMillisecond);

void Growth(benchmark::State& state) {
  std::vector<Scene> scenes;
  for (double s : {0.5, 1.0, 2.0, 4.0}) {
    const std::string name = "scale_" + std::string(s == 0.5 ? "0.5" : std::to_string(int(s))) + "x";
    scenes.push_back(make_scene(name, scaled_layout(s, copies_dir(name))));
  }
  for (int n : {10, 50, 100}) {
    const std::string name = std::to_string(n) + "_gauges";
    scenes.push_back(make_scene(name, grid_layout(n, copies_dir(name))));
  }
  for (Scene& s : scenes) {
    benchmark::State* st = &state;
    prepare(s, *st);
    state.counters[s.name + "_max_diff_pixman"] = state.counters["max_diff_pixman"];
  }
  state.counters.erase("max_diff_pixman");
  state.counters.erase("diff_share");
  std::vector<std::vector<double>> ours(scenes.size()), theirs(scenes.size()), ratio(scenes.size());
  host::render::set_incremental(false);
  for (auto _ : state) {
    for (int r = 0; r < rounds(); ++r)
      for (size_t i = 0; i < scenes.size(); ++i) {
        Scene& s = scenes[i];
        double o, t;
        if (r % 2) {  // either back end first, by turns
          use_pixman(true);
          t = frames_ms(*s.panel, s.frames);
          use_pixman(false);
          o = frames_ms(*s.panel, s.frames);
        } else {
          o = frames_ms(*s.panel, s.frames);
          use_pixman(true);
          t = frames_ms(*s.panel, s.frames);
          use_pixman(false);
        }
        ours[i].push_back(o * 1e6 / double(s.gauge_pixels));
        theirs[i].push_back(t * 1e6 / double(s.gauge_pixels));
        ratio[i].push_back(o / t);
      }
  }
  host::render::set_incremental(true);
  const double one = median(ours[1]);  // 1x
  for (size_t i = 0; i < scenes.size(); ++i) {
    const std::string& n = scenes[i].name;
    state.counters[n + "_ns_px"] = median(ours[i]);
    state.counters[n + "_pixman_ns_px"] = median(theirs[i]);
    state.counters[n + "_ratio"] = median(ratio[i]);
    state.counters[n + "_vs_1x"] = median(ours[i]) / one;
  }
  scenes.clear();
  std::error_code ec;
  fs::remove_all(fs::temp_directory_path() / ("gaugeset_panel_bench_" + std::to_string(::getpid())), ec);
}
BENCHMARK(Growth)->Iterations(1)->Unit(benchmark::kMillisecond);

// One scene of Growth alone, ours, everything redrawn, frame after frame,
// for a profiler: 0.5x, 1x, 2x, 4x, then 10, 50 and 100 gauges.
void GrowthScene(benchmark::State& state) {
  const int i = int(state.range(0));
  const double scales[] = {0.5, 1.0, 2.0, 4.0};
  const int counts[] = {10, 50, 100};
  const std::string name = i < 4 ? "scale_" + std::to_string(i) : std::to_string(counts[i - 4]) + "_gauges";
  Scene s = make_scene(name, i < 4 ? scaled_layout(scales[i], copies_dir(name)) : grid_layout(counts[i - 4], copies_dir(name)));
  host::render::set_incremental(false);
  double drawn = 0, composed = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    s.panel->frame();
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(s.panel->compose().pixels.data());
    drawn += std::chrono::duration<double, std::micro>(t1 - t0).count();
    composed += std::chrono::duration<double, std::micro>(Clock::now() - t1).count();
  }
  host::render::set_incremental(true);
  // The frame's two parts: the gauges' cycles, and the panel's composition.
  state.counters["gauges_us"] = benchmark::Counter(drawn, benchmark::Counter::kAvgIterations);
  state.counters["compose_us"] = benchmark::Counter(composed, benchmark::Counter::kAvgIterations);
  state.counters["ns_px"] = benchmark::Counter(double(s.gauge_pixels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Panel pixels to shown gauge pixels: the base copied per gauge pixel.
  state.counters["panel_per_gauge_px"] =
      double(s.panel->layout().width) * s.panel->layout().height / double(std::max<int64_t>(1, s.gauge_pixels));
  state.SetLabel(name);
  std::error_code ec;
  fs::remove_all(fs::temp_directory_path() / ("gaugeset_panel_bench_" + std::to_string(::getpid())), ec);
}
BENCHMARK(GrowthScene)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond)->Apply(fixed_iterations);

// Wall time of one `gaugehost panel --headless -o DIR` run.
double run_seconds(const std::string& exe, const std::string& out) {
  fs::remove_all(out);
  std::vector<std::string> args = {exe, "panel", "--headless", "-o", out};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

void Startup(benchmark::State& state) {
  const std::string out = (fs::temp_directory_path() / ("gaugeset_startup_" + std::to_string(::getpid()))).string();
  const char* before = std::getenv("GAUGEHOST_BEFORE");
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    for (int r = 0; r < rounds(); ++r) {
      ours.push_back(run_seconds(GAUGEHOST_EXE, out));
      if (before) theirs.push_back(run_seconds(before, out));
    }
  }
  fs::remove_all(out);
  // A run that did not start or did not end with 0 has no time: no figure then.
  const auto failed = [](const std::vector<double>& times) {
    return std::any_of(times.begin(), times.end(), [](double t) { return t < 0; });
  };
  if (failed(ours) || failed(theirs)) {
    const std::string exe = failed(ours) ? GAUGEHOST_EXE : before;
    state.SkipWithError(("`" + exe + " panel --headless -o DIR` did not run and end with 0").c_str());
    return;
  }
  state.counters["start_s"] = median(ours);
  state.counters["vs_0.195s"] = median(ours) / 0.195;
  if (before) {
    state.counters["before_s"] = median(theirs);
    state.counters["vs_before"] = median(ours) / median(theirs);
  }
}
BENCHMARK(Startup)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
