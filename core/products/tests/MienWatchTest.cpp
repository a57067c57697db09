// The face tracker over the synthetic face: construction, refusals with their whole texts, focal length,
// scale and planes, re-posing for a new focal length, keyframes with expression keys, pins and surface
// points on the deformed face.
#include "MienWatchFixture.h"

#include "face_testing/TempFolder.h"
#include "wn/Exceptions.h"
#include "wn/detail/SolidWatchDefaultStorage.h"
#include "wn/detail/TrackerCamera.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace {

using namespace mienwatchtest;
using wn::FocalLengthMode;
using wn::detail::MienWatchImpl;

constexpr auto CAMERA = FocalLengthMode::CAMERA_FOCAL_LENGTH;
constexpr auto STATIC = FocalLengthMode::STATIC_FOCAL_LENGTH;
constexpr auto ZOOM = FocalLengthMode::ZOOM_FOCAL_LENGTH;

// Builds the full what() text of an invalid-argument refusal: the function name in quotes, the
// given number, then the failed condition in parentheses followed by "is false". The tests compare
// whole strings, so a change to the wording of any check must be mirrored here.
std::string invalid(char const* function, int line, char const* condition)
{
    return std::string("Invalid arguments in function \"") + function + "\" in line " + std::to_string(line) + ". (" +
        condition + ") is false";
}

// Builds the full text of a contract refusal; unlike invalid, the message follows the period as it
// is, with no parentheses.
std::string contract(char const* function, int line, char const* text)
{
    return std::string("Contract was broken in function \"") + function + "\" in line " + std::to_string(line) + ". " +
        text;
}

// The vertex that boxOf picks as the middle of the geometry; tests project it to get an image
// point that lies on the face.
std::uint32_t middleVertex(wn::geo::Geo const& geo)
{
    return boxOf(geo).middleVertex;
}

// Construction alone must not fetch the geometry, and every setting must start at its default
// value.
TEST(MienWatchConstruction, ANewTrackerHasTheDefaultsAndDoesNotReadTheGeometry)
{
    Clip clip;
    const auto tracker = clip.tracker();
    // fetches counts the clip's geometry reads, so zero here means the tracker loads geometry only
    // when something later asks for it.
    EXPECT_EQ(clip.geo.fetches, 0);
    EXPECT_EQ(tracker->rigidity(), 1.0f);
    EXPECT_EQ(tracker->blinkingRigidity(), 1.0f);
    EXPECT_EQ(tracker->neckMovementRigidity(), 1.0f);
    EXPECT_FALSE(tracker->blinkingLocked());
    EXPECT_FALSE(tracker->neckMovementLocked());
    // All five smoothing coefficients start at zero.
    for (float coefficient : {tracker->getSmoothingDepthCoeff(), tracker->getSmoothingXYTranslationsCoeff(),
                              tracker->getSmoothingRotationsCoeff(), tracker->getSmoothingFocalLengthCoeff(),
                              tracker->getSmoothingFaceArgsCoeff()}) {
        EXPECT_EQ(coefficient, 0.0f);
    }
    EXPECT_TRUE(tracker->backFaceCulling());
    // Six degrees of freedom, none of them fixed.
    EXPECT_EQ(tracker->fixedDofs(), std::vector<bool>(6, false));
    EXPECT_FALSE(tracker->getAutomaticFarAndNear());
    EXPECT_FALSE(tracker->trackFocalLength());
    EXPECT_FALSE(tracker->usePatchModel());
    EXPECT_EQ(tracker->patchModelSolverParams(), mw::model::DEFAULT_PATCH_MODEL_PARAMETERS);
    EXPECT_EQ(tracker->getScale(), 1.0f);
    EXPECT_EQ(tracker->keyframesCount(), 0u);
    EXPECT_EQ(tracker->pinsCount(), 0u);
    EXPECT_EQ(tracker->ignoredFacesCount(), 0u);
    EXPECT_FALSE(tracker->ignoreSurfaceMask());
    // The rigidity bounds are static, and the refusal cases below treat both of them as inclusive.
    EXPECT_EQ(MienWatchImpl::minRigidity(), 0.001f);
    EXPECT_EQ(MienWatchImpl::maxRigidity(), 1000.0f);
    EXPECT_EQ(MienWatchImpl::defaultRigidity(), 1.0f);
}

// With a null store the tracker creates a SolidWatchDefaultStorage of its own. With the clip's
// store, every write goes into that store and the test can read it back there.
TEST(MienWatchConstruction, ANullStoreGivesAnOwnDefaultStoreAndASharedOneIsSeenByBoth)
{
    Clip clip;
    const auto own = clip.trackerOver(nullptr);
    ASSERT_NE(own->resultsStorage(), nullptr);
    // The dynamic_cast yields null unless the store really is the default storage type.
    EXPECT_NE(dynamic_cast<wn::detail::SolidWatchDefaultStorage*>(own->resultsStorage().get()), nullptr);

    const auto shared = clip.tracker();
    shared->setKeyframe(4, facePose());
    // A keyframe set through the tracker shows up in the clip's store, both as a track frame and
    // as its model matrix.
    EXPECT_EQ(clip.store->trackframes(), std::vector<int>{4});
    EXPECT_EQ(clip.store->modelMatAt(4), facePose());
}

