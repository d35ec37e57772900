// Lint: a module's records checked as data. Nothing of the module runs (no
// module_init, no routine, no callback): the records are read straight from
// the loaded file, from its gauge header down, every pointer checked to lie
// within the module's mapped image before it is followed and every walk
// bounded, so a broken record is a finding, never a crash.
//
//   host::Module module(path);                    // throws LoadError: not a module
//   for (const host::lint::Finding& f : host::lint::check(module))
//     std::cout << path << ": " << f.where << ": " << f.message << "\n";
//
// A finding names its record the way scenarios do: "root", "root/0/1" (child
// indexes below the root), "mouse/2" (record 2 of the mouse list, the parent
// being record 0) or "header".
//
// The header does not name the mouse list: the install routine hands it to the
// host. Lint finds it in the module's writable data instead, as the record the
// frame's parent takes (kind 1, cursor -1, last field 0) followed by a child or
// an end record. A gauge whose list starts otherwise is linted without it.
//
// String boxes are measured with the renderer's text fitting when a renderer
// is linked (host/renderer.h); without one that rule is not checked.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "frame/records.h"

namespace host {

class Module;

namespace lint {

struct Finding {
  std::string where;    // "header", "root/0/1", "mouse/2"
  std::string rule;     // one of rules()
  std::string message;
};

struct Rule {
  const char* id;
  const char* summary;
};
// Every rule lint applies, in the order it reports them for one record.
std::span<const Rule> rules();

// The findings for a loaded module, in record order: the header, the element
// tree (pre-order), then the mouse list.
std::vector<Finding> check(const Module& module);

// The mouse lists lint finds in the module's data (one for a gauge with a
// list, none for a gauge without).
std::vector<const MouseRect*> mouse_lists(const Module& module);

// Whether `size` bytes at `p` lie within the module's mapped image (and, under
// AddressSanitizer, outside the redzones around its globals): what lint reads.
bool in_module(const Module& module, const void* p, size_t size);

}  // namespace lint
}  // namespace host
