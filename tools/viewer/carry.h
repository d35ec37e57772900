// The state the viewer carries across a restart of its child (tools/isolation.h)
// and across a panel rebuild, and its text in the snapshot the child keeps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/panel/layout.h"
#include "tools/viewer/files.h"
#include "tools/viewer/recorder.h"

namespace viewer {

// What a restarted viewer takes over from the one that died, and what a panel
// rebuild keeps: the values, failures, pins and the view, and what it takes to
// build the panel as it ran: its layouts as last read and the module copies
// its gauges ran from (the files may have changed since, or be refused).
struct Carry {
  std::string panel_file;
  size_t window = 0;                              // the window shown
  std::map<size_t, std::map<uint32_t, double>> tokens;  // by window
  std::map<size_t, std::set<uint32_t>> failures;        // by window
  std::map<uint32_t, double> pins;
  std::set<std::string> dead;
  std::map<std::string, std::string> loaded;  // module file loaded -> gauge name
  std::map<std::string, std::string> originals;  // gauge name -> its module file
  std::map<std::string, std::pair<int, int>> sizes;  // gauge name -> shown size at 1x
  std::map<std::string, std::string> running;  // gauge name -> the copy it runs from
  std::set<std::string> refused;               // gauges whose rebuilt file was refused
  std::map<std::string, FileStamp> stamps;     // gauge name -> its file as its copy was taken
  std::optional<FileStamp> panel_stamp;        // the panel file as last taken
  std::vector<host::panel::Layout> designs;    // the layouts the panels are built from
  bool has_designs = false;                    // all of them (a snapshot may be cut short)
  std::string copies;  // the dead child's folder of module copies
  bool started = false;  // its window was open and its frames ran
  bool night = false;
  bool has_view = false;
  double zoom = 1, pan_x = 0, pan_y = 0, fps = 18;
  int window_x = 0, window_y = 0, window_w = 0, window_h = 0;  // the window's place on the screen; w 0: not known
  bool paused = false;
  uint64_t frames = 0;        // frames run, which the frame count goes on from
  int64_t commands_read = 0;  // how far the command file was followed
  RecordingTail recording;    // a recording under way: what it has not written
};

// The snapshot's text, a line a fact; decoding takes what a cut text holds.
std::string encode_carry(const Carry& c);
Carry decode_carry(const std::string& text);

}  // namespace viewer
