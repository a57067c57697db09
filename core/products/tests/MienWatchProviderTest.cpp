// The face tracker as the tracker engine sees it: the provider's answers against a tracker set up for
// them, the 2-D masks, the surface mask, and the face-model snapshot with its rigidity bounds and the
// face a frame is solved on.
#include "FaceClipTracker.h"
#include "MienWatchFixture.h"
#include "MienWatchStateEdits.h"

#include "cn/Inliers.h"
#include "tracking/Exceptions.h"
#include "tracking/solving/FaceSolution.h"
#include "wn/detail/ImageProviderWrapper.h"
#include "wn/detail/MienWatchProvider.h"
#include "wn/detail/MienWatchSolverModel.h"
#include "wn/detail/tracker/MergeAndWrite.h"
#include "wn/tracker/ExecutorClients.h"

#include <glm/matrix.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

using namespace mienwatchtest;
using wn::detail::MienWatchProvider;
using wn::detail::MienWatchSolverModel;

struct ProviderClip : Clip {
    ProviderClip()
    {
        // A view with a non-zero translation makes the view, its inverse and the model matrix
        // distinguishable in the checks below.
        camera.defaultView = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, -3.0f));
        tracker->setKeyframe(5, facePose());
        // Calls are cleared after the keyframe is set, so later checks of `store->calls()` see
        // only what each test does.
        store->clearCalls();
    }

    // Members are initialised in declaration order, and the provider binds a reference to
    // `*tracker`, so the tracker must be declared before the provider. The constructor body runs
    // after all three exist, so its keyframe is seen through the provider.
    std::unique_ptr<wn::detail::MienWatchImpl> tracker = Clip::tracker();
    // The test of the tracker's settings expects the provider to hand back this very pointer.
    std::shared_ptr<::tracking::ImageProviderI> frames = std::make_shared<wn::detail::ImageProviderWrapper>(images);
    MienWatchProvider provider{*tracker, boost::filesystem::path("clip.analysis"), frames};
};

TEST(MienWatchProvider, MatricesAndExpressionsAreTheTrackersAndWritesSkipTheKeyframeTest)
{
    ProviderClip clip;
    EXPECT_EQ(clip.provider.projection(5), clip.tracker->projectionMat(5));
    EXPECT_EQ(clip.provider.view(5), clip.camera.defaultView);
    EXPECT_EQ(clip.provider.model(5), facePose());
    // Frame 8 is not a keyframe, yet `transforms` still answers one matrix: the tracker's model
    // matrix there.
    EXPECT_EQ(clip.provider.transforms(8), std::vector<glm::mat4>{clip.tracker->modelMat(8)});
    // The bundle carries model, view, the view's inverse and projection for the keyframe.
    const cn::scene::Mvp mvp = clip.provider.mvp(5);
    EXPECT_EQ(mvp.model, facePose());
    EXPECT_EQ(mvp.view, clip.camera.defaultView);
    EXPECT_EQ(mvp.viewInverse, glm::inverse(clip.camera.defaultView));
    EXPECT_EQ(mvp.projection, clip.tracker->projectionMat(5));

    // Frame 9 is no keyframe; only the first matrix handed is stored.
    const glm::mat4 tracked = facePose(14.0f);
    clip.provider.setTransforms(9, {tracked, glm::mat4(2.0f)});
    EXPECT_EQ(clip.tracker->modelMat(9), tracked);
    // Writing a pose through the provider does not make the frame a key, so `keyframes()` stays
    // {5} further down.
    EXPECT_FALSE(clip.tracker->isKeyAt(9));
    // The camera mode refuses focal lengths through the tracker; the engine's writes go through.
    clip.provider.setFocalLength(9, 1234.0f);
    // Only the last recorded call is checked: the store saw the zoom focal length write for frame
    // 9 as 1234.
    EXPECT_EQ(clip.store->calls().back(), "setZoomFocalLengthAt(9, 1234)");

    const mw::model::FaceModelArgs args(expressionArgs(1), 0);
    clip.provider.setExpression(9, args);
    EXPECT_EQ(clip.tracker->expression(9).toVector(), args.toVector());
    EXPECT_EQ(clip.provider.expression(9).toVector(), args.toVector());
    // Equal addresses show the provider hands back a reference into the tracker, not a copy of the
    // deformed face.
    EXPECT_EQ(&clip.provider.transformedGeo(9), &clip.tracker->appliedArgsModelGeoAt(9));
    EXPECT_EQ(clip.provider.keyframes(), std::vector<int>{5});
    EXPECT_TRUE(clip.provider.isKeyAt(5));
    EXPECT_FALSE(clip.provider.isKeyAt(9));
}

