// Writes a viewer session as a scenario (host/scenario/README.md) that
// `gaugehost play` replays: the panel, the token values and failures it
// started with, every token edit, failure change, press, drag move and release
// (in panel pixels at 1x) with the events each fired, the frames between
// them, and at the end the events of the last frame, every token's value and
// a snapshot of the final picture. Lines are written as they settle, so a
// viewer that dies while it records leaves the session so far on disk, and
// the viewer started after it ends the file (finish_cut).
#pragma once
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace viewer {

using EventList = std::vector<std::pair<uint32_t, uint32_t>>;  // id, value

// A value as scenarios read it back exactly: shortest round-trip digits,
// nan, inf and -inf spelled out.
std::string scenario_number(double value);

// What a recording has not yet written: its last line, which the next edit
// may still replace, the frames run since, and the pointer action under way
// ("press X Y", none between actions).
struct RecordingTail {
  std::string path;
  std::vector<std::string> lines;
  int pending = 0;
  std::string doing;
};

class Recorder {
 public:
  bool active() const { return active_; }
  const std::string& path() const { return path_; }
  // `window`: the panel.cfg window shown, when it is not the file's first
  // (-1: none to name). False with `error` when the file cannot be written.
  bool start(const std::string& path, const std::string& panel_file, const std::map<uint32_t, double>& tokens,
             const std::set<uint32_t>& failures, bool night, int window, std::string& error);
  // Another window of a panel.cfg is shown from here on.
  void window(int number);
  void set(uint32_t token, double value);
  void fail(uint32_t key, bool on);
  void night(bool on);
  // A gauge's module was loaded again from its rebuilt file (hot reload):
  // `reload GAUGE`, which a replay runs on the module file as it is then.
  void reload(const std::string& gauge);
  // The viewer drew gauges without an update (a panel built again, a module
  // swapped in, shown before a frame runs): `snapshot`, which a replay draws
  // them with so (a failure on freezes an element at what it shows).
  void drawn_without_update();
  // One frame ran; `pins` were set before it, `events` fired during it.
  void frame(const std::map<uint32_t, double>& pins, const EventList& events);
  // "press", "move" or "release" at panel pixels (1x), and what it fired.
  void pointer(const char* what, int x, int y, const EventList& events);
  // Ends the file with the expectations (the pinned tokens, which the viewer
  // sets again after every frame, set once more first); false with `error`
  // when it cannot be written.
  bool stop(const std::map<uint32_t, double>& tokens, const std::map<uint32_t, double>& pins, std::string& error);
  int frames() const { return frames_; }
  // The part not yet written (an empty path when not recording).
  RecordingTail tail() const;
  // Ends the file of a recording whose viewer died: the tail, then the action
  // under way or else one frame more (the one the failure came in), and a
  // comment saying why it ends there. False with `error` when it cannot be
  // written.
  static bool finish_cut(const RecordingTail& tail, const std::string& why, std::string& error);

 private:
  void flush_frames(int keep = 0);
  // Writes every line but the last.
  void write_settled();
  bool active_ = false;
  std::string path_;
  std::ofstream out_;
  bool write_failed_ = false;
  std::vector<std::string> lines_;  // not yet written
  int pending_ = 0;  // frames run since the last line
  int frames_ = 0;   // in all
  // Tokens set since the last frame or pointer action, as written: a pin
  // set again before the frame adds nothing to them.
  std::map<uint32_t, double> set_since_frame_;
  bool reload_noted_ = false;
  int drawn_ = 0;  // snapshots written for gauges drawn without an update
  EventList last_frame_events_;
};

}  // namespace viewer
