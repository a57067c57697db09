// The process-wide caches of loaded geometry files and of surface-mask paints, cleared when the
// lifetime given to their start ends (at the host's shutdown). Main thread only.
#pragma once

#include "corvane/wn/Geo.h"
#include "corvane/wn/SurfaceMaskPaint.h"
#include "path/Path.h"
#include "utils/Cache.h"

#include <memory>
#include <string>

namespace geo {

class GeoManager {
public:
    // Loaded geometry by file path; unbounded.
    using GeoCache = utils::UnlimitedCache<path::Path, std::shared_ptr<corvane::wn::Geo>>;
    static GeoCache& cache();
    // Defers the clearing of the cache on `lifetime`.
    static void start(const utils::Lifetime& lifetime);
};

} // namespace geo

namespace surfaceMaskPaint {

class SurfaceMaskPaintManager {
public:
    // Paints by key; cleared whole when full.
    using PaintCache = utils::ClearingCache<std::string, std::shared_ptr<corvane::wn::SurfaceMaskPaint>>;
    static constexpr std::int32_t capacity = 16;
    static PaintCache& cache();
    // Defers the clearing of the cache on `lifetime`.
    static void start(const utils::Lifetime& lifetime);
};

} // namespace surfaceMaskPaint
