/*
 * Binds the shared sound flags of a subcommand to a SoundOptions, then turns the parsed values and
 * the environment into host::sound settings. Parsing has to finish before apply_sound_options
 * reads the struct. The callback installed there and say_why_no_sound share one string, which
 * carries the first reason for silence from playback to the end of the command.
 */
#include "tools/sound_options.h"

#include <iostream>

#include "host/file_path.h"
#include "host/sound/sound_setup.h"
#include "tools/command.h"
#include "tools/options.h"

namespace {
std::string& first_sound_problem() {
  static std::string why;
  return why;
}
}  // namespace

void say_why_no_sound() {
  if (first_sound_problem().empty()) return;
  std::cerr << "gaugehost: warning: no sound: " << first_sound_problem() << "\n";
  first_sound_problem().clear();
}

void add_sound_options(CLI::App& app, SoundOptions& o) {
  // The options write through references into `o`, so it must outlive the parse.
  app.add_option("--sim-folder", o.sim_folder,
                 "simulator folder holding Sound/kelvo_solenoid.wav (default: $GAUGEHOST_SIM_FOLDER "
                 "or the build's folder)")
      ->type_name("DIR");
  app.add_option("--sound", o.mode, "sound output: auto, device, capture or none")
      ->type_name("MODE")
      ->check(CLI::IsMember({"auto", "device", "capture", "none"}));
  app.add_option("--capture", o.capture, "write each sound played as a WAV file into this folder")
      ->type_name("DIR");
}

void apply_sound_options(const SoundOptions& o, const std::string& default_capture, bool session_goes_on) {
  host::sound::Settings settings;
  const std::string env = host::file_name_from_environment("GAUGEHOST_SIM_FOLDER");
  if (!o.sim_folder.empty())
    settings.simulator_folder = o.sim_folder;
  else if (!env.empty())
    settings.simulator_folder = env;
  // True for a folder from either source; with neither, simulator_folder keeps its own default.
  settings.simulator_folder_given = !o.sim_folder.empty() || !env.empty();
  if (!host::sound::can_capture() && (o.mode == "capture" || !o.capture.empty()))
    fail_input("--sound capture and --capture need the native build; the win32 build plays through "
               "the system's DirectSound");
  if (!o.capture.empty()) prepare_output_folder(o.capture, "--capture");
  settings.capture_folder = o.capture.empty() ? default_capture : o.capture;
  settings.capture_after_existing = session_goes_on;
  if (o.mode == "device") {
    settings.output = host::sound::Output::Device;
    // Without this a folder from --capture or default_capture would stay in the settings beside
    // Output::Device.
    settings.capture_folder.clear();
  } else if (o.mode == "capture") {
    // A default_capture from the caller satisfies this too, as it was already put in
    // capture_folder.
    if (settings.capture_folder.empty()) fail_input("--sound capture needs --capture DIR");
    settings.output = host::sound::Output::Capture;
  } else if (o.mode == "none") {
    settings.output = host::sound::Output::None;
  }
  // The player falls silent without a word, as it must; the host says why, once,
  // when the command ends (say_why_no_sound).
  settings.on_problem = [](const std::string& why) {
    // Later reasons are dropped until say_why_no_sound empties the string.
    if (first_sound_problem().empty()) first_sound_problem() = why;
  };
  host::sound::configure(settings);
}
