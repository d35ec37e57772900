// gaugehost play SCENARIO [-o DIR] [--update] [--report FILE.json] [--junit FILE.xml] [--no-pictures]:
// a scripted run of one gauge module or of a panel (the language is described
// in host/scenario/README.md). --update rewrites the golden pictures that
// `expect picture` lines compare with; --report and --junit write what the
// run did for machines.
// gaugehost play --fuzz SEED [--steps N] MODULE|PANEL [-o DIR]: random steps
// checked against the invariants (host/scenario/fuzz.h); a broken one is
// shrunk to a scenario DIR/fuzz-NAME-SEED.scn that play reproduces.
// --no-pictures logs snapshots and pixel expectations instead of doing them (the
// win32 build has no renderer; its log then compares with the native build's).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "host/file_path.h"

#include "host/loader.h"
#include "host/scenario/fuzz.h"
#include "host/scenario/report.h"
#include "host/scenario/scenario.h"
#include "host/sound/sound_setup.h"
#include "host/watch.h"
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
  std::string fuzz_seed;
  std::string steps = std::to_string(scenario::kDefaultFuzzSteps);
  bool no_pictures = false;
  std::string gauges;
  SoundOptions sound;
};

// A seed: decimal without a leading zero, or 0x hex, 64 bits (as numbers
// are written everywhere else: 010 is refused, not read as octal 8).
std::optional<uint64_t> parse_seed(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) return std::nullopt;
  if (!hex && digits.size() > 1 && digits[0] == '0') return std::nullopt;
  errno = 0;
  const unsigned long long v = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  if (errno) return std::nullopt;
  return uint64_t(v);
}

// A word as a shell reads it back: quoted when it holds anything but
// letters, digits and - _ . / : + , = (and \ on Windows). On Windows in double
// quotes, which cmd.exe and PowerShell both read (a file name holds no '"';
// cmd.exe takes single quotes as part of the word); elsewhere in single quotes.
std::string shell_word(const std::string& text) {
#ifdef _WIN32
  const char* plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_./:+,=\\";
#else
  const char* plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_./:+,=";
#endif
  if (!text.empty() && text.find_first_not_of(plain) == std::string::npos) return text;
#ifdef _WIN32
  // Backslashes before the closing quote are doubled, as the program reads its
  // words back ("Z:\gauges\\" is Z:\gauges\).
  const size_t trailing = text.size() - (text.find_last_not_of('\\') + 1);
  return "\"" + text + std::string(trailing, '\\') + "\"";
#else
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
#endif
}

int fuzz(const PlayOptions& o, const scenario::Options& run) {
  scenario::FuzzOptions f;
  auto seed = parse_seed(o.fuzz_seed);
  if (!seed)
    fail_input("--fuzz " + o.fuzz_seed +
               ": expected a seed, a whole number (decimal without a leading zero, or 0x hex)");
  std::string error;
  const auto steps = scenario::read_whole(o.steps, "--steps", 1, 100000, error);
  if (!steps) fail_input(error);
  if (!o.report.empty() || !o.junit.empty())
    fail_input("--report and --junit report a scenario; play the scenario a fuzz run writes with them");
  // The modules of a panel the run found in --gauges DIR: its replay needs it too.
  if (!o.gauges.empty()) f.replay_options = "--gauges " + shell_word(o.gauges);
  f.seed = *seed;
  f.steps = int(*steps);
  f.keep_trials = true;
  f.target = o.scenario;
  f.run = run;
  scenario::FuzzResult r = scenario::fuzz(f);
  if (r.code == scenario::kBadInput) fail_input(r.message);
  if (r.code == scenario::kPassed) {
    std::cout << "gaugehost: fuzz seed " << r.seed << ": " << f.steps << " steps over " << o.scenario
              << ", no invariant broken\n";
    return 0;
  }
  std::cerr << "gaugehost: fuzz seed " << r.seed << ", step " << r.step << " of " << f.steps
            << " broke an invariant: " << r.message << "\n";
  if (!r.write_error.empty()) {
    // The break is found but its scenario has no file: shown here, so that
    // the run is not lost, and the output folder is bad input.
    std::cerr << "gaugehost: " << r.write_error << "; the scenario that reproduces it:\n" << r.text;
    return scenario::kBadInput;
  }
  std::cerr << "gaugehost: wrote " << r.file << " (" << r.kept_steps << (r.kept_steps == 1 ? " step" : " steps")
            << "); gaugehost play " << (f.replay_options.empty() ? "" : f.replay_options + " ") << shell_word(r.file)
            << " reproduces it\n";
  return 1;
}

// The run's log in the -o folder: DIR/STEM.log for the scenario STEM.scn.
std::string log_file(const PlayOptions& o) {
  return host::from_path(host::in_folder(host::to_path(o.output), host::to_path(o.scenario).stem())) + ".log";
}

