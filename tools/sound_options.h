// Sound options shared by the subcommands that run gauges:
//   --sim-folder DIR   the simulator folder whose Sound/ holds the sound files
//                      (default: $GAUGEHOST_SIM_FOLDER, else the build's own folder)
//   --sound MODE       auto (capture folder if given, else the audio device),
//                      device, capture, none
//   --capture DIR      write every sound played as a WAV file into DIR
#pragma once
#include <CLI/CLI.hpp>
#include <string>

struct SoundOptions {
  std::string sim_folder;
  std::string mode = "auto";
  std::string capture;
};

void add_sound_options(CLI::App& app, SoundOptions& options);
// Sets up the host's window, registry view and audio output; call before
// placing gauges. `default_capture` is used by auto when --capture is not given.
// When a sound cannot play for a reason of the set-up (no audio server, no sound
// file), the reason is kept for say_why_no_sound(). A --capture that is a file,
// or that cannot be made, ends the command with exit 2. `session_goes_on`: the
// command started again after module code failed (the viewer); its captured
// sounds are numbered after those the folder holds.
void apply_sound_options(const SoundOptions& options, const std::string& default_capture = "",
                         bool session_goes_on = false);
// One warning on standard error saying why a sound could not play, if one could
// not; called when a command ends without bad input (a bad-input exit keeps to
// its one message).
void say_why_no_sound();
