// The host's one walk of a gauge's element tree (install, element paths,
// `info`): pre-order, bounded in depth, size and children, each element once,
// and every pointer it follows checked to lie within the module's image, as
// lint checks it. A children list without its null, or a pointer into no
// record of the module, ends the walk there with a fault naming the element
// and the entry, instead of a read through the pointer. So does a record the
// host reads from an element, a failure list up to its end record or a needle's
// calibration table, that is no aligned record within the image.
//
//   ElementWalk walk = walk_elements(module, root);
//   if (walk.fault) refuse(walk.fault->text());  // "root/0: the children list has no null: entry 2 ..."
//   for (const ElementPath& p : walk.elements) ...
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/records.h"

namespace host {

class Module;
class ModuleImage;

// The bounds of every walk of the tree; lint reports what lies beyond them.
inline constexpr int kMaxTreeDepth = 64;
inline constexpr size_t kMaxTreeElements = 1024;
inline constexpr int kMaxChildren = 256;
inline constexpr int kMaxFailureRecords = 64;         // a list read no further has no end: lint's finding
inline constexpr uint32_t kMaxCalibrationPoints = 256;  // the points a needle maps its value through

struct ElementPath {
  std::string path;  // "root", "root/0", "root/0/1": child indexes below the root
  ElementHeader* element = nullptr;
  int depth = 0;
};

struct WalkFault {
  std::string path;     // the element whose record or children list is at fault
  std::string message;  // "the children list has no null: entry 2 (0x5A5A5A5A) is not an element of the module"
  std::string text() const { return path + ": " + message; }
};

struct ElementWalk {
  std::vector<ElementPath> elements;  // parent before children, children in list order
  std::optional<WalkFault> fault;     // where the walk stopped short
};

// The size of the record of an element of `kind` (the header alone for a
// kind the host does not draw).
size_t element_record_size(uint32_t kind);

ElementWalk walk_elements(const ModuleImage& image, ElementHeader* root);
ElementWalk walk_elements(const Module& module, ElementHeader* root);

// Why the module's gauge cannot be installed, its tree walked from the
// header's root: "FILE: root/0: ...; the gauge cannot be installed ...", or ""
// when the whole tree can be walked.
std::string install_refusal(const Module& module);

}  // namespace host