// The files a run writes must be none of those it reads, and different ones:
// a report written over the scenario, a module, a reference picture, a
// snapshot, the log or the other report would lose it. Compared as files (the
// same file through another path or a link is the same), before anything is
// written.
void check_distinct_files(const PlayOptions& o, const scenario::Options& options) {
  const scenario::RunFiles run = scenario::run_files(o.scenario, options);
  std::vector<scenario::RunFile> outputs;
  if (!o.output.empty()) outputs.push_back({"the run's log", log_file(o)});
  if (!o.report.empty()) outputs.push_back({"the --report file", o.report});
  if (!o.junit.empty()) outputs.push_back({"the --junit file", o.junit});
  // A file the command line does not name is named by its path too.
  auto refuse_clash = [&o](const scenario::RunFile& written, const std::vector<scenario::RunFile>& others) {
    // A device (/dev/null, /dev/stdout) loses nothing to being written twice.
    std::error_code ec;
    const fs::file_status status = fs::status(host::to_path(written.path), ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) return;
    for (const scenario::RunFile& other : others) {
      if (!host::same_file(written.path, other.path)) continue;
      const bool given = other.path == written.path || other.path == o.scenario || other.path == o.report ||
                         other.path == o.junit || other.role == "the run's log";
      // "the --report file r.json", "out/s.png (the snapshot s of line 3)"
      const bool option = written.role.rfind("the --", 0) == 0 || written.role == "the run's log";
      fail_input((option ? written.role + " " + written.path : written.path + " (" + written.role + ")") + " is " +
                 other.role + (given ? "" : " (" + other.path + ")") + " too: the run would write over it");
    }
  };
  for (size_t i = 0; i < outputs.size(); ++i) {
    refuse_clash(outputs[i], run.reads);
    refuse_clash(outputs[i], run.references);
    refuse_clash(outputs[i], run.pictures);
    refuse_clash(outputs[i], std::vector<scenario::RunFile>(outputs.begin(), outputs.begin() + long(i)));
  }
  for (const scenario::RunFile& picture : run.pictures) {
    refuse_clash(picture, run.reads);
    if (!run.snapshots_in_references) refuse_clash(picture, run.references);
  }
}

// The log and the reports must be files the run can write: one that cannot
// be (a folder in its place, a folder without write permission) would be
// found only after the run had said it passed. A file this opens to see is
// removed again.
void check_output_files(const PlayOptions& o) {
  std::vector<std::pair<std::string, std::string>> files;
  if (!o.output.empty()) files.push_back({"the run's log", log_file(o)});
  if (!o.report.empty()) files.push_back({"the --report file", o.report});
  if (!o.junit.empty()) files.push_back({"the --junit file", o.junit});
  for (const auto& [what, file] : files) {
    std::error_code ec;
    const fs::path path = host::to_path(file);
    if (fs::is_directory(path, ec)) fail_input(what + " " + file + " is a folder, not a file");
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    const bool existed = fs::exists(path, ec);
    errno = 0;
    std::ofstream probe(path, std::ios::binary | std::ios::app);
    const int why = errno;
    if (!probe)
      fail_input(what + " " + file + " cannot be written" + (why ? std::string(" (") + std::strerror(why) + ")" : ""));
    probe.close();
    if (!existed) fs::remove(path, ec);
  }
}

