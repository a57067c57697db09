// A layer frame rendered by the host at full resolution and converted into a core float RGB image.
#pragma once

#include "ae/Time.h"
#include "ae/aegp/Layer.h"
#include "ae/aegp/World.h"
#include "corvane/wn/Image.h"

namespace utils {

// Renders `layer` at `frame` and converts it; the frame is checked in and the render options disposed
// before this returns, also on failure. Timed as "load world" and "convert image".
corvane::wn::Image loadImage(ae::aegp::Layer& layer, ae::LayerFrame frame);

// The world's pixels as a new core image: red, green and blue scaled to 1.0 for white (8-bit × the
// float nearest 1/255, 16-bit ÷ 32768, float unchanged), alpha dropped, rows bottom first (image row y
// is world row height - 1 - y). Row padding is never read.
corvane::wn::Image convertWorld(const ae::aegp::World& world);

} // namespace utils