// A face_data path inside an empty temporary folder has nothing to load, so the constructor throws
// ModelLoadingException.
TEST(MienWatchConstruction, AMissingFaceDataFolderFailsToLoad)
{
    Clip clip;
    face_testing::TempFolder empty;
    EXPECT_THROW(MienWatchImpl(clip.geo, clip.camera, clip.images, clip.masks,
                               boost::filesystem::path((empty.path() / "face_data").native()), clip.store),
                 wn::exceptions::ModelLoadingException);
}

// Table-driven: each case runs on a fresh clip with keyframes at 10 and 20 and one pin on 10, in
// the focal length mode of the case. The call must throw its kind of error with exactly its text,
// write nothing to the store and leave the serialized tracker unchanged.
TEST(MienWatchRefusals, EachCheckThrowsItsWholeTextAndChangesNothing)
{
    // Selects which catch clause a case must land in: std::invalid_argument or the
    // std::logic_error that contract breaches raise.
    enum class Kind { invalidArgument, contract };
    struct Case {
        FocalLengthMode mode;
        std::function<void(MienWatchImpl&)> call;
        Kind kind;
        std::string text;
    };
    // Comparisons with NaN are false, so a NaN fails the isfinite check of setScale and also the
    // range condition of the rigidity setters, under the same text as an out-of-range value.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const glm::mat4 m = facePose();
    // An arbitrary image position; the movePin cases are refused before it is used.
    const glm::vec2 p(100.0f, 200.0f);
    constexpr auto INVALID = Kind::invalidArgument;
    constexpr auto CONTRACT = Kind::contract;
    // The three rigidity setters share this condition text.
    constexpr char RIGIDITY[] = "minRigidity() <= rigidity && rigidity <= maxRigidity()";
    // Both the largest float and 1e10 break the bound on the scaled face, so each is refused with
    // this text rather than reaching the store.
    constexpr char SCALED_FACE[] =
        "every coordinate of the scaled face with its arguments at their limits lies within 1.15e9";
    // Focal lengths of 3e38, near the float maximum, and the subnormal 1e-45 both give a
    // projection or inverse that is not finite.
    constexpr char PROJECTION[] = "the projection with focalLength and its inverse are finite";
    const float largest = std::numeric_limits<float>::max();
    // The mode checks of static and zoom focal length methods use these two texts.
    constexpr char STATIC_TEXT[] = "STATIC_FOCAL_LENGTH mode is required to use this method.";
    constexpr char ZOOM_TEXT[] = "ZOOM_FOCAL_LENGTH mode is required to use this method.";
    // Keyframes 10 and 20, one pin on 10; frame 11 is no keyframe.
    const Case cases[] = {
        {CAMERA, [](auto& t) { t.unmorphAt(11); }, INVALID, invalid("unmorphAt", 126, "isKeyAt(keyframe)")},
        {CAMERA, [&](auto& t) { t.updateModelMat(11, m); }, INVALID,
         invalid("updateModelMat", 162, "isKeyAt(keyframe)")},
        {CAMERA, [&](auto& t) { t.movePin(11, 0, p); }, INVALID, invalid("movePin", 249, "isKeyAt(keyframe)")},
        {CAMERA, [&](auto& t) { t.movePin(10, 1, p); }, INVALID, invalid("movePin", 250, "pIdx < pinsCount()")},
        {CAMERA, [](auto& t) { t.pinEnable(11, 0, false); }, INVALID, invalid("pinEnable", 258, "isKeyAt(keyframe)")},
        {CAMERA, [](auto& t) { t.pinEnable(10, 1, false); }, INVALID, invalid("pinEnable", 259, "pIdx < pinsCount()")},
        {CAMERA, [](auto& t) { t.togglePins(11); }, INVALID, invalid("togglePins", 265, "isKeyAt(keyframe)")},
        {CAMERA, [](auto& t) { t.togglePins(11, {0}); }, INVALID, invalid("togglePins", 273, "isKeyAt(keyframe)")},
        {CAMERA,
         [](auto& t) {
             // Index 0 is valid and index 1 is not. The refusal still comes with nothing changed,
             // so the whole list is checked before any pin is toggled.
             t.togglePins(10, {0, 1});
         },
         INVALID, invalid("togglePins", 274, "pIdx < pinsCount()")},
        {CAMERA, [](auto& t) { t.removePin(1); }, INVALID, invalid("removePin", 282, "pIdx < pinsCount()")},
        {CAMERA, [](auto& t) { t.fixatePins(11); }, INVALID, invalid("fixatePins", 292, "isKeyAt(keyframe)")},
        {CAMERA, [](auto& t) { t.springPinsBack(11); }, INVALID, invalid("springPinsBack", 315, "isKeyAt(keyframe)")},
        {CAMERA, [](auto& t) { t.removeKeyframe(11); }, INVALID, invalid("removeKeyframe", 432, "isKeyAt(keyframe)")},
        {CAMERA, [&](auto& t) { t.setKeyframe(10, m); }, INVALID, invalid("setKeyframe", 503, "!isKeyAt(frame)")},
        {STATIC, [&](auto& t) { t.setKeyframe(10, m, 50); }, INVALID, invalid("setKeyframe", 513, "!isKeyAt(frame)")},
        {STATIC, [&](auto& t) { t.setKeyframe(11, m, 50); }, CONTRACT,
         contract("setKeyframe", 516, "Keyframe with fl can be set only for ZOOM_FOCAL_LENGTH mode.")},
        {CAMERA, [](auto& t) { t.setCenteredGeoKeyframe(20); }, INVALID,
         invalid("setCenteredGeoKeyframe", 530, "!isKeyAt(frame)")},
        {CAMERA, [](auto& t) { t.centerGeo(11); }, INVALID, invalid("centerGeo", 541, "isKeyAt(keyframe)")},
        {CAMERA, [](auto& t) { t.setScale(0.0f); }, INVALID, invalid("setScale", 557, "scale != 0.0f")},
        {CAMERA, [&](auto& t) { t.setScale(nan); }, INVALID, invalid("setScale", 557, "std::isfinite(scale)")},
        {CAMERA, [](auto& t) { t.setScaleWithReposition(0.0f); }, INVALID,
         invalid("setScaleWithReposition", 570, "scale != 0.0f")},
        {CAMERA, [&](auto& t) { t.setScaleWithReposition(nan); }, INVALID,
         invalid("setScaleWithReposition", 570, "std::isfinite(scale)")},
        {CAMERA, [&](auto& t) { t.setScale(largest); }, INVALID, invalid("setScale", 557, SCALED_FACE)},
        {CAMERA, [&](auto& t) { t.setScale(1e10f); }, INVALID, invalid("setScale", 557, SCALED_FACE)},
        {STATIC, [](auto& t) { t.setStaticFocalLength(3e38f); }, INVALID,
         invalid("setStaticFocalLength", 623, PROJECTION)},
        {ZOOM, [](auto& t) { t.setDefaultZoomFocalLength(1e-45f); }, INVALID,
         invalid("setDefaultZoomFocalLength", 632, PROJECTION)},
        {ZOOM, [](auto& t) { t.setZoomFocalLength(10, 3e38f); }, INVALID,
         invalid("setZoomFocalLength", 639, PROJECTION)},
        {CAMERA, [&](auto& t) { t.setScaleWithReposition(-largest); }, INVALID,
         invalid("setScaleWithReposition", 570, SCALED_FACE)},
        {CAMERA, [&](auto& t) { t.setScaleWithReposition(-1e10f); }, INVALID,
         invalid("setScaleWithReposition", 570, SCALED_FACE)},
        {ZOOM, [](auto& t) { t.setStaticFocalLength(900); }, CONTRACT,
         contract("setStaticFocalLength", 623, STATIC_TEXT)},
        {STATIC, [](auto& t) { t.setDefaultZoomFocalLength(900); }, CONTRACT,
         contract("setDefaultZoomFocalLength", 632, ZOOM_TEXT)},
        // The keyframe is checked before the mode.
        {STATIC, [](auto& t) { t.setZoomFocalLength(11, 900); }, INVALID,
         invalid("setZoomFocalLength", 639, "isKeyAt(keyframe)")},
        {STATIC, [](auto& t) { t.setZoomFocalLength(10, 900); }, CONTRACT,
         contract("setZoomFocalLength", 642, ZOOM_TEXT)},
        {STATIC, [](auto& t) { t.setTrackFocalLength(true); }, CONTRACT,
         contract("setTrackFocalLength", 669, "ZOOM_FOCAl_LENGTH mode is required to change this property.")},
        {CAMERA, [](auto& t) { t.recalculateModelForNewFocalLength(1000, 1200, true, 10); }, CONTRACT,
         contract("recalculateModelForNewFocalLength", 692, STATIC_TEXT)},
        {CAMERA, [](auto& t) { t.setRigidity(0.0009f); }, INVALID, invalid("setRigidity", 811, RIGIDITY)},
        {CAMERA, [](auto& t) { t.setRigidity(1000.1f); }, INVALID, invalid("setRigidity", 811, RIGIDITY)},
        {CAMERA, [&](auto& t) { t.setRigidity(nan); }, INVALID, invalid("setRigidity", 811, RIGIDITY)},
        {CAMERA, [&](auto& t) { t.setBlinkingRigidity(nan); }, INVALID, invalid("setBlinkingRigidity", 825, RIGIDITY)},
        {CAMERA, [](auto& t) { t.setNeckMovementRigidity(2000.0f); }, INVALID,
         invalid("setNeckMovementRigidity", 839, RIGIDITY)},
    };
    // Each case gets a fresh clip and tracker, so one case that wrongly succeeds cannot change the
    // state another case starts from.
    for (Case const& c : cases) {
        Clip clip;
        const auto tracker = clip.tracker();
        // Frame 11 lies between the keys and is no keyframe. Calls on 10 or 20 that require a free
        // frame hit existing keys.
        tracker->setKeyframe(10, m);
        tracker->setKeyframe(20, m);
        // The image of the middle vertex under the default projection, an identity view and pose
        // m. It has to land on the face for addPin to succeed.
        const glm::vec2 middle =
            project(clip.camera.defaultProjection, glm::mat4(1.0f), m, meshGeo(112).point(middleVertex(meshGeo(112))));
        ASSERT_TRUE(tracker->addPin(10, middle));
        // The mode is set after the keys and the pin, so it is part of the snapshot taken next.
        tracker->setFocalLengthMode(c.mode);
        const std::string before = tracker->serialize();
        // Only writes made by the refused call itself are recorded from here on.
        clip.store->clearCalls();
        // std::invalid_argument derives from std::logic_error, so it must be caught first. A
        // contract breach reaches the second clause only.
        try {
            c.call(*tracker);
            // Reached only when the call did not throw.
            ADD_FAILURE() << "no failure: " << c.text;
        } catch (std::invalid_argument const& error) {
            EXPECT_EQ(c.kind, INVALID) << c.text;
            EXPECT_EQ(error.what(), c.text);
        } catch (std::logic_error const& error) {
            EXPECT_EQ(c.kind, CONTRACT) << c.text;
            EXPECT_EQ(error.what(), c.text);
        }
        // writesOf keeps the recorded calls that write to the store; a refused call must not have
        // made any.
        EXPECT_TRUE(writesOf(clip.store->calls()).empty()) << c.text;
        EXPECT_EQ(tracker->serialize(), before) << c.text;
    }
}

