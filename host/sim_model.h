// The sim model: just enough of an aircraft for the gauges to come alive. It
// listens to the key events the host fires and turns them into token values;
// step() advances what takes time, once per frame.
//
//   event   value   effect (events by name: frame/key_events.h)
//   65820   v       token 128 (left throttle lever) = v
//   65821   v       token 163 (right throttle lever) = v
//   66300   any     engine 1 starter on for this frame: at the next step token
//                   625 rises by kSpinUpPerFrame, up to kStarterSpeed
//   66301   any     the same for engine 2, token 644
//   65929   any     engine 1 starter off: an engine the starter has turned runs
//                   down by kSpinDownPerFrame each step to 0, then rests
//   65935   any     the same for engine 2
// A step in which a turning engine's starter event was not fired counts as
// starter off, so the engine runs down as well.
//   65908   any     toggles token kYokeShownToken (1 shown, 0 hidden); attach()
//                   starts it at 1 when nothing has set it
//
// Key event values are 32-bit; a lever token takes the value read as signed.
// Events not in the table change nothing. An engine the model has not started
// keeps whatever value a scenario or the user gives its token.
//
//   host::Host host;
//   host::SimModel sim;
//   sim.attach(host);            // hooks Host::on_key_event
//   ... gauge.cycle(); sim.step();
#pragma once
#include <cstdint>
#include <functional>

#include "frame/key_events.h"

namespace host {

class Host;

class SimModel {
 public:
  static constexpr uint32_t kLeftThrottleToken = 128, kRightThrottleToken = 163;
  static constexpr uint32_t kEngine1SpeedToken = 625, kEngine2SpeedToken = 644;
  static constexpr uint32_t kYokeShownToken = 1000;  // the host's own token
  static constexpr double kSpinUpPerFrame = 2.0;
  static constexpr double kStarterSpeed = 60.0;
  static constexpr double kSpinDownPerFrame = 1.0;

  SimModel() = default;
  ~SimModel();  // detaches
  SimModel(const SimModel&) = delete;
  SimModel& operator=(const SimModel&) = delete;

  // Hooks the host's key events (any handler already there is still called
  // first) and detaches from an earlier host.
  void attach(Host& host);
  void detach();
  bool attached() const { return host_ != nullptr; }

  // Applies one key event as the table says.
  void on_event(uint32_t id, uint32_t value);
  // One frame of what takes time: starters spin their engines up or down.
  void step();

  enum class Spin { Resting, Up, Down };
  Spin engine(int number) const { return number == 2 ? engine2_.spin : engine1_.spin; }

 private:
  struct Engine {
    Spin spin = Spin::Resting;
    bool starter_fired = false;  // since the last step
    uint32_t token;
  };
  void starter(Engine& engine, bool on);
  void step(Engine& engine);

  Host* host_ = nullptr;
  std::function<void(uint32_t, uint32_t)> previous_;
  Engine engine1_{.token = kEngine1SpeedToken}, engine2_{.token = kEngine2SpeedToken};
};

}  // namespace host
