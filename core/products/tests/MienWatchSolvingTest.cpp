// Solving a keyframe of the face tracker for its pins: pins placed at the true image positions of
// points of a face with a known pose and expression, then the keyframe moved off and solved again; the
// rigid fit of too few pins, focal lengths, the patch refinement and the records handed to the solver.
#include "MienWatchFixture.h"
#include "MienWatchStateEdits.h"

#include "face_testing/Thrown.h"
#include "wn/detail/SolvedPose.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <latch>
#include <limits>
#include <memory>
#include <thread>
#include <utility>

namespace {

using namespace mienwatchtest;
using wn::FocalLengthMode;
using wn::detail::MienWatchImpl;

constexpr int KEY = 5;

float rotationDegrees(glm::mat4 const& a, glm::mat4 const& b)
{
    const glm::mat3 r = glm::transpose(glm::mat3(a)) * glm::mat3(b);
    const float cosine = std::clamp((r[0][0] + r[1][1] + r[2][2] - 1.0f) / 2.0f, -1.0f, 1.0f);
    return glm::degrees(std::acos(cosine));
}

// The largest distance between a pin's image position and where its surface point is seen now.
float largestPinResidual(MienWatchImpl const& tracker, int frame)
{
    float largest = 0.0f;
    for (wn::ProjectedPin const& pin : tracker.projectedPins(frame)) {
        if (pin.enabled()) {
            largest = std::max(largest, glm::length(pin.imgPos() - pin.surfacePoint()));
        }
    }
    return largest;
}

// The middle of the face nearest to `target` in x and y: a point well inside the surface.
glm::vec3 faceCentreNear(wn::geo::Geo const& geo, glm::vec3 const& target)
{
    glm::vec3 best(0.0f);
    float bestDistance = std::numeric_limits<float>::infinity();
    for (std::size_t f = 0; f < geo.facesCount(); ++f) {
        glm::vec3 centre(0.0f);
        auto const corners = geo.mesh(0).face(f);
        for (std::uint32_t p : corners) {
            centre += geo.point(p);
        }
        centre /= float(corners.size());
        const float distance = glm::length(glm::vec2(centre - target));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = centre;
        }
    }
    return best;
}

// A keyframe showing the face of mesh 112 with expression variant 1 at a known pose, pins at the true
// positions of `pinCount` vertices spread over it, then the pose turned 5 degrees off and the expression
// reset, for a solve to find them again.
struct PinnedKeyframe : Clip {
    // A store of the test's own takes the place of the clip's.
    explicit PinnedKeyframe(std::size_t pinCount, boost::filesystem::path const& folder = faceData().folder,
                            std::shared_ptr<enginetest::RecordingResultsStorage> ownStore = nullptr)
        : Clip(folder)
    {
        if (ownStore) {
            store = std::move(ownStore);
        }
        tracker = Clip::tracker();
        trueArgs = mw::model::FaceModelArgs(expressionArgs(1), patchCount());
        tracker->setExpression(KEY, trueArgs);
        tracker->setKeyframe(KEY, truePose);
        trueFace = tracker->appliedArgsModelGeoAt(KEY);
        const GeoBox box = boxOf(trueFace);
        for (std::size_t i = 0; i < pinCount; ++i) {
            // Points on a spiral over the middle of the face.
            const float angle = 2.4f * float(i);
            const float radius = 0.08f + 0.02f * float(i);
            const glm::vec3 target = box.middle + box.size * radius * glm::vec3(std::cos(angle), std::sin(angle), 0.0f);
            const glm::vec3 point = faceCentreNear(trueFace, target);
            const glm::vec2 at = project(camera.defaultProjection, glm::mat4(1.0f), truePose, point);
            EXPECT_TRUE(tracker->addPin(KEY, at)) << i;
        }
        moveOff();
    }

    void moveOff()
    {
        tracker->updateModelMat(KEY, offPose);
        tracker->setExpression(KEY, zeroArgs());
    }

    mw::model::FaceModelArgs zeroArgs() const
    {
        return mw::model::FaceModelArgs::zero(trueArgs.globalArgsCount(), patchCount());
    }

    std::uint64_t patchCount() const { return tracker->faceModel().expressionPatchModel().argsCount(); }

    // Mean distance of the keyframe's deformed face from the true one, in model units.
    float meanVertexError()
    {
        wn::geo::Geo const& face = tracker->appliedArgsModelGeoAt(KEY);
        double sum = 0.0;
        for (std::uint32_t v = 0; v < face.pointsCount(); ++v) {
            sum += glm::length(face.point(v) - trueFace.point(v));
        }
        return float(sum / face.pointsCount());
    }