// What a track or a refinement writes must read back from the state text and keep the face finite: an
// expression with an argument that is not finite or beyond 100 is refused with the text that stops the run,
// and one at the limit is kept.
TEST(MienWatchProvider, AnExpressionBeyondWhatAStateTextHoldsStopsTheRunUnwritten)
{
    ProviderClip clip;
    const mw::model::FaceModelArgs kept(expressionArgs(1), 0);
    clip.provider.setExpression(9, kept);
    // Four values are refused: NaN, infinity, the next double above 100, and -1e30, which lies far
    // below -100.
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         std::nextafter(100.0, 101.0), -1e30}) {
        mw::model::FaceModelArgs args = kept;
        // Only argument 2 differs from the kept expression, so any refusal comes from that value
        // alone.
        args[2] = value;
        try {
            clip.provider.requireStorableExpression(9, args);
            ADD_FAILURE() << value << " was taken";
        } catch (::tracking::ExecutionException const& error) {
            EXPECT_STREQ(error.what(),
                         "The expression tracked at frame 9 is not finite or beyond its limit; the run stops before "
                         "writing it.");
        }
        // After each refusal the frame still holds the earlier expression, so the check wrote
        // nothing.
        EXPECT_EQ(clip.tracker->expression(9).toVector(), kept.toVector()) << value;
    }
    mw::model::FaceModelArgs atTheLimit = kept;
    // -100 exactly sits on the limit and is taken, while the next double above 100 was refused.
    atTheLimit[2] = -100.0;
    clip.provider.requireStorableExpression(9, atTheLimit);
    clip.provider.setExpression(9, atTheLimit);
    EXPECT_EQ(clip.tracker->expression(9).toVector(), atTheLimit.toVector());
}

// A progress callback that never asks to abort, so the track client runs on until the refused
// result.
struct NeverAbort : wn::tracker::ProgressCallback {
    bool setProgressAndCheckAbort(int) const override { return false; }
};

// A frame whose tracked expression is refused keeps its pose too: a track checks a frame's pose and
// expression before it writes either, and a refinement checks every frame of its interval before it
// writes any.
TEST(MienWatchProvider, AFrameWhoseExpressionIsRefusedKeepsItsPoseAndExpression)
{
    const mw::model::FaceModelArgs fitting(expressionArgs(1), 0);
    for (const double value : {std::numeric_limits<double>::quiet_NaN(), 1e30}) {
        SCOPED_TRACE(value);
        mw::model::FaceModelArgs refused = fitting;
        refused[2] = value;
        // A fresh clip for each value keeps each round's serialized "before" text independent of
        // the last.
        ProviderClip clip;
        const std::string before = clip.tracker->serialize();

        NeverAbort callback;
        wn::tracker::TrackExecutorClient track(clip.provider, 5, 20, callback);
        // A well-formed pose paired with the refused expression: the throw must come before either
        // is written.
        EXPECT_THROW(track.onTrackedResultAt(9, {facePose(14.0f), std::nullopt, refused}),
                     ::tracking::ExecutionException);
        // `writesOf` keeps only the store's write calls, so an empty list means neither pose nor
        // expression reached the host.
        EXPECT_EQ(writesOf(clip.store->calls()), std::vector<std::string>{});

        // Two poses for the interval from 9 to 11 are paired with a fitting expression first and a
        // refused one second. The refusal of the later frame must stop the earlier frame's write
        // too.
        const wn::detail::tracker::MergedTransforms merged{{{facePose(14.0f)}, {facePose(15.0f)}}, false};
        EXPECT_THROW(wn::detail::tracker::writeMergedInterval(clip.provider, 9, 11, merged,
                                                              std::vector{fitting, refused}, std::vector<float>{}),
                     ::tracking::ExecutionException);
        EXPECT_EQ(writesOf(clip.store->calls()), std::vector<std::string>{});
        // The whole serialized state is unchanged, not only the store's writes.
        EXPECT_EQ(clip.tracker->serialize(), before);
    }
}

