// The face tracker offered to hosts: it forwards to one tracker of its own, hands out references into
// it, and a failed construction throws the tracker's failure.
#include "MienWatchFixture.h"

#include "face_testing/TempFolder.h"
#include "wn/Exceptions.h"
#include "wn/MienWatch.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using namespace mienwatchtest;

// Checked at compile time: a `MienWatch` can be neither copy-constructed nor copy-assigned.
static_assert(!std::is_copy_constructible_v<wn::MienWatch> && !std::is_copy_assignable_v<wn::MienWatch>);

struct PublicClip : Clip {
    // The public tracker is built from the clip's geometry, camera, images, masks, face data
    // folder and store.
    wn::MienWatch tracker{geo, camera, images, masks, faceData().folder, store};
};

TEST(MienWatchPublic, OperationsReachTheOwnedTrackerAndItsStore)
{
    PublicClip clip;
    clip.tracker.setKeyframe(5, facePose());
    // The keyframe's pose reaches the host's store, not only the tracker.
    EXPECT_EQ(clip.store->modelMatAt(5), facePose());
    EXPECT_EQ(clip.tracker.keyframes(), std::vector<int>{5});
    EXPECT_TRUE(clip.tracker.isKeyAt(5));
    clip.tracker.setRigidity(3.0f);
    EXPECT_EQ(clip.tracker.rigidity(), 3.0f);
    // 0 lies below the minimum of 0.001, so the setter throws and the earlier 3 stays.
    EXPECT_THROW(clip.tracker.setRigidity(0.0f), std::invalid_argument);
    EXPECT_EQ(clip.tracker.rigidity(), 3.0f);
    EXPECT_EQ(wn::MienWatch::minRigidity(), 0.001f);
    EXPECT_EQ(wn::MienWatch::maxRigidity(), 1000.0f);
    EXPECT_EQ(wn::MienWatch::defaultRigidity(), 1.0f);

    // A restored state replaces everything, through the same object.
    const std::string text = clip.tracker.serialize();
    clip.tracker.removeKeyframe(5);
    EXPECT_EQ(clip.tracker.keyframesCount(), 0u);
    // `deserialize` answers true once the text is restored, and keyframe 5 comes back.
    ASSERT_TRUE(clip.tracker.deserialize(text));
    EXPECT_EQ(clip.tracker.keyframes(), std::vector<int>{5});
}

TEST(MienWatchPublic, GeometriesAndTheSurfaceMaskAreReferencesIntoTheTracker)
{
    PublicClip clip;
    clip.tracker.setKeyframe(5, facePose());
    clip.tracker.setKeyframe(9, facePose());
    wn::geo::Geo const& scaled = clip.tracker.scaledInputGeo();
    EXPECT_EQ(&scaled, &clip.tracker.scaledInputGeo());
    EXPECT_EQ(scaled.pointsCount(), meshGeo(112).pointsCount());

    // The frame's deformed face lives in the tracker: asking for another frame changes it.
    wn::geo::Geo const& face = clip.tracker.appliedArgsModelGeoAt(5);
    const wn::geo::Geo neutral = face;
    clip.tracker.setScale(2.0f);
    wn::geo::Geo const& other = clip.tracker.appliedArgsModelGeoAt(9);
    // The same object is reused for each frame. The reference taken for frame 5 now shows frame 9
    // at the doubled scale.
    EXPECT_EQ(&other, &face);
    EXPECT_NE(face.point(0), neutral.point(0));

    clip.tracker.setIgnoredFaces(wn::geo::FaceIdSet({4, 6}));
    wn::geo::FaceIdSet const& ignored = clip.tracker.ignoredFaces();
    clip.tracker.addIgnoredFaces(wn::geo::FaceIdSet({8}));
    // The reference taken before adding face 8 sees all three ids, so it refers into the tracker's
    // set.
    EXPECT_EQ(ignored.size(), 3u);
    EXPECT_EQ(clip.tracker.ignoredFacesCount(), 3u);
}

TEST(MienWatchPublic, AFolderWithoutFaceDataFailsConstructionWithTheTrackersFailure)
{
    Clip clip;
    face_testing::TempFolder empty;
    // An empty temporary folder holds no face data, so construction throws the tracker's loading
    // failure.
    EXPECT_THROW(wn::MienWatch(clip.geo, clip.camera, clip.images, clip.masks,
                               boost::filesystem::path(empty.path().native()), clip.store),
                 wn::exceptions::ModelLoadingException);
}

} // namespace
