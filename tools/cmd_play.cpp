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
    if (!o->output.empty()) prepare_output_folder(o->output, "-o");
    // With an output folder, what the gauges play is kept there as WAV files.
    apply_sound_options(o->sound, o->output.empty() ? "" : o->output + "/sounds");
    scenario::Options options;
    options.output_dir = o->output;
    options.resolve_module = [](const std::string& name) { return resolve_module(name); };
    options.panels_dir = shipped_panels_dir();
    exit_with(scenario::run_file(o->scenario, options));
  });
}};

}  // namespace
