// A module's bitmap resource list: the build-time tool paints each entry and
// writes it as a numbered resource for both targets.
#pragma once
#include <cstdint>
#include <span>

#include "art/painter.h"

namespace art {

struct BitmapRecipe {
  uint32_t id;          // resource number
  const char* what;     // one line: what the bitmap shows
  Bitmap8 (*make)();    // paints and quantizes the bitmap
};

}  // namespace art

// Each module's bitmaps file defines this, returning its list.
std::span<const art::BitmapRecipe> module_bitmaps();
