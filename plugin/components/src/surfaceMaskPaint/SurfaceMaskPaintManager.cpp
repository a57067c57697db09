// The process-wide surface-mask painters.
#include "components/surfaceMaskPaint/SurfaceMaskPaintManager.h"

namespace surfaceMaskPaint {

// Clearing is deferred until the given lifetime ends, so cached paints live until then, and not
// longer.
void SurfaceMaskPaintManager::start(const utils::Lifetime& lifetime)
{
    lifetime.defer([this] { cache.clear(); });
}

corvane::wn::SurfaceMaskPaint SurfaceMaskPaintManager::getOrLoadSurfaceMaskPaint(const corvane::wn::Geo& geo)
{
    // The cache is keyed by the geometry hash, so geometries with equal hashes share one paint;
    // the loader runs only on a miss and ties the new paint to its entry's lifetime.
    return cache.getOrLoad(geo.geometryHash(),
                           [&geo](const utils::Lifetime& entry) { return corvane::wn::SurfaceMaskPaint(geo, entry); });
}

SurfaceMaskPaintManager& surfaceMaskPaintManager()
{
    // The manager is allocated once and never deleted, so calls that come during static
    // destruction still reach a live object.
    static SurfaceMaskPaintManager* const manager = new SurfaceMaskPaintManager();
    return *manager;
}

} // namespace surfaceMaskPaint
