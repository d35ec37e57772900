// Lint: the module's records read as data through checked copies, so that no
// record of a broken module is ever dereferenced in place (host/lint.h).
#include "host/lint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "frame/records.h"
#include "host/element_walk.h"
#include "host/loader.h"
#include "host/module.h"
#include "host/module_image.h"
#include "host/mouse.h"
#include "host/panel/layout.h"
#include "host/renderer.h"
#include "host/scenario/scenario.h"

namespace host::lint {

namespace {

// The host's own bounds (host/element_walk.h, host/elements, host/mouse.h):
// what lies beyond them the host never reads, so lint reports it.
constexpr int kMaxDepth = kMaxTreeDepth;
constexpr size_t kMaxElements = kMaxTreeElements;
// Bounds the bitmap lookups for one icon, so a wild frame_count costs at most 64 of them.
constexpr uint32_t kMaxFrames = 64;
constexpr int kMaxMouseRecords = MouseDispatcher::kMaxRecords;
constexpr int kMaxPanelSide = panel::kMaxPanelSide;  // the largest gauge a panel shows
// Bits outside this mask are reported under "flags". A newly supported flag belongs here and in
// that rule's summary below, which lists the values.
constexpr uint32_t kKnownFlags = kImageTransparent | kImageErase | kImageBright | kImageBit14 | kImageHidden;

// The ids are repeated as plain strings in the add() calls and nothing ties the two together, so a
// renamed or new rule has to be changed in both places.
const Rule kRules[] = {
    {"pointer", "a record points outside the module's image, or at a misaligned record"},
    {"tree", "an element reached twice, a tree deeper or larger than the host walks"},
    {"unterminated", "a children list without its null, a mouse list without its end and terminator"},
    {"kind", "an element of a kind the host does not draw"},
    {"flags", "image flag bits the host does not know (it knows 0x1, 0x2, 0x4, 0x4000, 0x40000000)"},
    {"bitmap", "a bitmap the module does not carry: one an element names, an icon frame (id + 3k), "
               "a sprite mask (id + 3)"},
    {"calibration", "a calibration table out of value order, with fewer than two points or without points"},
    {"string-box", "a string whose box cannot hold its character count at any font size"},
    {"failure-list", "a failure list without its end record (key 0) within 64 records"},
    {"design-width", "a design width a panel cannot show: 0, or a shown size beyond 1 to 16384 pixels"},
    {"mouse-size", "a mouse child of zero or negative width or height"},
    {"mouse-outside", "a mouse child reaching outside the gauge's root bitmap"},
    {"mouse-overlap", "two mouse children sharing a pixel"},
    {"mouse-event-and-callback", "a mouse child with both a key event and a callback"},
};

// The longest result is "0x", 16 digits and the null, 19 bytes, so b has room for any 64-bit
// value.
std::string hex(uint64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
  return b;
}

std::string number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

std::string box_text(const MouseBox& b) {
  char t[64];
  std::snprintf(t, sizeof t, "(%d,%d,%d,%d)", int(b.x), int(b.y), int(b.width), int(b.height));
  return t;
}

// Every record of the element kinds starts with the header; the largest fixes
// the room a copy needs.
union AnyElement {
  // element() fills this member first. The kind read through it decides how many bytes of the
  // record are then copied over the whole union.
  ElementHeader header;
  StaticElement static_element;
  NeedleElement needle;
  StringElement string;
  SliderElement slider;
  IconElement icon;
  SpriteElement sprite;
};

// Holds the state of one pass over one module. The findings, the visited elements and the root's
// size build up as run() proceeds, so a second pass needs a new Linter.
class Linter {
 public:
  explicit Linter(const Module& module) : module_(module), memory_(module) {
    for (uint32_t id : module.bitmap_ids()) carried_.insert(id);
  }

  std::vector<const MouseRect*> lists() const { return memory_.known() ? find_mouse_lists() : std::vector<const MouseRect*>{}; }

