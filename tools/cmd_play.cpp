// gaugehost play SCENARIO [-o DIR] [--update] [--report FILE.json] [--junit FILE.xml]:
// a scripted run of one gauge module or of a panel (the language is described
// in host/scenario/README.md). --update rewrites the golden pictures that
// `expect picture` lines compare with; --report and --junit write what the
// run did for machines.
#include <filesystem>
#include <iostream>
#include <memory>

#include "host/scenario/report.h"
#include "host/scenario/scenario.h"
#include "tools/command.h"
#include "tools/options.h"
#include "tools/sound_options.h"

namespace fs = std::filesystem;

namespace {

struct PlayOptions {
  std::string scenario;
  std::string output;
  bool update = false;
  std::string report, junit;
  SoundOptions sound;
};

void write_reports(const PlayOptions& o, const scenario::Result& result) {
  std::string error;
  if (!o.report.empty() &&
      !scenario::write_text_file(o.report, scenario::report_json({result}).dump(2) + "\n", error))
    fail_input(error);
  if (!o.junit.empty() && !scenario::write_text_file(o.junit, scenario::junit_xml({result}), error))
    fail_input(error);
}

CommandRegistrar play{"play", "Run a scenario: frames, pointer actions and expectations",
                      [](CLI::App& app) {
  auto o = std::make_shared<PlayOptions>();
  app.add_option("SCENARIO", o->scenario, "scenario file (.scn)")->required();
  app.add_option("-o,--output", o->output, "folder for snapshots and the run's log");
  app.add_flag("--update", o->update,
               "rewrite the reference pictures of `expect picture` lines that are missing or do not match");
  app.add_option("--report", o->report, "write a JSON report of the run to this file");
  app.add_option("--junit", o->junit, "write a JUnit XML report of the run to this file");
  add_sound_options(app, o->sound);
  app.callback([o] {
    // With an output folder, what the gauges play is kept there as WAV files.
    apply_sound_options(o->sound, o->output.empty() ? "" : o->output + "/sounds");
    scenario::Options options;
    options.output_dir = o->output;
    options.resolve_module = [](const std::string& name) { return resolve_module(name); };
    options.panels_dir = shipped_panels_dir();
    options.update_references = o->update;
    scenario::Result result;
    options.result = &result;
    int code = scenario::run_file(o->scenario, options);
    write_reports(*o, result);
    exit_with(code);
  });
}};

}  // namespace