// A face scaled up until the focal length (1000 px) times its half size leaves the float range cannot be
// centred: refused, and no keyframe made. A scale below that centres.
// Centring multiplies the focal length by the face's size: a camera of a huge focal length takes the
// centred pose of a large face out of float range.
TEST(MienWatchRefusals, CentringBeyondTheFloatRangeIsRefused)
{
    const float size = boxOf(meshGeo(112)).size;
    struct Case {
        float scale;
        float focalLength;
        bool refused;
    };
    // The first case centres at 1000 px. The second picks the focal length so that focal length
    // times scale times size is 1e30, still inside float range. In the third, focal length times
    // scale alone is 3e43, above the float maximum of about 3.4e38.
    const Case cases[] = {{1.0f, 1000.0f, false}, {1e6f, 1e30f / (1e6f * size), false}, {1e6f, 3e37f, true}};
    for (auto const& [scale, focalLength, refused] : cases) {
        Clip clip;
        // Only frame 3 gets this projection, and frame 3 is the frame being centred.
        clip.camera.projections[3] = cameraProjection(focalLength);
        const auto tracker = clip.tracker();
        tracker->setScale(scale);
        try {
            tracker->setCenteredGeoKeyframe(3);
            EXPECT_FALSE(refused) << scale;
            // A centring that goes through must leave a finite model matrix.
            EXPECT_TRUE(wn::detail::isFinite(tracker->modelMat(3))) << scale;
        } catch (std::invalid_argument const& error) {
            EXPECT_TRUE(refused) << scale;
            EXPECT_EQ(error.what(), invalid("setCenteredGeoKeyframe", 530, "the centred model matrix is finite"));
            // A refused centring creates no keyframe.
            EXPECT_FALSE(tracker->isKeyAt(3));
        }
    }
}

