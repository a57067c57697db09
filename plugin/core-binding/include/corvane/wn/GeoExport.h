// Writing a geometry as an FBX file, optionally with model matrices as animation keys.
#pragma once

#include "corvane/wn/Geo.h"
#include "corvane/wn/Values.h"
#include "path/Path.h"

#include <optional>

namespace corvane::wn {

// True when the core wrote the file. With an animation, modelMats[i] becomes the key at keyframes[i];
// empty lists write no animation.
bool writeGeoAsFbx(const Geo& geo, const path::Path& path, const std::optional<TrackAnimation>& animation);

} // namespace corvane::wn
