/*
 * Checks that the geometry cache and the surface-mask paint cache both drop their entries when the
 * lifetime given to their start ends. Each loader registers a release counter on its own entry
 * lifetime. Terminating the start lifetime must count both releases and leave both caches empty.
 */
#include "components/Caches.h"

#include <gtest/gtest.h>

namespace {

TEST(Caches, EndingTheStartLifetimeReleasesEveryCachedEntry)
{
    utils::LifetimeDefinition shutdown;
    geo::GeoManager::start(shutdown.lifetime());
    surfaceMaskPaint::SurfaceMaskPaintManager::start(shutdown.lifetime());
    int released = 0;
    geo::GeoManager::cache().getOrLoad(path::toPath("/models/head.fbx"), [&](const utils::Lifetime& entry) {
        entry.defer([&] { ++released; });
        // The loaded values are empty pointers; only the entry lifetime matters to this test.
        return std::shared_ptr<corvane::wn::Geo>();
    });
    surfaceMaskPaint::SurfaceMaskPaintManager::cache().getOrLoad("mask", [&](const utils::Lifetime& entry) {
        entry.defer([&] { ++released; });
        return std::shared_ptr<corvane::wn::SurfaceMaskPaint>();
    });
    EXPECT_EQ(released, 0);
    // Ending the lifetime passed to both start calls runs their deferred clears, and these release
    // every entry.
    shutdown.terminate();
    EXPECT_EQ(released, 2);
    EXPECT_EQ(geo::GeoManager::cache().size(), 0u);
    EXPECT_EQ(surfaceMaskPaint::SurfaceMaskPaintManager::cache().size(), 0u);
}

} // namespace