// Values exactly at the minimum and maximum are stored unchanged, so both bounds are inclusive.
TEST(MienWatchRefusals, RigiditiesAtTheBoundsAreKept)
{
    Clip clip;
    const auto tracker = clip.tracker();
    tracker->setRigidity(0.001f);
    tracker->setBlinkingRigidity(1000.0f);
    tracker->setNeckMovementRigidity(2.5f);
    EXPECT_EQ(tracker->rigidity(), 0.001f);
    EXPECT_EQ(tracker->blinkingRigidity(), 1000.0f);
    EXPECT_EQ(tracker->neckMovementRigidity(), 2.5f);
}

TEST(MienWatchFocalLength, ModesStartFromTheCameraAtFrameZeroAndZoomForgetsTracking)
{
    Clip clip;
    // Frames 0 and 7 get different focal lengths, so each assertion shows which frame a mode
    // reads.
    clip.camera.projections[0] = cameraProjection(1500.0f);
    clip.camera.projections[7] = cameraProjection(800.0f);
    const auto tracker = clip.tracker();
    EXPECT_EQ(tracker->projectionMat(7), clip.camera.projections[7]);
    // In camera mode the focal length is the [0][0] entry of that frame's projection.
    EXPECT_EQ(tracker->getFocalLength(7), clip.camera.projections[7][0][0]);

    tracker->setFocalLengthMode(STATIC);
    // Static mode starts from frame 0's camera focal length, even when asked about frame 7.
    EXPECT_EQ(tracker->getFocalLength(7), clip.camera.projections[0][0][0]);
    tracker->setFocalLengthMode(ZOOM);
    // Focal length tracking can be switched on only in zoom mode, as the refusal table shows.
    tracker->setTrackFocalLength(true);
    EXPECT_TRUE(tracker->trackFocalLength());
    tracker->setFocalLengthMode(ZOOM);
    // Setting zoom mode again, although already in it, switches tracking back off.
    EXPECT_FALSE(tracker->trackFocalLength());
    EXPECT_EQ(tracker->getFocalLength(7), clip.camera.projections[0][0][0]);

    clip.store->clearCalls();
    // The value 3 names none of the three modes. It is ignored: nothing is written and the mode
    // stays zoom.
    tracker->setFocalLengthMode(static_cast<FocalLengthMode>(3));
    EXPECT_TRUE(writesOf(clip.store->calls()).empty());
    EXPECT_EQ(tracker->focalLengthMode(), ZOOM);

    // 36 mm on a 1920-wide image is 1920 px, stored beside the keyframe.
    tracker->setKeyframe(5, facePose(), 36.0f);
    // The store keeps the converted pixel value, and getFocalLength in zoom mode reads it back for
    // the keyframe.
    EXPECT_EQ(clip.store->zoomFocalLengthAt(5), 1920.0f);
    EXPECT_EQ(tracker->getFocalLength(5), 1920.0f);
}

