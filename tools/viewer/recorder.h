// Writes a viewer session as a scenario (host/scenario/README.md) that
// `gaugehost play` replays: the panel, the token values and failures it
// started with, every token edit, failure change, press, drag move and release
// (in panel pixels at 1x) with the events each fired, the frames between
// them, and at the end the events of the last frame, every token's value and
// a snapshot of the final picture.
#pragma once
#include <cstdint>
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

class Recorder {
 public:
  bool active() const { return active_; }
  const std::string& path() const { return path_; }
  // `window`: the panel.cfg window shown, when it is not the file's first
  // (-1: none to name).
  void start(const std::string& path, const std::string& panel_file, const std::map<uint32_t, double>& tokens,
             const std::set<uint32_t>& failures, bool night, int window = -1);
  // Another window of a panel.cfg is shown from here on.
  void window(int number);
  void set(uint32_t token, double value);
  void fail(uint32_t key, bool on);
  void night(bool on);
  // One frame ran; `pins` were set before it, `events` fired during it.
  void frame(const std::map<uint32_t, double>& pins, const EventList& events);
  // "press", "move" or "release" at panel pixels (1x), and what it fired.
  void pointer(const char* what, int x, int y, const EventList& events);
  // Ends the file with the expectations (the pinned tokens, which the viewer
  // sets again after every frame, set once more first); false with `error`
  // when it cannot be written.
  bool stop(const std::map<uint32_t, double>& tokens, const std::map<uint32_t, double>& pins, std::string& error);
  int frames() const { return frames_; }

 private:
  void flush_frames(int keep = 0);
  bool active_ = false;
  std::string path_;
  std::vector<std::string> lines_;
  int pending_ = 0;  // frames run since the last line
  int frames_ = 0;   // in all
  EventList last_frame_events_;
};

}  // namespace viewer