    std::unique_ptr<MienWatchImpl> tracker;
    mw::model::FaceModelArgs trueArgs;
    glm::mat4 truePose = facePose(10.0f);
    glm::mat4 offPose = facePose(15.0f);
    wn::geo::Geo trueFace;
};

TEST(MienWatchSolving, TenPinsBringBackThePoseAndTheExpressionOfTheKeyframe)
{
    PinnedKeyframe key(10);
    const float startError = key.meanVertexError();
    key.tracker->solveForCurrentPins(KEY, false);
    EXPECT_LT(rotationDegrees(key.tracker->modelMat(KEY), key.truePose), 1.0f);
    EXPECT_LT(largestPinResidual(*key.tracker, KEY), 0.5f);
    EXPECT_LT(key.meanVertexError(), 0.25f * startError);
    EXPECT_EQ(key.tracker->keyframes(), std::vector<int>{KEY});
}

TEST(MienWatchSolving, TooFewPinsForTheFaceSolveFitThePoseAloneAndKeepTheExpression)
{
    PinnedKeyframe key(3);
    // The expression is the true one: a rigid fit can then find the pose.
    key.tracker->setExpression(KEY, key.trueArgs);
    key.tracker->solveForCurrentPins(KEY, false);
    EXPECT_EQ(key.tracker->expression(KEY).toVector(), key.trueArgs.toVector());
    EXPECT_LT(rotationDegrees(key.tracker->modelMat(KEY), key.truePose), 0.5f);
    EXPECT_LT(largestPinResidual(*key.tracker, KEY), 0.5f);
}

TEST(MienWatchSolving, DisabledPinsTakeNoPartInTheFaceSolveNorInTheRigidFit)
{
    for (std::size_t enabled : {4u, 3u}) {
        // The same pins with and without a fifth, disabled one that sits far off its point.
        PinnedKeyframe withDisabled(enabled + 1);
        withDisabled.tracker->movePin(KEY, enabled, glm::vec2(300.0f, 200.0f));
        withDisabled.tracker->pinEnable(KEY, enabled, false);
        PinnedKeyframe plain(enabled);
        EXPECT_EQ(withDisabled.tracker->loadMatchings(KEY).matchings.size(), enabled);

        withDisabled.tracker->solveForCurrentPins(KEY, false);
        plain.tracker->solveForCurrentPins(KEY, false);
        EXPECT_EQ(withDisabled.tracker->modelMat(KEY), plain.tracker->modelMat(KEY)) << enabled;
        EXPECT_EQ(withDisabled.tracker->expression(KEY).toVector(), plain.tracker->expression(KEY).toVector());
        // Four pins reach the face solver, which moves the expression; three only the pose.
        EXPECT_EQ(plain.tracker->expression(KEY).toVector() != plain.zeroArgs().toVector(), enabled == 4u);
    }
}

TEST(MienWatchSolving, FixedDegreesOfFreedomLowerThePinsTheFaceSolveNeeds)
{
    // Four fixed degrees leave 7 - 4 = 3 pins needed: three pins get a face solve.
    PinnedKeyframe key(3);
    applyStateEdits(*key.tracker, {.fixedDofs = {true, true, true, true, false, false}});
    key.moveOff();
    key.tracker->updateModelMat(KEY, key.truePose);
    key.tracker->solveForCurrentPins(KEY, false);
    EXPECT_NE(key.tracker->expression(KEY).toVector(), key.zeroArgs().toVector());
    // The fixed rotation and x translation stay where they were.
    const glm::mat4 solved = key.tracker->modelMat(KEY);
    EXPECT_LT(rotationDegrees(solved, key.truePose), 1e-3f);
    EXPECT_NEAR(solved[3][0], key.truePose[3][0], 1e-4f);
}

