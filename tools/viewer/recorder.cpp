// The session recorder.
#include "tools/viewer/recorder.h"

#include <charconv>
#include <cmath>
#include <fstream>

#include "host/scenario/scenario.h"

namespace viewer {

// Turns a live viewer session into the lines of a text scenario. After start has opened the file
// and queued the header, each recorded change first turns the frames counted so far into a "frames
// N" line, then queues its own line. write_settled then writes out everything but the newest
// queued line, which a following set may still replace. stop writes that last line with the
// closing expectations. finish_cut needs no Recorder: it ends the file from the copy that tail
// made. While no recording is active, the recording calls return without doing anything.
std::string scenario_number(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (value == 0) return "0";  // also -0, which reads back as 0
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // Scenario numbers have no leading zero before other digits ("0.5" is
  // fine) and no "+" in the exponent.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '+' && i > 0 && text[i - 1] == 'e')) out += text[i];
  return out;
}

namespace {
// An empty list still gives a line, so a replay also checks that nothing fired. The pairs {5,1}
// and {7,0} give "expect events 5=1 7=0".
std::string events_line(const EventList& events) {
  if (events.empty()) return "expect no events";
  std::string line = "expect events";
  for (const auto& [id, value] : events) line += " " + std::to_string(id) + "=" + std::to_string(value);
  return line;
}
}  // namespace

bool Recorder::start(const std::string& path, const std::string& panel_file,
                     const std::map<uint32_t, double>& tokens, const std::set<uint32_t>& failures, bool night,
                     int window, std::string& error) {
  out_ = std::ofstream(path, std::ios::binary | std::ios::trunc);
  if (!out_) {
    error = path + ": cannot write the recording";
    return false;
  }
  active_ = true;
  write_failed_ = false;
  path_ = path;
  // The assignment also drops lines left from an earlier recording.
  lines_ = {"# A viewer session, recorded by gaugehost panel; replay it with gaugehost play.",
            "panel " + scenario::scenario_word(panel_file)};
  for (const auto& [token, value] : tokens) lines_.push_back("set " + std::to_string(token) + " = " + scenario_number(value));
  for (uint32_t key : failures) lines_.push_back("fail " + std::to_string(key));
  if (night) lines_.push_back("night on");
  if (window >= 0) lines_.push_back("window " + std::to_string(window));
  pending_ = frames_ = 0;
  last_frame_events_.clear();
  set_since_frame_.clear();
  reload_noted_ = false;
  drawn_ = 0;
  write_settled();
  return true;
}

void Recorder::drawn_without_update() {
  if (!active_) return;
  flush_frames();
  if (drawn_ == 0)
    lines_.push_back("# The viewer showed these gauges before a frame ran, drawn without an update, and a failure "
                     "freezes what they show: a snapshot draws them so");
  // Numbered from 1 in each recording, so the names stay distinct: drawn-1, drawn-2.
  lines_.push_back("snapshot drawn-" + std::to_string(++drawn_));
  write_settled();
}

void Recorder::write_settled() {
  if (lines_.size() < 2) return;
  for (size_t i = 0; i + 1 < lines_.size(); ++i) out_ << lines_[i] << "\n";
  // Flushed at once: a process that dies keeps what was written.
  out_.flush();
  // Kept until stop, which reports it; the calls in between return no error.
  write_failed_ |= !out_;
  lines_.erase(lines_.begin(), lines_.end() - 1);
}

// A copy, with `doing` left empty for the caller to fill in.
RecordingTail Recorder::tail() const {
  if (!active_) return {};
  return RecordingTail{path_, lines_, pending_};
}

bool Recorder::finish_cut(const RecordingTail& tail, const std::string& why, std::string& error) {
  // Opened to append, since the settled lines are already in the file and only the tail is
  // missing.
  std::ofstream out(tail.path, std::ios::binary | std::ios::app);
  for (const std::string& line : tail.lines) out << line << "\n";
  if (tail.pending > 0) out << "frames " << tail.pending << "\n";
  if (!tail.doing.empty())
    out << "clear\n" << tail.doing << "\n";
  else
    out << "frames 1\n";
  // A line break inside the reason would end the comment and leave the rest to be read as a
  // scenario command.
  std::string comment = why;
  for (char& ch : comment)
    if (ch == '\n' || ch == '\r') ch = ' ';
  out << "# The recording ends here: " << comment << "\n";
  // Closing writes out what is still buffered, so the check below sees a failure there too.
  out.close();
  if (!out) {
    error = tail.path + ": cannot write the recording";
    return false;
  }
  return true;
}

// Leaves `keep` frames counted but unwritten: with 5 pending and keep 1 it queues "frames 4" and
// pending_ becomes 1. pending_ must be at least `keep`, or frames that never ran would be counted.
void Recorder::flush_frames(int keep) {
  if (pending_ - keep > 0) lines_.push_back("frames " + std::to_string(pending_ - keep));
  pending_ = keep;
}

void Recorder::set(uint32_t token, double value) {
  if (!active_) return;
  // The " = " at the end keeps token 1 from matching a line for token 10. Only the newest line is
  // compared, so setting 5, then 6, then 5 again keeps all three lines.
  const std::string head = "set " + std::to_string(token) + " = ";
  // Edits with no frame between them: only the last one counts.
  if (pending_ == 0 && !lines_.empty() && lines_.back().rfind(head, 0) == 0) lines_.pop_back();
  flush_frames();
  lines_.push_back(head + scenario_number(value));
  set_since_frame_[token] = value;
  write_settled();
}

void Recorder::fail(uint32_t key, bool on) {
  if (!active_) return;
  flush_frames();
  lines_.push_back((on ? "fail " : "repair ") + std::to_string(key));
  write_settled();
}

void Recorder::window(int number) {
  if (!active_) return;
  flush_frames();
  lines_.push_back("window " + std::to_string(number));
  write_settled();
}

void Recorder::night(bool on) {
  if (!active_) return;
  flush_frames();
  lines_.push_back(on ? "night on" : "night off");
  write_settled();
}

void Recorder::frame(const std::map<uint32_t, double>& pins, const EventList& events) {
  if (!active_) return;
  // Pinned tokens are set again before every frame; one just set to its pin
  // (`pin T V`, an edit of a pinned token) is written once.
  std::vector<std::string> again;
  for (const auto& [token, value] : pins) {
    auto set = set_since_frame_.find(token);
    // Compared as written text, because a nan pin never equals itself as a double and would be
    // written twice.
    if (set == set_since_frame_.end() || scenario_number(set->second) != scenario_number(value))
      again.push_back("set " + std::to_string(token) + " = " + scenario_number(value));
  }
  set_since_frame_.clear();
  if (!again.empty()) {
    // The frames already counted ran before these sets, so their line has to come first. The new
    // frame is counted only afterwards.
    flush_frames();
    lines_.insert(lines_.end(), again.begin(), again.end());
    write_settled();
  }
  ++pending_;
  ++frames_;
  last_frame_events_ = events;
}

void Recorder::reload(const std::string& gauge) {
  if (!active_) return;
  flush_frames();
  if (!reload_noted_)
    lines_.push_back("# A reload runs the module file as it is when this plays, and so does the whole replay: "
                     "a rebuild that changed what the gauge does replays differently before the reload");
  reload_noted_ = true;
  lines_.push_back("reload " + scenario::scenario_word(gauge));
  // The new gauge's install and initialization may set tokens.
  set_since_frame_.clear();
  write_settled();
}

void Recorder::pointer(const char* what, int x, int y, const EventList& events) {
  if (!active_) return;
  // What the pointer fires may move a token (a lever), so a pin set before is set again.
  set_since_frame_.clear();
  flush_frames();
  // Cleared before the action, so the expectation after it covers only what this action fired.
  lines_.push_back("clear");
  lines_.push_back(std::string(what) + " " + std::to_string(x) + " " + std::to_string(y));
  lines_.push_back(events_line(events));
  write_settled();
}

bool Recorder::stop(const std::map<uint32_t, double>& tokens, const std::map<uint32_t, double>& pins,
                    std::string& error) {
  if (!active_) return true;
  active_ = false;
  // With 5 frames pending this gives "frames 4", "clear", "frames 1" and the events of that last
  // frame. With none pending, the last queued line is a change rather than a frame, and no events
  // are expected.
  if (pending_ > 0) {
    // The events of the last frame alone.
    flush_frames(1);
    lines_.push_back("clear");
    lines_.push_back("frames 1");
    pending_ = 0;
    lines_.push_back(events_line(last_frame_events_));
  }
  for (const auto& [token, value] : pins)
    lines_.push_back("set " + std::to_string(token) + " = " + scenario_number(value));
  for (const auto& [token, value] : tokens)
    lines_.push_back("expect token " + std::to_string(token) + " = " + scenario_number(value));
  lines_.push_back("snapshot final");
  // Unlike write_settled this includes the newest line, as nothing can replace it any more.
  for (const std::string& line : lines_) out_ << line << "\n";
  lines_.clear();
  out_.close();
  if (!out_ || write_failed_) {
    error = path_ + ": cannot write the recording";
    return false;
  }
  return true;
}

}  // namespace viewer
