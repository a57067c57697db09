// The executor clients over a provider of plain values: what a track writes at once, how a refine
// pass fills its Track, the pass's own bone poses and the face geometry of a frame.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <limits>

#include "face_testing/TrackedSyntheticFace.h"
#include "mw/model/MFModel.h"
#include "tracking/Exceptions.h"
#include "wn/geo/MeshBuilder.h"
#include "wn/tracker/ExecutorClients.h"

#include "../support/FakeProvider.h"

namespace wn::tracker {
namespace {

using enginetest::FakeProvider;

// Records every frame reported and never asks to abort. `reports` is mutable because the override
// is const.
struct NeverAbort : ProgressCallback {
    bool setProgressAndCheckAbort(int frame) const override
    {
        reports.push_back(frame);
        return false;
    }
    mutable std::vector<int> reports;
};

// A translation along x, so each test pose is a distinct matrix that compares exactly.
glm::mat4 shifted(float x)
{
    return glm::translate(glm::mat4(1.0f), glm::vec3(x, 0.0f, 0.0f));
}

::tracking::PositionAndShape poseAt(float x)
{
    // A root pose with an empty bone list and no face-model arguments.
    return {shifted(x), std::vector<glm::mat4>{}, std::nullopt};
}

TEST(TrackClient, WritesEveryResultAtOnceAndIgnoresQualityMeasures)
{
    // The track client writes to the provider immediately. A focal length is written only while
    // the provider estimates focal length, and the quality measure is never written.
    FakeProvider provider;
    provider.estimateFocalLength = true;
    NeverAbort callback;
    TrackExecutorClient client(provider, 10, 50, callback);
    client.onTrackedResultAt(11, poseAt(1.0f));
    EXPECT_EQ(provider.written, std::vector<int>{11});
    EXPECT_EQ(provider.poses.at(11), std::vector<glm::mat4>{shifted(1.0f)});
    // A projection of glm::mat4(800.0f) is expected to store a focal length of 800.
    client.setTrackedProjAt(11, glm::mat4(800.0f));
    EXPECT_FLOAT_EQ(provider.focalLengths.at(11), 800.0f);
    client.setQualityMetricAt(11, 3.0f);
    EXPECT_EQ(provider.written, std::vector<int>{11});

    provider.estimateFocalLength = false;
    client.setTrackedProjAt(12, glm::mat4(700.0f));
    EXPECT_EQ(provider.focalLengths.count(12), 0u);

    // The frame goes to the callback, and tracking continues because NeverAbort answers false.
    EXPECT_TRUE(client.shouldContinueTracking(11));
    EXPECT_EQ(callback.reports, std::vector<int>{11});
}

// What a track would write for a frame is checked first: a pose or a bone's transform that is not
// finite, or an estimated focal length that does not project with the frame's projection, stops the run
// naming the frame, and nothing of that frame is written.
TEST(TrackClient, AResultThatIsNotFiniteStopsTheRunBeforeItIsWritten)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Three failing poses: a NaN model, an infinite translation, and a finite root whose second
    // bone is infinite.
    const ::tracking::PositionAndShape poses[] = {
        {glm::mat4(nan), std::vector<glm::mat4>{}, std::nullopt},
        {shifted(inf), std::vector<glm::mat4>{}, std::nullopt},
        {shifted(1.0f), std::vector<glm::mat4>{glm::mat4(1.0f), shifted(-inf)}, std::nullopt},
    };
    for (::tracking::PositionAndShape const& pose : poses) {
        FakeProvider provider;
        NeverAbort callback;
        TrackExecutorClient client(provider, 10, 50, callback);
        try {
            client.onTrackedResultAt(11, pose);
            // Reached only when the call does not throw.
            ADD_FAILURE() << "no failure";
        } catch (::tracking::ExecutionException const& e) {
            EXPECT_STREQ(e.what(), "The pose tracked at frame 11 is not finite; the run stops before writing it.");
        }
        EXPECT_TRUE(provider.written.empty());
    }
    // NaN, infinity, negative and zero focal lengths are all rejected. estimateFocalLength is on
    // so the focal length is actually considered for writing.
    for (const float focalLength : {nan, inf, -800.0f, 0.0f}) {
        FakeProvider provider;
        provider.estimateFocalLength = true;
        NeverAbort callback;
        TrackExecutorClient client(provider, 10, 50, callback);
        try {
            client.setTrackedProjAt(12, glm::mat4(focalLength));
            ADD_FAILURE() << "no failure for " << focalLength;
        } catch (::tracking::ExecutionException const& e) {
            EXPECT_STREQ(e.what(),
                         "The focal length tracked at frame 12 does not project; the run stops before writing it.");
        }
        EXPECT_TRUE(provider.focalLengths.empty()) << focalLength;
    }
}

TEST(TrackClient, TheInitialPoseOfARigidTrackerHasNoBonesAndDefaultArguments)
{
    FakeProvider provider;
    // Only a root pose is stored. The initial pose still carries an empty bone list and empty face
    // arguments rather than leaving them unset.
    provider.poses[10] = {shifted(2.0f)};
    NeverAbort callback;
    TrackExecutorClient client(provider, 10, 50, callback);
    const ::tracking::PositionAndShape pose = client.initialPoseAt(10);
    EXPECT_EQ(pose.model, shifted(2.0f));
    ASSERT_TRUE(pose.boneTransforms);
    EXPECT_TRUE(pose.boneTransforms->empty());
    ASSERT_TRUE(pose.faceModelArgs);
    EXPECT_EQ(pose.faceModelArgs->totalArgsCount(), 0u);
}

TEST(RefineClient, SizesItsTrackForTheRunAndHoldsTheKeyframesAtBothEnds)
{
    // Both directions must produce the same layout, indexed from the lower frame.
    for (bool forward : {true, false}) {
        FakeProvider provider;
        provider.estimateFocalLength = true;
        provider.poses[10] = {shifted(10.0f)};
        provider.poses[50] = {shifted(50.0f)};
        provider.projections[10] = glm::mat4(1000.0f);
        provider.projections[50] = glm::mat4(1200.0f);
        NeverAbort callback;
        Track track;
        RefineExecutorClient client(provider, track, forward ? 10 : 50, forward ? 50 : 10, callback);
        ASSERT_EQ(track.transforms.size(), 1u);
        // Frames 10 to 50 inclusive give 41 entries. There is one transform list because `bones`
        // is 0, so only the root is tracked.
        ASSERT_EQ(track.transforms[0].size(), 41u);
        ASSERT_EQ(track.measures.size(), 41u);
        ASSERT_EQ(track.focalLengths.size(), 41u);
        EXPECT_TRUE(track.faceModelArgs.empty());
        EXPECT_EQ(track.transforms[0][0], shifted(10.0f));
        EXPECT_EQ(track.transforms[0][40], shifted(50.0f));
        EXPECT_FLOAT_EQ(track.focalLengths[0], 1000.0f);
        EXPECT_FLOAT_EQ(track.focalLengths[40], 1200.0f);
        // The ends hold keyframes, so their measures start at 0.
        EXPECT_EQ(track.measures[0], 0.0);
        EXPECT_EQ(track.measures[40], 0.0);

        // Entry i is frame 10 + i in either direction; nothing reaches the provider.
        client.onTrackedResultAt(11, poseAt(11.0f));
        client.setQualityMetricAt(11, 1.5f);
        client.setTrackedProjAt(11, glm::mat4(1100.0f));
        EXPECT_EQ(track.transforms[0][1], shifted(11.0f));
        EXPECT_EQ(track.measures[1], 1.5);
        EXPECT_FLOAT_EQ(track.focalLengths[1], 1100.0f);
        EXPECT_TRUE(provider.written.empty());
        EXPECT_TRUE(provider.focalLengths.empty());
    }
}

// One point at (1, 0, 0) moved by a single bone.
wn::geo::RiggedGeo oneBoneGeo()
{
    wn::geo::MeshBuilder builder;
    builder.addPoint({1.0f, 0.0f, 0.0f});
    wn::geo::Geo geo;
    geo.addMesh(builder.mesh());
    const std::vector<wn::geo::Bone> bones{wn::geo::Bone{"A", {glm::mat4(1.0f)}, {{{0, 1.0f}}}}};
    wn::geo::GeoNode a("A"), root("root");
    root.addChild(a);
    return wn::geo::RiggedGeo(std::move(geo), bones, root, {}, false);
}

TEST(RefineClient, TheGeometryOfARiggedSceneFollowsThePassesOwnBonePoses)
{
    FakeProvider provider;
    // One bone makes each pose a root plus one bone transform, so the track holds two transform
    // lists.
    provider.bones = 1;
    provider.scene = std::make_unique<wn::geo::SceneHolder>(oneBoneGeo(), glm::mat4(1.0f));
    // At frame 10 the bone moves up by 1, so the point (1, 0, 0) is expected at (1, 1, 0).
    provider.poses[10] = {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 0))};
    provider.poses[12] = {glm::mat4(1.0f), glm::mat4(1.0f)};
    NeverAbort callback;
    Track track;
    RefineExecutorClient client(provider, track, 10, 12, callback);
    ASSERT_EQ(track.transforms.size(), 2u);

    EXPECT_EQ(*client.transformedGeoAt(10).pBegin(), glm::vec3(1, 1, 0));
    // Frame 11's pose moves the bone by 3 along z, and the point follows to (1, 0, 3) from the
    // pass's own track, not from the provider.
    client.onTrackedResultAt(
        11, {glm::mat4(1.0f), std::vector<glm::mat4>{glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 3))}, {}});
    EXPECT_EQ(*client.transformedGeoAt(11).pBegin(), glm::vec3(1, 0, 3));
    // The provider's own scene is untouched.
    EXPECT_EQ(*provider.scene->transformedGeo().pBegin(), glm::vec3(1, 0, 0));
}

