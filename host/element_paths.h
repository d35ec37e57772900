// Element paths as scenarios name them ("root", "root/0", "root/0/1": child
// indexes below the root), and the tokens each element's record names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frame/records.h"
#include "host/element_walk.h"

namespace host {

class Module;

// Every element below `root`, parent before children, as the host walks the
// tree (host/element_walk.h): bounded in depth, size and children, each
// element once, up to a pointer that is not the module's.
std::vector<ElementPath> element_paths(const Module& module, ElementHeader* root);

struct ElementSource {
  uint32_t token;
  const char* role;  // "source", "x", "y", "rotation", "source 2", "source 3"
};
// The sources of an element's record that name a token (token 0 names none).
std::vector<ElementSource> element_sources(const ElementHeader* element);

}  // namespace host