TEST(MienWatchProvider, ItTracksAFaceWithTheTrackersSettingsAndNoHelpersScenesOrExperiments)
{
    ProviderClip clip;
    // These settings are set on the tracker and must be read back unchanged through the provider.
    clip.tracker->setFocalLengthMode(wn::FocalLengthMode::ZOOM_FOCAL_LENGTH);
    clip.tracker->setTrackFocalLength(true);
    clip.tracker->setSmoothingRotationsCoeff(0.25f);
    EXPECT_TRUE(clip.provider.faceTracking());
    EXPECT_TRUE(clip.provider.loadHelpers(0, 10).empty());
    EXPECT_EQ(clip.provider.sceneHolder(), nullptr);
    EXPECT_EQ(clip.provider.experimentalProvider(), nullptr);
    // The format is (0, 0, width, height) from the camera's size, read at each call. Resizing the
    // camera below changes the answer without touching the provider.
    EXPECT_EQ(clip.provider.getImageFormat(), (wn::math::AABBoxI{0, 0, 1920, 1080}));
    EXPECT_EQ(clip.provider.imageProvider(), clip.frames);
    ASSERT_TRUE(clip.provider.analysisFilename());
    EXPECT_EQ(*clip.provider.analysisFilename(), "clip.analysis");
    // Estimation is asked for here after the zoom mode is chosen and focal length tracking is
    // turned on.
    EXPECT_TRUE(clip.provider.doFocalLengthEstimation());
    EXPECT_TRUE(clip.provider.doBackFaceCulling());
    // Same address: the provider passes the tracker's own coefficients, so the 0.25 set above
    // shows through.
    EXPECT_EQ(&clip.provider.smoothingCoeffs(), &clip.tracker->smoothingCoeffs());
    EXPECT_EQ(clip.provider.smoothingCoeffs().rotations, 0.25f);
    EXPECT_FALSE(clip.provider.isPatchModelEnabled());
    EXPECT_EQ(clip.provider.patchModelSolverParams().regularization,
              clip.tracker->patchModelSolverParams().regularization);

    // State edits made on the tracker are seen by the provider at once, with no refresh step.
    applyStateEdits(*clip.tracker, {.usePatchModel = true, .fixedDofs = {false, true, false, false, false, true}});
    EXPECT_TRUE(clip.provider.isPatchModelEnabled());
    EXPECT_EQ(clip.provider.fixedDoF(), (std::vector<bool>{false, true, false, false, false, true}));

    clip.camera.size = {640, 360};
    EXPECT_EQ(clip.provider.getImageFormat(), (wn::math::AABBoxI{0, 0, 640, 360}));
}

TEST(MienWatchProvider, TheSurfaceMaskIsEmptyWhileIgnoredAndTheExcludedSetOtherwise)
{
    ProviderClip clip;
    clip.tracker->setIgnoredFaces(wn::geo::FaceIdSet({2, 9, 40}));
    // Copying into a `std::set` makes the comparison independent of the order `FaceIdSet` iterates
    // in.
    const auto ids = [&] {
        wn::geo::FaceIdSet const& faces = clip.provider.ignorableFaces();
        return std::set<std::uint64_t>(faces.begin(), faces.end());
    };
    EXPECT_EQ(ids(), (std::set<std::uint64_t>{2, 9, 40}));
    // While the surface mask is ignored, the provider answers an empty set. The tracker keeps the
    // ids, and they return once it is no longer ignored.
    clip.tracker->setIgnoreSurfaceMask(true);
    EXPECT_TRUE(ids().empty());
    clip.tracker->setIgnoreSurfaceMask(false);
    EXPECT_EQ(ids(), (std::set<std::uint64_t>{2, 9, 40}));
}

