// Hot reload: the panel file and the module files watched, a changed one
// taken in.
#ifdef GAUGESET_HAVE_SDL
#include "tools/viewer/workbench.h"

#include <filesystem>

#include "host/gauge.h"
#include "host/module.h"
#include "host/panel/panel_cfg.h"
#include "tools/viewer/text.h"

namespace viewer {

namespace fs = std::filesystem;

void Workbench::watch_files() {
  // Also with no panel (none could be built): a mended file builds one.
  if (!panel_watch_.path.empty() && panel_watch_.changed()) {
    panel_watch_.taken();
    try {
      std::vector<Layout> layouts = read_windows(panel_watch_.path);
      // Said once built: one that does not build says why, and the panel runs on as it was.
      if (rebuild(layouts, true)) message("The panel file changed: built again", false);
    } catch (const PanelError& e) {
      message(std::string("The edited panel file is refused, the panel runs on as it was: ") + e.what(), true);
      alert_is_panels_ = true;
    }
    return;
  }
  if (!panel_) return;
  for (auto& [name, file] : watched_)
    if (file.changed()) {
      file.taken();
      reload(name);
      return;  // the watched list may have changed
    }
}

// Swaps a gauge for a fresh copy of its module file; a refused file leaves
// the running gauge as it is. The name is taken by value: one from dead_ or
// watched_ may leave them here.
void Workbench::reload(std::string name) {
  if (dead_.count(name)) {
    dead_.erase(name);
    message("Reloading " + name + " (it had died)", false);
    // Should it not load, it stays dead and the rest runs on.
    if (rebuild(designs_, true, [&] { dead_.insert(name); }) && !dead_.count(name)) {
      message("Reloaded " + name + ": it runs again", false);
      // The banner saying it is not run no longer holds (it stayed after a
      // reload from the Gauges tab or the command).
      if (banner_gauge_ == name) {
        banner_.clear();
        banner_gauge_.clear();
      }
    }
    return;
  }
  int index = -1;
  Panel* owner = nullptr;
  for (auto& p : panels_)
    for (size_t i = 0; i < p->gauges().size(); ++i)
      if (p->gauges()[i].name == name) index = int(i), owner = p.get();
  if (!owner) return message("reload " + name + ": no gauge of that name on the panel", true);
  const std::string original = originals_[name];
  std::string error;
  std::string copy = copies_.copy(original, error);
  if (copy.empty()) {
    message(error, true);
    return;
  }
  // The gauge the rebuilt file holds: a panel.cfg names it beside the module
  // (hydpress!hydpress), and one that holds another is refused as the file's
  // first reading refuses it; on a layout file the change is said.
  const std::string was = owner->gauges()[index].gauge->module().gauge_name();
  std::string now;
  try {
    now = host::Module(copy).gauge_name();
  } catch (const host::LoadError&) {
    // Refused below with the loader's message.
  }
  std::string renamed;
  if (!now.empty() && now != was) {
    if (host::panel::is_panel_cfg(panel_file_)) {
      message("The rebuilt " + name + " is refused; the old one runs on: " +
                  owner->design_layout().where(owner->gauges()[index].line) + original + " holds the gauge \"" + now +
                  "\", not \"" + was + "\" (write " + name + "!" + now + ")",
              true);
      refused_.insert(name);
      std::error_code ec;
      fs::remove(copy, ec);
      return;
    }
    renamed = " (it holds the gauge \"" + now + "\" now, not \"" + was + "\")";
  }
  loaded_[copy] = name;
  keep_snapshot();
  take_events();
  std::string old_copy = owner->gauges()[index].gauge->module().path();
  try {
    owner->replace_module(index, copy);
  } catch (const host::LoadError& e) {
    std::string text = e.what();
    replace_all(text, copy, original);
    message("The rebuilt " + name + " is refused; the old one runs on: " + text, true);
    refused_.insert(name);
    loaded_.erase(copy);
    std::error_code ec;
    fs::remove(copy, ec);
    return;
  }
  // What the old gauge's kill and the new one's install fired is the
  // reload's, not the next frame's (a replay's `reload` line fires it).
  take_events();
  if (old_copy != copy) {
    std::error_code ec;
    fs::remove(old_copy, ec);
  }
  current_copy_[name] = copy;
  refused_.erase(name);
  // The refusal of an earlier file no longer holds: it stood in red above
  // the tabs after the mended file was taken.
  if (last_error_.rfind("The rebuilt " + name + " is refused", 0) == 0) last_error_.clear();
  ++reloads_[name];
  message("Reloaded " + name + " from " + original + renamed, false);
  if (recorder_.active()) {
    recorder_.reload(name);
    message("The recording replays this reload (reload " + name + "), and the whole session, on " + original +
                " as it is when it plays",
            false);
  }
  // The new gauge drawn as it starts, without an update: paused, it stood
  // blank until a frame ran. In a window not shown it is drawn when shown or
  // by the next frame, as a replay draws it.
  if (started_ && owner == panel_) draw_shown_undrawn();
  after_build();
}

}  // namespace viewer

#endif
