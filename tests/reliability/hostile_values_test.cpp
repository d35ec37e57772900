// The hostile-value sweep: every token each module reads, through its element
// records or through lookup_var and initialize_var, set in turn to each value a
// simulator could hand over at its worst (NaN, the infinities, the largest and
// the smallest doubles, the 32-bit edges; for flag words all ones and the top
// bit), the gauge run and drawn each time. Under the sanitizer build any read
// past a buffer, overflow in a conversion or other undefined behaviour ends the
// test; in every build the host must hold each element at a finite value and
// draw the gauge at its shown size.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"

namespace {

const char* const kModules[] = {"altalert", "enginestart", "fuelqty",  "hydpress", "rmiadf",
                                "rmivor",   "rmivordme",   "surfaceind", "throttlequad", "yoketoggle"};

struct Hostile {
  const char* name;
  double value;
};
const Hostile kNumbers[] = {
    {"nan", std::numeric_limits<double>::quiet_NaN()},
    {"-nan", -std::numeric_limits<double>::quiet_NaN()},
    {"inf", std::numeric_limits<double>::infinity()},
    {"-inf", -std::numeric_limits<double>::infinity()},
    {"largest", DBL_MAX},
    {"-largest", -DBL_MAX},
    {"huge", 1e300},
    {"-huge", -1e300},
    {"past 64 bits", 1.9e19},
    {"-past 64 bits", -9.3e18},
    {"subnormal", std::numeric_limits<double>::denorm_min()},
    {"-subnormal", -std::numeric_limits<double>::denorm_min()},
    {"smallest normal", DBL_MIN},
    {"2^31 - 1", 2147483647.0},
    {"2^31", 2147483648.0},
    {"-2^31", -2147483648.0},
    {"-2^31 - 1", -2147483649.0},
    {"2^32 - 1", 4294967295.0},
    {"2^32", 4294967296.0},
};
const struct {
  const char* name;
  uint32_t word;
} kFlagWords[] = {{"all ones", 0xFFFFFFFFu}, {"top bit", 0x80000000u}, {"all but the top bit", 0x7FFFFFFFu}};

// The tokens an element record names.
void element_tokens(ElementHeader* e, std::set<uint32_t>& tokens, int depth = 0) {
  if (!e || depth > 64) return;
  switch (e->kind) {
    case kElementNeedle: tokens.insert(reinterpret_cast<NeedleElement*>(e)->source.token); break;
    case kElementString:
      for (const ModuleVar& v : reinterpret_cast<StringElement*>(e)->sources) tokens.insert(v.token);
      break;
    case kElementSlider: {
      auto* s = reinterpret_cast<SliderElement*>(e);
      tokens.insert(s->x_source.token);
      tokens.insert(s->y_source.token);
      break;
    }
    case kElementIcon: tokens.insert(reinterpret_cast<IconElement*>(e)->source.token); break;
    case kElementSprite: {
      auto* s = reinterpret_cast<SpriteElement*>(e);
      tokens.insert(s->x_source.token);
      tokens.insert(s->y_source.token);
      tokens.insert(s->rotation_source.token);
      break;
    }
    default: break;
  }
  if (e->children)
    for (int i = 0; i < 256 && e->children[i]; ++i) element_tokens(e->children[i], tokens, depth + 1);
}

// Every token the placed gauge reads: its records' and those its routines and
// callbacks look up over a few frames.
std::set<uint32_t> read_tokens(host::Host& host, host::Gauge& gauge) {
  std::set<uint32_t> tokens;
  element_tokens(gauge.root(), tokens);
  host.log_services = true;
  for (int i = 0; i < 3; ++i) gauge.cycle();
  host.log_services = false;
  for (const host::ServiceCall& c : host.service_log())
    if (c.service == "lookup_var" || c.service == "initialize_var") tokens.insert(c.number);
  host.service_log().clear();
  tokens.erase(0);
  return tokens;
}

// After a value went in: two frames, then what the host holds and drew.
void run_and_check(host::Gauge& gauge, const std::string& what) {
  SCOPED_TRACE(what);
  gauge.cycle();
  gauge.cycle();
  const raster::Image& picture = gauge.picture();
  EXPECT_EQ(picture.width, gauge.shown_width());
  EXPECT_EQ(picture.height, gauge.shown_height());
  for (const host::ElementView& v : gauge.element_values()) {
    EXPECT_TRUE(std::isfinite(v.value) && std::isfinite(v.x_value) && std::isfinite(v.y_value) &&
                std::isfinite(v.rotation))
        << "element at depth " << v.depth << ": " << v.value << " " << v.x_value << " " << v.y_value << " "
        << v.rotation;
  }
}

TEST(HostileValues, EveryReadTokenAtEveryHostileValue) {
  size_t tokens_swept = 0, renders = 0;
  for (const char* name : kModules) {
    SCOPED_TRACE(name);
    host::Host host;
    host::Module& module = host.load(std::string(GAUGESET_MODULE_DIR "/") + name + ".so");
    host::Gauge& gauge = host.place(module);
    const std::set<uint32_t> tokens = read_tokens(host, gauge);
    for (uint32_t token : tokens) {
      const std::string at = std::string(name) + " token " + std::to_string(token);
      if (host::VariableStore::is_flag_word(token)) {
        for (const auto& f : kFlagWords) {
          host.variables().set_flags(token, static_cast<int32_t>(f.word));
          run_and_check(gauge, at + " = " + f.name);
          ++renders;
        }
      }
      for (const Hostile& h : kNumbers) {
        host.variables().set(token, h.value);
        run_and_check(gauge, at + " = " + h.name);
        ++renders;
      }
      host.variables().set(token, 0);
      run_and_check(gauge, at + " back to 0");
      ++tokens_swept;
    }
    // Every token hostile at once.
    for (uint32_t token : tokens) host.variables().set(token, std::numeric_limits<double>::quiet_NaN());
    run_and_check(gauge, std::string(name) + ": every token nan");
    ++renders;
  }
  EXPECT_GT(tokens_swept, 20u) << "the sweep found the tokens the gauges read";
  std::printf("hostile-value sweep: %zu modules, %zu tokens, %zu values each, %zu renders\n",
              std::size(kModules), tokens_swept, std::size(kNumbers), renders);
}

}  // namespace