  // Goes from the header to the tree to the mouse lists, and add() appends, so the call order here
  // is the order of the findings. A failure before the root pointer is known ends the pass, since
  // everything after builds on it.
  std::vector<Finding> run() {
    if (!memory_.known()) {
      add("header", "pointer", "the module's mapped image cannot be told, so its records are not read");
      return findings_;
    }
    GaugeHeader header{};
    if (!memory_.copy(module_.gauge(), header)) {
      add("header", "pointer", "the gauge header lies outside the module");
      return findings_;
    }
    // element_list points at a cell that holds the root's address. Copying the cell yields that
    // address as a plain value; whether it leads to a readable record is tested later, in
    // root_size() and element().
    ElementHeader* root = nullptr;
    if (!memory_.copy(header.element_list, root)) {
      add("header", "pointer", "the element list cell lies outside the module");
      return findings_;
    }
    // Has to come before design_width() and mouse_lists(), which both compare against the root
    // bitmap's size.
    root_size(root);
    design_width(header);
    element(root, "root", 0);
    mouse_lists();
    return findings_;
  }

 private:
  void add(const std::string& where, const char* rule, const std::string& message) {
    findings_.push_back({where, rule, message});
  }

  // ---- header ---------------------------------------------------------------

  void root_size(const ElementHeader* root) {
    // Stays silent on failure, because element() reports an unreadable root itself. The size then
    // remains 0 x 0, which switches off the shown-height check and the "mouse-outside" rule.
    ElementHeader h{};
    if (!memory_.copy(root, h)) return;
    raster::IndexedBitmap b;
    std::string error;
    if (carried_.count(h.bitmap) && module_.bitmap(h.bitmap, b, error)) {
      root_width_ = b.width;
      root_height_ = b.height;
    }
  }

  // A panel placing the gauge without a size shows it at the design width,
  // the height following the root bitmap's aspect; outside 1 to 16384 pixels
  // the panel cannot, and shows the root bitmap's own size instead.
  void design_width(const GaugeHeader& h) {
    if (h.design_width == 0) {
      add("header", "design-width", "design width 0: a panel placing the gauge without a size cannot use it");
      return;
    }
    // Compared as unsigned, so a width above the int range is caught here and does not turn
    // negative in a cast.
    if (h.design_width > uint32_t(kMaxPanelSide)) {
      add("header", "design-width",
          "design width " + std::to_string(h.design_width) + " is wider than a panel shows (" +
              std::to_string(kMaxPanelSide) + ")");
      return;
    }
    if (root_width_ <= 0) return;
    // A width of 300 with a 200 x 100 root gives 300 * 100 / 200 = 150, which passes. A width of 1
    // with a 300 x 100 root gives 0.33, rounds to 0 and is reported. The product is formed in
    // double, so it cannot overflow an int.
    long height = std::lround(double(h.design_width) * root_height_ / root_width_);
    if (height < 1 || height > kMaxPanelSide)
      add("header", "design-width",
          "design width " + std::to_string(h.design_width) + " gives the " + std::to_string(root_width_) +
              " x " + std::to_string(root_height_) + " root a height of " + std::to_string(height) +
              ", outside 1 to " + std::to_string(kMaxPanelSide));
  }

  // ---- elements ---------------------------------------------------------------

