// Scenario runner: places the script's module in a host with the sim model,
// or loads its panel (which brings a host and sim model of its own), drives
// frames and the pointer, and checks the expectations in order. The first
// failed expectation ends the run.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>

#include "host/file_path.h"
#include "host/contract.h"
#include "host/read_file.h"
#include "host/scenario/runner.h"
#include "host/watch.h"

namespace fs = std::filesystem;

namespace scenario::detail {

namespace {
// "1 frame", "2 frames": the summary a user reads.
std::string counted(long long n, const char* thing) {
  // Only exactly one takes the singular, so zero reads "0 frames".
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}
}  // namespace

// The script and the options are held by reference and must outlive the runner. The sim model is
// attached to the runner's own host, which host() returns until a panel is loaded.
Runner::Runner(const Script& script, const Options& options, std::ostream& out, std::ostream& err)
    : script_(script), options_(options), out_(out), err_(err) {
  sim_.attach(host_);
  output_dir_ = options.output_dir.empty() ? fs::path(".") : host::to_path(options.output_dir);
}

// Failed and BadInput are the two exceptions turned into an exit code here; others pass through to
// the caller. The warnings, the log and the result are handled after the catch blocks, so a run
// that ended early gets them too.
int Runner::run() {
  int code = kPassed;
  // The catch blocks read the line from this, so it has to point at a step before either exception
  // is thrown. prepare() takes it by reference and can set it before the loop does.
  const Step* current = nullptr;
  result_.file = script_.file;
  // Each expectation gets its row before anything runs, so one that is never reached still appears
  // in the report. The steps' addresses serve as keys, which works because the script is not
  // changed during the run.
  for (const Step& step : script_.steps)
    if (is_expectation(step.op)) {
      // An index rather than a pointer, because the push_back that follows may move the rows.
      expectation_of_[&step] = result_.expectations.size();
      result_.expectations.push_back({.line = step.line, .source = step.source});
    }
  open_log();
  try {
    prepare(current);
    for (const Step& step : script_.steps) {
      current = &step;
      host::watch_scenario_step(script_.file + ":" + std::to_string(step.line));
      log_ << script_.file << ":" << step.line << ": " << visible(step.source) << "\n";
      flush_log();
      host::watch_run_frames(frames_);
      // The list is remembered as well as its length, because a step that loads a panel makes
      // key_events() return another list, where the old length means nothing.
      const std::vector<host::KeyEvent>* fired_on = &key_events();
      size_t before = fired_on->size();
      try {
        execute(step);
      } catch (...) {
        // Recorded before the exception goes on, so that the report and the log show what the
        // failing line did.
        note_events(step, fired_on, before);
        log_changes();
        throw;
      }
      note_events(step, fired_on, before);
      log_changes();
      // Done after the step's events are noted and outside the inner try, so a broken invariant
      // neither hides those events nor notes them twice.
      if (check_invariants_) invariants(step);
    }
    result_.summary = script_.file + ": passed (" + counted(expectations_, "expectation") + ", " +
                      counted(frames_, "frame") + ")";
  } catch (const Failed& f) {
    // Words of the line (a quoted string, a module name) may hold control characters.
    std::string text = visible(script_.file + ":" + std::to_string(current->line) + ": " + f.message);
    err_ << text << "\n";
    log_ << "FAILED: " << text << "\n";
    code = kExpectationFailed;
    result_.line = current->line;
    result_.message = text;
  } catch (const BadInput& b) {
    std::string text = visible(script_.file + ":" + std::to_string(current->line) + ": " + b.message);
    err_ << "gaugehost: " << text << "\n";
    log_ << "BAD INPUT: " << text << "\n";
    code = kBadInput;
    result_.line = current->line;
    result_.message = text;
  }
  // A failed expectation still gets these warnings, a bad input does not. Without a gauge or a
  // panel nothing could have read a token.
  if (code != kBadInput && (gauge_ || panel_)) warn_unused_inputs();
  if (code != kBadInput) warn_unused_references();
  if (gauge_)
    for (const std::string& p : gauge_->problems()) warn(p);
  // Windows not shown are asked too, and the gauge's name goes in front because several gauges may
  // report the same text.
  for (const auto& window : windows_)
    for (const host::panel::PlacedGauge& g : window->gauges())
      for (const std::string& p : g.gauge->problems()) warn(g.name + ": " + p);
  write_log();
  if (options_.print_summary) {
    if (!result_.log_error.empty()) err_ << "gaugehost: warning: " << result_.log_error << "\n";
    if (code == kPassed) out_ << result_.summary << "\n";
  }
  result_.code = code;
  result_.frames = frames_;
  // The move empties result_, so it comes after the last read of the summary and the log error.
  // With the counters running on as well, a Runner serves for one run.
  if (options_.result) *options_.result = std::move(result_);
  return code;
}

// A token the script (or its panel) sets that no gauge read, a failure key
// no gauge lists: most likely a typo, so say so.
void Runner::warn_unused_inputs() {
  std::vector<host::GivenInput> tokens, failures;
  std::vector<host::Host*> hosts{&host()};
  // On a panel the hosts of all windows replace the single one, so that gauges outside the shown
  // window are considered too.
  if (panel_) {
    hosts.clear();
    for (const auto& window : windows_) hosts.push_back(&window->host());
    // A panel.cfg's [gaugehost] values are every window's: named once.
    const host::panel::Layout& layout = windows_.front()->layout();
    for (const host::panel::TokenSetting& t : layout.tokens)
      if (t.line > 0)
        tokens.push_back({t.token, layout.where(t.line) + "set " + std::to_string(t.token) + "=" +
                                       format_number(t.value)});
  }
  for (const Step& step : script_.steps) {
    std::string where = script_.file + ":" + std::to_string(step.line) + ": " + step.source;
    if (step.op == Op::Set) tokens.push_back({step.number, where});
    if (step.op == Op::Fail) failures.push_back({step.number, where});
  }
  for (const std::string& w : host::unused_input_warnings(hosts, tokens, failures)) warn(w);
}

// The text is made visible once, so the error stream and the report carry the same words.
void Runner::warn(const std::string& raw) {
  const std::string text = visible(raw);
  err_ << "gaugehost: warning: " << text << "\n";
  result_.warnings.push_back(text);
}

// Has to agree with the ops that execute() passes to expect(): run() makes the report rows from
// this list, and outcome() records nothing for a step without a row.
bool Runner::is_expectation(Op op) {
  switch (op) {
    case Op::ExpectEvents: case Op::ExpectNoEvents: case Op::ExpectValue: case Op::ExpectText:
    case Op::ExpectHidden: case Op::ExpectShown: case Op::ExpectCursor: case Op::ExpectHelp:
    case Op::ExpectToken: case Op::ExpectPixel: case Op::ExpectPicture:
      return true;
    default:
      return false;
  }
}

// The key events a line fired, into the log and the result. A line that
// loads a panel moves to the panel's events, of which none was fired before.
void Runner::note_events(const Step& step, const std::vector<host::KeyEvent>* fired_on, size_t before) {
  if (&key_events() != fired_on) {
    fired_on = &key_events();
    before = 0;
  }
  const auto& events = *fired_on;
  for (size_t i = before; i < events.size(); ++i)
    result_.events.push_back({.line = step.line, .id = events[i].id, .value = events[i].value});
}

// Pointer input: panel pixels through the panel's routing, or the gauge's
// shown pixels straight to its mouse list.
void Runner::move(int x, int y) {
  if (panel_) {
    panel_->move(x, y);
    // Kept for pointer(), which names the position in messages. A gauge without a panel keeps its
    // own position in its mouse object.
    panel_x_ = x, panel_y_ = y;
  } else {
    gauge_->mouse().move(x, y);
  }
}

void Runner::press(int x, int y) {
  if (panel_) {
    panel_->press(x, y);
    panel_x_ = x, panel_y_ = y;
    held_ = true;
  } else {
    gauge_->mouse().press(x, y);
  }
}

void Runner::release(int x, int y) {
  if (panel_) {
    panel_->release(x, y);
    panel_x_ = x, panel_y_ = y;
    held_ = false;
  } else {
    gauge_->mouse().release(x, y);
  }
}

void Runner::execute(const Step& step) {
  switch (step.op) {
    case Op::Module: place(step); break;
    case Op::Panel: load_panel(); break;
    case Op::Set:
      host().variables().set(step.number, step.value);
      for (host::panel::Layout& l : layouts_) l.tokens.push_back({.line = 0, .token = step.number, .value = step.value});
      break;
    case Op::Frames:
      for (uint32_t i = 0; i < step.number; ++i) {
        if (panel_) {
          // Each window runs its frame, shown or not, yet the whole round counts as one frame.
          for (const auto& window : windows_) window->frame();  // the first steps the sim model
        } else {
          // The gauge runs before the sim model steps, so the first frame sees the values as the
          // script set them.
          gauge_->cycle();
          sim_.step();
        }
        ++frames_;
      }
      break;
    case Op::Hover:
    case Op::Move: move(step.x, step.y); break;
    case Op::Press: press(step.x, step.y); break;
    case Op::Release: release(step.x, step.y); break;
    case Op::Click:
      press(step.x, step.y);
      release(step.x, step.y);
      break;
    // Each point is worked out from the start, so rounding does not add up. Counting from 1 avoids
    // repeating the pressed point, and the last move lands on the end: from x 10 to 20 in 4 steps
    // it visits 13, 15, 18 and 20.
    case Op::Drag: {
      press(step.x, step.y);
      for (int i = 1; i <= step.steps; ++i) {
        double f = double(i) / step.steps;
        move(int(std::lround(step.x + (step.x2 - step.x) * f)),
             int(std::lround(step.y + (step.y2 - step.y) * f)));
      }
      release(step.x2, step.y2);
      break;
    }
    case Op::Fail: host().failures().insert(step.number); break;
    case Op::Repair: host().failures().erase(step.number); break;
    // Only the mark moves: earlier events stay in the list and in the report, but the next event
    // expectation no longer looks at them.
    case Op::Clear: event_mark_ = key_events().size(); break;
    case Op::Snapshot: snapshot(step); break;
    case Op::CheckInvariants: start_invariants(); break;
    case Op::Window: show_window(int(step.number)); break;
    case Op::Reload: reload(step.name); break;
    case Op::Night:
      night_ = step.number != 0;
      for (const auto& window : windows_) window->set_night(night_);
      // The runner's own host gets it too, which is what a module scenario uses; it has no windows
      // for the loop above.
      host_.night = night_;
      break;
    // Without pictures the line is logged and skipped: it does not count in the summary, and its
    // report row keeps the status it began with.
    case Op::ExpectPixel:
      if (!options_.pictures) {
        log_ << "  pixel not checked (no pictures)\n";
        break;
      }
      // Goes on through the picture case, whose test of the same option cannot hold here, and so
      // reaches expect().
      [[fallthrough]];
    case Op::ExpectPicture:
      if (!options_.pictures) {
        log_ << "  picture " << step.name << " not compared (no pictures)\n";
        break;
      }
      [[fallthrough]];
    default:
      ++expectations_;
      expect(step);
      break;
  }
}

}  // namespace scenario::detail

