// Snapshots, and golden pictures: a snapshot against its reference, the
// references written anew, and those no scenario uses.
#include <algorithm>

#include "host/file_path.h"
#include "host/raster/raster.h"
#include "host/renderer.h"
#include "host/scenario/picture.h"
#include "host/scenario/runner.h"

namespace fs = std::filesystem;

namespace scenario::detail {

void Runner::snapshot(const Step& step) {
  if (!options_.pictures) {
    log_ << "  snapshot " << step.name << " (not written)\n";
    return;
  }
  // Nothing drawn yet: plot without an update.
  if (panel_) {
    panel_->draw_undrawn();
  } else if (gauge_->picture().empty()) {
    gauge_->draw();
  }
  const raster::Image& picture = panel_ ? panel_->compose() : gauge_->picture();
  std::error_code ec;
  fs::create_directories(output_dir_, ec);
  const std::string file = host::from_path(output_dir_ / host::to_path(step.name + ".png"));
  std::string error;
  const host::Renderer* renderer = host::renderer();
  if (!renderer || !renderer->write_png(file, picture, error)) throw BadInput{"snapshot " + file + ": " + error};
  log_ << "  wrote " << file << "\n";
  snapshots_[step.name] = file;
  result_.snapshots.push_back({.line = step.line, .name = step.name, .file = file});
}

// The references of scenario DIR/STEM.scn are DIR/STEM/NAME.png.
fs::path Runner::reference_dir() const {
  const fs::path f = host::to_path(script_.file);
  return f.parent_path() / f.stem();
}

void Runner::write_reference(const std::string& snapshot, const fs::path& reference) {
  std::error_code ec;
  fs::create_directories(reference.parent_path(), ec);
  const std::string name = host::from_path(reference);
  // A folder is never replaced: say what is in the way rather than the system's word for it.
  if (fs::is_directory(reference, ec)) throw BadInput{"cannot write the reference " + name + ": it is a folder"};
  if (fs::exists(reference.parent_path(), ec) && !fs::is_directory(reference.parent_path(), ec))
    throw BadInput{"cannot write the reference " + name + ": " + host::from_path(reference.parent_path()) +
                   " is a file, not a folder"};
  if (!fs::copy_file(host::to_path(snapshot), reference, fs::copy_options::overwrite_existing, ec))
    throw BadInput{"cannot write the reference " + name + ": " + ec.message()};
  log_ << "  wrote " << name << "\n";
  out_ << "gaugehost: updated " << name << "\n";
}

// The latest snapshot NAME (parse() makes sure a snapshot line comes first)
// against its reference, within picture_tolerance(). On a mismatch a diff
// picture is written beside the snapshot: NAME.diff.png.
void Runner::expect_picture(const Step& step) {
  const host::Renderer* renderer = host::renderer();
  if (!renderer || !renderer->read_png || !renderer->write_png)
    throw BadInput{"expect picture: no renderer is linked to read pictures"};
  auto snapshot = snapshots_.find(step.name);
  if (snapshot == snapshots_.end()) throw BadInput{"expect picture " + step.name + ": no snapshot taken yet"};
  const fs::path reference = reference_dir() / host::to_path(step.name + ".png");
  const std::string reference_name = host::from_path(reference);
  std::string expected = "picture " + step.name + " to match " + reference_name;
  raster::Image got, want;
  std::string error;
  if (!renderer->read_png(snapshot->second, got, error))
    throw BadInput{"snapshot " + snapshot->second + ": " + error};
  std::error_code ec;
  // A diff picture an earlier run left is not about this one: it goes, and a
  // mismatch below writes it again (unless it is a snapshot of this run).
  // Only a file goes: anything else of that name (a folder, a link) is none
  // the host wrote, and is left as it is, a mismatch saying so.
  const fs::path marked = host::to_path(snapshot->second).replace_extension(".diff.png");
  const std::string marked_name = host::from_path(marked);
  bool marked_is_snapshot = false;
  for (const auto& [name, file] : snapshots_) marked_is_snapshot |= host::to_path(file) == marked;
  const fs::file_status marked_status = fs::symlink_status(marked, ec);
  const char* marked_other = !fs::exists(marked_status) || fs::is_regular_file(marked_status) ? nullptr
                             : fs::is_directory(marked_status)                                 ? "a folder"
                             : fs::is_symlink(marked_status)                                   ? "a link"
                                                                                               : "not a file";
  if (!marked_is_snapshot && !marked_other) fs::remove(marked, ec);
  if (!fs::exists(reference, ec)) {
    if (options_.update_references) {
      write_reference(snapshot->second, reference);
      references_settled_[reference_name] = step.line;
      return outcome(step, true, expected, "no reference: written");
    }
    return outcome(step, false, expected, "no reference (gaugehost play --update writes it)");
  }
  if (!renderer->read_png(reference_name, want, error)) {
    if (options_.update_references) {
      write_reference(snapshot->second, reference);
      references_settled_[reference_name] = step.line;
      return outcome(step, true, expected, "an unreadable reference: rewritten");
    }
    return outcome(step, false, expected, "a reference that cannot be read: " + error);
  }
  const PictureTolerance tolerance = picture_tolerance();
  PictureDiff diff = compare_pictures(got, want, tolerance);
  // Under --update, a reference an earlier line of this run matched or wrote
  // is kept: rewriting it would fail that line on the next run.
  auto settled = references_settled_.find(reference_name);
  if (diff.matches(tolerance)) {
    if (options_.update_references && settled == references_settled_.end())
      references_settled_[reference_name] = step.line;
    return outcome(step, true, expected,
                   diff.differing == 0 && diff.largest <= tolerance.levels
                       ? "a match"
                       : "a match within the tolerance (" + std::to_string(diff.differing) + " pixels beyond " +
                             std::to_string(tolerance.levels) + " levels)");
  }
  if (options_.update_references && settled == references_settled_.end()) {
    write_reference(snapshot->second, reference);
    references_settled_[reference_name] = step.line;
    return outcome(step, true, expected, "a mismatch: rewritten");
  }
  std::string how = diff.same_size
                        ? std::to_string(diff.differing) + " pixels differing by up to " +
                              std::to_string(diff.largest) + " levels (the tolerance is " +
                              std::to_string(tolerance.levels) + " levels on " + std::to_string(tolerance.pixels) +
                              " pixels)"
                        : "a " + std::to_string(got.width) + " x " + std::to_string(got.height) +
                              " picture, the reference is " + std::to_string(want.width) + " x " +
                              std::to_string(want.height);
  if (marked_is_snapshot)
    how += "; the diff is not written: " + marked_name + " is a snapshot of this run";
  else if (marked_other)
    how += "; the diff is not written: " + marked_name + " is " + marked_other + ", left as it is";
  else if (renderer->write_png(marked_name, diff.marked, error))
    how += "; diff: " + marked_name;
  else
    how += "; the diff cannot be written: " + error;
  if (options_.update_references)
    how += "; line " + std::to_string(settled->second) +
           " of this run holds that reference to another picture (--update keeps one reference a name: "
           "give these snapshots different names)";
  outcome(step, false, expected, how);
}

// Every reference in the scenario's folder that no `expect picture` names.
void Runner::warn_unused_references() {
  std::error_code ec;
  fs::path dir = reference_dir();
  if (!fs::is_directory(dir, ec)) return;
  std::set<std::string> used;
  for (const Step& step : script_.steps)
    if (step.op == Op::ExpectPicture) used.insert(step.name + ".png");
  std::vector<std::string> unused;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".png" && !used.count(host::from_path(e.path().filename())))
      unused.push_back(host::from_path(e.path()));
  std::sort(unused.begin(), unused.end());
  for (const std::string& file : unused)
    warn(file + ": a reference no scenario uses (" + script_.file + " has no \"expect picture " +
         host::from_path(host::to_path(file).stem()) + "\")");
}

}  // namespace scenario::detail