// The synthetic face, counting how often its base geometry is fetched.
class CountingFace : public face_testing::TrackedSyntheticFace {
public:
    using TrackedSyntheticFace::TrackedSyntheticFace;
    // Each fetch of the base geometry is counted, so the test can tell whether a frame's geometry
    // was rebuilt or reused.
    wn::geo::Geo const& modelGeometry() const override
    {
        ++fetches;
        return TrackedSyntheticFace::modelGeometry();
    }
    mutable int fetches = 0;
};

TEST(RefineClient, AFaceGeometryIsBuiltOncePerFrameFromThatFramesArguments)
{
    // Static, so the synthetic face is built once for the test.
    static const face_testing::SyntheticFace face;
    auto model = std::make_shared<CountingFace>(face, 1.0f);
    FakeProvider provider;
    provider.face = model;
    const mw::model::FaceModelArgs atStart(face.knownExpressionArgs(0), 0);
    // The end arguments carry patch arguments sized to the patch model; the start arguments carry
    // none.
    mw::model::FaceModelArgs atEnd(face.knownExpressionArgs(1), model->patchModel().argsCount());
    ASSERT_TRUE(atEnd.patchArgsExist());
    atEnd.patch()[0] = 0.5;
    provider.expressions[10] = atStart;
    provider.expressions[12] = atEnd;
    NeverAbort callback;
    Track track;
    // A backward run from 12 to 10 still orders entries from frame 10: entry 0 is 10 and entry 2
    // is 12.
    RefineExecutorClient client(provider, track, 12, 10, callback);
    ASSERT_EQ(track.faceModelArgs.size(), 3u);
    EXPECT_EQ(track.faceModelArgs[0].toVector(), atStart.toVector());
    EXPECT_EQ(track.faceModelArgs[2].toVector(), atEnd.toVector());

    // Built independently: the base geometry shaped by the frame's global arguments.
    wn::geo::Geo expected = face.geo();
    // Frame 10 has no patch arguments, so only the global arguments shape the expected geometry.
    face.expressionModel().apply(atStart.global(), expected);
    wn::geo::Geo const& first = client.transformedGeoAt(10);
    EXPECT_TRUE(std::equal(first.pBegin(), first.pEnd(), expected.pBegin()));
    // Asking again for the same frame reuses the built geometry: the fetch count stays at 1.
    client.transformedGeoAt(10);
    EXPECT_EQ(model->fetches, 1);

    // No bone list and the end arguments, which land in entry 1 for frame 11.
    client.onTrackedResultAt(11, {glm::mat4(1.0f), std::nullopt, atEnd});
    EXPECT_EQ(track.faceModelArgs[1].toVector(), atEnd.toVector());
    wn::geo::Geo shaped = face.geo();
    face.expressionModel().apply(atEnd.global(), shaped);
    // Frame 11's arguments include patch arguments, so the patch model is applied after the global
    // shape.
    model->patchModel().applyInplace(atEnd.patch(), shaped);
    wn::geo::Geo const& second = client.transformedGeoAt(11);
    EXPECT_TRUE(std::equal(second.pBegin(), second.pEnd(), shaped.pBegin()));
    // A second frame costs exactly one more fetch.
    EXPECT_EQ(model->fetches, 2);
}

TEST(RefineClient, ATrackClientOfAFaceTrackerWritesTheArgumentsToo)
{
    static const face_testing::SyntheticFace face;
    FakeProvider provider;
    provider.face = std::make_shared<face_testing::TrackedSyntheticFace>(face, 1.0f);
    NeverAbort callback;
    // A track client of a face tracker writes the frame's arguments to the provider along with the
    // pose.
    TrackExecutorClient client(provider, 10, 12, callback);
    const mw::model::FaceModelArgs args(face.knownExpressionArgs(0), 0);
    client.onTrackedResultAt(11, {glm::mat4(1.0f), std::nullopt, args});
    EXPECT_EQ(provider.expressions.at(11).toVector(), args.toVector());
}

} // namespace
} // namespace wn::tracker
