// Every way the solenoid sound player can fail, as one table shared by the test
// of the player's results and the test of the panel around it.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "host/sound/sound_setup.h"
#include "platform/config.h"
#include "platform/test_switches.h"
#include "tests/platform/wave_files.h"

namespace failure_rows {

namespace fs = std::filesystem;

// A simulator folder of the test's own with a good sound file, and a capture folder.
struct Scene {
  // A scene does not delete its folder, so the files outlive it and the test that chose the root
  // must remove them.
  fs::path dir;
  host::sound::Settings settings;

  // Every scene starts out able to play. A row then spoils one thing, so the failure seen comes
  // from that change alone.
  explicit Scene(fs::path root) : dir(std::move(root)) {
    settings.simulator_folder = (dir / "sim").string();
    settings.capture_folder = (dir / "capture").string();
    write_sound(wave_files::plain_wave(wave_files::samples(2000)));
  }
  // The path is built from dir, not from settings.simulator_folder. A row that changes the setting
  // leaves the good file where it was.
  fs::path sound_file() const { return dir / "sim" / "Sound" / "kelvo_solenoid.wav"; }
  void write_sound(const std::vector<uint8_t>& bytes) const { wave_files::write(sound_file(), bytes); }
};

// A folder name of exactly `length` characters (it need not exist).
inline std::string folder_of_length(const Scene& scene, size_t length) {
  std::string folder = (scene.dir / "f").string();
  // resize pads with 'a' up to the length, but would cut a longer start. The length must therefore
  // exceed that of the scene's own path for the folder to stay inside it.
  folder.resize(length, 'a');
  return folder;
}

// The bytes go in as given, with no NUL added, which lets a row store a string that lacks its
// terminator.
inline void set_path_bytes(std::vector<uint8_t> bytes) {
  platform::registry_set_bytes(HKEY_LOCAL_MACHINE, host::sound::kSimulatorKey, "path",
                               platform::kRegString, std::move(bytes));
}

// The steps run in the order of the fields: arrange, then the set-up, adjust, and arm just before
// the routine meant to fail. For a play row, open has already succeeded by the time arm runs. The
// steps are plain function pointers, so their lambdas cannot capture and must take what they need
// from the Scene.
struct Row {
  const char* name;
  bool at_open;                     // the failure is open's; else the first play's
  void (*arrange)(Scene&);          // settings and files, before the set-up
  void (*adjust)();                 // registry changes after the set-up
  void (*arm)();                    // failure switches, right before the failing routine
  // These counts are taken before close, so they show what a failed routine leaves for close to
  // give back.
  platform_test::Held held;         // what is held after the failing routine returns
  // This is about the attempt, not its success: a missing file and a refused mmioOpenA both count
  // as reached. Rows for open leave it out, which makes it false.
  bool file_opened;                 // the failing play reached the file open
};

inline void nothing(Scene&) {}
inline void none() {}

constexpr platform_test::Held kNothing{};
// Failures of open after the device exists leave the device held until close; open does not
// release it itself.
constexpr platform_test::Held kDevice{.devices = 1};
// The one block is the simulator folder that open stored. A play that fails before it has a buffer
// must have freed its name and wave data blocks to match this.
constexpr platform_test::Held kDeviceAndFolder{.global_blocks = 1, .devices = 1};
// Once the buffer exists, a failing play leaves it held until close, yet the wave data is already
// back: the single block is still the folder.
constexpr platform_test::Held kWithBuffer{.global_blocks = 1, .devices = 1, .buffers = 1};

inline const std::vector<Row>& rows() {
  // The number given to fail_call picks which call fails. Play rows arm it after open, so open's
  // folder block is not counted: GlobalAlloc 1 is the name and 2 the wave data. In the same way
  // mmioDescend 1, 2 and 3 are RIFF, fmt and data, and mmioRead 1 and 2 are the format and the
  // samples.
  static const std::vector<Row> table = {
      // ---- open ----
      {"no FS98MAIN window", true, [](Scene& s) { s.settings.main_window = false; }, none, none, kNothing},
      {"no sound device", true, [](Scene& s) { s.settings.output = host::sound::Output::None; }, none, none,
       kNothing},
      {"cooperative level refused", true, nothing, none,
       [] { platform_test::fail_call("IDirectSound::SetCooperativeLevel"); }, kDevice},
      {"registry key missing", true, nothing,
       [] { platform::registry_remove_key(HKEY_LOCAL_MACHINE, host::sound::kSimulatorKey); }, none, kDevice},
      {"registry key not readable", true, nothing, none, [] { platform_test::fail_call("RegOpenKeyExA"); },
       kDevice},
      {"PlayerName missing", true, nothing,
       [] { platform::registry_remove_value(HKEY_LOCAL_MACHINE, host::sound::kSimulatorKey, "PlayerName"); },
       none, kDevice},
      {"path missing", true, nothing,
       [] { platform::registry_remove_value(HKEY_LOCAL_MACHINE, host::sound::kSimulatorKey, "path"); }, none,
       kDevice},
      {"path of 300 bytes", true, [](Scene& s) { s.settings.simulator_folder = folder_of_length(s, 299); },
       none, none, kDevice},
      {"path filling the block without its NUL", true, nothing,
       [] { set_path_bytes(std::vector<uint8_t>(260, 'a')); }, none, kDevice},
      {"path with \\Sound\\ over 259 characters", true,
       [](Scene& s) { s.settings.simulator_folder = folder_of_length(s, 253); }, none, none, kDevice},
      {"no memory for the folder", true, nothing, none, [] { platform_test::fail_call("GlobalAlloc"); },
       kDevice},
      // ---- play ----
      {"sound file missing", false, [](Scene& s) { fs::remove(s.sound_file()); }, none, none,
       kDeviceAndFolder, true},
      {"file name over 259 characters", false,
       [](Scene& s) { s.settings.simulator_folder = folder_of_length(s, 241); }, none, none,
       kDeviceAndFolder, false},
      {"RIFF of form AVI", false,
       [](Scene& s) { s.write_sound(wave_files::riff("AVI ", {{"fmt ", wave_files::fmt({})}, {"data", {1, 2}}})); },
       none, none, kDeviceAndFolder, true},
      {"no fmt chunk", false,
       [](Scene& s) { s.write_sound(wave_files::riff("WAVE", {{"data", wave_files::samples(64)}})); }, none,
       none, kDeviceAndFolder, true},
      {"no data chunk", false,
       [](Scene& s) { s.write_sound(wave_files::riff("WAVE", {{"fmt ", wave_files::fmt({})}})); }, none, none,
       kDeviceAndFolder, true},
      {"data chunk claiming more than the file holds", false,
       [](Scene& s) {
         // The third value overrides the size written in the chunk header: it claims 4000 bytes
         // while only 100 follow.
         s.write_sound(wave_files::riff(
             "WAVE", {{"fmt ", wave_files::fmt({})}, {"data", wave_files::samples(100), 4000}}));
       },
       none, none, kDeviceAndFolder, true},
      {"descent into RIFF fails", false, nothing, none, [] { platform_test::fail_call("mmioDescend", 1); },
       kDeviceAndFolder, true},
      {"descent into fmt fails", false, nothing, none, [] { platform_test::fail_call("mmioDescend", 2); },
       kDeviceAndFolder, true},
      {"descent into data fails", false, nothing, none, [] { platform_test::fail_call("mmioDescend", 3); },
       kDeviceAndFolder, true},
      {"format read fails", false, nothing, none, [] { platform_test::fail_call("mmioRead", 1); },
       kDeviceAndFolder, true},
      {"data read fails", false, nothing, none, [] { platform_test::fail_call("mmioRead", 2); },
       kDeviceAndFolder, true},
      {"ascent fails", false, nothing, none, [] { platform_test::fail_call("mmioAscend"); }, kDeviceAndFolder,
       true},
      {"no memory for the name", false, nothing, none, [] { platform_test::fail_call("GlobalAlloc", 1); },
       kDeviceAndFolder, false},
      {"file open fails", false, nothing, none, [] { platform_test::fail_call("mmioOpenA"); },
       kDeviceAndFolder, true},
      {"no memory for the wave data", false, nothing, none, [] { platform_test::fail_call("GlobalAlloc", 2); },
       kDeviceAndFolder, true},
      {"wave data not lockable", false, nothing, none, [] { platform_test::fail_call("GlobalLock"); },
       kDeviceAndFolder, true},
      {"buffer creation refused", false, nothing, none,
       [] { platform_test::fail_call("IDirectSound::CreateSoundBuffer"); }, kDeviceAndFolder, true},
      {"format the device cannot play", false,
       [](Scene& s) { s.write_sound(wave_files::plain_wave(wave_files::samples(300), {.bits = 24})); }, none,
       none, kDeviceAndFolder, true},
      {"lock refused", false, nothing, none, [] { platform_test::fail_call("IDirectSoundBuffer::Lock"); },
       kWithBuffer, true},
      {"unlock refused", false, nothing, none, [] { platform_test::fail_call("IDirectSoundBuffer::Unlock"); },
       kWithBuffer, true},
      {"set position refused", false, nothing, none,
       [] { platform_test::fail_call("IDirectSoundBuffer::SetCurrentPosition"); }, kWithBuffer, true},
      {"play refused", false, nothing, none, [] { platform_test::fail_call("IDirectSoundBuffer::Play"); },
       kWithBuffer, true},
  };
  return table;
}

// Comparing holdings as text makes a failed check print all the counts with their names, so the
// leaked kind shows at once.
inline std::string held_text(const platform_test::Held& h) {
  return "blocks " + std::to_string(h.global_blocks) + ", keys " + std::to_string(h.registry_keys) +
         ", files " + std::to_string(h.files) + ", devices " + std::to_string(h.devices) + ", buffers " +
         std::to_string(h.buffers) + ", playing " + std::to_string(h.playing);
}

}  // namespace failure_rows