TEST(MienWatchSolving, EstimatingTheFocalLengthStoresItForTheKeyframeInZoomModeAndForTheClipInStaticMode)
{
    for (FocalLengthMode mode : {FocalLengthMode::ZOOM_FOCAL_LENGTH, FocalLengthMode::STATIC_FOCAL_LENGTH}) {
        // Pins placed through a camera of 1000 px, solved from a wrong 800 px.
        PinnedKeyframe key(10);
        key.tracker->setFocalLengthMode(mode);
        if (mode == FocalLengthMode::ZOOM_FOCAL_LENGTH) {
            key.tracker->setZoomFocalLength(KEY, 800.0f);
        } else {
            key.tracker->setStaticFocalLength(800.0f);
        }
        ASSERT_NEAR(key.tracker->getFocalLength(KEY), 800.0f, 1e-3f);
        key.store->clearCalls();
        key.tracker->solveForCurrentPins(KEY, true);
        EXPECT_NEAR(key.tracker->getFocalLength(KEY), 1000.0f, 100.0f);
        EXPECT_LT(largestPinResidual(*key.tracker, KEY), 0.5f);
        const auto writes = writesOf(key.store->calls());
        const std::string kind =
            mode == FocalLengthMode::ZOOM_FOCAL_LENGTH ? "setZoomFocalLengthAt(5, " : "setStaticFocalLength(";
        EXPECT_TRUE(std::any_of(writes.begin(), writes.end(), [&](std::string const& call) {
            return call.rfind(kind, 0) == 0;
        })) << kind;
        if (mode == FocalLengthMode::ZOOM_FOCAL_LENGTH) {
            EXPECT_EQ(key.tracker->getFocalLength(KEY + 20), key.tracker->getFocalLength(KEY)); // held to later frames
        }
    }
}

TEST(MienWatchSolving, RefusalsNameTheFailedConditionAndChangeNothing)
{
    PinnedKeyframe key(10);
    const glm::mat4 before = key.tracker->modelMat(KEY);
    key.store->clearCalls();
    EXPECT_EQ(face_testing::thrownMessage<std::invalid_argument>([&] { key.tracker->solveForCurrentPins(6, false); }),
              "Invalid arguments in function \"solveForCurrentPins\" in line 939. (isKeyAt(currentFrame)) is false");
    EXPECT_EQ(face_testing::thrownMessage<std::invalid_argument>([&] { key.tracker->solveForCurrentPins(KEY, true); }),
              "Invalid arguments in function \"solveForCurrentPins\" in line 940. (!estimateFocalLength || "
              "focalLengthMode() != FocalLengthMode::CAMERA_FOCAL_LENGTH) is false");
    EXPECT_TRUE(writesOf(key.store->calls()).empty());
    EXPECT_EQ(key.tracker->modelMat(KEY), before);
    EXPECT_EQ(key.tracker->expression(KEY).toVector(), key.zeroArgs().toVector());
}

TEST(MienWatchSolving, WithoutThePatchModelTheSolvedExpressionHasZeroPatchArguments)
{
    PinnedKeyframe key(10);
    mw::model::FaceModelArgs start = key.zeroArgs();
    std::fill(start.globalEnd(), start.globalEnd() + std::ptrdiff_t(key.patchCount()), 0.3);
    key.tracker->setExpression(KEY, start);
    key.tracker->solveForCurrentPins(KEY, false);
    const mw::model::FaceModelArgs solved = key.tracker->expression(KEY);
    ASSERT_EQ(solved.patchArgsCount(), key.patchCount());
    for (double value : solved.patch()) {
        EXPECT_EQ(value, 0.0);
    }
}

// A keyframe solved from 5 degrees off with the patch model on, over a version with expression patches.
std::unique_ptr<PinnedKeyframe> patchedKeyframe(std::size_t pinCount, bool usePatchModel = true,
                                                std::shared_ptr<enginetest::RecordingResultsStorage> store = nullptr)
{
    auto key = std::make_unique<PinnedKeyframe>(pinCount, expressionPatchesFolder(), std::move(store));
    applyStateEdits(*key->tracker, {.usePatchModel = usePatchModel});
    key->moveOff();
    return key;
}

// The refinement pulls each pin's surface point onto the pin's ray as seen from the solved pose: rays of
// the pose the keyframe had before the solve, 5 degrees off, would pull the face away from the pins.
TEST(MienWatchSolving, ThePatchRefinementMeetsThePinRaysOfTheSolvedPose)
{
    const auto withPatches = patchedKeyframe(10);
    const auto without = patchedKeyframe(10, false);
    ASSERT_GT(withPatches->patchCount(), 0u);
    withPatches->tracker->solveForCurrentPins(KEY, false);
    without->tracker->solveForCurrentPins(KEY, false);

    // The same face solve, then patch arguments that move the face onto the pins.
    EXPECT_EQ(withPatches->tracker->modelMat(KEY), without->tracker->modelMat(KEY));
    const mw::model::FaceModelArgs refined = withPatches->tracker->expression(KEY);
    EXPECT_TRUE(std::any_of(refined.patch().begin(), refined.patch().end(), [](double v) { return v != 0.0; }));
    const float solvedResidual = largestPinResidual(*without->tracker, KEY);
    const float refinedResidual = largestPinResidual(*withPatches->tracker, KEY);
    EXPECT_LT(refinedResidual, std::max(0.5f * solvedResidual, 0.05f)) << solvedResidual;
}

