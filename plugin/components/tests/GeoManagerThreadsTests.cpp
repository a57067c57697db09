// The geometry caches used from a render thread while the main thread drops and reloads entries.
// Under the sanitize preset these show any geometry read after another thread freed it.
#include "ModelFiles.h"
#include "TrackerHost.h"

#include "components/geo/GeoManager.h"
#include "components/inputs/PathGeoInput.h"
#include "corvane/wn/GeoCreation.h"
#include "corvane/wn/SolidWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using components_test::pointsOf;

// Each test gets a fresh fixture, so `caches` is constructed before and destroyed after every
// test, and `folder` is looked up anew each time.
class GeoManagerThreadsTest : public ::testing::Test {
protected:
    components_test::EmptiedCaches caches;
    // A reference to the single `geoManager()`, so the main thread and the render thread in each
    // test work on the same caches.
    geo::GeoManager& manager = geo::geoManager();
    std::filesystem::path folder = components_test::testFolder();
};

TEST_F(GeoManagerThreadsTest, PrimitiveLookupsOnOneThreadMeetModelReloadsOnAnother)
{
    components_test::writeBox(folder / "box.obj", 1, 1, 1);
    const path::Path path = path::toPath((folder / "box.obj").string());
    // The point count of the first load is the reference that every reload after a removal must
    // reproduce.
    const std::size_t boxPoints = pointsOf(manager.get(path).toImplPointer());

    std::atomic<bool> stop = false;
    std::atomic<int> wrongPlanes = 0;
    std::thread render([&] {
        // `round % 40` cycles through 40 keys (round 83 gives key 3), so the render thread keeps
        // asking for both planes already cached and planes that must be built again.
        for (std::uint64_t round = 0; !stop; ++round) {
            const std::uint64_t key = round % 40;
            // The lookup and the read of the plane's points happen inside one `manager.locked`
            // call, so the check covers the geometry exactly as that call returned it.
            manager.locked([&] {
                const corvane::wn::Geo plane =
                    manager.primitiveCache().getOrLoad(utils::Hash{key}, [key](const utils::Lifetime& entry) {
                        return corvane::wn::createPlane(1, 1, 1, 1, utils::Hash{key}, utils::Hash{key}, entry);
                    });
                // A 1×1 plane with one segment each way has 4 points. A different count is tallied
                // in an atomic and checked only after the thread is joined.
                if (pointsOf(plane.toImplPointer()) != 4) {
                    ++wrongPlanes;
                }
            });
        }
    });
    // The main thread drops the model and loads it again 60 times while the render thread keeps
    // looking up planes.
    for (int reload = 0; reload < 60; ++reload) {
        manager.modelFileCache().remove(path);
        EXPECT_EQ(pointsOf(manager.get(path).toImplPointer()), boxPoints);
    }
    // `stop` is set only after all reloads. The join comes before `wrongPlanes` is read, so the
    // count is final.
    stop = true;
    render.join();
    EXPECT_EQ(wrongPlanes, 0);
    // With up to 40 distinct keys requested, a size of at most 30 shows that the primitive cache
    // evicted entries while the other thread was reading it.
    EXPECT_LE(manager.primitiveCache().size(), 30u);
}

TEST_F(GeoManagerThreadsTest, EvictionsWaitForARenderThreadWhoseCoreCopiesTheGeometry)
{
    components_test::writeBox(folder / "box.obj", 2, 2, 2);
    const path::Path path = path::toPath((folder / "box.obj").string());

    std::atomic<bool> stop = false;
    std::atomic<int> renders = 0;
    std::atomic<int> withoutGeo = 0;
    std::thread render([&] {
        binding_test::TrackerHostInputs inputs;
        const auto geoInput = std::make_shared<components::inputs::PathGeoInput>(path);
        // The loop also requires at least one finished render, so `renders > 0` holds even if the
        // main thread finishes before this thread's first pass.
        while (!stop || renders == 0) {
            // Each pass makes a fresh lifetime for one frame, builds the tracker on it, and
            // terminates it at the end, so nothing from one frame outlives it.
            utils::LifetimeDefinition frame;
            corvane::wn::SolidWatchImpl tracker(geoInput, inputs.camera, inputs.images, inputs.masks, inputs.storage,
                                                frame.lifetime());
            manager.locked([&] {
                // A falsy result from `tracker.geo` for frame 0 means the frame got no geometry,
                // and it is counted.
                if (!tracker.geo(frame.lifetime(), utils::Frame{0})) {
                    ++withoutGeo;
                }
            });
            frame.terminate();
            // The storage's recorded calls are cleared every pass, so they do not pile up over
            // many rounds.
            inputs.storage->calls.clear();
            ++renders;
        }
    });
    for (int reload = 0; reload < 40; ++reload) {
        manager.modelFileCache().remove(path);
        manager.get(path);
        // Each reload is followed by 31 distinct planes, one more than the 30 entries the first
        // test lets the cache keep, so evictions run while the render thread is using geometry.
        for (std::uint64_t key = 0; key < 31; ++key) {
            manager.primitiveCache().getOrLoad(utils::Hash{key}, [key](const utils::Lifetime& entry) {
                return corvane::wn::createPlane(1, 1, 1, 1, utils::Hash{key}, utils::Hash{key}, entry);
            });
        }
    }
    stop = true;
    render.join();
    EXPECT_GT(renders, 0);
    EXPECT_EQ(withoutGeo, 0);
}

} // namespace