  void element(const ElementHeader* e, const std::string& path, int depth) {
    // The root is at depth 0, so an element at depth kMaxDepth is still read and the one below it
    // is reported. This also bounds the recursion between element() and children().
    if (depth > kMaxDepth) {
      add(path, "tree", "the tree is deeper than the " + std::to_string(kMaxDepth) + " levels the host walks");
      return;
    }
    // seen_ counts the elements whose header could be read. Once it is full, the remaining
    // siblings and their ancestors' siblings still arrive here, and too_many_ keeps them from
    // repeating the finding.
    if (seen_.size() >= kMaxElements) {
      if (!too_many_) add(path, "tree", "the tree holds more than the " + std::to_string(kMaxElements) +
                                            " elements the host walks");
      too_many_ = true;
      return;
    }
    // Catches shared elements and cycles alike: an element that lists itself as a child is already
    // in seen_ when it comes round again, so the walk ends there.
    if (auto it = seen_.find(e); it != seen_.end()) {
      add(path, "tree", "the element at " + it->second + " is reached again here; the host draws it once");
      return;
    }
    AnyElement r{};
    // The header is copied alone first, because the size of the full record depends on the kind
    // stored in it.
    if (!memory_.copy(e, r.header)) {
      add(path, "pointer", "the element record lies outside the module (at " + memory_.where(e) + ")");
      return;
    }
    // Entered before the children are walked; otherwise a cycle would be followed until the depth
    // limit.
    seen_[e] = path;
    const uint32_t kind = r.header.kind;
    if (!memory_.readable(e, element_record_size(kind), alignof(ElementHeader))) {
      add(path, "pointer", "the element's record runs past the module's image");
      return;
    }
    // Reads in place, which is allowed because readable() has just accepted the same address and
    // size. From here on the checks use the copy r, and e serves as an address.
    std::memcpy(&r, e, element_record_size(kind));
    const ElementHeader& h = r.header;

    // An undrawn kind does not end the check: its flags, failure list and children are still
    // examined below.
    if (kind == kElementMovingImage || kind > kElementSprite)
      add(path, "kind", "element kind " + std::to_string(kind) + " is not one the host draws");
    // For flags 0x4009 the known bits 0x4000 and 0x1 are masked out and unknown is 0x8. The
    // message gives both values.
    if (uint32_t unknown = h.image_flags & ~kKnownFlags)
      add(path, "flags", "image flags " + hex(h.image_flags) + " hold bits the host does not know (" +
                             hex(unknown) + ")");

    switch (kind) {
      case kElementStatic:
      case kElementSlider: bitmap(path, h.bitmap, "bitmap"); break;
      case kElementNeedle:
        bitmap(path, h.bitmap, "bitmap");
        calibration(path, r.needle);
        break;
      case kElementIcon: {
        // A frame_count of 0 is raised to 1, so the icon's own bitmap is checked even then.
        uint32_t frames = std::clamp(r.icon.frame_count, 1u, kMaxFrames);
        // Frames lie three ids apart: an icon with bitmap 10 and 3 frames needs bitmaps 10, 13 and
        // 16.
        for (uint32_t i = 0; i < frames; ++i) bitmap(path, h.bitmap + 3 * i, "icon frame " + std::to_string(i));
        break;
      }
      case kElementSprite:
        bitmap(path, h.bitmap, "sprite texture");
        bitmap(path, h.bitmap + 3, "sprite mask (bitmap + 3)");
        break;
      case kElementString: string_box(path, r.string); break;
      default: break;
    }
    // The element's own findings are complete before its children are entered, which gives the
    // pre-order that host/lint.h promises.
    failure_list(path, h.failures);
    children(path, h.children, depth);
  }

  void bitmap(const std::string& path, uint32_t id, const std::string& what) {
    // Looked up by id first, so that a bitmap the module lacks gets a different message from one
    // that is present but cannot be read.
    if (!carried_.count(id)) {
      add(path, "bitmap", what + " " + hex(id) + " is not in the module");
      return;
    }
    raster::IndexedBitmap b;
    std::string error;
    // The decoded bitmap is dropped; it is read for the sake of the error text.
    if (!module_.bitmap(id, b, error)) add(path, "bitmap", what + " " + hex(id) + " cannot be read: " + error);
  }

