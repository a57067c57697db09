// The cache of surface-mask painters over real core painters.
#include "ModelFiles.h"
#include "TrackerHost.h"

#include "components/surfaceMaskPaint/SurfaceMaskPaintManager.h"
#include "corvane/wn/GeoCreation.h"
#include "corvane/wn/SolidWatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using corvane::wn::Geo;

// Whether the core still has the painter handle (its registry refuses a deleted one).
bool coreHasPainter(wn_Mask3dPaint* painter)
{
    // Paints once with identity matrices. The painted faces do not matter, only whether the core
    // flags an error for the handle.
    const wn_mat4x4 identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    // The last error is read once first, to clear it, so an earlier failure is not taken for this
    // call's.
    wn_getLastError();
    wn_hash_set_size_t* faces =
        wn_Mask3dPaint_paint(painter, 0, 0, 0, 0, 1, 1, wn_vec2{0, 0}, 1, identity, identity, identity);
    const bool known = wn_getLastError() == wn_ErrorType_None;
    // The returned face set is freed before the answer is returned.
    wn_hash_set_size_t_delete(faces);
    return known;
}

class SurfaceMaskPaintManagerTest : public ::testing::Test {
protected:
    // A plane whose second hash is `key`, owned by the test.
    Geo plane(std::uint64_t key)
    {
        // Every plane shares the first hash 1, and only the second one differs. The cache is keyed
        // by that second hash, as the check on Hash{10} below shows.
        return corvane::wn::createPlane(1, 1, 1, 1, utils::Hash{1}, utils::Hash{key}, geometries.lifetime());
    }

    void TearDown() override
    {
        // The caches are emptied before the planes' lifetime ends, so no cached painter outlives
        // its geometry within a test.
        components_test::EmptiedCaches::clear();
        geometries.terminate();
    }

    components_test::EmptiedCaches caches;
    // The manager is a process-wide singleton, which is why every test's teardown empties its
    // cache.
    surfaceMaskPaint::SurfaceMaskPaintManager& manager = surfaceMaskPaint::surfaceMaskPaintManager();
    utils::LifetimeDefinition geometries;
};

TEST_F(SurfaceMaskPaintManagerTest, OneGeometryAtOneScaleHasOnePainterAndAnotherScaleItsOwn)
{
    binding_test::TrackerHostInputs inputs;
    utils::LifetimeDefinition trackerLifetime;
    corvane::wn::SolidWatchImpl tracker(inputs.geo, inputs.camera, inputs.images, inputs.masks, inputs.storage,
                                        trackerLifetime.lifetime());
    // Sets the scale, takes the geometry at frame 3 under a short command lifetime, and returns
    // the raw core handle so painters can be compared by identity.
    const auto painterAt = [&](float scale) {
        tracker.setScale(utils::Scale{scale});
        utils::LifetimeDefinition command;
        const corvane::wn::SurfaceMaskPaint painter =
            manager.getOrLoadSurfaceMaskPaint(*tracker.geo(command.lifetime(), utils::Frame{3}));
        command.terminate();
        return painter.toImplPointer();
    };

    wn_Mask3dPaint* atOne = painterAt(1.0f);
    EXPECT_TRUE(coreHasPainter(atOne));
    // The same geometry at the same scale returns the same handle, and the cache stays at one
    // entry.
    EXPECT_EQ(painterAt(1.0f), atOne);
    EXPECT_EQ(manager.cache.size(), 1u);

    wn_Mask3dPaint* atTwo = painterAt(2.0f);
    // Scale 2 gets a painter of its own. Both painters stay cached, and switching back returns the
    // first one.
    EXPECT_NE(atTwo, atOne);
    EXPECT_EQ(painterAt(2.0f), atTwo);
    EXPECT_EQ(painterAt(1.0f), atOne);
    EXPECT_EQ(manager.cache.size(), 2u);
    trackerLifetime.terminate();
}

TEST_F(SurfaceMaskPaintManagerTest, AnEleventhKeyReleasesAllTenPaintersAndLeavesOne)
{
    std::vector<wn_Mask3dPaint*> painters;
    for (std::uint64_t key = 0; key < 10; ++key) {
        painters.push_back(manager.getOrLoadSurfaceMaskPaint(plane(key)).toImplPointer());
    }
    // A hit on an existing key does not grow the cache.
    EXPECT_EQ(manager.getOrLoadSurfaceMaskPaint(plane(4)).toImplPointer(), painters[4]);
    EXPECT_EQ(manager.cache.size(), 10u);

    // An eleventh distinct key on a full cache of ten empties the whole cache instead of evicting
    // one entry, so only the new painter remains.
    wn_Mask3dPaint* eleventh = manager.getOrLoadSurfaceMaskPaint(plane(10)).toImplPointer();
    EXPECT_EQ(manager.cache.size(), 1u);
    EXPECT_TRUE(manager.cache.contains(utils::Hash{10}));
    EXPECT_TRUE(coreHasPainter(eleventh));
    for (wn_Mask3dPaint* painter : painters) {
        // The new painter may take the address of a deleted one.
        if (painter != eleventh) {
            // Every flushed painter is gone from the core.
            EXPECT_FALSE(coreHasPainter(painter));
        }
    }
}

TEST_F(SurfaceMaskPaintManagerTest, AFailedCreationOnAFullCacheLeavesItEmpty)
{
    // Fills the cache up to its ten entries before the failing creation.
    for (std::uint64_t key = 0; key < 10; ++key) {
        manager.getOrLoadSurfaceMaskPaint(plane(key));
    }
    utils::LifetimeDefinition ended;
    const Geo released = corvane::wn::createPlane(1, 1, 1, 1, utils::Hash{1}, utils::Hash{99}, ended.lifetime());
    ended.terminate();
    // Making a painter over a geometry whose lifetime has ended throws. The full cache was already
    // flushed by then, so it stays empty.
    try {
        manager.getOrLoadSurfaceMaskPaint(released);
        ADD_FAILURE() << "a painter was made over a released geometry";
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Resource has been already released.");
    }
    EXPECT_EQ(manager.cache.size(), 0u);
}

TEST_F(SurfaceMaskPaintManagerTest, RemovingDropsOnePainterAndAnUnknownKeyNothing)
{
    wn_Mask3dPaint* first = manager.getOrLoadSurfaceMaskPaint(plane(1)).toImplPointer();
    wn_Mask3dPaint* second = manager.getOrLoadSurfaceMaskPaint(plane(2)).toImplPointer();
    // Removing a key the cache does not hold changes nothing.
    manager.cache.remove(utils::Hash{3});
    EXPECT_EQ(manager.cache.size(), 2u);
    manager.cache.remove(utils::Hash{1});
    EXPECT_EQ(manager.cache.size(), 1u);
    // Removing an entry deletes its painter in the core and leaves the other painter alive.
    EXPECT_FALSE(coreHasPainter(first));
    EXPECT_TRUE(coreHasPainter(second));
}

TEST_F(SurfaceMaskPaintManagerTest, TheStartLifetimeReleasesEveryPainter)
{
    utils::LifetimeDefinition process;
    // start ties the cache to the given lifetime. Ending that lifetime empties the cache and
    // deletes the painters in the core.
    manager.start(process.lifetime());
    wn_Mask3dPaint* painter = manager.getOrLoadSurfaceMaskPaint(plane(1)).toImplPointer();
    process.terminate();
    EXPECT_EQ(manager.cache.size(), 0u);
    EXPECT_FALSE(coreHasPainter(painter));
}

} // namespace