TEST(MienWatchScale, TheCurrentScaleChangesNothingAndRepositionDoublesEachDistance)
{
    Clip clip;
    // Frame 3 has a camera that is moved, so distances below are measured from each frame's real
    // camera position and not from the origin.
    clip.camera.views[3] = glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, -0.1f, 0.5f));
    const auto tracker = clip.tracker();
    for (int frame = 0; frame < 6; ++frame) {
        tracker->updateModelMatUnchecked(frame, facePose(5.0f * frame, 2.0f + 0.1f * frame));
    }
    clip.store->clearCalls();
    // Setting the scale it already has, through either setter, writes nothing to the store.
    tracker->setScale(1.0f);
    tracker->setScaleWithReposition(1.0f);
    EXPECT_TRUE(writesOf(clip.store->calls()).empty());

    // With reposition, each frame's face keeps its rotation columns, but its distance to that
    // frame's camera doubles.
    tracker->setScaleWithReposition(2.0f);
    EXPECT_EQ(tracker->getScale(), 2.0f);
    for (int frame = 0; frame < 6; ++frame) {
        const glm::mat4 before = facePose(5.0f * frame, 2.0f + 0.1f * frame);
        const glm::mat4 after = tracker->modelMat(frame);
        // The camera position is the translation column of the inverse view matrix.
        const glm::vec3 cameraPosition(glm::inverse(tracker->viewMat(frame))[3]);
        EXPECT_NEAR(glm::length(glm::vec3(after[3]) - cameraPosition),
                    2.0f * glm::length(glm::vec3(before[3]) - cameraPosition), 1e-5f)
            << frame;
        // The first three columns must match exactly; only the translation column may move.
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(after[column], before[column]) << frame;
        }
    }
}

TEST(MienWatchPlanes, AutomaticNearAndFarEncloseTheDeformedFaceOfTheFrame)
{
    Clip clip;
    const auto tracker = clip.tracker();
    // An expression deforms the face at frame 8, and the automatic planes must fit this deformed
    // face.
    tracker->setExpression(8, mw::model::FaceModelArgs(expressionArgs(1), 0));
    tracker->updateModelMatUnchecked(8, facePose(30.0f, 40.0f));
    tracker->setAutomaticFarAndNear(true);
    const glm::mat4 projection = tracker->projectionMat(8);
    EXPECT_NE(projection, clip.camera.defaultProjection);
    // The starting values already lie within [-1, 1], so they cannot fail the bounds checked below
    // on their own.
    float nearest = 1.0f;
    float farthest = -1.0f;
    for (glm::vec3 const& p : tracker->appliedArgsModelVerticesAt(8)) {
        // Each deformed vertex is moved by the frame's model and then its projection; no view
        // matrix is applied.
        const glm::vec4 clipPoint = projection * (tracker->modelMat(8) * glm::vec4(p, 1.0f));
        // The depth after perspective division is z/w. Keeping every vertex within [-1, 1], with
        // 1e-4 slack, means the whole face lies between near and far.
        nearest = std::min(nearest, clipPoint.z / clipPoint.w);
        farthest = std::max(farthest, clipPoint.z / clipPoint.w);
    }
    EXPECT_GE(nearest, -1.0f - 1e-4f);
    EXPECT_LE(farthest, 1.0f + 1e-4f);
    // The box is the frame's deformed face: another expression under the same pose gets other planes.
    tracker->setExpression(20, mw::model::FaceModelArgs(expressionArgs(2), 0));
    // The same pose as frame 8, so only the expression differs between the two frames.
    tracker->updateModelMatUnchecked(20, tracker->modelMat(8));
    EXPECT_NE(tracker->projectionMat(20), projection);
}

TEST(MienWatchReposing, EqualFocalLengthsOrNoTrackedFramesWriteNothing)
{
    Clip clip;
    const auto tracker = clip.tracker();
    tracker->setFocalLengthMode(STATIC);
    clip.store->clearCalls();
    tracker->recalculateModelForNewFocalLength(1000, 1200, true, 0);
    tracker->updateModelMatUnchecked(2, facePose());
    clip.store->clearCalls();
    // Old and new focal lengths are equal while one frame is tracked: this must write nothing.
    tracker->recalculateModelForNewFocalLength(1000, 1000, true, 2);
    EXPECT_TRUE(writesOf(clip.store->calls()).empty());
}

