// The token table, event names and the contract seen from the placed gauges.
#include "tools/viewer/tokens.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "host/gauge.h"
#include "host/module.h"
#include "host/token_names.h"

namespace viewer {

namespace {

// Slider ranges where the host's table gives none: what the gauges show.
struct Range {
  uint32_t token;
  double min, max;
};
const Range kRanges[] = {
    {10, 0, 1},        {31, 0, 400},    {35, 0, 400},    {74, 0, 40000},  {109, 0, 40000}, {303, 0, 3000},
    {304, 0, 3000},    {305, 0, 3000},  {326, 0, 16384}, {327, 0, 16384}, {625, 0, 100},   {644, 0, 100},
    {753, 0, 1},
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

SliderRange slider_range(uint32_t token, double value) {
  if (const host::TokenInfo* info = host::token_info(token); info && info->has_range) return {info->min, info->max};
  for (const Range& r : kRanges)
    if (r.token == token) return {r.min, r.max};
  if (!std::isfinite(value)) value = 0;
  // Within the slider's bounds (a double slider takes at most half the largest
  // double each way; twice 1e308 ended the viewer on that assertion).
  constexpr double kLimit = 1e300;
  value = std::clamp(value, -kLimit / 2, kLimit / 2);
  return {std::min(0.0, std::floor(value * 2)), std::max(100.0, std::ceil(std::abs(value) * 2))};
}

const char* event_name(uint32_t id) {
  const host::KeyEventInfo* info = host::key_event_info(id);
  return info ? info->name : "";
}

const char* event_meaning(uint32_t id) {
  const host::KeyEventInfo* info = host::key_event_info(id);
  return info ? info->meaning : "";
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

// FNV-1a of the file's bytes: the viewer loads each module from a copy of its
// own, so copies of one build compare equal and a rebuilt module does not.
uint64_t TokenContract::fingerprint(const std::string& path) {
  auto it = fingerprints_.find(path);
  if (it != fingerprints_.end()) return it->second;
  uint64_t h = 14695981039346656037ull;
  std::ifstream in(path, std::ios::binary);
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) h = (h ^ uint8_t(buffer[i])) * 1099511628211ull;
    if (!in) break;
  }
  return fingerprints_[path] = h;
}

void TokenContract::rebuild(host::panel::Panel& panel) {
  std::vector<GaugeTokens> old = std::move(gauges_);
  gauges_.clear();
  std::map<std::string, uint64_t> kept;  // only the files running now are remembered
  for (const auto& g : panel.gauges()) {
    const std::string& file = g.gauge->module().path();
    const uint64_t code = fingerprint(file);
    kept[file] = code;
    gauges_.push_back({g.name, {}, code});
  }
  fingerprints_ = std::move(kept);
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
    // What was seen through the services before stays known for the same
    // gauge running the same code (zoomed, the panel file built again).
    for (const GaugeTokens& o : old)
      if (o.gauge == gauges_[i].gauge && o.code == gauges_[i].code)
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