TEST(MienWatchProvider, HostMasksArriveAsFloatsOfTheSameValuesAndAFrameWithoutOneLeavesTheOutputs)
{
    ProviderClip clip;
    cv::Mat_<std::uint8_t> mask(2, 3);
    // Values span 0, 1, middle and 255, so the floats must hold the same numbers, not a 0..1
    // rescale.
    mask << 0, 1, 7, 128, 254, 255;
    // The `true` stored with the mask comes back as the `inverted` flag.
    clip.masks.masks[4] = wn::LoadedMask{mask, true};

    cv::Mat_<float> loaded;
    bool inverted = false;
    ASSERT_TRUE(clip.provider.load2dMask(4, loaded, inverted));
    EXPECT_TRUE(inverted);
    ASSERT_EQ(loaded.size(), mask.size());
    // The index walks the 2x3 mask row by row: i = 5 gives row 1, column 2, the value 255.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(loaded(i / 3, i % 3), float(mask(i / 3, i % 3)));
    }

    cv::Mat_<float> untouched(1, 2, 0.5f);
    bool flag = true;
    // Frame 6 has no mask, so the call answers false and leaves the matrix size, its values and
    // the flag as they were.
    EXPECT_FALSE(clip.provider.load2dMask(6, untouched, flag));
    EXPECT_EQ(untouched.size(), cv::Size(2, 1));
    EXPECT_EQ(untouched(0, 1), 0.5f);
    EXPECT_TRUE(flag);
}

TEST(MienWatchSolverModel, ASnapshotKeepsTheSettingsOfItsMakingAndServesTheExpressionModel)
{
    ProviderClip clip;
    clip.tracker->setRigidity(2.5f);
    clip.tracker->setBlinkingRigidity(0.5f);
    clip.tracker->setNeckMovementRigidity(40.0f);
    clip.tracker->setBlinkingLocked(true);
    // The face is captured before the settings change, to compare against the snapshot's geometry.
    const std::vector<glm::vec3> faceAtMaking = clip.tracker->scaledInputGeo().geoVertices();
    const std::shared_ptr<mw::solver::SolverFaceModelI> model = clip.provider.faceModel();
    // Every change after `faceModel()` must not reach the snapshot taken above.
    clip.tracker->setRigidity(7.0f);
    clip.tracker->setBlinkingLocked(false);
    clip.tracker->setNeckMovementLocked(true);
    clip.tracker->setScale(2.0f * clip.tracker->getScale());
    const std::vector<glm::vec3> faceAfter = clip.tracker->scaledInputGeo().geoVertices();
    // Without this guard, doubling the scale could leave the face equal, and the geometry check
    // would prove nothing.
    ASSERT_NE(faceAfter, faceAtMaking);

    EXPECT_EQ(model->rigidity(), 2.5f);
    EXPECT_EQ(model->blinkingRigidity(), 0.5f);
    EXPECT_EQ(model->neckMovementRigidity(), 40.0f);
    EXPECT_TRUE(model->blinkingLocked());
    EXPECT_FALSE(model->neckMovementLocked());
    EXPECT_EQ(model->modelGeometry().geoVertices(), faceAtMaking);
    // A new call to `faceModel()` makes a new snapshot from the current rigidity and scaled face.
    EXPECT_EQ(clip.provider.faceModel()->rigidity(), 7.0f);
    EXPECT_EQ(clip.provider.faceModel()->modelGeometry().geoVertices(), faceAfter);

    mw::FaceModel const& face = clip.tracker->faceModel();
    // The expression model, patch model and options are compared by address: the snapshot refers
    // into the tracker's face model.
    EXPECT_EQ(&model->mods(), &face.emotionsMods().model);
    EXPECT_EQ(&model->patchModel(), &face.expressionPatchModel());
    EXPECT_EQ(&model->options(), &face.emotionsMods().trackingOptions);
}

