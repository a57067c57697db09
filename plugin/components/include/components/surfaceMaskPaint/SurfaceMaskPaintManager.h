// The process-wide surface-mask painters, one per geometry content key, so that consecutive strokes
// on one geometry at one scale reuse one core painter. Each painter holds a copy of its geometry and
// a large working buffer, so at most ten are kept. Main thread only: no lock.
#pragma once

#include "corvane/wn/Geo.h"
#include "corvane/wn/SurfaceMaskPaint.h"
#include "utils/Cache.h"
#include "utils/Hash.h"
#include "utils/Lifetime.h"

#include <cstdint>

namespace surfaceMaskPaint {

class SurfaceMaskPaintManager {
public:
    static constexpr std::int32_t capacity = 10;
    using PaintCache = utils::ClearingCache<utils::Hash, corvane::wn::SurfaceMaskPaint>;

    // Defers the clearing of the painters on `lifetime`.
    void start(const utils::Lifetime& lifetime);

    // The painter cached under the geometry's second hash, or a new one over the geometry. A creation
    // that fails is raised and stores nothing (a full cache has been emptied by then).
    corvane::wn::SurfaceMaskPaint getOrLoadSurfaceMaskPaint(const corvane::wn::Geo& geo);

    // Open to callers: `remove` of a geometry's second hash releases its painter.
    PaintCache cache{capacity};
};

// The one instance, made on first use and never destroyed.
SurfaceMaskPaintManager& surfaceMaskPaintManager();

} // namespace surfaceMaskPaint
