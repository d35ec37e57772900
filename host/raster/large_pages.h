// Large pictures on large pages: a picture of megabytes read row by row with
// others (a panel, its base, a gauge's picture at a large scale) crosses a
// 4 KiB page every row or so, and with small pages the address lookups and
// the prefetchers' stops at page ends cost a good part of the time. Not part
// of the raster interface.
#pragma once
#include "host/raster/raster.h"

namespace raster::detail {

// Asks the system to back a freshly made picture, all of whose pixels are
// still zero, with large pages (2 MiB) where it holds whole ones. The pixels
// stay zero; a smaller picture, or a system without them, is left as it is.
void prefer_large_pages(Image& fresh);

}  // namespace raster::detail
