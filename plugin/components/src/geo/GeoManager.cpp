// The process-wide geometry caches.
#include "components/geo/GeoManager.h"

#include "corvane/wn/GeoCreation.h"

namespace geo {

// Both caches share mutex_; only primitives_ is given a capacity, primitiveCacheCapacity.
GeoManager::GeoManager() : primitives_(mutex_, primitiveCacheCapacity), modelFiles_(mutex_) {}

corvane::wn::Geo GeoManager::get(const path::Path& path)
{
    return modelFiles_.getOrLoad(path,
                                 [&path](const utils::Lifetime& entry) { return corvane::wn::loadGeo(path, entry); });
}

void GeoManager::start(const utils::Lifetime& lifetime)
{
    // When the given lifetime ends, the model-file cache is cleared; primitives_ is left as it is.
    lifetime.defer([this] { modelFiles_.clear(); });
}

GeoManager& geoManager()
{
    // Allocated once and never deleted, so the same instance is returned for the whole process.
    static GeoManager* const manager = new GeoManager();
    return *manager;
}

} // namespace geo
