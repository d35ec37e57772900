/*
 * Chains onto a host's key event handler and turns lever and yoke events into token values at
 * once, while starter events only mark an engine's state. The per-frame step() then moves the
 * speed tokens and clears the starter marks, so an engine keeps climbing only while its event
 * comes again before each step.
 */
#include "host/sim_model.h"

#include <algorithm>

#include "host/host.h"

namespace host {

SimModel::~SimModel() { detach(); }

void SimModel::attach(Host& host) {
  // Without this, attaching twice to one host would save the model's own handler as previous_,
  // which would then call itself without end.
  detach();
  host_ = &host;
  previous_ = host.on_key_event;
  host.on_key_event = [this](uint32_t id, uint32_t value) {
    if (previous_) previous_(id, value);
    on_event(id, value);
  };
  if (!host.variables().all().count(kYokeShownToken)) host.variables().set(kYokeShownToken, 1.0);
}

void SimModel::detach() {
  if (!host_) return;
  // Writes to the host, also when called from the destructor, so the host must outlive the
  // attachment.
  host_->on_key_event = previous_;
  previous_ = nullptr;
  host_ = nullptr;
}

void SimModel::on_event(uint32_t id, uint32_t value) {
  if (!host_) return;
  VariableStore& vars = host_->variables();
  double signed_value = static_cast<double>(static_cast<int32_t>(value));
  switch (id) {
    case kEventThrottle1Set:
      vars.set(kLeftThrottleToken, signed_value);
      break;
    case kEventThrottle2Set:
      vars.set(kRightThrottleToken, signed_value);
      break;
    case kEventStarter1On:
      starter(engine1_, true);
      break;
    case kEventStarter2On:
      starter(engine2_, true);
      break;
    case kEventStarter1Off:
      starter(engine1_, false);
      break;
    case kEventStarter2Off:
      starter(engine2_, false);
      break;
    case kEventYokeToggle:
      vars.set(kYokeShownToken, vars.get(kYokeShownToken) != 0.0 ? 0.0 : 1.0);
      break;
    default:
      break;
  }
}

void SimModel::starter(Engine& engine, bool on) {
  engine.starter_fired = on;
  if (on)
    engine.spin = Spin::Up;
  else if (engine.spin == Spin::Up)
    engine.spin = Spin::Down;
}

void SimModel::step(Engine& engine) {
  VariableStore& vars = host_->variables();
  // From speed 10, a step with the starter event gives 12, and a following step without it turns
  // to Down and gives 11.
  if (!engine.starter_fired && engine.spin == Spin::Up) engine.spin = Spin::Down;
  engine.starter_fired = false;
  double speed = vars.get(engine.token);
  if (engine.spin == Spin::Up) {
    if (speed < kStarterSpeed) vars.set(engine.token, std::min(kStarterSpeed, speed + kSpinUpPerFrame));
  } else if (engine.spin == Spin::Down) {
    speed = std::max(0.0, speed - kSpinDownPerFrame);
    vars.set(engine.token, speed);
    if (speed <= 0.0) engine.spin = Spin::Resting;
  }
}

void SimModel::step() {
  if (!host_) return;
  step(engine1_);
  step(engine2_);
}

}  // namespace host