// Trackers of one version and folder share its patch models and their solver cache. Solves on two threads
// at once give what they give one after the other (the thread sanitizer build watches the cache).
TEST(MienWatchSolving, TwoTrackersSolvingAtOnceGetTheirResultsOfOneAfterTheOther)
{
    constexpr int ROUNDS = 4;
    const auto solveRounds = [](PinnedKeyframe& key) {
        for (int round = 0; round < ROUNDS; ++round) {
            key.moveOff();
            key.tracker->solveForCurrentPins(KEY, false);
        }
    };
    const auto firstAlone = patchedKeyframe(10);
    const auto secondAlone = patchedKeyframe(12);
    solveRounds(*firstAlone);
    solveRounds(*secondAlone);

    const auto first = patchedKeyframe(10);
    const auto second = patchedKeyframe(12);
    std::latch start(2);
    std::thread other([&] {
        start.arrive_and_wait();
        solveRounds(*second);
    });
    start.arrive_and_wait();
    solveRounds(*first);
    other.join();

    for (auto const& [together, alone] : {std::pair{first.get(), firstAlone.get()}, {second.get(), secondAlone.get()}}) {
        EXPECT_EQ(together->tracker->modelMat(KEY), alone->tracker->modelMat(KEY));
        EXPECT_EQ(together->tracker->expression(KEY).toVector(), alone->tracker->expression(KEY).toVector());
    }
}

// A host's store that cannot answer a model matrix once after each one written to it, while failing.
class FailingStore : public enginetest::RecordingResultsStorage {
public:
    void setModelMatAt(int frame, glm::mat4 const& model) override
    {
        RecordingResultsStorage::setModelMatAt(frame, model);
        armed = failing;
    }
    glm::mat4 modelMatAt(int frame) const override
    {
        if (std::exchange(armed, false)) {
            throw std::runtime_error("the host's store cannot answer");
        }
        return RecordingResultsStorage::modelMatAt(frame);
    }

    bool failing = false;
    mutable bool armed = false;
};

// A solve writes the keyframe's focal length, expression and pose as it goes; one that fails on the way,
// or whose pose would not be finite, changes none of them.
TEST(MienWatchSolving, AFailedSolveChangesNothing)
{
    struct Case {
        bool patches;
        FocalLengthMode mode;
        bool hugeFocalLength; // else the store fails
        std::string message;
    };
    const std::string storeFails = "the host's store cannot answer";
    const Case cases[] = {
        {false, FocalLengthMode::CAMERA_FOCAL_LENGTH, false, storeFails},
        {true, FocalLengthMode::CAMERA_FOCAL_LENGTH, false, storeFails},
        {true, FocalLengthMode::STATIC_FOCAL_LENGTH, false, storeFails},
        {true, FocalLengthMode::ZOOM_FOCAL_LENGTH, false, storeFails},
        {false, FocalLengthMode::CAMERA_FOCAL_LENGTH, true,
         "Invalid arguments in function \"solveForCurrentPins\" in line 939. (the solved model matrix is finite and "
         "the expressions lie within what a project state holds) is false"},
        {true, FocalLengthMode::CAMERA_FOCAL_LENGTH, true,
         "a patch model pin is not finite or lies beyond the face's coordinates"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.patches) + " " + std::to_string(int(c.mode)) + " " + c.message);
        const auto store = std::make_shared<FailingStore>();
        const auto key = patchedKeyframe(10, c.patches, store);
        key->tracker->setFocalLengthMode(c.mode);
        const bool estimate = c.mode != FocalLengthMode::CAMERA_FOCAL_LENGTH;
        if (c.mode == FocalLengthMode::ZOOM_FOCAL_LENGTH) {
            key->tracker->setZoomFocalLength(KEY, 800.0f);
        } else if (c.mode == FocalLengthMode::STATIC_FOCAL_LENGTH) {
            key->tracker->setStaticFocalLength(800.0f);
        }
        const std::string before = key->tracker->serialize();
        const glm::mat4 pose = key->tracker->modelMat(KEY);
        const float focalLength = key->tracker->getFocalLength(KEY);
        if (c.hugeFocalLength) {
            key->camera.projections[KEY] = cameraProjection(std::numeric_limits<float>::max());
        } else {
            store->failing = true;
        }
        EXPECT_EQ(
            face_testing::thrownMessage<std::exception>([&] { key->tracker->solveForCurrentPins(KEY, estimate); }),
            c.message);
        store->failing = false;
        store->armed = false;
        key->camera.projections.erase(KEY);
        EXPECT_EQ(key->tracker->serialize(), before);
        EXPECT_EQ(key->tracker->modelMat(KEY), pose);
        EXPECT_EQ(key->tracker->getFocalLength(KEY), focalLength);
        EXPECT_EQ(key->tracker->expression(KEY).toVector(), key->zeroArgs().toVector());
    }
}

