/*
 * Walks an element tree depth first, testing each pointer against the module's image before
 * reading through it. For a child, the list slot is checked first, then the record it points to,
 * then the failure list and calibration table that record names; only then is the element added to
 * the result. The first fault is stored in the shared walk state, and every level of the recursion
 * stops on it, so the result holds the elements accepted up to that point.
 */
#include "host/element_walk.h"

#include <algorithm>
#include <set>

#include "host/module.h"
#include "host/module_image.h"

namespace host {

size_t element_record_size(uint32_t kind) {
  switch (kind) {
    case kElementStatic: return sizeof(StaticElement);
    case kElementNeedle: return sizeof(NeedleElement);
    case kElementString: return sizeof(StringElement);
    case kElementSlider: return sizeof(SliderElement);
    case kElementIcon: return sizeof(IconElement);
    case kElementSprite: return sizeof(SpriteElement);
    default: return sizeof(ElementHeader);
  }
}

namespace {

class Walker {
 public:
  explicit Walker(const ModuleImage& image) : image_(image) {}

  ElementWalk run(ElementHeader* root) {
    if (const auto why = record_fault(root))
      fail("root", *why);
    else
      element(root, "root", 0);
    // Moves the result out, so a Walker serves for one run.
    return std::move(walk_);
  }

 private:
  // Why the record at `e` cannot be read, or nothing when it can. Where the
  // platform cannot tell the image's spans, every pointer is taken as it is.
  std::optional<std::string> record_fault(const ElementHeader* e) const {
    if (!image_.known()) return std::nullopt;
    ElementHeader header;
    // The header is copied out first because its kind decides how many bytes the full record
    // takes. A record may thus have a readable header and still fail the size check below.
    if (!image_.copy(e, header)) return "the element record lies outside the module (at " + image_.where(e) + ")";
    if (!image_.readable(e, element_record_size(header.kind), alignof(ElementHeader)))
      return "the element's record runs past the module's image (at " + image_.where(e) + ")";
    return std::nullopt;
  }

  // The child at `list[i]`: false, with the fault noted, where the entry or
  // the record it names is not the module's; `child` null at the list's end.
  bool entry(ElementHeader* const* list, int i, const std::string& path, ElementHeader*& child) {
    // Checked for each slot and not once for the list, whose length is unknown until its null is
    // found. A failure at slot 0 means the list pointer itself is bad; at slot 3 the message names
    // entry 2 as the last one read.
    if (image_.known() && !image_.readable(list + i, sizeof child, alignof(ElementHeader*))) {
      fail(path, i == 0 ? "the children list lies outside the module (at " + image_.where(list) + ")"
                        : "the children list has no null: it runs out of the module after entry " +
                              std::to_string(i - 1));
      return false;
    }
    child = list[i];
    // True with a null child is the normal end of the list, which the caller tells apart from a
    // fault by looking at `child`.
    if (!child || !image_.known()) return true;
    ElementHeader probe;
    // A pointer to no readable header is blamed on the list, under the parent's path, as a sign of
    // a missing null. A record that starts well but runs too far is blamed on the child, under the
    // child's own path.
    if (!image_.copy(child, probe)) {
      fail(path, "the children list has no null: entry " + std::to_string(i) + " (" + image_.where(child) +
                     ") is not an element of the module");
      return false;
    }
    if (const auto why = record_fault(child)) {
      fail(path + "/" + std::to_string(i), *why);
      return false;
    }
    return true;
  }

  // Why a record the host reads through the element's pointers is not the
  // module's, or nothing when every one is.
  std::optional<std::string> records_fault(const ElementHeader* e) const {
    if (!image_.known()) return std::nullopt;
    // Reading up to the bound without finding key 0 is no fault here; only leaving the image is.
    for (int i = 0; e->failures && i < kMaxFailureRecords; ++i) {
      FailureRecord record;
      if (!image_.copy(e->failures + i, record))
        return i == 0 ? "the failure list lies outside the module (at " + image_.where(e->failures) + ")"
                      : "the failure list runs out of the module after " + std::to_string(i) +
                            " records without its end record (key 0)";
      if (record.key == 0) break;
    }
    if (e->kind == kElementNeedle) {
      const auto* needle = reinterpret_cast<const NeedleElement*>(e);
      // Only the points the host uses have to be readable: a count of 1000 is checked as 256.
      const uint32_t points = std::min(needle->calibration_count, kMaxCalibrationPoints);
      if (needle->calibration && points > 0 &&
          !image_.readable(needle->calibration, points * sizeof(NonlinearityPoint), alignof(NonlinearityPoint)))
        return "the calibration table of " + std::to_string(points) + " points (at " +
               image_.where(needle->calibration) + ") is no aligned table within the module";
    }
    return std::nullopt;
  }

  void fail(const std::string& path, const std::string& message) { walk_.fault = WalkFault{path, message}; }

  void element(ElementHeader* e, const std::string& path, int depth) {
    // Exceeding a bound or meeting an element again ends this branch without a fault. The insert
    // comes last, so it runs only for elements within the bounds; it also stops cycles, and an
    // element reached by two paths keeps the first.
    if (walk_.fault || depth > kMaxTreeDepth || seen_.size() >= kMaxTreeElements || !seen_.insert(e).second) return;
    // Runs before the push, so an element with a bad failure list or calibration table is not
    // among the results.
    if (const auto why = records_fault(e)) return fail(path, *why);
    walk_.elements.push_back({path, e, depth});
    if (!e->children || depth == kMaxTreeDepth) return;  // children past the depth are not walked
    for (int i = 0; i < kMaxChildren && !walk_.fault; ++i) {
      ElementHeader* child = nullptr;
      if (!entry(e->children, i, path, child) || !child) return;
      element(child, path + "/" + std::to_string(i), depth + 1);
    }
  }

  const ModuleImage& image_;
  ElementWalk walk_;
  std::set<ElementHeader*> seen_;
};

}  // namespace

ElementWalk walk_elements(const ModuleImage& image, ElementHeader* root) { return Walker(image).run(root); }

ElementWalk walk_elements(const Module& module, ElementHeader* root) {
  // The temporary image lives until the end of this full expression, which covers the whole run;
  // Walker keeps only a reference to it.
  return walk_elements(ModuleImage(module), root);
}

// Only a fault refuses the install. A tree cut off by the depth or element bounds gives "" as
// well.
std::string install_refusal(const Module& module) {
  const auto fault = walk_elements(module, *module.gauge()->element_list).fault;
  if (!fault) return "";
  return module.path() + ": " + fault->text() +
         "; the gauge cannot be installed (gaugehost lint lists the faults of its records)";
}

}  // namespace host
