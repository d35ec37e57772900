/*
 * Gives callers a flat list of a gauge's elements from the bounded walk, and the tokens that one
 * element's record names, picked by the element's kind.
 */
#include "host/element_paths.h"

namespace host {

std::vector<ElementPath> element_paths(const Module& module, ElementHeader* root) {
  // The walk's fault is dropped here: a faulty tree yields just the elements reached before it.
  return walk_elements(module, root).elements;
}

std::vector<ElementSource> element_sources(const ElementHeader* e) {
  std::vector<ElementSource> out;
  auto add = [&](const ModuleVar& v, const char* role) {
    if (v.token) out.push_back({v.token, role});
  };
  // Each cast relies on `kind` telling the record's real type. Static elements and unknown kinds
  // fall to the default and yield no sources.
  switch (e->kind) {
    case kElementNeedle: add(reinterpret_cast<const NeedleElement*>(e)->source, "source"); break;
    case kElementString: {
      const auto* s = reinterpret_cast<const StringElement*>(e);
      add(s->sources[0], "source");
      add(s->sources[1], "source 2");
      add(s->sources[2], "source 3");
      break;
    }
    case kElementSlider: {
      const auto* s = reinterpret_cast<const SliderElement*>(e);
      add(s->x_source, "x");
      add(s->y_source, "y");
      break;
    }
    case kElementIcon: add(reinterpret_cast<const IconElement*>(e)->source, "source"); break;
    case kElementSprite: {
      const auto* s = reinterpret_cast<const SpriteElement*>(e);
      add(s->x_source, "x");
      add(s->y_source, "y");
      add(s->rotation_source, "rotation");
      break;
    }
    default: break;
  }
  return out;
}

}  // namespace host
