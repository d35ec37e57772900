// The token table, event names and the contract seen from the placed gauges.
#include "tools/viewer/tokens.h"

#include <algorithm>
#include <cstring>

#include "frame/key_events.h"
#include "host/gauge.h"

namespace viewer {

namespace {

// Ranges are the values the gauges show across their scales.
const TokenInfo kTokens[] = {
    {10, "panel lights", "on/off", 0, 1},
    {25, "VOR 2 bearing", "1/182 deg", 0, 65535},
    {31, "DME 1 distance", "nm", 0, 400},
    {35, "DME 2 distance", "nm", 0, 400},
    {39, "ADF bearing", "deg", 0, 360},
    {46, "needle 2 flag word", "flags", 0, 0},
    {55, "needle 1 flag word", "flags", 0, 0},
    {59, "VOR 1 bearing", "deg", 0, 360},
    {74, "altitude", "ft", 0, 40000},
    {81, "heading", "deg", 0, 360},
    {109, "selected altitude", "ft", 0, 40000},
    {128, "left throttle lever", "0-16383", 0, 16383},
    {150, "hydraulic pressure", "1/4096 kpsi", 0, 16384},
    {163, "right throttle lever", "0-16383", 0, 16383},
    {303, "right main fuel", "lb/6", 0, 3000},
    {304, "left main fuel", "lb/6", 0, 3000},
    {305, "centre fuel", "lb/6", 0, 3000},
    {310, "stabiliser trim", "1/16384", -16384, 16384},
    {312, "aileron", "1/16384", -16384, 16384},
    {315, "rudder", "1/16384", -16384, 16384},
    {319, "stabiliser units", "1/32768 %", -32768, 32768},
    {326, "left spoiler", "1/16384", 0, 16384},
    {327, "right spoiler", "1/16384", 0, 16384},
    {625, "engine 1 speed", "%", 0, 100},
    {644, "engine 2 speed", "%", 0, 100},
    {753, "electrical power", "on/off", 0, 1},
    {1000, "yoke shown", "0/1", 0, 1},
};

struct EventName {
  uint32_t id;
  const char* name;
};
const EventName kEvents[] = {
    {kEventThrottle1Set, "throttle 1 set"},  {kEventThrottle2Set, "throttle 2 set"},
    {kEventYokeToggle, "yoke toggle"},       {kEventStarter1On, "starter 1 on"},
    {kEventStarter2On, "starter 2 on"},      {kEventStarter1Off, "starter 1 off"},
    {kEventStarter2Off, "starter 2 off"},    {kEventStarterNoPower, "starter without power"},
};

const char* kind_name(uint32_t kind) {
  switch (kind) {
    case kElementNeedle: return "needle";
    case kElementString: return "string";
    case kElementSlider: return "slider";
    case kElementIcon: return "icon";
    case kElementSprite: return "sprite";
    default: return "element";
  }
}

}  // namespace

const TokenInfo* known_token(uint32_t token) {
  for (const TokenInfo& t : kTokens)
    if (t.token == token) return &t;
  return nullptr;
}

const char* event_name(uint32_t id) {
  for (const EventName& e : kEvents)
    if (e.id == id) return e.name;
  return "";
}

std::vector<FlagBit> tested_bits(uint32_t token) {
  // The radio magnetic indicators park a needle and show its warning flag
  // when either of these bits of its flag word is set.
  if (token == 46 || token == 55) return {{0x8, "signal unusable (0x8)"}, {0x80, "signal unusable (0x80)"}};
  return {};
}

void TokenContract::add(size_t gauge, uint32_t token, const std::string& way) {
  if (token == 0 || gauge >= gauges_.size()) return;
  auto& list = gauges_[gauge].tokens;
  auto it = std::lower_bound(list.begin(), list.end(), token,
                             [](const TokenUse& u, uint32_t t) { return u.token < t; });
  if (it == list.end() || it->token != token) it = list.insert(it, TokenUse{token, {}});
  it->ways.insert(way);
}

void TokenContract::rebuild(host::panel::Panel& panel) {
  std::vector<GaugeTokens> old = std::move(gauges_);
  gauges_.clear();
  for (const auto& g : panel.gauges()) gauges_.push_back({g.name, {}});
  for (size_t i = 0; i < panel.gauges().size(); ++i) {
    host::Gauge& gauge = *panel.gauges()[i].gauge;
    for (const host::ElementState* s : gauge.states_in_order()) {
      ElementHeader* e = s->element;
      const std::string way = std::string(kind_name(e->kind)) + " " + s->path;
      switch (e->kind) {
        case kElementNeedle: add(i, reinterpret_cast<NeedleElement*>(e)->source.token, way); break;
        case kElementString:
          for (const ModuleVar& v : reinterpret_cast<StringElement*>(e)->sources) add(i, v.token, way);
          break;
        case kElementSlider: {
          auto* slider = reinterpret_cast<SliderElement*>(e);
          add(i, slider->x_source.token, way + " x");
          add(i, slider->y_source.token, way + " y");
          break;
        }
        case kElementIcon: add(i, reinterpret_cast<IconElement*>(e)->source.token, way); break;
        case kElementSprite: {
          auto* sprite = reinterpret_cast<SpriteElement*>(e);
          add(i, sprite->x_source.token, way + " x");
          add(i, sprite->y_source.token, way + " y");
          add(i, sprite->rotation_source.token, way + " rotation");
          break;
        }
        default: break;
      }
    }
    // What was seen through the services before stays known for the same gauge.
    for (const GaugeTokens& o : old)
      if (o.gauge == gauges_[i].gauge)
        for (const TokenUse& u : o.tokens)
          for (const std::string& w : u.ways)
            if (w == "initialize_var" || w == "lookup_var") add(i, u.token, w);
  }
  panel.host().log_services = true;
  observe(panel);
}

void TokenContract::observe(host::panel::Panel& panel) {
  auto& log = panel.host().service_log();
  for (const host::ServiceCall& call : log) {
    const bool init = call.service == "initialize_var", lookup = call.service == "lookup_var";
    if (!init && !lookup) continue;
    for (size_t i = 0; i < panel.gauges().size(); ++i)
      if (panel.gauges()[i].gauge == call.gauge) add(i, call.number, init ? "initialize_var" : "lookup_var");
  }
  log.clear();
}

std::set<uint32_t> TokenContract::all() const {
  std::set<uint32_t> tokens;
  for (const GaugeTokens& g : gauges_)
    for (const TokenUse& u : g.tokens) tokens.insert(u.token);
  return tokens;
}

}  // namespace viewer