  void calibration(const std::string& path, const NeedleElement& n) {
    // A null table with a count of 0 means the needle has no calibration, which is no finding. A
    // null table with a count is one.
    if (!n.calibration) {
      if (n.calibration_count)
        add(path, "calibration", "calibration count " + std::to_string(n.calibration_count) + " without a table");
      return;
    }
    if (n.calibration_count < 2) {
      add(path, "calibration", "a calibration table of " + std::to_string(n.calibration_count) +
                                   (n.calibration_count == 1 ? " point" : " points") +
                                   ": the host needs at least two to map a value");
      return;
    }
    // An oversized table is reported and then still checked over the part the host reads.
    uint32_t count = std::min(n.calibration_count, kMaxCalibrationPoints);
    if (n.calibration_count > kMaxCalibrationPoints)
      add(path, "calibration", "a calibration table of " + std::to_string(n.calibration_count) +
                                   " points: the host reads the first " + std::to_string(kMaxCalibrationPoints));
    // Covers the whole table at once, which is what lets the loop below copy points without
    // testing each address.
    if (!memory_.readable(n.calibration, size_t(count) * sizeof(NonlinearityPoint), alignof(NonlinearityPoint))) {
      add(path, "pointer", "the calibration table of " + std::to_string(count) + " points (at " +
                               memory_.where(n.calibration) + ") is no aligned table within the module");
      return;
    }
    double previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
      NonlinearityPoint p;
      std::memcpy(&p, &n.calibration[i], sizeof p);
      // Written as a negated "greater than" so that equal values and NaN fail as well. Values 0,
      // 10, 10 are reported at point 2. The i > 0 test keeps the starting 0 of previous from being
      // taken for a point. The first break ends the check, so a jumbled table gives one finding.
      if (i > 0 && !(p.value > previous)) {
        add(path, "calibration", "calibration point " + std::to_string(i) + " (value " + number(p.value) +
                                     ") is not above point " + std::to_string(i - 1) + " (value " +
                                     number(previous) + "): the points are out of value order");
        return;
      }
      previous = p.value;
    }
  }

  // A 0 x 0 box is a readout that shows nothing, as the host draws it; any
  // other box must show the string's characters at some size.
  void string_box(const std::string& path, const StringElement& s) {
    if (s.box_width == 0 && s.box_height == 0) return;
    std::string box = std::to_string(s.box_width) + " x " + std::to_string(s.box_height);
    // Reached by boxes such as 0 x 20 or -5 x 10; 0 x 0 has already returned above.
    if (s.box_width <= 0 || s.box_height <= 0) {
      add(path, "string-box", "box " + box + " has no area for its " + std::to_string(s.char_count) + " characters");
      return;
    }
    const Renderer* r = renderer();
    if (!r || !r->text_fits || s.char_count == 0) return;
    // font_face may fill its array without a null, so the length is bounded by the array's size.
    std::string font(s.font_face, strnlen(s.font_face, sizeof s.font_face));
    // Limited while still unsigned: a count of 4294967295 asks for 64 characters and not for -1.
    // The message still shows the count as stored.
    int chars = int(std::min<uint32_t>(s.char_count, 64));
    if (r->text_fits(s.box_width, s.box_height, font, int(std::min<uint32_t>(s.font_weight, 1000)), chars) == 0)
      add(path, "string-box", "box " + box + " cannot hold " + std::to_string(s.char_count) + " characters of \"" +
                                  scenario::visible(font) + "\" at any font size");
  }

  // A null list is an element without failure records. Otherwise the records are copied one at a
  // time, because the length is unknown until the record with key 0 turns up.
  void failure_list(const std::string& path, const FailureRecord* list) {
    if (!list) return;
    for (int i = 0; i < kMaxFailureRecords; ++i) {
      FailureRecord f;
      if (!memory_.copy(list + i, f)) {
        add(path, "failure-list", i == 0 ? "the failure list lies outside the module"
                                         : "the failure list runs out of the module after " + std::to_string(i) +
                                               " records without its end record (key 0)");
        return;
      }
      if (f.key == 0) return;
    }
    add(path, "failure-list",
        "the failure list has no end record (key 0) within " + std::to_string(kMaxFailureRecords) + " records");
  }