// The log and the reports an earlier run left: this run writes its own, and
// the earlier run's, passing perhaps, must never stand in for them. Only a
// file goes, and a link where the log goes: a device named for a report
// (/dev/null, to throw it away) and a link named for one (/dev/stdout, to
// print it, is one) are written through as they are, never removed.
void remove_earlier_outputs(const PlayOptions& o) {
  std::error_code ec;
  if (!o.output.empty()) {
    const fs::path log = host::to_path(log_file(o));
    const fs::file_status status = fs::symlink_status(log, ec);
    if (fs::is_regular_file(status) || fs::is_symlink(status)) fs::remove(log, ec);
  }
  for (const std::string& file : {o.report, o.junit}) {
    if (file.empty()) continue;
    const fs::path path = host::to_path(file);
    if (fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove(path, ec);
  }
}

bool reports_to_standard_output(const PlayOptions& o) {
  return (!o.report.empty() && is_standard_output(o.report)) || (!o.junit.empty() && is_standard_output(o.junit));
}

// The reports, then the run's result: its summary once everything it was
// asked to write is written. An output that could not be written whole (a
// full disk) is bad input, said after the run's own failure, if any, and in
// one line with the run's result, so that a CI log never reads "passed" first.
int finish(const PlayOptions& o, const scenario::Result& result, int code) {
  std::vector<std::pair<std::string, std::string>> unwritten;  // what, and why
  if (!result.log_error.empty()) unwritten.push_back({"its log", result.log_error});
  std::string error;
  if (!o.report.empty() && !scenario::write_text_file(o.report, scenario::report_json_text({result}), error))
    unwritten.push_back({"its --report file", error});
  if (!o.junit.empty() && !scenario::write_text_file(o.junit, scenario::junit_xml({result}), error))
    unwritten.push_back({"its --junit file", error});
  if (unwritten.empty()) {
    if (code == scenario::kPassed) (reports_to_standard_output(o) ? std::cerr : std::cout) << result.summary << "\n";
    return code;
  }
  std::string what, why;
  for (size_t i = 0; i < unwritten.size(); ++i) {
    what += (i == 0 ? "" : i + 1 == unwritten.size() ? " and " : ", ") + unwritten[i].first;
    why += (i == 0 ? "" : "; ") + unwritten[i].second;
  }
  std::string ran = "the run stopped on bad input";
  if (code == scenario::kPassed) {
    const size_t counts = result.summary.rfind(" (");  // "(8 expectations, 1 frame)"
    ran = "the run passed" + (counts == std::string::npos ? "" : result.summary.substr(counts));
  } else if (code == scenario::kExpectationFailed) {
    ran = "the run failed at line " + std::to_string(result.line);
  } else if (result.line) {
    ran += " at line " + std::to_string(result.line);
  }
  std::cerr << "gaugehost: " << o.scenario << ": " << ran << ", but " << what
            << (unwritten.size() == 1 ? " was" : " were") << " not written: " << why << "\n";
  return scenario::kBadInput;
}

CommandRegistrar play{"play", "Run a scenario: frames, pointer actions, reloads and expectations",
                      [](CLI::App& app) {
  auto o = std::make_shared<PlayOptions>();
  app.add_option("SCENARIO", o->scenario, "scenario file (.scn); with --fuzz a module or a panel")->required();
  app.add_option("-o,--output", o->output, "folder for snapshots and the run's log")->type_name("DIR");
  app.add_flag("--update", o->update,
               "rewrite the reference pictures of `expect picture` lines that are missing or do not match");
  app.add_option("--report", o->report, "write a JSON report of the run to this file")->type_name("FILE");
  app.add_option("--junit", o->junit, "write a JUnit XML report of the run to this file")->type_name("FILE");
  app.add_option("--fuzz", o->fuzz_seed, "fuzz MODULE or PANEL with the random steps of this seed")->type_name("SEED");
  CLI::Option* steps = app.add_option("--steps", o->steps, "steps of a fuzz run (default 200)")->type_name("N");
  app.add_flag("--no-pictures", o->no_pictures,
               "log snapshots and pixel expectations instead of doing them (the win32 build has no "
               "renderer; its log then compares with the native build's)");
  app.add_option("--gauges", o->gauges,
                 "folder of the modules a panel.cfg or a layout file names by bare name (default: the modules folder "
                 "beside gaugehost)")
      ->type_name("DIR");
  add_sound_options(app, o->sound);
  app.callback([o, steps] {
    // Options of the other kind of run would be ignored without a word.
    if (o->fuzz_seed.empty() && steps->count() > 0)
      fail_input("--steps " + o->steps + ": --steps counts the steps of a fuzz run (play --fuzz SEED)");
    if (!o->fuzz_seed.empty() && o->update)
      fail_input("--update rewrites a scenario's reference pictures; a fuzz run compares none");
    if (o->no_pictures && o->update)
      fail_input("--update rewrites a scenario's reference pictures; with --no-pictures none is compared or written");
    check_gauges_folder(o->gauges);
    if (!o->output.empty()) prepare_output_folder(o->output, "-o");
    // With an output folder, what the gauges play is kept there as WAV files.
    // A fuzz run plays nothing unless asked: its switches click hundreds of times.
    SoundOptions sound = o->sound;
    if (!o->fuzz_seed.empty() && sound.mode == "auto" && sound.capture.empty()) sound.mode = "none";
    apply_sound_options(sound, o->output.empty() ? "" : o->output + "/sounds");
    scenario::Options options;
    options.output_dir = o->output;
    options.resolve_module = [](const std::string& name) { return resolve_module(name); };
    options.panels_dir = shipped_panels_dir();
    const fs::path exe = host::to_path(host::loader::executable_path());
    options.gauges_dir = !o->gauges.empty() ? o->gauges
                         : exe.empty()      ? "modules"
                                            : host::from_path(exe.parent_path() / "modules");
    options.update_references = o->update;
    options.pictures = !o->no_pictures;
    options.sounds_started = [] { return host::sound::sounds_started(); };
    if (!o->fuzz_seed.empty()) exit_with(fuzz(*o, options));
    check_distinct_files(*o, options);
    check_output_files(*o);
    remove_earlier_outputs(*o);
    host::watch_run_files(o->scenario,
                          o->output.empty() ? "" : log_file(*o),
                          o->report, o->junit);
    scenario::Result result;
    options.result = &result;
    options.print_summary = false;
    // A report sent to the standard output is all it holds (to pipe it on):
    // what the run says goes to the standard error then.
    if (reports_to_standard_output(*o)) options.out = &std::cerr;
    const int code = scenario::run_file(o->scenario, options);
    exit_with(finish(*o, result, code));
  });
}};

}  // namespace
