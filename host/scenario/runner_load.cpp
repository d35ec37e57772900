// The modules and panels a scenario names: finding them, reading a panel's
// layout before the run, loading it, and the window shown.
#include <algorithm>
#include <cmath>

#include "host/file_path.h"
#include "host/loader.h"
#include "host/module.h"
#include "host/panel/panel_cfg.h"
#include "host/read_file.h"
#include "host/scenario/numbers.h"
#include "host/scenario/runner.h"

namespace fs = std::filesystem;

namespace scenario::detail {

namespace {

// Whether a file is there; a name the system cannot look up (too long, a loop
// of symbolic links) is simply not there.
bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

std::string Runner::resolve(const std::string& name) const {
  bool is_path = name.find('/') != std::string::npos ||
                 (name.size() > 3 && (name.ends_with(".so") || name.ends_with(".gau")));
  if (is_path) {
    const fs::path p = host::to_path(name);
    // Beside the scenario; a path from the current folder is still taken, but
    // a file found in neither is named as the one beside the scenario.
    if (host::is_relative(p)) {
      fs::path beside = host::in_folder(host::to_path(script_.file).parent_path(), p);
      if (present(beside) || !present(p)) return host::from_path(beside);
    }
    return name;
  }
  if (options_.resolve_module) {
    std::string r = options_.resolve_module(name);
    if (!r.empty() && present(host::to_path(r))) return r;
  }
  for (const std::string& dir : options_.module_dirs)
    if (std::string found = module_in_folder(dir, name); !found.empty()) return found;
  throw BadInput{"module \"" + name + "\" not found" +
                 (options_.module_dirs.empty() ? std::string()
                                               : " in " + options_.module_dirs.front())};
}

void Runner::place(const Step& step) {
  std::string path = resolve(step.name);
  try {
    host::Module& module = host_.load(path);
    if (step.width > 0 && step.height == 0)
      if (std::string why = height_past_bound(module, step.width); !why.empty())
        throw BadInput{"size " + std::to_string(step.width) + ": " + why};
    gauge_ = &host_.place(module, {.width = step.width, .height = step.height});
  } catch (const host::LoadError& e) {
    throw BadInput{e.what()};
  }
}

// "default" is the shipped default panel; anything else a layout file,
// relative to the scenario's folder.
std::string Runner::panel_path(const std::string& name) const {
  if (name == "default") {
    fs::path dir = host::to_path(options_.panels_dir);
    if (dir.empty()) {
      fs::path exe = host::to_path(host::loader::executable_path());
      dir = exe.empty() ? fs::path("panels") : exe.parent_path() / "panels";
    }
    return host::from_path(dir / "default.panel");
  }
  fs::path p = host::to_path(name);
  p = host::in_folder(host::to_path(script_.file).parent_path(), p);
  return host::from_path(p);
}

// A panel scenario reads its layout before anything runs, so that an element
// path naming a gauge the panel does not place is bad input from the start.
void Runner::prepare(const Step*& current) {
  // Pictures without a renderer: refused before anything runs.
  if (options_.pictures && !host::renderer())
    for (const Step& step : script_.steps)
      if (step.op == Op::Snapshot || step.op == Op::ExpectPixel || step.op == Op::ExpectPicture) {
        current = &step;
        const char* what = step.op == Op::Snapshot ? "snapshot" : step.op == Op::ExpectPixel ? "expect pixel"
                                                                                              : "expect picture";
        throw BadInput{std::string(what) +
                       " needs the renderer, which the win32 build of gaugehost does not have "
                       "(play --no-pictures logs it instead)"};
      }
  // The references go in a folder named after the scenario without its
  // extension; a scenario with none would need a folder of its own name.
  if (options_.pictures) {
    const fs::path file = host::to_path(script_.file);
    if (file.stem() == file.filename())
      for (const Step& step : script_.steps)
        if (step.op == Op::ExpectPicture) {
          current = &step;
          throw BadInput{"expect picture " + step.name + ": a scenario's reference pictures go in a folder named "
                         "after it without its extension, and " + host::from_path(file.filename()) +
                         " has none to leave out (name it " + host::from_path(file.filename()) + ".scn)"};
        }
  }
  // Snapshots written into the reference folder would replace the references
  // before `expect picture` compares with them, and every picture would match.
  if (options_.pictures) {
    std::error_code ec;
    const fs::path out = fs::weakly_canonical(fs::absolute(output_dir_, ec), ec);
    const fs::path references = fs::weakly_canonical(fs::absolute(reference_dir(), ec), ec);
    for (const Step& step : script_.steps)
      if (step.op == Op::ExpectPicture && out == references) {
        current = &step;
        const std::string where = options_.output_dir.empty() ? "the current folder" : options_.output_dir;
        throw BadInput{"expect picture " + step.name + ": the snapshots would go to " + where +
                       ", the scenario's reference folder, over the references they are compared with "
                       "(give -o another folder)"};
      }
  }
  for (const Step& step : script_.steps) {
    if (step.op != Op::Panel) continue;
    current = &step;
    read_windows(panel_path(step.name));
  }
  for (const Step& step : script_.steps) {
    if (step.op != Op::Window) continue;
    current = &step;
    if (!panel_cfg_)
      throw BadInput{"window " + std::to_string(step.number) +
                     ": the panel is a layout file, one window; windows are a panel.cfg's"};
    if (std::find(window_numbers_.begin(), window_numbers_.end(), int(step.number)) == window_numbers_.end())
      throw BadInput{"window " + std::to_string(step.number) + ": the panel.cfg has no [Window" +
                     two_digits(int(step.number)) + "] (it has " + window_list() + ")"};
  }
  probe_own_events(current);
  if (layouts_.empty()) return;
  for (const Step& step : script_.steps) {
    const bool reload = step.op == Op::Reload;
    const std::string& gauge = reload ? step.name : step.gauge;
    if (gauge.empty()) continue;
    bool placed = false;
    std::string names;
    for (const host::panel::Layout& layout : layouts_)
      for (const host::panel::GaugePlacement& g : layout.gauges) {
        placed = placed || g.name == gauge;
        names += (names.empty() ? "" : ", ") + g.name;
      }
    if (placed) continue;
    current = &step;
    throw BadInput{(reload ? "reload " + scenario_word(gauge) : "element path \"" + step.path_text + "\"") +
                   ": the panel places no gauge \"" + gauge + "\" (" +
                   (names.empty() ? std::string("it places none") : "it places " + names) + ")"};
  }
  current = nullptr;
}

// A module a panel names: a path holding a / is relative to the layout's
// folder; a bare name is looked up in the gauges folder (play --gauges DIR, as
// gaugehost panel --gauges DIR finds it), then as a scenario's module is.
std::string Runner::resolve_panel_module(const Options& options, const host::panel::Layout& layout,
                                         const std::string& name) {
  if (name.find('/') != std::string::npos) {
    fs::path p = host::to_path(name);
    p = host::in_folder(host::to_path(layout.file).parent_path(), p);
    return host::from_path(p);
  }
  if (std::string in_gauges = module_in_gauges_dir(options, name); !in_gauges.empty()) return in_gauges;
  if (options.resolve_module) {
    std::string r = options.resolve_module(name);
    if (!r.empty() && present(host::to_path(r))) return r;
  }
  for (const std::string& dir : options.module_dirs)
    if (std::string found = module_in_folder(dir, name); !found.empty()) return found;
  int line = 0;
  for (const host::panel::GaugePlacement& g : layout.gauges)
    if (g.module == name) line = g.line;
  throw host::panel::PanelError(
      layout.where(line) + "module \"" + name + "\" not found" +
      (options.module_dirs.empty() ? std::string() : " in " + options.module_dirs.front()));
}

// The layout file's one panel, or a panel.cfg's windows with their numbers.
void Runner::read_windows(const std::string& path) {
  std::vector<std::string> notes;
  try {
    layouts_ = host::panel::read_panel_file(path, {.gauges_dir = panel_cfg_gauges_dir(options_, path)}, &notes);
  } catch (const host::panel::PanelError& e) {
    throw BadInput{e.what()};
  }
  for (const std::string& note : notes) err_ << "gaugehost: note: " << visible(note) << "\n";
  panel_cfg_ = host::panel::is_panel_cfg(path);
  for (const host::panel::Layout& l : layouts_) window_numbers_.push_back(l.window);
}

std::string Runner::window_list() const {
  std::string list;
  for (int n : window_numbers_) list += (list.empty() ? "" : ", ") + std::string("[Window") + two_digits(n) + "]";
  return list;
}

void Runner::load_panel() {
  // Values set before this line go in after the layout's, before the gauges
  // initialise; failures set before it carry over to the panel's host. The
  // windows of a panel.cfg show one aircraft: the first window's tokens,
  // failures and sim model.
  for (host::panel::Layout& l : layouts_) {
    host::panel::PanelOptions panel_options;
    auto layout = std::make_shared<const host::panel::Layout>(l);  // the lines, for messages
    panel_options.resolve = [&options = options_, layout](const std::string& module) {
      return resolve_panel_module(options, *layout, module);
    };
    if (!windows_.empty()) panel_options.shares_tokens_with = windows_.front().get();
    try {
      windows_.push_back(std::make_unique<host::panel::Panel>(std::move(l), std::move(panel_options)));
    } catch (const host::panel::PanelError& e) {
      throw BadInput{e.what()};
    }
    // Every window's key events, in the order they are fired.
    host::Host& h = windows_.back()->host();
    h.on_key_event = [this, &h, next = std::move(h.on_key_event)](uint32_t id, uint32_t value) {
      panel_events_.push_back(h.key_events().back());
      if (next) next(id, value);
    };
  }
  layouts_.clear();
  panel_ = windows_.front().get();
  panel_->host().failures() = host_.failures();
  for (const auto& window : windows_) window->set_night(night_);
  event_mark_ = 0;  // no gauge ran before, so no event was fired
}

// `window N`: the pointer leaves the window shown (a press held there is
// released where it was), and pointer commands, cursors, help and pictures
// act on window N from here on.
void Runner::show_window(int number) {
  auto at = std::find(window_numbers_.begin(), window_numbers_.end(), number);
  if (at == window_numbers_.end() || !panel_) return;  // checked in prepare()
  host::panel::Panel* next = windows_[size_t(at - window_numbers_.begin())].get();
  if (next == panel_) return;
  if (held_) panel_->release(panel_x_, panel_y_);
  held_ = false;
  panel_->move(-1, -1);
  panel_x_ = panel_y_ = -1;
  panel_ = next;
}

// `reload GAUGE`: as the viewer's hot reload does, the gauge killed, its
// module unloaded and its file loaded again and placed at the same place,
// with the tokens, failures and a press under way on it kept.
void Runner::reload(const std::string& gauge) {
  for (const auto& window : windows_)
    for (size_t i = 0; i < window->gauges().size(); ++i) {
      if (window->gauges()[i].name != gauge) continue;
      // The new gauge's element paths are found again.
      paths_.erase(window->gauges()[i].gauge);
      try {
        window->reload_module(int(i));
      } catch (const host::LoadError& e) {
        throw BadInput{"reload " + gauge + ": " + e.what()};
      }
      return;
    }
}

RunFiles Runner::files() const {
  RunFiles files;
  files.reads.push_back({"the scenario", script_.file});
  auto at = [](const Step& step) { return " of line " + std::to_string(step.line); };
  for (const Step& step : script_.steps) {
    try {
      if (step.op == Op::Module) files.reads.push_back({"the module" + at(step), resolve(step.name)});
    } catch (const BadInput&) {
    }
    if (step.op != Op::Panel) continue;
    const std::string path = panel_path(step.name);
    files.reads.push_back({"the panel" + at(step), path});
    try {
      for (const host::panel::Layout& layout :
           host::panel::read_panel_file(path, {.gauges_dir = panel_cfg_gauges_dir(options_, path)})) {
        if (!layout.background_image.empty())
          files.reads.push_back({"the background picture of " + layout.file + ":" +
                                     std::to_string(layout.background_image_line),
                                 layout.background_image_file()});
        for (const host::panel::GaugePlacement& g : layout.gauges) {
          try {
            files.reads.push_back({"the module " + g.name + " of the panel" + at(step),
                                   resolve_panel_module(options_, layout, g.module)});
          } catch (const host::panel::PanelError&) {
          }
        }
      }
    } catch (const host::panel::PanelError&) {
    }
  }
  if (!options_.pictures) return files;
  std::error_code ec;
  files.snapshots_in_references = fs::weakly_canonical(fs::absolute(output_dir_, ec), ec) ==
                                  fs::weakly_canonical(fs::absolute(reference_dir(), ec), ec);
  for (const Step& step : script_.steps) {
    if (step.op == Op::Snapshot)
      files.pictures.push_back({"the snapshot " + step.name + at(step),
                                host::from_path(output_dir_ / host::to_path(step.name + ".png"))});
    if (step.op != Op::ExpectPicture) continue;
    files.references.push_back({"the reference picture of `expect picture " + step.name + "`" + at(step),
                                host::from_path(reference_dir() / host::to_path(step.name + ".png"))});
    files.pictures.push_back({"the diff picture of `expect picture " + step.name + "`" + at(step),
                              host::from_path(output_dir_ / host::to_path(step.name + ".diff.png"))});
  }
  return files;
}

}  // namespace scenario::detail

namespace scenario {

RunFiles run_files(const std::string& path, const Options& options) {
  std::string text;
  Script script;
  ParseError error;
  if (!host::read_whole_file(path, kMaxScenarioBytes, {"a scenario", "cannot read the scenario"}, text).empty() ||
      !parse(path, text, script, error))
    return {.reads = {{"the scenario", path}}};
  std::ostringstream sink;
  return detail::Runner(script, options, sink, sink).files();
}

std::string height_past_bound(const host::Module& module, int width) {
  // As the host places a gauge (host/gauge.cpp): the root bitmap's size, or
  // the design width both ways without one.
  const GaugeHeader* header = module.gauge();
  const ElementHeader* root = *header->element_list;
  raster::IndexedBitmap bitmap;
  std::string error;
  const bool has_bitmap = module.bitmap(root->bitmap, bitmap, error);
  const int root_width = has_bitmap ? bitmap.width : int(header->design_width);
  const int root_height = has_bitmap ? bitmap.height : int(header->design_width);
  const double height = std::round(double(width) * root_height / std::max(root_width, 1));
  if (height <= kMaxShownSide) return "";
  return "the height that follows the root's aspect (" + std::to_string(root_width) + " x " +
         std::to_string(root_height) + ") is " + detail::format_number(height) + ", beyond the " +
         std::to_string(kMaxShownSide) + " a side may be";
}

std::string module_in_folder(const std::string& folder, const std::string& name) {
  for (const char* ext : host::loader::kModuleExtensions)
    if (fs::path candidate = host::in_folder(host::to_path(folder), host::to_path(name + ext)); detail::present(candidate))
      return host::from_path(candidate);
  return "";
}

std::string module_in_gauges_dir(const Options& options, const std::string& name) {
  return options.gauges_dir.empty() ? std::string() : module_in_folder(options.gauges_dir, name);
}

std::string panel_cfg_gauges_dir(const Options& options, const std::string& panel_cfg) {
  if (!options.gauges_dir.empty()) return options.gauges_dir;
  if (!options.module_dirs.empty()) return options.module_dirs.front();
  return host::from_path(host::to_path(panel_cfg).parent_path());
}

}  // namespace scenario