TEST(MienWatchReposing, AFaceReposedForANewFocalLengthStaysWhereItWasDrawn)
{
    Clip clip;
    const auto tracker = clip.tracker();
    tracker->setFocalLengthMode(STATIC);
    // This matches cameraProjection(1000), the projection used below as the state before reposing.
    tracker->setStaticFocalLength(1000.0f);
    for (int frame = 0; frame < 20; ++frame) {
        tracker->updateModelMatUnchecked(frame, facePose(2.0f * frame, 2.5f + 0.05f * frame));
    }
    // The flag leaves frame 7 as it is.
    tracker->recalculateModelForNewFocalLength(1000.0f, 1200.0f, false, 7);
    // With the flag false, frame 7 keeps its pose exactly: facePose(2×7, 2.5 + 0.05×7) is
    // facePose(14, 2.85).
    EXPECT_EQ(tracker->modelMat(7), facePose(14.0f, 2.5f + 0.35f));
    // The new static focal length applies to every frame, frame 0 included.
    EXPECT_EQ(tracker->getFocalLength(0), 1200.0f);

    const glm::mat4 before = cameraProjection(1000.0f);
    const glm::mat4 after = tracker->projectionMat(0);
    for (int frame = 0; frame < 20; ++frame) {
        if (frame == 7) {
            continue;
        }
        const glm::mat4 oldModel = facePose(2.0f * frame, 2.5f + 0.05f * frame);
        double shift = 0.0;
        const std::vector<glm::vec3> vertices = tracker->appliedArgsModelVerticesAt(frame);
        for (glm::vec3 const& v : vertices) {
            // Each vertex is projected under the old focal length and pose, then under the new
            // ones; the mean shift must stay under one pixel.
            const glm::vec2 a = project(before, glm::mat4(1.0f), oldModel, v);
            const glm::vec2 b = project(after, glm::mat4(1.0f), tracker->modelMat(frame), v);
            shift += glm::length(a - b);
        }
        EXPECT_LT(shift / vertices.size(), 1.0) << frame;
        // The pose must actually change, so the small shift comes from reposing and not from
        // leaving the frame alone.
        EXPECT_NE(tracker->modelMat(frame), oldModel) << frame;
    }
}

TEST(MienWatchKeyframes, RemovalsClearResultsAndExpressionKeysAroundKeyframes)
{
    struct Case {
        std::function<void(MienWatchImpl&)> removal;
        std::vector<int> keyframes;
        std::vector<int> trackframes; // of 0..40
        std::vector<std::string> storeWrites;
    };
    // Returns the frames 0..40 outside [from, to], plus any extra frames, sorted.
    auto range = [](int from, int to, std::vector<int> extra = {}) {
        std::vector<int> frames;
        for (int f = 0; f <= 40; ++f) {
            if (f < from || f > to) {
                frames.push_back(f);
            }
        }
        frames.insert(frames.end(), extra.begin(), extra.end());
        std::sort(frames.begin(), frames.end());
        return frames;
    };
    // Keys are at 10 and 30. Removing between at frame 20 clears 11..29 but keeps both keys.
    // Removing between at keyframe 10 drops that key and, with no key before it, clears from the
    // int minimum. Removing in a direction drops the next key that way and clears everything from
    // frame 20 toward the int minimum or maximum, keeping frame 20 itself. The expected store
    // writes show the removed key or frame first, then the cleared ranges.
    const Case cases[] = {
        {[](auto& t) { t.removeTrackBetweenKeyframes(20); },
         {10, 30},
         range(11, 29),
         {"removeTrackData(20)", "removeTrackData(11, 19)", "removeTrackData(21, 29)"}},
        {[](auto& t) { t.removeTrackBetweenKeyframes(10); },
         {30},
         range(0, 29),
         {"removeTrackData(10)", "removeTrackData(-2147483648, 9)", "removeTrackData(11, 29)"}},
        {[](auto& t) { t.removeTrackInDirection(20, true); },
         {10},
         range(21, 40),
         {"removeTrackData(30)", "removeTrackData(21, 2147483647)"}},
        {[](auto& t) { t.removeTrackInDirection(20, false); },
         {30},
         range(0, 19),
         {"removeTrackData(10)", "removeTrackData(-2147483648, 19)"}},
    };
    for (Case const& c : cases) {
        Clip clip;
        const auto tracker = clip.tracker();
        // Every frame from 0 to 40 is tracked and gets an expression key, cycling through three
        // expressions.
        for (int f = 0; f <= 40; ++f) {
            tracker->updateModelMatUnchecked(f, facePose());
            tracker->setExpression(f, mw::model::FaceModelArgs(expressionArgs(f % 3), 0));
        }
        tracker->setKeyframe(10, facePose());
        tracker->setKeyframe(30, facePose());
        clip.store->clearCalls();
        c.removal(*tracker);
        EXPECT_EQ(tracker->keyframes(), c.keyframes);
        EXPECT_EQ(tracker->trackframes(), c.trackframes);
        EXPECT_EQ(writesOf(clip.store->calls()), c.storeWrites);
        std::vector<int> keyed;
        // Expression keys are stored by time as doubles. After any removal they must sit on
        // exactly the remaining track frames.
        for (auto const& [time, args] : tracker->faceGeoProcessor().args().keys()) {
            keyed.push_back(static_cast<int>(time));
        }
        EXPECT_EQ(keyed, c.trackframes);
    }
}