  // Works in two steps: the list is read up to its null or its first bad entry, then the children
  // found so far are walked. A broken list therefore still has its good part linted, and its own
  // finding comes before those of its children.
  void children(const std::string& path, ElementHeader* const* list, int depth) {
    if (!list) return;
    std::vector<ElementHeader*> found;
    for (int i = 0;; ++i) {
      // Tested before the read, so the null itself must be among the first kMaxChildren entries.
      if (i == kMaxChildren) {
        add(path, "unterminated", "the children list has no null within " + std::to_string(kMaxChildren) +
                                      " entries, the most the host reads");
        break;
      }
      ElementHeader* child = nullptr;
      if (!memory_.copy(list + i, child)) {
        add(path, "unterminated",
            i == 0 ? "the children list lies outside the module"
                   : "the children list has no null: it runs out of the module after entry " + std::to_string(i - 1));
        break;
      }
      if (!child) break;
      ElementHeader probe;
      // Where the null is missing, the data after the list is read as a pointer, so an entry that
      // leads to no readable header is taken as the list's end having been passed. As a result,
      // element() reports an unreadable header for the root alone.
      if (!memory_.copy(child, probe)) {
        add(path, "unterminated", "the children list has no null: entry " + std::to_string(i) + " (" +
                                      memory_.where(child) + ") is not an element of the module");
        break;
      }
      found.push_back(child);
    }
    // No entry is skipped while collecting, so i is also the child's index in the module's list,
    // and paths such as "root/0/1" can be followed in its source.
    for (size_t i = 0; i < found.size(); ++i) element(found[i], path + "/" + std::to_string(i), depth + 1);
  }

  // ---- mouse lists ---------------------------------------------------------------

  // Parent-shaped records in the module's writable data, each followed by a
  // child or an end record.
  std::vector<const MouseRect*> find_mouse_lists() const {
    std::vector<const MouseRect*> lists;
    for (const loader::Region& r : memory_.regions()) {
      // A list needs at least a parent and one record after it, so a smaller region cannot hold
      // one. This also guards the scan below against regions of a few bytes.
      if (!r.writable || r.size < 2 * sizeof(MouseRect)) continue;
      const auto begin = reinterpret_cast<uintptr_t>(r.begin);
      // Rounds up to the first aligned address: with an alignment of 4, a region at 0x1001 is
      // scanned from 0x1004.
      uintptr_t first = (begin + alignof(MouseRect) - 1) / alignof(MouseRect) * alignof(MouseRect);
      // Advances by the alignment and not by the record size, since a list may start at any
      // aligned address among other data. The bound keeps both records of the pair inside the
      // region.
      for (uintptr_t a = first; a + 2 * sizeof(MouseRect) <= begin + r.size; a += alignof(MouseRect)) {
        const auto* rec = reinterpret_cast<const MouseRect*>(a);
        MouseRect parent, next;
        if (!memory_.copy(rec, parent) || parent.kind != kMouseParent || parent.cursor != -1 ||
            parent.reserved != 0)
          continue;
        // The second record makes a chance match less likely: unrelated data that looks like a
        // parent must also be followed by a child or end kind.
        if (!memory_.copy(rec + 1, next) || (next.kind != kMouseChild && next.kind != kMouseEnd)) continue;
        lists.push_back(rec);
      }
    }
    return lists;
  }

  // A single list is called "mouse", as in "mouse/2". With several, they are numbered from 1 in
  // the order found: "mouse#1/2", "mouse#2/2".
  void mouse_lists() {
    std::vector<const MouseRect*> lists = find_mouse_lists();
    for (size_t i = 0; i < lists.size(); ++i)
      mouse_list(lists[i], lists.size() == 1 ? std::string("mouse") : "mouse#" + std::to_string(i + 1));
  }

