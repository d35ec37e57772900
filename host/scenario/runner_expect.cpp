// The expectations: each checked against the element, events, pointer,
// token or pixel it names, its outcome recorded for the report.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/element_walk.h"
#include "host/raster/raster.h"
#include "host/scenario/runner.h"

namespace scenario::detail {

namespace {

constexpr double kDefaultTolerance = 1e-9;  // relative, for values given without "within"

}  // namespace

// The gauge an element path names: the module's, or a window's by name.
host::Gauge* Runner::gauge_of(const Step& step) const {
  // Without a panel the gauge name in the path plays no part. On a panel the windows are searched
  // in order, those not shown included, and the first gauge of that name is taken.
  if (!panel_) return gauge_;
  for (const auto& window : windows_)
    if (const host::panel::PlacedGauge* g = window->find(step.gauge)) return g->gauge;
  throw BadInput{"the panel places no gauge \"" + step.gauge + "\""};  // checked in prepare()
}

// Follows the child indexes from the root and builds the walked path alongside, so that an error
// names the last element reached, such as "root/0 has 2 children" for the path root/0/2.
ElementHeader* Runner::element(const Step& step) const {
  host::Gauge* gauge = gauge_of(step);
  ElementHeader* e = gauge->root();
  std::string walked = (step.gauge.empty() ? "" : step.gauge + ":") + "root";
  for (int index : step.path) {
    int count = 0;
    // The list ends at a null pointer or at kMaxChildren, whichever comes first, so a list without
    // an end mark is not read past the limit. With two children the indexes 0 and 1 are good and 2
    // is refused.
    if (e->children)
      while (count < host::kMaxChildren && e->children[count]) ++count;
    if (index >= count)
      throw BadInput{"no element " + walked + "/" + std::to_string(index) + ": " + walked + " has " +
                     std::to_string(count) + (count == 1 ? " child" : " children")};
    e = e->children[index];
    walked += '/';
    walked += std::to_string(index);
    // The host neither shows nor checked the records of an element past the
    // bounds of its walk (host/element_walk.h): its children list is not read.
    if (!gauge->state(e))
      throw BadInput{"element " + walked + " lies past the elements the host walks (the first " +
                     std::to_string(host::kMaxTreeElements) + " of the tree, " +
                     std::to_string(host::kMaxTreeDepth) + " levels deep): it is not shown"};
  }
  return e;
}

host::ElementView Runner::view(const Step& step) const {
  ElementHeader* e = element(step);
  for (const host::ElementView& v : gauge_of(step)->element_values())
    if (v.element == e) return v;
  // An element without values gets an empty view that still points at it, so callers can read the
  // kind through v.element without a null test.
  host::ElementView none;
  none.element = e;
  return none;
}

// The fields an element's kind holds, as `expect value` names them.
std::string Runner::fields_of(const ElementHeader* e) {
  // The ", " between the names is relied on: expect() searches this text for a whole name and also
  // prints it in its error.
  switch (e->kind) {
    case kElementNeedle: case kElementString: case kElementIcon: return "value";
    case kElementSlider: return "x, y";
    case kElementSprite: return "x, y, rotation";
    default: return "";
  }
}

// The article is part of the text because it is put in the middle of a message. A kind without a
// case is named by its number.
std::string Runner::kind_of(const ElementHeader* e) {
  switch (e->kind) {
    case kElementNeedle: return "a needle";
    case kElementString: return "a string";
    case kElementIcon: return "an icon";
    case kElementSlider: return "a slider";
    case kElementSprite: return "a sprite";
    case kElementStatic: return "a static image";
    default: return "an element of kind " + std::to_string(e->kind);
  }
}

Field Runner::default_field(const ElementHeader* e) {
  if (e->kind == kElementSlider) {
    // The kind tells which record the header begins, so the cast holds only after the test above.
    // A slider driven on both axes is read as Y; X is taken when Y has neither a token nor a
    // callback.
    auto* s = reinterpret_cast<const SliderElement*>(e);
    return (s->y_source.token != 0 || s->y_callback) ? Field::Y : Field::X;
  }
  if (e->kind == kElementSprite) return Field::Rotation;
  return Field::Value;
}

// Records an expectation's outcome for the report; a failed one ends the
// run with `message` ("expected EXPECTED, got GOT" unless given).
void Runner::outcome(const Step& step, bool ok, const std::string& expected, const std::string& got,
                     const std::string& message) {
  // Written before the throw below, so that the report shows what a failed line expected and got.
  // A step without a row can still fail the run.
  if (auto it = expectation_of_.find(&step); it != expectation_of_.end()) {
    ExpectationResult& r = result_.expectations[it->second];
    r.expected = expected;
    r.got = got;
    r.status = ok ? ExpectationResult::Status::Passed : ExpectationResult::Status::Failed;
  }
  if (!ok) throw Failed{message.empty() ? "expected " + expected + ", got " + got : message};
}

void Runner::check_number(const Step& step, const std::string& what, double actual) {
  // The default grows with the expected value but not below 1e-9: an expected 1000 allows 1e-6,
  // while 0.001 and 0 both allow 1e-9. A tolerance given with "within" is absolute.
  double tolerance = step.has_within ? step.within
                                     : kDefaultTolerance * std::max(1.0, std::fabs(step.value));
  // nan and the infinities hold only as themselves, whatever the tolerance.
  bool finite = std::isfinite(actual) && std::isfinite(step.value);
  // The difference of two equal infinities is nan, which is within no tolerance, so they are
  // compared directly. Nan equals nothing, not even itself, and needs the last test.
  bool passed = finite ? std::fabs(actual - step.value) <= tolerance
                       : actual == step.value || (std::isnan(actual) && std::isnan(step.value));
  outcome(step, passed,
          what + " = " + format_number(step.value) +
              (step.has_within ? " within " + format_number(step.within) : std::string()),
          format_number(actual));
}

// The cases work out an expected and a got text and hand them to outcome(), which throws Failed
// when they do not agree. BadInput is thrown instead when the line asks for something the element
// or the picture does not have.
void Runner::expect(const Step& step) {
  const auto& events = key_events();
  switch (step.op) {
    case Op::ExpectEvents: {
      // The mark moves to the end before the check, so an event is looked at by one expectation
      // only. With the mark at 3 and five events, the events at 3 and 4 are compared and the mark
      // becomes 5.
      size_t from = event_mark_;
      event_mark_ = events.size();
      // The counts must agree before the loop runs, which also keeps from + i inside the list.
      // Order counts: the first event has to match the first pattern.
      bool same = events.size() - from == step.events.size();
      for (size_t i = 0; same && i < step.events.size(); ++i) {
        const host::KeyEvent& e = events[from + i];
        // A pattern without a value matches the event's id alone.
        same = e.id == step.events[i].id && (!step.events[i].value || e.value == *step.events[i].value);
      }
      outcome(step, same, "events " + format_patterns(step.events), format_events(events, from));
      break;
    }
    case Op::ExpectNoEvents: {
      size_t from = event_mark_;
      // This changes the mark only when the check fails, since a pass means that it already stood
      // at the end.
      event_mark_ = events.size();
      outcome(step, events.size() == from, "no events", format_events(events, from));
      break;
    }
    case Op::ExpectValue: {
      host::ElementView v = view(step);
      // The default is settled from the element's kind first, so the test below also covers it and
      // refuses a kind without values.
      Field f = step.field == Field::Default ? default_field(v.element) : step.field;
      const std::string fields = fields_of(v.element);
      // Separators around both texts make whole names match: ", x," is found in ", x, y,". For a
      // kind without fields the searched text is ", ,", which holds no name.
      if ((", " + fields + ",").find(", " + std::string(field_name(f)) + ",") == std::string::npos)
        throw BadInput{"expect value " + step.path_text + " " + field_name(f) + ": " + kind_of(v.element) +
                       (fields.empty() ? " has no values to expect" : " has no " + std::string(field_name(f)) +
                                                                          " (its fields: " + fields + ")")};
      double actual = f == Field::X ? v.x_value : f == Field::Y ? v.y_value
                      : f == Field::Rotation ? v.rotation : v.value;
      check_number(step, std::string(field_name(f)) + " of " + step.path_text, actual);
      break;
    }
    case Op::ExpectText: {
      host::ElementView v = view(step);
      // Only a string has text: any other element's would always read "".
      if (v.element->kind != kElementString)
        throw BadInput{"expect text " + step.path_text + ": " + kind_of(v.element) + " has no text"};
      // Compared as they are, written as the log writes a gauge's text.
      outcome(step, v.text == step.name, "text of " + step.path_text + " = " + detail::quoted(step.name),
              detail::quoted(v.text));
      break;
    }
    case Op::ExpectHidden:
    case Op::ExpectShown: {
      // Only the element's own flag is read; a hidden parent does not make it hidden here.
      bool hidden = (element(step)->image_flags & kImageHidden) != 0;
      bool want = step.op == Op::ExpectHidden;
      std::string expected = step.path_text + (want ? " hidden" : " shown");
      std::string got = hidden ? "hidden" : "shown";
      outcome(step, hidden == want, expected, got, "expected " + expected + ", it is " + got);
      break;
    }
    case Op::ExpectCursor: {
      host::HoverInfo h = hover();
      // The script's number is a double and is cut to the integer type of the cursor before
      // comparing. A cursor of -1 is reported as "none".
      outcome(step, h.cursor == int32_t(step.value),
              "cursor " + std::to_string(int32_t(step.value)) + " at " + pointer(),
              h.cursor == -1 ? std::string("none") : std::to_string(h.cursor));
      break;
    }
    case Op::ExpectHelp: {
      host::HoverInfo h = hover();
      // An id of 0 stands for no help on both sides, so expecting 0 holds where the pointer finds
      // none.
      outcome(step, h.help_id == step.number,
              "help " + (step.number ? hex(step.number, 4) : "none") + " at " + pointer(),
              h.help_id ? hex(h.help_id, 4) : "none");
      break;
    }
    case Op::ExpectToken:
      // Read from the host in use, which on a panel is that of the window shown, and compared with
      // the same tolerance rules as an element's value.
      check_number(step, "token " + std::to_string(step.number), host().variables().get(step.number));
      break;
    case Op::ExpectPixel: {
      // On a panel the point is in pixels of the composed window, otherwise in those of the
      // gauge's own picture.
      const raster::Image& p = panel_ ? panel_->compose() : gauge_->picture();
      std::string at = "pixel (" + std::to_string(step.x) + "," + std::to_string(step.y) + ")";
      int tolerance = step.has_within ? int(step.within) : 0;
      std::string expected = step.clear_pixel ? at + " clear"
                                              : at + " = " + hex(step.rgb, 6) +
                                                    (step.has_within ? " within " + std::to_string(tolerance)
                                                                     : std::string());
      if (step.x < 0 || step.y < 0 || step.x >= p.width || step.y >= p.height)
        // A point off the picture is a mistake in the script, not a failed expectation.
        throw BadInput{at + " is outside the picture, which is " + std::to_string(p.width) + " x " +
                       std::to_string(p.height) + (p.empty() ? " (no frame drawn yet)" : "")};
      // Alpha is the top byte and the lower 24 bits lie in the order of step.rgb: 0xFF204060 is
      // opaque with the colour 204060.
      uint32_t px = p.at(step.x, step.y);
      uint32_t alpha = px >> 24;
      std::string got = alpha == 0 ? std::string("clear")
                                   : hex(px & 0xFFFFFF, 6) + (alpha == 255 ? "" : " alpha " + std::to_string(alpha));
      // Clear means an alpha of exactly 0; neither the colour bits nor a tolerance count.
      if (step.clear_pixel) {
        outcome(step, alpha == 0, expected, got);
        break;
      }
      // A colour holds only on a fully opaque pixel, whatever the tolerance. Each of the three
      // channels is then compared by itself: within 2, a channel of 0x20 matches 0x22 but not
      // 0x23.
      bool ok = alpha == 255;
      for (int shift = 0; ok && shift <= 16; shift += 8) {
        int a = int(px >> shift & 0xFF), b = int(step.rgb >> shift & 0xFF);
        ok = std::abs(a - b) <= tolerance;
      }
      outcome(step, ok, expected, got);
      break;
    }
    case Op::ExpectPicture: expect_picture(step); break;
    default: break;
  }
}

// What the pointer is over: the gauge's areas, or on a panel those of the
// gauge the panel routes the pointer to.
host::HoverInfo Runner::hover() const {
  if (!panel_) return gauge_->mouse().hover();
  host::panel::PanelHover p = panel_->hover();
  // The panel answers with its own type, copied here so that the cursor and help checks need not
  // know which kind of scenario runs. A negative gauge index means the pointer is over none.
  host::HoverInfo h;
  h.over_gauge = p.gauge >= 0;
  h.cursor = p.cursor;
  h.help_id = p.help_id;
  return h;
}

std::string Runner::pointer() const {
  if (!panel_)
    return "(" + std::to_string(gauge_->mouse().pointer_x()) + "," +
           std::to_string(gauge_->mouse().pointer_y()) + ")";
  // The panel's position is the last one the runner passed on, and (-1,-1) until the script first
  // moves or presses.
  std::string at = "(" + std::to_string(panel_x_) + "," + std::to_string(panel_y_) + ")";
  int index = panel_->hover().gauge;
  // The index is tested before use because it is negative away from every gauge. It counts within
  // the window shown.
  return at + (index < 0 ? " over no gauge" : " over " + panel_->gauges()[index].name);
}

}  // namespace scenario::detail
