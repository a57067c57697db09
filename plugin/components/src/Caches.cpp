// The process-wide caches and their clearing at shutdown.
#include "components/Caches.h"

namespace geo {

GeoManager::GeoCache& GeoManager::cache()
{
    static GeoCache geometries;
    return geometries;
}

void GeoManager::start(const utils::Lifetime& lifetime)
{
    lifetime.defer([] { cache().clear(); });
}

} // namespace geo

namespace surfaceMaskPaint {

SurfaceMaskPaintManager::PaintCache& SurfaceMaskPaintManager::cache()
{
    static PaintCache paints(capacity);
    return paints;
}

void SurfaceMaskPaintManager::start(const utils::Lifetime& lifetime)
{
    lifetime.defer([] { cache().clear(); });
}

} // namespace surfaceMaskPaint