  // First walks the records to the list's end, then checks the children gathered on the way.
  // Children found before a break in the list are still checked.
  void mouse_list(const MouseRect* list, const std::string& name) {
    struct Child {
      int index;
      MouseRect rect;
    };
    std::vector<Child> kids;
    auto at = [&](int i) { return name + "/" + std::to_string(i); };
    // Record 0 is the parent, which find_mouse_lists() has already matched, so the walk starts at
    // 1 and i equals the record number used in the findings.
    for (int i = 1;; ++i) {
      if (i >= kMaxMouseRecords) {
        add(at(i - 1), "unterminated", "the mouse list has no end record within " +
                                           std::to_string(kMaxMouseRecords) + " records, the most the host reads");
        break;
      }
      MouseRect r;
      if (!memory_.copy(list + i, r)) {
        add(at(i), "unterminated", "the mouse list runs out of the module without its end record");
        break;
      }
      if (r.kind == kMouseChild) {
        kids.push_back({i, r});
        continue;
      }
      if (r.kind != kMouseEnd) {
        add(at(i), "unterminated", "the mouse list has no end record: record " + std::to_string(i) +
                                       " after its children has kind " + std::to_string(r.kind));
        break;
      }
      MouseRect t;
      // An unreadable record and one of another kind are the same finding here: either way the
      // terminator is not where it must be.
      if (!memory_.copy(list + i + 1, t) || t.kind != kMouseTerminator)
        add(at(i + 1), "unterminated", "the end record is not followed by the list terminator (kind 0)");
      break;
    }
    for (size_t k = 0; k < kids.size(); ++k) {
      const MouseBox& b = kids[k].rect.box;
      std::string where = at(kids[k].index);
      // A box without area takes no part in the outside and overlap checks, where its edges would
      // mean nothing.
      bool sized = b.width > 0 && b.height > 0;
      if (!sized)
        add(where, "mouse-size", "box " + box_text(b) + " has no area (width and height must be positive)");
      // The far edge may touch the root's: with a root 200 wide, x 150 and width 50 reach 200 and
      // pass, while width 51 is reported. The sums are 64-bit so that large coordinates cannot
      // wrap and look small.
      if (sized && root_width_ > 0 &&
          (b.x < 0 || b.y < 0 || int64_t(b.x) + b.width > root_width_ || int64_t(b.y) + b.height > root_height_))
        add(where, "mouse-outside", "box " + box_text(b) + " reaches outside the gauge (" +
                                        std::to_string(root_width_) + " x " + std::to_string(root_height_) + ")");
      // Compares with earlier children alone, so an overlapping pair is reported once, at the
      // later record.
      for (size_t j = 0; sized && j < k; ++j) {
        const MouseBox& o = kids[j].rect.box;
        if (o.width <= 0 || o.height <= 0) continue;
        // The comparisons are strict, so boxes that merely touch do not overlap: one at x 0 with
        // width 10 ends where one at x 10 begins, and 10 < 10 is false.
        bool overlap = int64_t(b.x) < int64_t(o.x) + o.width && int64_t(o.x) < int64_t(b.x) + b.width &&
                       int64_t(b.y) < int64_t(o.y) + o.height && int64_t(o.y) < int64_t(b.y) + b.height;
        if (overlap)
          add(where, "mouse-overlap", "box " + box_text(b) + " overlaps " + at(kids[j].index) + " " + box_text(o));
      }
      if (kids[k].rect.event_id && kids[k].rect.callback)
        add(where, "mouse-event-and-callback", "the area has both key event " +
                                                   std::to_string(kids[k].rect.event_id) +
                                                   " and a callback; the host would do both");
    }
  }

  const Module& module_;
  ModuleImage memory_;
  std::set<uint32_t> carried_;
  // 0 means the size is unknown; the checks that need it test root_width_ before using either
  // value.
  int root_width_ = 0, root_height_ = 0;
  // Keyed by the element's address in the module, with the path by which it was first reached, for
  // the message about a second visit.
  std::map<const ElementHeader*, std::string> seen_;
  bool too_many_ = false;
  std::vector<Finding> findings_;
};

}  // namespace

std::span<const Rule> rules() { return kRules; }

std::vector<Finding> check(const Module& module) { return Linter(module).run(); }

std::vector<const MouseRect*> mouse_lists(const Module& module) { return Linter(module).lists(); }

bool in_module(const Module& module, const void* p, size_t size) {
  // An alignment of 1 accepts any address, so this tests the range alone.
  return ModuleImage(module).readable(p, size, 1);
}

}  // namespace host::lint
