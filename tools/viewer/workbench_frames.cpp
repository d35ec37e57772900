// Frames and events: a frame of every window, the key event log, the token
// history, and the changes the controls make (tokens, failures, night) and
// the messages they leave.
#ifdef GAUGESET_HAVE_SDL
#include "tools/viewer/workbench.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "host/gauge.h"
#include "tools/isolation.h"

namespace viewer {

namespace {

constexpr int kHistory = 180;          // samples of each token's history (10 s at 18 a second)
constexpr size_t kMaxLoggedEvents = 4000;

}  // namespace

// `paced`: run by the frame loop at the rate, and counted in the rate
// reached; a step (the Step button, `.`, the step command) is not.
void Workbench::sim_frame(bool paced) {
  if (!panel_) return;
  // Should the frame fail, the next viewer starts from what it began with:
  // what was changed since the last frame (paused, all since the pause) too.
  keep_snapshot();
  for (const auto& [t, v] : pins_) panel_->host().variables().set(t, v);
  for (auto& p : panels_) p->frame();  // every window runs, shown or not
  // And again after it: the sim model's step would move a pinned token.
  for (const auto& [t, v] : pins_) panel_->host().variables().set(t, v);
  drawn_unupdated_ = false;
  ++frame_count_;
  ++frames_here_;
  // A step while paused is no rate: the rate is measured afresh on resuming.
  // Steps while running are no part of it either (`step 20` read as a rate
  // above the one asked for).
  if (paused_) fps_times_.clear();
  else if (paced) fps_times_.push_back(SDL_GetTicks());
  while (!fps_times_.empty() && SDL_GetTicks() - fps_times_.front() > 1000) fps_times_.pop_front();
  EventList fired = take_events();
  recorder_.frame(pins_, fired);
  contract_.observe(*panel_);
  // The inspector lists the shown window's gauges; the other windows' logs
  // would only grow.
  for (auto& p : panels_)
    if (p.get() != panel_) p->host().service_log().clear();
  sample_tokens();
  picture_dirty_ = true;
  keep_snapshot();
}

// Moves the host's key events into the log; returns them for the recorder.
EventList Workbench::take_events() {
  EventList out;
  const double seconds = SDL_WasInit(SDL_INIT_TIMER | SDL_INIT_VIDEO) ? SDL_GetTicks() / 1000.0 : 0;
  for (auto& window : panels_) {
  Panel* panel = window.get();
  for (const host::KeyEvent& e : panel->host().key_events()) {
    // Every window's, in window order: the order their frames fired them in,
    // as a replay lists them.
    out.push_back({e.id, e.value});
    std::string source = "host";
    for (const PlacedGauge& g : panel->gauges())
      if (g.gauge == e.gauge) {
        source = g.name;
        if (e.area >= 0) source += " area " + std::to_string(e.area);
      }
    // Folding: an event like one of the latest lines counts there (the
    // engine start panel fires two events every frame).
    if (fold_repeats_) {
      bool folded = false;
      for (size_t back = 0; back < std::min<size_t>(events_.size(), 8) && !folded; ++back) {
        auto line = events_.end() - 1 - back;
        if (line->id == e.id && line->value == e.value && line->source == source) {
          LoggedEvent moved = *line;  // to the top: the latest
          ++moved.count;
          moved.seconds = seconds;
          moved.frame = frame_count_;
          moved.serial = ++events_serial_;
          events_.erase(line);
          events_.push_back(moved);
          folded = true;
        }
      }
      if (folded) continue;
    }
    events_.push_back({seconds, frame_count_, e.id, e.value, source, 1, ++events_serial_});
    if (events_.size() > kMaxLoggedEvents) events_.pop_front();
  }
  panel->host().clear_key_events();
  }
  return out;
}

void Workbench::sample_tokens() {
  if (!panel_) return;
  const Uint32 now = SDL_GetTicks();
  for (uint32_t t : contract_.all()) {
    double v = panel_->host().variables().get(t);
    TokenHistory& h = history_[t];
    if (h.known && !(v == h.last || (std::isnan(v) && std::isnan(h.last)))) h.changed_at = now;
    h.last = v;
    h.known = true;
    h.samples.push_back(v);
    if (h.samples.size() > size_t(kHistory)) h.samples.pop_front();
  }
}

void Workbench::set_token(uint32_t token, double value) {
  if (!panel_) return;
  panel_->host().variables().set(token, value);
  double stored = panel_->host().variables().get(token);
  if (pins_.count(token)) pins_[token] = stored;
  recorder_.set(token, stored);
}

void Workbench::set_failure(uint32_t key, bool on) {
  if (!panel_) return;
  auto& failures = panel_->host().failures();
  if (on == (failures.count(key) > 0)) return;
  // Switched on before a frame ran, it freezes the gauges as drawn without
  // an update: the replay draws them so first.
  if (on && drawn_unupdated_ && recorder_.active()) {
    recorder_.drawn_without_update();
    drawn_unupdated_ = false;
  }
  if (on) failures.insert(key);
  else failures.erase(key);
  recorder_.fail(key, on);
}

// After gauges were drawn without an update: with a failure on they freeze
// as drawn, which a recording's replay must do too.
void Workbench::drawn_without_update() {
  drawn_unupdated_ = true;
  if (recorder_.active() && panel_ && !panel_->host().failures().empty()) {
    recorder_.drawn_without_update();
    drawn_unupdated_ = false;
  }
}

void Workbench::set_night(bool night) {
  if (night != night_) recorder_.night(night);
  const bool changed = night != night_;
  night_ = night;
  for (auto& p : panels_) p->set_night(night);
  // The gauges drawn again in the new lighting from what they showed: paused,
  // the panel's base was dimmed and the gauges stayed lit until a frame ran,
  // and a screenshot or contact sheet showed them so. Not by their draw
  // routine: a gauge placed again at another zoom has not run an update yet,
  // and drew its elements as they start (needles at rest, readouts blank).
  if (changed && started_)
    for (auto& p : panels_)
      for (PlacedGauge& g : p->gauges())
        if (!g.gauge->picture().empty()) g.gauge->replot();
  picture_dirty_ = true;
}

void Workbench::message(const std::string& text, bool error) {
  messages_.push_back({text, error, SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetTicks() : 0u});
  if (messages_.size() > 200) messages_.pop_front();
  if (error) std::cerr << "gaugehost: " << text << "\n";
  if (error) last_error_ = text, alert_is_panels_ = false;
}

}  // namespace viewer

#endif
