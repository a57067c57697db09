// Built primitives in the process-wide primitive cache.
#include "solidwatch/components/geo/PrimitiveGeoInput.h"
#include "solidwatch/components/geo/Primitives.h"

#include "components/geo/GeoManager.h"
#include "corvane/wn.h"
#include "corvane/wn/GeoCreation.h"
#include "support/CoreGeometry.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace solidwatch::components::geo;
using solidwatchtest::liveGeo;

// Passes only if asking for the native handle throws IllegalStateException with the released
// message. A returned handle fails the test.
void expectReleased(const corvane::wn::Geo& geo)
{
    try {
        geo.toImplPointer();
        ADD_FAILURE() << "a geometry of an emptied entry was still usable";
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Resource has been already released.");
    }
}

// Every test starts and ends with an empty primitive cache, so that it deletes what it built.
class PrimitiveCache : public ::testing::Test {
protected:
    // Clearing before and after each test keeps other tests' entries out of the counts and deletes
    // what this test built.
    void SetUp() override { cache().clear(); }
    void TearDown() override { cache().clear(); }
    // The geo manager's process-wide cache, which every getter used below shares.
    static ::geo::GeoManager::PrimitiveCache& cache() { return ::geo::geoManager().primitiveCache(); }
};

TEST_F(PrimitiveCache, TheSameDescriptionGivesTheSameGeometryFromOneBuild)
{
    const PrimitiveDescription::Plane plane{100, 100, 10, 10};
    const corvane::wn::Geo first = getPlane(plane);
    const corvane::wn::Geo second = getPrimitive(plane);
    // The second request is served from the first build: the same native handle and a single
    // entry.
    EXPECT_EQ(first.toImplPointer(), second.toImplPointer());
    EXPECT_EQ(cache().size(), 1u);
    EXPECT_TRUE(cache().contains(keyOf(plane).geometryHash));
    EXPECT_EQ(first.geometryHash(), keyOf(plane).geometryHash);

    // Each kind through its own getter, each stored under its own geometry hash.
    getCube({1, 2, 3, 1, 1, 1});
    getSphere({5, 8, 6});
    getCylinder({5, 10, 8, 2});
    EXPECT_EQ(cache().size(), 4u);
    for (const PrimitiveDescription::Any& description : std::vector<PrimitiveDescription::Any>{
             PrimitiveDescription::Cube{1, 2, 3, 1, 1, 1}, PrimitiveDescription::Sphere{5, 8, 6},
             PrimitiveDescription::Cylinder{5, 10, 8, 2}}) {
        EXPECT_TRUE(cache().contains(keyOf(description).geometryHash));
    }

    const wn_Geo* handle = first.toImplPointer();
    // Clearing deletes the geometry even though first still holds it.
    cache().clear();
    EXPECT_FALSE(liveGeo(handle));
}

TEST_F(PrimitiveCache, TheThirtyFirstDescriptionEmptiesTheThirtyBefore)
{
    std::vector<corvane::wn::Geo> built;
    // Thirty distinct widths give thirty distinct geometry hashes, which fill the cache.
    for (int i = 1; i <= 30; ++i) {
        built.push_back(getPlane({static_cast<float>(i), 1, 1, 1}));
    }
    EXPECT_EQ(cache().size(), 30u);
    std::vector<const wn_Geo*> handles;
    for (const auto& geo : built) {
        handles.push_back(geo.toImplPointer());
    }

    // The thirty-first description empties the whole cache, not just one entry, and then stores
    // itself, so the size is 1.
    const corvane::wn::Geo thirtyFirst = getPlane({31, 1, 1, 1});
    EXPECT_EQ(cache().size(), 1u);
    for (std::size_t i = 0; i < built.size(); ++i) {
        // The core may place the new geometry at a released one's address: that address is live again.
        if (handles[i] != thirtyFirst.toImplPointer()) {
            EXPECT_FALSE(liveGeo(handles[i])) << i;
        }
        // Each Geo kept from before reports itself released, whatever the core did with its
        // address.
        expectReleased(built[i]);
    }
    // Asked again, one of them is built anew.
    const corvane::wn::Geo again = getPlane({1, 1, 1, 1});
    EXPECT_TRUE(liveGeo(again.toImplPointer()));
    // The rebuilt plane joins the thirty-first: 2 entries.
    EXPECT_EQ(cache().size(), 2u);
}

TEST_F(PrimitiveCache, AnInputWhoseEntryWasEmptiedGivesTheCoreNoGeometry)
{
    // The input holds a Geo whose entry is in the cache.
    const auto input = std::make_shared<PrimitiveGeoInput>(getSphere({50, 10, 10}));
    utils::LifetimeDefinition tracker;
    // The native input reaches the geometry and its hash through callbacks on its data pointer,
    // and is bound to tracker's lifetime.
    wn_GeoInput* native = corvane::wn::toWnGeoInput(input, tracker.lifetime());
    EXPECT_NE(native->geo(native->data), nullptr);
    EXPECT_EQ(native->geoHash(native->data).value, keyOf(PrimitiveDescription::Sphere{50, 10, 10}).geometryHash.hash);

    cache().clear();
    expectReleased(*input->geo());
    // Once the entry is emptied, the callback yields null rather than the released handle.
    EXPECT_EQ(native->geo(native->data), nullptr);
    tracker.terminate();
}

TEST_F(PrimitiveCache, ABuildThatYieldsNothingFailsAndStoresNothing)
{
    const PrimitiveKey key = keyOf(PrimitiveDescription::Plane{1, 1, 1, 1});
    // A builder whose core call yields no geometry, while carrying a real key's hashes.
    const auto nothing = [&](const utils::Lifetime& lifetime) {
        return corvane::wn::geoOfUncheckedCreate([] { return static_cast<wn_Geo*>(nullptr); }, key.topologyHash,
                                                 key.geometryHash, lifetime);
    };
    try {
        cachedPrimitive(key, nothing);
        ADD_FAILURE() << "no failure";
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Loaded geo can't be null");
    }
    EXPECT_EQ(cache().size(), 0u);

    // On a full cache, the entries are gone by then.
    for (int i = 1; i <= 30; ++i) {
        getPlane({static_cast<float>(i) + 100, 1, 1, 1});
    }
    // The failing build is the thirty-first, so the cache is emptied before the build fails and
    // stays empty.
    EXPECT_THROW(cachedPrimitive(key, nothing), utils::IllegalStateException);
    EXPECT_EQ(cache().size(), 0u);
    // The key is free for a real build afterwards.
    EXPECT_TRUE(liveGeo(getPlane({1, 1, 1, 1}).toImplPointer()));
}

} // namespace
