// gaugehost play SCENARIO [-o DIR]: a scripted run of one gauge module or of a
// panel (the language is described in host/scenario/README.md).
#include <filesystem>
#include <memory>

#include "host/scenario/scenario.h"
#include "tools/command.h"
#include "tools/options.h"
#include "tools/sound_options.h"

namespace fs = std::filesystem;

namespace {

// The shipped panels, for "panel default": the source tree's folder when it is
// there, else one beside the executable (as gaugehost panel finds them).
std::string panels_dir() {
  std::error_code ec;
#ifdef GAUGESET_PANELS_DIR
  if (fs::is_directory(GAUGESET_PANELS_DIR, ec)) return GAUGESET_PANELS_DIR;
#endif
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("panels") : (exe.parent_path() / "panels").string();
}

struct PlayOptions {
  std::string scenario;
  std::string output;
  SoundOptions sound;
};

CommandRegistrar play{"play", "Run a scenario: frames, pointer actions and expectations",
                      [](CLI::App& app) {
  auto o = std::make_shared<PlayOptions>();
  app.add_option("SCENARIO", o->scenario, "scenario file (.scn)")->required();
  app.add_option("-o,--output", o->output, "folder for snapshots and the run's log");
  add_sound_options(app, o->sound);
  app.callback([o] {
    // With an output folder, what the gauges play is kept there as WAV files.
    apply_sound_options(o->sound, o->output.empty() ? "" : o->output + "/sounds");
    scenario::Options options;
    options.output_dir = o->output;
    options.resolve_module = [](const std::string& name) { return resolve_module(name); };
    options.panels_dir = panels_dir();
    exit_with(scenario::run_file(o->scenario, options));
  });
}};

}  // namespace
