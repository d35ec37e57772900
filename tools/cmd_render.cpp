// gaugehost render MODULE [--set TOKEN=VALUE]... [--frames N] [--size W[xH]]
//   [--night] [--fail KEY]... [--background RRGGBB] -o OUT.png
#include <iostream>
#include <memory>

#include "host/contract.h"
#include "host/gauge.h"
#include "host/host.h"
#include "host/scenario/scenario.h"
#include "tools/command.h"
#include "tools/options.h"
#include "tools/sound_options.h"

namespace {
// Numbers, sizes and colours are kept as the text typed; run parses them, and a refusal such as
// the one for --size can quote the user's own words.
struct RenderOptions {
  std::string module;
  std::vector<std::string> sets;
  std::string frames = "1";
  std::string size;
  bool night = false;
  std::vector<std::string> failures;
  std::string background;
  std::string output;
  SoundOptions sound;
};

// Parses the options and fills the host's variables and failure keys before the gauge exists, so
// that its first cycle already sees them. The PNG is written last: an input refused before that
// leaves no picture.
void run(const RenderOptions& o) {
  apply_sound_options(o.sound);
  host::Host host;
  host::PlaceOptions place;
  if (!o.size.empty()) {
    scenario::Size size = parse_size_option(o.size);
    place.width = size.width;
    place.height = size.height;
  }
  std::optional<uint32_t> background;
  if (!o.background.empty()) background = parse_background_option(o.background);
  const int frames = parse_frames_option(o.frames);
  // Flag-word tokens (46, 55) are stored as 32-bit integers by the store.
  for (const scenario::Setting& s : parse_set_options(o.sets)) host.variables().set(s.token, s.value);
  for (uint32_t key : parse_failure_options(o.failures)) host.failures().insert(key);
  host.night = o.night;

  const std::string path = resolve_module(o.module);
  // Checked before the module is loaded, since a picture written to the module's own path would
  // replace the module.
  refuse_writing_over({{"-o", o.output}}, {{"the module", path}});
  host::Module* module = nullptr;
  try {
    module = &host.load(path);
  } catch (const host::LoadError& e) {
    fail_input(module_refusal(o.module, e.what()));
  }
  // With a width alone the height is still 0 and depends on the module, so its bound can be
  // checked only after loading. A --size of 300x200 has both and skips this.
  if (place.width > 0 && place.height == 0)
    if (std::string why = scenario::height_past_bound(*module, place.width); !why.empty())
      fail_input("--size " + o.size + ": " + why);
  host::Gauge& gauge = host.place(*module, place);
  gauge.set_background(background);
  for (int i = 0; i < frames; ++i) gauge.cycle();
  // Problems are warnings on stderr and do not stop the picture; stdout may be carrying the PNG
  // itself.
  for (const auto& p : gauge.problems()) std::cerr << "gaugehost: warning: " << p << "\n";
  warn_unused_inputs(host, o.sets, o.failures);
  std::string error;
  // Only the picture left by the last cycle is written: --frames 3 runs three cycles and gives one
  // PNG.
  if (!raster::write_png(o.output, gauge.picture(), error)) fail_input(o.output + ": " + error);
  // The file written is named, unless it is the output itself (-o /dev/stdout,
  // to pipe the picture on), which the name would spoil.
  if (!is_standard_output(o.output)) std::cout << o.output << "\n";
}

CommandRegistrar render{"render", "Run a gauge for some frames and write its picture as PNG",
                        [](CLI::App& app) {
  // Shared, because the options hold references to these fields and the callback runs after this
  // setup function has returned; the callback's copy of the pointer keeps them alive.
  auto o = std::make_shared<RenderOptions>();
  app.add_option("MODULE", o->module, "module file, or a module name")->required();
  app.add_option("--set", o->sets, "token value before the first frame, TOKEN=VALUE (repeatable)")
      ->type_name("TOKEN=VALUE");
  app.add_option("--frames", o->frames, "update/generate/draw cycles to run (default 1)")->type_name("N");
  app.add_option("--size", o->size, "shown size W or WxH (default: the root bitmap's size)")
      ->type_name("W[xH]");
  app.add_flag("--night", o->night, "night lighting: elements without the bright flag dimmed");
  app.add_option("--fail", o->failures, "activate a host failure key (repeatable)")->type_name("KEY");
  app.add_option("--background", o->background, "panel colour RRGGBB behind the gauge (default clear)")
      ->type_name("RRGGBB");
  app.add_option("-o,--output", o->output, "PNG file to write")->type_name("FILE")->required();
  add_sound_options(app, o->sound);
  app.callback([o] { run(*o); });
}};
}  // namespace