TEST(MienWatchKeyframes, RemovingEverythingKeepsThePins)
{
    Clip clip;
    const auto tracker = clip.tracker();
    tracker->setKeyframe(3, facePose());
    const glm::vec2 middle = project(clip.camera.defaultProjection, glm::mat4(1.0f), facePose(),
                                     meshGeo(112).point(middleVertex(meshGeo(112))));
    ASSERT_TRUE(tracker->addPin(3, middle));
    tracker->setExpression(3, mw::model::FaceModelArgs(expressionArgs(1), 0));
    // The pin added on frame 3 must survive the removal of all track data and keyframes.
    tracker->removeAllTrackDataAndKeyframes();
    EXPECT_EQ(tracker->keyframesCount(), 0u);
    EXPECT_TRUE(tracker->trackframes().empty());
    EXPECT_TRUE(tracker->faceGeoProcessor().args().keys().empty());
    EXPECT_EQ(tracker->pinsCount(), 1u);
}

class MienWatchPins : public testing::Test {
protected:
    // Members are built in declaration order, and clip is declared before tracker, so it exists
    // when clip.tracker() runs here.
    MienWatchPins() : tracker(clip.tracker()) {}

    // A hundredth of a pixel off the vertex, so that the ray meets the inside of one of its triangles.
    glm::vec2 imageOfVertex(int frame, std::uint32_t v) const
    {
        // Uses the frame's current projection, view, model and deformed geometry, so the point
        // stays valid after expressions or poses change.
        return glm::vec2(0.01f, 0.007f) +
            project(tracker->projectionMat(frame), tracker->viewMat(frame), tracker->modelMat(frame),
                    tracker->appliedArgsModelGeoAt(frame).point(v));
    }

    Clip clip;
    std::unique_ptr<MienWatchImpl> tracker;
};

TEST_F(MienWatchPins, APinOffTheFaceChangesNothingAndOnAFrameKeysItWithTheShownPose)
{
    tracker->updateModelMatUnchecked(6, facePose());
    clip.store->clearCalls();
    // (5000, 5000) misses the face: no pin is made, no keyframe is set and nothing is written.
    EXPECT_FALSE(tracker->addPin(6, glm::vec2(5000.0f, 5000.0f)));
    EXPECT_TRUE(writesOf(clip.store->calls()).empty());
    EXPECT_EQ(tracker->keyframesCount(), 0u);
    EXPECT_EQ(tracker->pinsCount(), 0u);

    const std::uint32_t v = middleVertex(tracker->appliedArgsModelGeoAt(6));
    // Frame 6 is tracked but is no keyframe. Adding a pin there makes it a keyframe with the pose
    // it already showed, plus an expression key at 6.0.
    const std::optional<wn::Pin> pin = tracker->addPin(6, imageOfVertex(6, v));
    ASSERT_TRUE(pin);
    EXPECT_EQ(tracker->keyframes(), std::vector<int>{6});
    EXPECT_EQ(tracker->modelMat(6), facePose());
    EXPECT_EQ(tracker->faceGeoProcessor().args().keys().count(6.0), 1u);
    EXPECT_EQ(tracker->pins(6).size(), 1u);
}

TEST_F(MienWatchPins, SpringingBackFollowsTheFaceAndFixatingHoldsThePositions)
{
    tracker->setKeyframe(2, facePose());
    const std::uint32_t v = middleVertex(tracker->appliedArgsModelGeoAt(2));
    // The pin is placed 3 px right and 2 px up, off the vertex's image.
    ASSERT_TRUE(tracker->addPin(2, imageOfVertex(2, v) + glm::vec2(3.0f, -2.0f)));
    // Springing back moves the pin's image position onto the projection of its surface point, to
    // within 1e-3 px.
    tracker->springPinsBack(2);
    const wn::ProjectedPin sprung = tracker->projectedPins(2).at(0);
    EXPECT_LT(glm::length(tracker->pin(2, 0)->imgPos() - sprung.surfacePoint()), 1e-3f);

    // Fixating keeps the current image positions. After the face turns by 25, the pin stays put
    // while its surface point moves more than 1 px away.
    tracker->fixatePins(2);
    const glm::vec2 fixed = tracker->pin(2, 0)->imgPos();
    // The checked updateModelMat requires a keyframe, and frame 2 is one.
    tracker->updateModelMat(2, facePose(25.0f));
    EXPECT_EQ(tracker->pin(2, 0)->imgPos(), fixed);
    EXPECT_GT(glm::length(tracker->projectedPins(2).at(0).surfacePoint() - fixed), 1.0f);
}