TEST(MienWatchSolving, TheKeyframeRecordHoldsTheEnabledPinsThePoseAndTheLargerImageSide)
{
    PinnedKeyframe key(6);
    key.tracker->pinEnable(KEY, 2, false);
    key.camera.size = {1080, 1920};
    const mw::solver::KeyFrameMatchings record = key.tracker->loadMatchings(KEY);
    ASSERT_EQ(record.matchings.size(), 5u);
    const std::vector<wn::Pin> pins = key.tracker->pins(KEY);
    EXPECT_EQ(record.matchings[2].imagePoint, pins[3].imgPos());
    EXPECT_EQ(record.matchings[2].surfacePoint, pins[3].surfacePoint());
    EXPECT_EQ(record.mvp.model, key.offPose);
    EXPECT_EQ(record.mvp.projection, key.tracker->projectionMat(KEY));
    EXPECT_EQ(record.focalLengthNormCoef, 1920.0f);
    EXPECT_FALSE(record.focalLengthFixed);
    // The initial pose gives the model matrix back.
    const glm::mat4 again = wn::detail::poseToModelMat(record.initialRotation, record.initialTranslation);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(again[c][r], key.offPose[c][r], 1e-4f * (1.0f + std::abs(key.offPose[c][r])));
        }
    }
}

TEST(MienWatchSolving, TheModelInfoSolvesTheExpressionModelWithTheStoredRigidities)
{
    PinnedKeyframe key(4);
    for (bool patches : {false, true}) {
        applyStateEdits(
            *key.tracker,
            {.usePatchModel = patches, .rigidity = 700.0f, .blinkingRigidity = 0.002f, .neckMovementRigidity = 0.5f});
        key.tracker->setExpression(KEY, key.trueArgs);
        key.tracker->setNeckMovementLocked(true);
        const mw::solver::FaceModelInfo info = key.tracker->makeModelInfo(KEY);
        mw::FaceModel const& face = key.tracker->faceModel();
        EXPECT_EQ(&info.model.get(), &face.emotionsMods().model);
        EXPECT_EQ(&info.options.get(), &face.emotionsMods().options);
        EXPECT_EQ(info.rigidity.rigidity, 700.0f);
        EXPECT_EQ(info.rigidity.blinkingRigidity, 0.002f);
        EXPECT_EQ(info.rigidity.neckMovementRigidity, 0.5f);
        EXPECT_FALSE(info.rigidity.expressionsRigidity);
        EXPECT_FALSE(info.blinkingLocked);
        EXPECT_TRUE(info.neckMovementLocked);
        EXPECT_EQ(info.args.globalArgsCount(), key.trueArgs.globalArgsCount());
        EXPECT_EQ(info.patchModel, patches ? &face.expressionPatchModel() : nullptr);
        EXPECT_EQ(info.expressionModel, nullptr);
        EXPECT_TRUE(info.keyFrameArgs.empty());
    }
}

TEST(MienWatchSolving, AResultWritesItsExpressionThenItsFirstPose)
{
    PinnedKeyframe key(4);
    mw::solver::SolverResult result;
    result.poses = {{glm::vec3(0.0f), glm::vec3(1.0f, 2.0f, 3.0f)}, {glm::vec3(0.5f), glm::vec3(9.0f)}};
    result.modelArgs = expressionArgs(2);
    key.tracker->processSolverResult(result, KEY);
    glm::mat4 expected(1.0f);
    expected[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    EXPECT_EQ(key.tracker->modelMat(KEY), expected);
    const mw::model::FaceModelArgs written = key.tracker->expression(KEY);
    EXPECT_EQ(std::vector<double>(written.global().begin(), written.global().end()), expressionArgs(2));
    EXPECT_EQ(written.patchArgsCount(), key.patchCount());
    EXPECT_TRUE(std::all_of(written.patch().begin(), written.patch().end(), [](double v) { return v == 0.0; }));
}

} // namespace
