// gaugehost panel [PANEL] [--headless -o DIR] [--frames N] [--night] [--set T=V]...
//   [--fail KEY]... [--help-texts FILE]... [--gauges DIR] [sound options]
// Without PANEL: the default panel shipped in panels/. PANEL is a layout file
// (panels/README.md) or a simulator panel.cfg, each of whose windows is a panel
// (host/panel/panel_cfg.h). Headless, it runs the frames and writes DIR/panel.png
// (a panel.cfg: DIR/windowNN.png for each window) and DIR/<module>.png for every
// gauge; else it opens the interactive viewer (Tab switches windows).
#include <filesystem>
#include <iostream>
#include <memory>

#include "host/help_texts.h"
#include "host/loader.h"
#include "host/panel/panel.h"
#include "host/panel/panel_cfg.h"
#include "host/sound/sound_setup.h"
#include "tools/command.h"
#include "tools/options.h"
#include "tools/sound_options.h"
#include "tools/viewer/viewer.h"

namespace fs = std::filesystem;

namespace {

struct PanelCommandOptions {
  std::string panel;
  bool headless = false;
  std::string output;
  std::string frames = "1";
  bool night = false;
  std::vector<std::string> sets;
  std::vector<std::string> failures;
  std::vector<std::string> help_files;
  std::string commands;
  std::string gauges;
  SoundOptions sound;
};

// A panel to run and the picture it is written to.
struct Window {
  host::panel::Layout layout;
  std::string picture;  // "panel.png", "window00.png"
};

// The layout file's one panel, or a panel.cfg's windows (notes on stderr).
std::vector<Window> read_windows(const std::string& path, const std::string& gauges_dir) {
  std::vector<Window> windows;
  std::vector<std::string> notes;
  try {
    for (auto& layout : host::panel::read_panel_file(path, {.gauges_dir = gauges_dir}, &notes)) {
      std::string number = std::to_string(layout.window);
      if (number.size() < 2) number = "0" + number;
      const bool cfg = host::panel::is_panel_cfg(path);
      windows.push_back({std::move(layout), cfg ? "window" + number + ".png" : "panel.png"});
    }
  } catch (const host::panel::PanelError& e) {
    for (const std::string& note : notes) std::cerr << "gaugehost: note: " << note << "\n";
    fail_input(e.what());
  }
  for (const std::string& note : notes) std::cerr << "gaugehost: note: " << note << "\n";
  return windows;
}

void run(const PanelCommandOptions& o) {
  const int frames = parse_frames_option(o.frames);
  const std::vector<uint32_t> failures = parse_failure_options(o.failures);
  if (o.headless && o.output.empty()) fail_input("--headless needs -o DIR, the folder for the pictures");
  fs::path shipped = shipped_panels_dir();
  std::string path = o.panel.empty() ? (shipped / "default.panel").string() : o.panel;
  // Bare module names: the --gauges folder, else the modules folder beside gaugehost.
  fs::path exe = host::loader::executable_path();
  check_gauges_folder(o.gauges);
  std::string gauges_dir = !o.gauges.empty() ? o.gauges : exe.empty() ? "modules" : (exe.parent_path() / "modules").string();

  // A viewer started again after a module failure builds the panel it ran,
  // whatever the file holds now.
  std::vector<Window> windows;
  if (o.headless || !viewer::restarting()) windows = read_windows(path, gauges_dir);
  // Command-line values go in after the file's, before the gauges initialise.
  const std::vector<scenario::Setting> sets = parse_set_options(o.sets);
  for (Window& w : windows)
    for (const scenario::Setting& s : sets) w.layout.tokens.push_back({.line = 0, .token = s.token, .value = s.value});

  // The engine start panel's sound player looks for the simulator at install.
  // By default the viewer plays on the audio device (silent without one) and a
  // headless run keeps what is played as WAV files in DIR/sounds.
  // A viewer started again goes on with its session: its sounds are numbered
  // after those already in the capture folder rather than written over them.
  apply_sound_options(o.sound, o.headless ? (fs::path(o.output) / "sounds").string() : "",
                      !o.headless && viewer::restarting());

  fs::path shipped_help = shipped / "help_texts.txt";
  std::error_code ec;
  if (!fs::exists(shipped_help, ec))
    std::cerr << "gaugehost: warning: " << shipped_help.string() << " is missing; help ids show as numbers\n";
  auto prepare = [&](host::panel::Panel& panel) {
    host::HelpTexts& help = panel.help_texts();
    std::error_code missing;
    if (fs::exists(shipped_help, missing)) help.load_file(shipped_help.string());
    for (const auto& file : o.help_files) help.load_file(file);
  };

  if (!o.headless) {
    // The help files are read here once, so a bad one is bad input before a window opens.
    try {
      host::HelpTexts check;
      for (const auto& file : o.help_files) check.load_file(file);
    } catch (const host::HelpTextError& e) {
      fail_input(e.what());
    }
    // The viewer builds the panels itself (from private copies of the
    // modules, to swap rebuilt ones in) and runs the frames.
    viewer::ViewerOptions view;
    view.panel_file = path;
    for (Window& w : windows) view.windows.push_back(std::move(w.layout));
    // Read again when the file changes or another is opened: a bad file is a
    // message in the viewer (PanelError), not the end of the command.
    view.read_windows = [gauges_dir](const std::string& file) {
      return host::panel::read_panel_file(file, {.gauges_dir = gauges_dir});
    };
    view.module_dir = gauges_dir;
    view.failures = failures;
    view.night = o.night;
    view.prepare = prepare;
    // The tokens the gauges bound at initialize tell what they read.
    view.first_built = [&](const std::vector<host::panel::Panel*>& windows) {
      warn_unused_panel_inputs(windows, o.sets, o.failures);
    };
    view.screenshot_dir = o.output.empty() ? "." : o.output;
    view.warm_up_frames = frames;
    view.commands_file = o.commands;
    int code = viewer::run_viewer(view);
    if (code != 0) exit_with(code);
    return;
  }

  std::vector<std::unique_ptr<host::panel::Panel>> panels;
  for (Window& w : windows) {
    host::panel::PanelOptions panel_options;
    panel_options.module_dir = gauges_dir;
    // The windows of one panel file show one aircraft: the first one's tokens and sim model.
    if (!panels.empty()) panel_options.shares_tokens_with = panels.front().get();
    try {
      panels.push_back(std::make_unique<host::panel::Panel>(std::move(w.layout), panel_options));
    } catch (const host::panel::PanelError& e) {
      fail_input(e.what());
    }
    host::panel::Panel& panel = *panels.back();
    try {
      prepare(panel);
    } catch (const host::HelpTextError& e) {
      fail_input(e.what());
    }
    for (uint32_t key : failures) panel.host().failures().insert(key);
    panel.set_night(o.night);
  }

  // Frame by frame every window, as the simulator runs them side by side.
  for (int i = 0; i < frames; ++i)
    for (auto& panel : panels) panel->frame();
  std::vector<host::panel::Panel*> all;
  for (auto& panel : panels) all.push_back(panel.get());
  warn_unused_panel_inputs(all, o.sets, o.failures);
  for (auto& panel : panels)
    for (const auto& g : panel->gauges())
      for (const auto& p : g.gauge->problems()) std::cerr << "gaugehost: warning: " << g.name << ": " << p << "\n";
  // Every picture goes to a file none of the panel's: a background picture
  // beside the panel, a module or a help text would be lost.
  std::vector<CommandFile> pictures, reads{{"the panel", path}};
  for (const std::string& file : o.help_files) reads.push_back({"the --help-texts file", file});
  for (size_t i = 0; i < panels.size(); ++i) {
    const host::panel::Layout& layout = panels[i]->layout();
    pictures.push_back({"the picture", (fs::path(o.output) / windows[i].picture).string()});
    if (!layout.background_image.empty())
      reads.push_back({"the background picture of " + layout.file + ":" + std::to_string(layout.background_image_line),
                       layout.background_image_file()});
    for (const auto& g : panels[i]->gauges()) {
      pictures.push_back({"the picture", (fs::path(o.output) / (g.name + ".png")).string()});
      reads.push_back({"the module " + g.name, g.path});
    }
  }
  refuse_writing_over(pictures, reads);
  prepare_output_folder(o.output, "-o");
  auto write = [](const fs::path& file, const raster::Image& image) {
    std::string error;
    if (!raster::write_png(file.string(), image, error)) fail_input(file.string() + ": " + error);
    std::cout << file.string() << "\n";
  };
  for (size_t i = 0; i < panels.size(); ++i) {
    write(fs::path(o.output) / windows[i].picture, panels[i]->compose());
    for (const auto& g : panels[i]->gauges()) write(fs::path(o.output) / (g.name + ".png"), g.gauge->picture());
  }
  for (const auto& file : host::sound::captured_sounds()) std::cout << file << "\n";
}

CommandRegistrar panel_command{"panel", "Show a panel of gauges, or write its pictures with --headless",
                               [](CLI::App& app) {
  auto o = std::make_shared<PanelCommandOptions>();
  app.add_option("PANEL", o->panel, "panel layout file, or a simulator panel.cfg (default: the shipped default panel)");
  app.add_flag("--headless", o->headless, "no window: run the frames and write PNG pictures to -o DIR");
  app.add_option("-o,--output", o->output, "folder for the pictures (headless) or screenshots (viewer)")
      ->type_name("DIR");
  app.add_option("--frames", o->frames, "frames to run before the pictures are taken (default 1)")
      ->type_name("N");
  app.add_flag("--night", o->night, "night lighting");
  app.add_option("--set", o->sets, "token value, TOKEN=VALUE, after the panel's own (repeatable)")
      ->type_name("TOKEN=VALUE");
  app.add_option("--fail", o->failures, "activate a host failure key (repeatable)")->type_name("KEY");
  app.add_option("--help-texts", o->help_files, "a help text file of your own, over the shipped one (repeatable)")
      ->type_name("FILE");
  app.add_option("--gauges", o->gauges,
                 "folder of the modules the panel names (default: the modules folder beside gaugehost)")
      ->type_name("DIR");
  app.add_option("--commands", o->commands,
                 "viewer: follow the commands appended to this file (for tests and scripts)")
      ->type_name("FILE");
  add_sound_options(app, o->sound);
  app.callback([o] { run(*o); });
}};

}  // namespace