namespace scenario {

namespace {

// A panel file given to play in a scenario's place does not parse; say what it is.
std::string panel_file_hint(const std::string& file) {
  // Judged by the extension alone. Other files give an empty text, so the caller can append the
  // hint without a test.
  const std::string ext = host::lower_case_extension(file);
  if (ext != ".cfg" && ext != ".panel") return "";
  return " (" + file + " looks like a panel file: play takes a scenario, which names it in a line `panel " + file +
         "`; `gaugehost panel " + file + "` shows it)";
}

}  // namespace

// A script that does not parse returns before a Runner exists, so no log is opened and no step
// runs. The script is a local that outlives the runner, which only refers to it.
int run_text(const std::string& file, const std::string& text, const Options& options) {
  std::ostream& out = options.out ? *options.out : std::cout;
  std::ostream& err = options.err ? *options.err : std::cerr;
  Script script;
  ParseError error;
  if (!parse(file, text, script, error)) {
    const std::string message = error.what() + panel_file_hint(file);
    err << "gaugehost: " << message << "\n";
    if (options.result) *options.result = {.file = file, .code = kBadInput, .line = error.line, .message = message};
    return kBadInput;
  }
  detail::Runner runner(script, options, out, err);
  return runner.run();
}

int run_file(const std::string& path, const Options& options) {
  std::ostream& err = options.err ? *options.err : std::cerr;
  std::string text;
  // An empty reason means the file was read. Any other ends as bad input without a line, since no
  // text was parsed.
  std::string why = host::read_whole_file(path, kMaxScenarioBytes, {"a scenario", "cannot read the scenario"}, text);
  if (!why.empty()) {
    err << "gaugehost: " << path << ": " << why << "\n";
    if (options.result) *options.result = {.file = path, .code = kBadInput, .message = path + ": " + why};
    return kBadInput;
  }
  return run_text(path, text, options);
}

}  // namespace scenario
