// The painters' drawing operations done by pixman, for measuring the renderer
// against it on whole panels (host/render/painters.h). Text is drawn by the
// raster layer in both, and so are dimmed drawings (pixman has no operation
// that dims colour and keeps alpha); the panels measured are lit by day.
#pragma once
#include "host/render/painters.h"

namespace bench {

const host::render::DrawBackend& pixman_backend();

}  // namespace bench
