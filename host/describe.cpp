// Module description for `gaugehost info`.
#include "host/describe.h"

#include "host/element_paths.h"
#include "host/element_walk.h"
#include "host/elements/element_ops.h"
#include "host/lint.h"
#include "host/module.h"
#include "host/mouse.h"
#include "host/scenario/scenario.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstring>
#include <sstream>

namespace host {

namespace {
// The kind is read from the module's memory and may hold any number, so the default has to give a
// printable name.
const char* mouse_kind_name(uint32_t kind) {
  switch (kind) {
    case kMouseParent: return "parent";
    case kMouseChild: return "child";
    case kMouseEnd: return "end";
    case kMouseTerminator: return "terminator";
    default: return "unknown";
  }
}
// Ids and flags go into the JSON as strings in this form. The longest result, "0xFFFFFFFF", takes
// 11 bytes with its null.
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// The element at `tree[at]` with its subtree, which follows it in the walk's
// pre-order: the entries one level deeper, up to the next at its own depth or
// above. `at` ends past the subtree.
nlohmann::json element_json(const std::vector<ElementPath>& tree, size_t& at, Gauge* gauge) {
  // Stepping `at` past this element first lets the loop at the end see its first child. With
  // depths 0, 1, 2, 1 the root takes entry 0, the child at 1 takes entry 2 and returns with `at`
  // at 3, and the root then takes entry 3 as its second child.
  const ElementPath& here = tree[at++];
  ElementHeader* e = here.element;
  // Null for a kind the host does not draw; the header fields are still described, since every
  // kind begins with them.
  const ElementOps* ops = element_ops(e->kind);
  nlohmann::json j;
  j["path"] = here.path;
  j["kind"] = ops ? ops->name : "unknown";
  // Null and not a number marks an element without a bitmap, which describe_text tests before
  // printing.
  j["bitmap"] = e->bitmap == kNoBitmap ? nlohmann::json(nullptr) : nlohmann::json(hex(e->bitmap));
  j["position"] = {e->position.x, e->position.y};
  j["offset"] = {e->offset.x, e->offset.y};
  j["image_flags"] = hex(e->image_flags);
  // The key is present only when the element has a failure list; a list whose first key is 0 gives
  // an empty array.
  if (e->failures) {
    nlohmann::json f = nlohmann::json::array();
    for (int i = 0; i < kMaxFailureRecords && e->failures[i].key; ++i)
      f.push_back({{"key", e->failures[i].key}, {"action", e->failures[i].action}});
    j["failures"] = f;
  }
  // The kind adds its fields to the same object as the common ones, so their names must not
  // collide. `sources` is assigned afterwards and would replace a field of that name.
  if (ops) ops->describe(e, j);
  j["sources"] = nlohmann::json::array();
  for (const ElementSource& source : element_sources(e))
    j["sources"].push_back({{"role", source.role}, {"token", source.token}});
  if (gauge) {
    // An element may have no state in the gauge, or a state without images; both leave
    // `shown_size` out.
    if (ElementState* st = gauge->state(e); st && !st->images.empty())
      j["shown_size"] = {st->images[0].width, st->images[0].height};
  }
  while (at < tree.size() && tree[at].depth > here.depth) j["children"].push_back(element_json(tree, at, gauge));
  return j;
}
}  // namespace

// `gauge` may be null. The sizes, the mouse list and the recorded problems are all reached through
// it, so without one `mouse` is null and the sizes are absent.
nlohmann::json describe(Module& module, Gauge* gauge) {
  GaugeHeader* h = module.gauge();
  nlohmann::json j;
  j["file"] = module.path();
  j["linkage"] = {{"module_id", hex(module.linkage()->module_id)}};
  j["import_table"] = {{"id", hex(module.import_table()->panels.table_id)}};
  j["gauge"] = {{"name", module.gauge_name()}, {"version", hex(h->version)}, {"design_width", h->design_width}};
  if (gauge) {
    j["gauge"]["root_size"] = {gauge->root_width(), gauge->root_height()};
    j["gauge"]["shown_size"] = {gauge->shown_width(), gauge->shown_height()};
  }
  // The walk may stop at a fault. The elements reached before it are still described, and the
  // fault itself is added to the problems at the end; a fault in the root record leaves `elements`
  // null.
  const ElementWalk tree = walk_elements(module, *h->element_list);
  size_t at = 0;
  j["elements"] = tree.elements.empty() ? nlohmann::json(nullptr) : element_json(tree.elements, at, gauge);
  nlohmann::json bitmaps = nlohmann::json::array();
  for (uint32_t id : module.bitmap_ids()) {
    raster::IndexedBitmap b;
    std::string error;
    // A bitmap that cannot be read becomes an entry with its error, so the remaining ones are
    // still listed.
    if (module.bitmap(id, b, error))
      bitmaps.push_back({{"id", hex(id)}, {"size", {b.width, b.height}}, {"colours", b.palette.size()}});
    else
      bitmaps.push_back({{"id", hex(id)}, {"error", error}});
  }
  j["bitmaps"] = bitmaps;
  if (gauge && gauge->mouse().list()) {
    // The records the host reads (host/mouse.cpp): up to the end record, or
    // the first that is no list record, and the terminator after the end
    // record where the module holds one; a list cut short is read no further.
    MouseRect* list = gauge->mouse().list();
    nlohmann::json areas = nlohmann::json::array();
    // Set once the end record has been listed, to allow exactly one more. For parent, child, end,
    // terminator it turns true at index 2, index 3 is listed, and the loop stops there.
    bool after_end = false;
    for (int i = 0; i < MouseDispatcher::kMaxRecords; ++i) {
      // The record after the end record is optional, so its memory is checked before it is
      // touched.
      if (after_end && !lint::in_module(module, list + i, sizeof(MouseRect))) break;
      const MouseRect& r = list[i];
      nlohmann::json a = {{"kind", mouse_kind_name(r.kind)},
                          {"box", {r.box.x, r.box.y, r.box.width, r.box.height}},
                          {"cursor", r.cursor},
                          {"help_id", hex(r.help_id)},
                          {"mouse_flags", hex(r.mouse_flags)},
                          {"event", r.event_id},
                          {"callback", r.callback != nullptr}};
      areas.push_back(a);
      // Tested after the push, so the record that stops the loop, of an unknown kind for instance,
      // still appears as the last row.
      if (after_end || (r.kind != kMouseParent && r.kind != kMouseChild && r.kind != kMouseEnd)) break;
      after_end = r.kind == kMouseEnd;
    }
    j["mouse"] = areas;
  } else {
    j["mouse"] = nullptr;
  }
  if (gauge && !gauge->problems().empty()) j["problems"] = gauge->problems();
  if (tree.fault) {
    const std::string fault = module.path() + ": " + tree.fault->text();
    // The same fault may already stand among the gauge's problems in this exact wording, file path
    // included, and is then not repeated. Otherwise push_back creates the array if no problem was
    // recorded before.
    if (!gauge || std::find(gauge->problems().begin(), gauge->problems().end(), fault) == gauge->problems().end())
      j["problems"].push_back(fault);
  }
  return j;
}

// `j` is const, and reading an absent key of a const JSON object with [] is undefined. Every
// optional key is therefore tested with contains first, and a key that describe stops writing
// needs such a test here.
std::string describe_text(const nlohmann::json& j) {
  std::ostringstream out;
  out << j["file"].get<std::string>() << "\n";
  // The name is the module's bytes: a control character of it is not printed raw.
  out << "  gauge \"" << scenario::visible(j["gauge"]["name"].get<std::string>()) << "\"  version "
      << j["gauge"]["version"].get<std::string>() << "  design width " << j["gauge"]["design_width"];
  if (j["gauge"].contains("shown_size"))
    out << "  size " << j["gauge"]["shown_size"][0] << " x " << j["gauge"]["shown_size"][1];
  out << "\n  elements:\n";
  // A std::function because the lambda calls itself by name for the children. Indentation is four
  // spaces plus two per level, so "root/0/1" starts after eight.
  std::function<void(const nlohmann::json&, int)> tree = [&](const nlohmann::json& e, int depth) {
    out << std::string(4 + 2 * depth, ' ') << e["path"].get<std::string>() << "  " << e["kind"].get<std::string>();
    if (!e["bitmap"].is_null()) out << " " << e["bitmap"].get<std::string>();
    out << " at (" << e["position"][0] << "," << e["position"][1] << ")  flags "
        << e["image_flags"].get<std::string>();
    for (const auto& source : e["sources"]) {
      std::string role = source["role"].get<std::string>();
      // The plain role "source" is implied: a needle prints "token 59", a sprite "rotation token
      // 59".
      out << "  " << (role == "source" ? "" : role + " ") << "token " << source["token"];
    }
    if (e.contains("calibration")) out << "  " << e["calibration"].size() << " calibration points";
    out << "\n";
    if (e.contains("children"))
      for (auto& c : e["children"]) tree(c, depth + 1);
  };
  if (!j["elements"].is_null()) tree(j["elements"], 0);
  out << "  bitmaps:";
  for (auto& b : j["bitmaps"]) {
    out << " " << b["id"].get<std::string>();
    // An entry without a size is one that could not be read; it prints as its id alone, and the
    // reason stays in the JSON.
    if (b.contains("size")) out << " (" << b["size"][0] << "x" << b["size"][1] << ")";
  }
  out << "\n  mouse:";
  if (j["mouse"].is_null()) {
    out << " none\n";
  } else {
    out << "\n";
    for (auto& a : j["mouse"])
      out << "    " << a["kind"].get<std::string>() << " box (" << a["box"][0] << "," << a["box"][1]
          << "," << a["box"][2] << "," << a["box"][3] << ") cursor " << a["cursor"] << " help "
          << a["help_id"].get<std::string>() << " flags " << a["mouse_flags"].get<std::string>()
          << " event " << a["event"] << (a["callback"].get<bool>() ? " callback" : "") << "\n";
  }
  if (j.contains("problems"))
    for (auto& p : j["problems"]) out << "  problem: " << p.get<std::string>() << "\n";
  return out.str();
}

}  // namespace host