// The features of a run are lifted onto the host's face, which carries an identity the face model's own
// mesh lacks; the frame's solve must place their surface points on that same face.
TEST(MienWatchSolverModel, AFrameSolvedFromFeaturesAtTheirTruePixelsLandsOnTheTruth)
{
    face_testing::FaceClip const& clip = smallFaceClip();
    FaceClipInputs inputs(clip, smallFaceFrames());
    const auto tracker = inputs.trackerWithTrueKeys({0});
    // The provider is built without an analysis path or image provider; the solve below uses only
    // its face model.
    MienWatchProvider provider(*tracker, std::nullopt, nullptr);
    const std::vector<wn::geo::SurfacePoint> points =
        faceData().data.face(mw::DEFAULT_FACE_VERSION.meshNumber).surfacePoints(150, 5);
    clip::Camera const& camera = clip.scene().camera();
    ::tracking::solving::SolverSettings settings;
    // The largest reprojection error allowed is derived from the camera's width and height; the
    // box spans the whole image.
    settings.maxReprojectionError = cn::computeMaxPnPErr(std::size_t(camera.width), std::size_t(camera.height));
    wn::math::AABBoxI box;
    box.x0 = 0;
    box.y0 = 0;
    box.x1 = camera.width;
    box.y1 = camera.height;

    // Each frame is solved from the previous frame's true pose and expression, so errors do not
    // pile up across frames.
    for (int frame = 1; frame <= 3; ++frame) {
        std::vector<glm::vec2> pixels;
        for (wn::geo::SurfacePoint const& point : points) {
            // The pixels are exact projections of true surface points, so a correct solve should
            // land within the small bounds below.
            pixels.push_back(clip.scene().project(clip.truePoint(point, frame), frame));
        }
        const mw::model::FaceModelArgs previous = inputs.trueArgs(*tracker, frame - 1);
        const ::tracking::solving::FaceSolution solution = ::tracking::solving::computeFaceSolution(
            0, frame - 1, frame, camera.view, camera.projection, {clip.truePose(frame - 1)}, {previous},
            inputs.trueArgs(*tracker, 0), provider.faceModel(), points, pixels, {}, {}, {}, settings, box, false, false,
            mw::model::DEFAULT_PATCH_MODEL_PARAMETERS);
        // The solution is written back so `inputs.errors` can measure it through the tracker.
        provider.setTransforms(frame, {solution.model});
        provider.setExpression(frame, solution.args);
        const TruthErrors errors = inputs.errors(*tracker, frame, frame);
        EXPECT_LE(errors.meanPixels, 0.15f) << "frame " << frame << ": " << errors;
        EXPECT_LE(errors.meanDegrees, 0.25f) << "frame " << frame << ": " << errors;
    }
}

TEST(MienWatchSolverModel, RigiditiesAreHeldWithinTheTrackersBounds)
{
    Clip clip;
    const auto tracker = clip.tracker();
    mw::FaceModel const& face = tracker->faceModel();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        float stored;
        float answered;
    };
    // Bounds are 0.001 and 1000: 5000 and infinity answer 1000; 0, -3 and NaN answer 0.001; 2.5
    // and 1000 come back as stored.
    for (Case c : {Case{5000.0f, 1000.0f}, Case{0.0f, 0.001f}, Case{-3.0f, 0.001f}, Case{nan, 0.001f},
                   Case{infinity, 1000.0f}, Case{2.5f, 2.5f}, Case{1000.0f, 1000.0f}}) {
        // All three rigidities get the same stored value, so each is checked against the same
        // bound.
        const MienWatchSolverModel model(face, face.geo(), false, false, c.stored, c.stored, c.stored);
        EXPECT_EQ(model.rigidity(), c.answered) << c.stored;
        EXPECT_EQ(model.blinkingRigidity(), c.answered) << c.stored;
        EXPECT_EQ(model.neckMovementRigidity(), c.answered) << c.stored;
    }
}

// A restored state brings rigidities only from the setters' range (a text beyond it is not read), and the
// snapshot answers them as restored.
TEST(MienWatchSolverModel, RigiditiesARestoredStateBroughtInReachTheSnapshot)
{
    ProviderClip clip;
    // 700, 0.002 and 3 lie within the setters' range, so the restored state reads them as given.
    applyStateEdits(*clip.tracker, {.rigidity = 700.0f, .blinkingRigidity = 0.002f, .neckMovementRigidity = 3.0f});
    EXPECT_EQ(clip.tracker->rigidity(), 700.0f);
    const std::shared_ptr<mw::solver::SolverFaceModelI> model = clip.provider.faceModel();
    EXPECT_EQ(model->rigidity(), 700.0f);
    EXPECT_EQ(model->blinkingRigidity(), 0.002f);
    EXPECT_EQ(model->neckMovementRigidity(), 3.0f);
}

} // namespace
