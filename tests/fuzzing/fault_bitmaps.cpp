// The fuzzing fixtures' one bitmap: a plain face.
#include "art/resource_list.h"

namespace {
const art::BitmapRecipe kBitmaps[] = {
    {0x100, "80 x 40 grey face", [] {
       art::Canvas c(80, 40, art::Rgb{90, 90, 90});
       return art::quantize(c);
     }},
};
}  // namespace

std::span<const art::BitmapRecipe> module_bitmaps() { return kBitmaps; }