TEST_F(MienWatchPins, PinsTheFrameGeometryDoesNotHaveAreLeftOut)
{
    tracker->setKeyframe(2, facePose());
    const wn::geo::Geo& geo = tracker->appliedArgsModelGeoAt(2);
    const std::uint32_t v = middleVertex(geo);
    ASSERT_TRUE(tracker->addPin(2, imageOfVertex(2, v)));
    // The pin's first point id is above 285, the point count of the smaller mesh swapped in below.
    ASSERT_GT(tracker->pin(2, 0)->surfacePoint().pointIds.x, 285u);
    // Without expression keys the input picks the version: a smaller mesh of the same face, whose
    // points end before the pin's.
    tracker->removeAllTrackDataAndKeyframes();
    // Frame 2 is tracked again, but it is no keyframe and has no expression key.
    tracker->updateModelMatUnchecked(2, facePose());
    clip.geo.setGeo(meshGeo(113), 2);
    ASSERT_EQ(tracker->appliedArgsModelGeoAt(2).pointsCount(), 285u);
    // Looking up a pin whose points lie past the frame's mesh gives nothing rather than failing;
    // so does index 1, which never existed.
    EXPECT_FALSE(tracker->pin(2, 0));
    EXPECT_FALSE(tracker->pin(2, 1));
    EXPECT_TRUE(tracker->pins(2).empty());
    EXPECT_TRUE(tracker->projectedPins(2).empty());
}

TEST_F(MienWatchPins, SurfacePointsOfAVertexGiveItsPositionAndPlacements)
{
    tracker->setExpression(4, mw::model::FaceModelArgs(expressionArgs(2), 0));
    const glm::mat4 model = facePose(20.0f);
    tracker->setKeyframe(4, model);
    wn::geo::Geo const& geo = tracker->appliedArgsModelGeoAt(4);
    const std::uint32_t v = middleVertex(geo);
    // The ray goes through the image point just off vertex v on keyframe 4, which has the
    // expression applied.
    const std::optional<wn::geo::SurfacePoint> sp = tracker->getSurfacePoint(4, imageOfVertex(4, v));
    ASSERT_TRUE(sp);
    float weightOfV = 0.0f;
    // The barycentric weights on v are summed over all three corners. Since the point is a
    // hundredth of a pixel off, the sum must be close to 1.
    for (int i = 0; i < 3; ++i) {
        if (sp->pointIds[i] == v) {
            weightOfV += sp->bar[i];
        }
    }
    EXPECT_NEAR(weightOfV, 1.0f, 5e-3f);
    // A hundredth of a pixel away from the vertex.
    const float near = boxOf(geo).size * 1e-4f;

    // The world position of v under the keyframe's model.
    const glm::vec3 world(model * glm::vec4(geo.point(v), 1.0f));
    const std::optional<glm::vec3> point = tracker->getPointFromSurface(4, *sp);
    ASSERT_TRUE(point);
    EXPECT_LT(glm::length(*point - world), near);

    // The model-oriented frame keeps the model's rotation columns and places its translation at
    // the surface point.
    const std::optional<glm::mat4> modelOriented = tracker->getModelOrientedPointFromSurface(4, *sp);
    ASSERT_TRUE(modelOriented);
    for (int column = 0; column < 3; ++column) {
        EXPECT_LT(glm::length((*modelOriented)[column] - model[column]), 1e-5f);
    }
    EXPECT_LT(glm::length(glm::vec3((*modelOriented)[3]) - world), near);

    // The normal-based frame is also placed at the surface point, and its third axis lies along
    // the triangle normal.
    const std::optional<glm::mat4> normalBased = tracker->getNormalBaseOrientedPointFromSurface(4, *sp);
    ASSERT_TRUE(normalBased);
    // The third axis is the normal of the hit triangle, turned by the model.
    const glm::vec3 a = geo.point(sp->pointIds.x);
    const glm::vec3 b = geo.point(sp->pointIds.y);
    const glm::vec3 c = geo.point(sp->pointIds.z);
    // The cross product of two edges, turned by the model's upper 3x3. Comparing the absolute dot
    // product with 1 accepts either sign, so the triangle's winding does not matter.
    const glm::vec3 normal = glm::normalize(glm::mat3(model) * glm::cross(b - a, c - a));
    EXPECT_NEAR(std::abs(glm::dot(glm::normalize(glm::vec3((*normalBased)[2])), normal)), 1.0f, 1e-4f);
    EXPECT_LT(glm::length(glm::vec3((*normalBased)[3]) - world), near);

    // All three point ids equal pointsCount, one past the last point, so each of the three lookups
    // must return nothing.
    const wn::geo::SurfacePoint beyond{glm::vec3(1.0f, 0.0f, 0.0f), glm::uvec3(geo.pointsCount())};
    EXPECT_FALSE(tracker->getPointFromSurface(4, beyond));
    EXPECT_FALSE(tracker->getModelOrientedPointFromSurface(4, beyond));
    EXPECT_FALSE(tracker->getNormalBaseOrientedPointFromSurface(4, beyond));
}

TEST_F(MienWatchPins, IndicesPastTheEndAnswerNoneOrFail)
{
    tracker->setKeyframe(2, facePose());
    // With no pins, index 0 is past the end: pin() returns nothing, while removePin throws
    // invalid_argument.
    EXPECT_FALSE(tracker->pin(2, 0));
    EXPECT_THROW(tracker->removePin(0), std::invalid_argument);
}

} // namespace
