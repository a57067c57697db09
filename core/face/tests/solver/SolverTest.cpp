// The face solver: ground truth on the synthetic face (identity and expressions from three keyframes,
// static and varying focal lengths, noisy pins), its run schedule, locks, bounds, degree-of-freedom flags,
// refused inputs, and the two small functions beside it.
#include "mw/solver/Solver.h"

#include "FaceScenes.h"
#include "lm/RobustLosses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace mw::solver {
namespace {

using namespace testing;

// A small weight used for each of the four rigidities.
constexpr float RIGIDITY = 1e-3f;

// Three keyframes turned -20°, 0° and 20°, 60 pins each, with their own expressions.
class ThreeKeyFrames : public ::testing::Test {
protected:
    // Keyframe k has first angle 3k − 2° (−2, 1, 4), the listed yaw, third angle 1 − k° (1, 0,
    // −1), and moves from x = −1 to 2 and from depth −DISTANCE to −DISTANCE − 4.
    ThreeKeyFrames() : identity(face.knownIdentityArgs())
    {
        const double yaws[] = {-20.0, 0.0, 20.0};
        for (unsigned k = 0; k < 3; ++k) {
            SceneKeyFrame truth;
            truth.truth.angles = {radians(3.0 * k - 2.0), radians(yaws[k]), radians(1.0 - k)};
            truth.truth.translation = {1.5 * k - 1.0, 0.5 * k, -DISTANCE - 2.0 * k};
            truth.expression = face.knownExpressionArgs(k);
            truths.push_back(truth);
        }
    }

    // Every keyframe is pinned with its own truth focal length, a per-keyframe value 10 + k and a
    // start pose 5° and 0.05 away from the truth; startFocalLength is where the solver begins,
    // which may differ from the truth.
    std::vector<KeyFrameMatchings> keyFrames(std::vector<float> const& truthFocalLengths, float startFocalLength) const
    {
        std::vector<KeyFrameMatchings> result;
        for (std::size_t k = 0; k < truths.size(); ++k) {
            SceneKeyFrame truth = truths[k];
            truth.focalLength = truthFocalLengths[k];
            result.push_back(pinnedKeyFrame(face, truth, identity, 60, 10 + static_cast<unsigned>(k),
                                            offsetPose(truth.truth, radians(5.0), 0.05), startFocalLength));
        }
        return result;
    }

    // Identity and all three expression sets start at zero; three keyframe argument sets mean
    // every solve here needs exactly three keyframes.
    FaceModelInfo startingDescription() const
    {
        const std::vector<model::FaceModelArgs> keyFrameArgs(3, model::FaceModelArgs::zero(4, 0));
        return FaceModelInfo(face.identityModel(), RigidityConfig(RIGIDITY, RIGIDITY, RIGIDITY, RIGIDITY), false, false,
                             model::FaceModelArgs::zero(identity.size(), 0), face.identityOptions(), nullptr,
                             &face.expressionModel(), keyFrameArgs, &face.expressionOptions());
    }

    // Pins, arguments, rotations and translations of a result against the truth.
    void expectTruth(SolverResult const& result, std::vector<KeyFrameMatchings> const& keyFrames,
                     std::vector<float> const& focalLengths, double pinTolerance, double argumentTolerance) const
    {
        for (std::size_t i = 0; i < identity.size(); ++i) {
            EXPECT_NEAR(result.modelArgs[i], identity[i], argumentTolerance) << "identity argument " << i;
        }
        ASSERT_EQ(result.poses.size(), truths.size());
        for (std::size_t k = 0; k < truths.size(); ++k) {
            SCOPED_TRACE("keyframe " + std::to_string(k));
            for (std::size_t i = 0; i < truths[k].expression.size(); ++i) {
                EXPECT_NEAR(result.keyFrameArgs[k][i], truths[k].expression[i], argumentTolerance)
                    << "expression argument " << i;
            }
            // Each pose pairs rotation angles (first) with translation (second).
            const Pose solved{glm::dvec3(result.poses[k].first), glm::dvec3(result.poses[k].second)};
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(degrees(solved.angles[a]), degrees(truths[k].truth.angles[a]), 0.1) << "angle " << a;
            }
            // The translation may miss the truth by at most 0.3 % of the camera distance.
            EXPECT_LE(glm::distance(solved.translation, truths[k].truth.translation), 0.003 * DISTANCE);
            // Pins are reprojected with the solved values, so a small error in pose can be offset
            // by arguments only as far as the pins still agree.
            const auto fitted =
                projectedPins(face, keyFrames[k], solved, focalLengths[k], result.modelArgs, result.keyFrameArgs[k]);
            for (std::size_t m = 0; m < fitted.size(); ++m) {
                const glm::dvec2 pin(keyFrames[k].matchings[m].imagePoint);
                EXPECT_LE(glm::distance(fitted[m], pin), pinTolerance) << "pin " << m;
            }
        }
    }

    face_testing::SyntheticFace face;
    model::GlobalArgs identity;
    std::vector<SceneKeyFrame> truths;
};

// Starting from zero arguments, the fit must land within 0.1 px per pin and 0.02 per argument.
TEST_F(ThreeKeyFrames, IdentityExpressionsAndPosesFromZeroArguments)
{
    const std::vector<float> focalLengths(3, 1500.0f);
    const std::vector<KeyFrameMatchings> keyFrames = this->keyFrames(focalLengths, 1500.0f);
    Solver solver(startingDescription(), face.geo(), {}, {}, {});
    const SolverResult result = solver.solve(keyFrames, {});
    expectTruth(result, keyFrames, focalLengths, 0.1, 0.02);
    // The description holds the solved arguments in model space.
    EXPECT_EQ(solver.description().args.global().toVector(), result.modelArgs);
}

// The solver starts a third below the truth (1000 against 1500) and returns a normalised focal
// length, converted back to pixels through keyframe 0's coefficient; 2 % of 1500 allows 30 px.
TEST_F(ThreeKeyFrames, StaticFocalLengthFromAFarStart)
{
    const std::vector<float> focalLengths(3, 1500.0f);
    const std::vector<KeyFrameMatchings> keyFrames = this->keyFrames(focalLengths, 1000.0f);
    Solver solver(startingDescription(), face.geo(), {}, {}, {});
    const SolverResultWithStaticFl result = solver.solveWithStaticFocalLength(keyFrames, {});
    const float focalLength = result.focalLength * keyFrames[0].focalLengthNormCoef;
    EXPECT_NEAR(focalLength, 1500.0f, 0.02f * 1500.0f);
    expectTruth(result, keyFrames, std::vector<float>(3, focalLength), 0.1, 0.02);
}

TEST_F(ThreeKeyFrames, VaryingFocalLengthsBesideAKeyFrameThatKeepsItsOwn)
{
    const std::vector<float> focalLengths{1200.0f, 1500.0f, 1800.0f};
    std::vector<KeyFrameMatchings> keyFrames = this->keyFrames(focalLengths, 1500.0f);
    // A fixed keyframe keeps its start exactly, here 1500 / coef, while the others are fitted to
    // within 3 % (36 and 54 px).
    keyFrames[1].focalLengthFixed = true;
    Solver solver(startingDescription(), face.geo(), {}, {}, {});
    // The keyframe index passed must be below the keyframe count; here it names keyframe 0 while
    // keyframe 1 is the fixed one.
    const SolverResultWithVaryingFl result = solver.solveWithVaryingFocalLength(keyFrames, 0, {});
    ASSERT_EQ(result.focalLengths.size(), 3u);
    const float coef = keyFrames[0].focalLengthNormCoef;
    EXPECT_NEAR(result.focalLengths[0] * coef, 1200.0f, 0.03f * 1200.0f);
    EXPECT_EQ(result.focalLengths[1], 1500.0f / coef);
    EXPECT_NEAR(result.focalLengths[2] * coef, 1800.0f, 0.03f * 1800.0f);
}

// Noise with a 0.5 px standard deviation, seeded with 21 so the run repeats, is added to every
// pin; the fit is judged against the clean pixels, so it must average out part of the noise.
TEST_F(ThreeKeyFrames, NoisyPinsFitNearTheTrueProjections)
{
    const std::vector<float> focalLengths(3, 1500.0f);
    std::vector<KeyFrameMatchings> keyFrames = this->keyFrames(focalLengths, 1500.0f);
    std::vector<std::vector<glm::dvec2>> truePixels;
    std::mt19937 random(21);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    for (KeyFrameMatchings& keyFrame : keyFrames) {
        std::vector<glm::dvec2> pixels;
        for (Matching& matching : keyFrame.matchings) {
            // The clean pixel is stored before the noise is added.
            pixels.emplace_back(matching.imagePoint);
            matching.imagePoint += glm::vec2(noise(random), noise(random));
        }
        truePixels.push_back(pixels);
    }
    Solver solver(startingDescription(), face.geo(), {}, {}, {});
    const SolverResult result = solver.solve(keyFrames, {});
    double total = 0.0;
    std::size_t count = 0;
    for (std::size_t k = 0; k < keyFrames.size(); ++k) {
        const Pose solved{glm::dvec3(result.poses[k].first), glm::dvec3(result.poses[k].second)};
        const auto fitted =
            projectedPins(face, keyFrames[k], solved, 1500.0f, result.modelArgs, result.keyFrameArgs[k]);
        for (std::size_t m = 0; m < fitted.size(); ++m) {
            total += glm::distance(fitted[m], truePixels[k][m]);
            ++count;
        }
    }
    // Mean over all 180 pins.
    EXPECT_LE(total / static_cast<double>(count), 0.4);
    for (std::size_t i = 0; i < identity.size(); ++i) {
        EXPECT_NEAR(result.modelArgs[i], identity[i], 0.05) << "identity argument " << i;
    }
    for (std::size_t k = 0; k < truths.size(); ++k) {
        for (std::size_t i = 0; i < truths[k].expression.size(); ++i) {
            EXPECT_NEAR(result.keyFrameArgs[k][i], truths[k].expression[i], 0.05)
                << "keyframe " << k << ", expression argument " << i;
        }
    }
}

// Records every Levenberg–Marquardt run the solver makes through its run observer, so a test can
// check the schedule.
class RunSchedule : public ThreeKeyFrames {
protected:
    Solver solverWith(LossFunctions losses)
    {
        Solver solver(startingDescription(), face.geo(), std::move(losses), {}, {});
        // The observer captures the fixture, so runs outlives the returned solver.
        solver.setRunObserver([this](LMRunRecord const& run) { runs.push_back(run); });
        return solver;
    }

    std::vector<LMRunRecord> runs;
};

// Each loss is one run, and an empty list still gives one run; a null entry counts as a stage too,
// so a two-entry list gives two runs.
TEST_F(RunSchedule, EachLossIsOneStageAndAnEmptyListIsOnePlainStage)
{
    // The default list holds one Huber loss.
    ASSERT_EQ(LOSS_FUNCTIONS.size(), 1u);
    EXPECT_NE(dynamic_cast<lm::HuberLoss const*>(LOSS_FUNCTIONS.front().get()), nullptr);
    const auto keyFrames = this->keyFrames(std::vector<float>(3, 1500.0f), 1500.0f);
    for (LossFunctions const& losses :
         {LossFunctions{}, LOSS_FUNCTIONS, LossFunctions{std::make_shared<lm::HuberLoss>(), nullptr}}) {
        runs.clear();
        Solver solver = solverWith(losses);
        solver.solve(keyFrames, {});
        ASSERT_EQ(runs.size(), std::max<std::size_t>(losses.size(), 1));
        for (LMRunRecord const& run : runs) {
            EXPECT_EQ(run.maxIterations, 20u);
            EXPECT_EQ(run.tolerance, 0.001);
            EXPECT_FALSE(run.startFocalLength);
        }
    }
}

// With a static focal length the solver makes four short trials (3 iterations, tolerance 0.5), one
// from the given start and three from fixed normalised values, then one 17-iteration run from the
// end focal length of the trial with the lowest final error.
TEST_F(RunSchedule, StaticFocalLengthWarmsUpTriesThreeValuesAndGoesOnFromTheLowestError)
{
    for (const float start : {1000.0f, 1500.0f}) {
        SCOPED_TRACE(start);
        runs.clear();
        const auto keyFrames = this->keyFrames(std::vector<float>(3, 1500.0f), start);
        Solver solver = solverWith({});
        solver.solveWithStaticFocalLength(keyFrames, {});
        ASSERT_EQ(runs.size(), 5u);
        const double starts[] = {start / keyFrames[0].focalLengthNormCoef, 0.6888894400000001, 2.33889076,
                                 8.938896040000001};
        std::size_t best = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(runs[i].maxIterations, 3u);
            EXPECT_EQ(runs[i].tolerance, 0.5);
            EXPECT_FLOAT_EQ(*runs[i].startFocalLength, starts[i]);
            // The strict comparison keeps the earliest trial when errors tie.
            best = runs[i].finalError < runs[best].finalError ? i : best;
        }
        EXPECT_EQ(runs[4].maxIterations, 17u);
        EXPECT_EQ(runs[4].tolerance, 0.001);
        EXPECT_EQ(*runs[4].startFocalLength, *runs[best].endFocalLength);
    }
}

// With the given keyframe fixed, only one warm-up run and one 26-iteration run happen, neither
// with a focal-length trial.
TEST_F(RunSchedule, VaryingFocalLengthsWithTheGivenKeyFrameFixedRunNoTrials)
{
    std::vector<KeyFrameMatchings> keyFrames = this->keyFrames({1200.0f, 1500.0f, 1800.0f}, 1400.0f);
    keyFrames[2].focalLengthFixed = true;
    Solver solver = solverWith({});
    const SolverResultWithVaryingFl result = solver.solveWithVaryingFocalLength(keyFrames, 2, {});
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].maxIterations, 3u);
    EXPECT_EQ(runs[0].tolerance, 0.5);
    EXPECT_EQ(runs[1].maxIterations, 26u);
    EXPECT_EQ(runs[1].tolerance, 0.001);
    EXPECT_FALSE(runs[1].startFocalLength);
    // The fixed keyframe keeps its start, 1400 / coef, not its truth of 1800.
    EXPECT_EQ(result.focalLengths[2], 1400.0f / keyFrames[2].focalLengthNormCoef);
}

// With blinkingLocked, index 3 of the identity and of every expression set stays exactly at its
// start, while index 2 is still fitted.
TEST_F(ThreeKeyFrames, BlinkingLockKeepsBlinkingArgumentsOfEveryBlockAtTheirStart)
{
    const auto keyFrames = this->keyFrames(std::vector<float>(3, 1500.0f), 1500.0f);
    FaceModelInfo description = startingDescription();
    description.blinkingLocked = true;
    description.args[3] = 0.05; // group 1 of the identity
    for (model::FaceModelArgs& args : description.keyFrameArgs) {
        args[3] = -0.02; // group 1 of the expressions
    }
    Solver solver(description, face.geo(), {}, {}, {});
    const SolverResult result = solver.solve(keyFrames, {});
    EXPECT_NEAR(result.modelArgs[3], 0.05, 1e-15);
    EXPECT_NEAR(result.modelArgs[2], identity[2], 0.05); // neck movement is free
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(result.keyFrameArgs[k][3], -0.02, 1e-15) << k;
        // Index 2 starts at zero, so a non-zero value shows it was moved.
        EXPECT_GT(std::abs(result.keyFrameArgs[k][2]), 0.0) << k;
    }
}

// The pins are made with index 2 at 1.4 and the true poses as start; the solved value stops
// exactly at 1.0.
TEST_F(ThreeKeyFrames, ArgumentsStayWithinTheirBounds)
{
    model::GlobalArgs beyond = identity;
    beyond[2] = 1.4;
    std::vector<KeyFrameMatchings> keyFrames;
    for (std::size_t k = 0; k < truths.size(); ++k) {
        keyFrames.push_back(
            pinnedKeyFrame(face, truths[k], beyond, 60, 10 + static_cast<unsigned>(k), truths[k].truth, 1500.0f));
    }
    Solver solver(startingDescription(), face.geo(), {}, {}, {});
    const SolverResult result = solver.solve(keyFrames, {});
    EXPECT_EQ(result.modelArgs[2], 1.0);
}

// The description starts with an ELU argument at −0.05; a solver-space round trip need not return
// it bit for bit, so exact equality after each refusal shows the description was left unchanged.
TEST_F(ThreeKeyFrames, RefusedInputsLeaveTheDescriptionAsItWas)
{
    FaceModelInfo description = startingDescription();
    description.args[0] = -0.05; // an ELU argument, whose solver value differs
    Solver solver(description, face.geo(), {}, {0.5, 0.5}, {});
    std::vector<KeyFrameMatchings> keyFrames = this->keyFrames(std::vector<float>(3, 1500.0f), 1500.0f);
    // Seven flags are refused, one more than the six pose degrees of freedom.
    EXPECT_THROW(solver.solve(keyFrames, std::vector<bool>(7, false)), std::invalid_argument);
    std::vector<KeyFrameMatchings> badPoint = keyFrames;
    // A point id equal to pointsCount is one past the last point.
    badPoint[1].matchings[5].surfacePoint.pointIds[2] = static_cast<std::uint32_t>(face.geo().pointsCount());
    EXPECT_THROW(solver.solve(badPoint, {}), std::invalid_argument);
    EXPECT_THROW(solver.solveWithStaticFocalLength(badPoint, {}), std::invalid_argument);
    // Index 3 is out of range for three keyframes.
    EXPECT_THROW(solver.solveWithVaryingFocalLength(keyFrames, 3, {}), std::invalid_argument);
    std::vector<KeyFrameMatchings> twoKeyFrames(keyFrames.begin(), keyFrames.begin() + 2);
    EXPECT_THROW(solver.solve(twoKeyFrames, {}), std::invalid_argument); // three keyFrameArgs
    EXPECT_EQ(solver.description().args[0], -0.05);

    // Two helper weights need two matchings at the end.
    std::vector<KeyFrameMatchings> onePin(3);
    // Keyframe 0 keeps one matching and the others none, one in all.
    for (std::size_t k = 0; k < 3; ++k) {
        onePin[k] = keyFrames[k];
        onePin[k].matchings.resize(k == 0 ? 1 : 0);
    }
    EXPECT_THROW(solver.solve(onePin, {}), std::invalid_argument);
    EXPECT_EQ(solver.description().args[0], -0.05);
}

// One keyframe of the known identity and no expression model: a pose fit.
class PoseOnly : public ::testing::Test {
protected:
    // The keyframe is pinned with 60 pins from the known identity and starts from the given pose.
    KeyFrameMatchings keyFrame(Pose const& truth, Pose const& start) const
    {
        SceneKeyFrame scene;
        scene.truth = truth;
        return pinnedKeyFrame(face, scene, identity, 60, 4, start, 1500.0f);
    }

    SolverResult solve(KeyFrameMatchings const& keyFrame, std::vector<bool> const& flags) const
    {
        // Only the first rigidity is set and there is no expression model, so only the pose is
        // fitted.
        Solver solver(FaceModelInfo(face.identityModel(), RigidityConfig(RIGIDITY, {}, {}, {}), false, false,
                                    model::FaceModelArgs(identity, 0), face.identityOptions()),
                      face.geo(), {}, {}, {});
        return solver.solve({keyFrame}, flags);
    }

    const face_testing::SyntheticFace face;
    const model::GlobalArgs identity = face.knownIdentityArgs();
};

// Flag 0 fixes the first angle; {true, false, true} also fixes the third, whose start and truth
// are both 0.
TEST_F(PoseOnly, FixingSomeRotationAnglesKeepsThemAndFitsTheOthers)
{
    const Pose truth{{radians(5.0), radians(10.0), 0.0}, {0.0, 0.0, -DISTANCE}};
    const Pose start{{radians(5.0), 0.0, 0.0}, {0.0, 0.0, -DISTANCE}};
    for (std::vector<bool> const& flags : {std::vector<bool>{true}, std::vector<bool>{true, false, true}}) {
        const SolverResult result = solve(keyFrame(truth, start), flags);
        const glm::vec3 angles = result.poses[0].first;
        // The fixed angle comes back as the float of its start exactly.
        EXPECT_EQ(angles.x, static_cast<float>(radians(5.0)));
        EXPECT_NEAR(degrees(angles.y), 10.0, 0.01);
        EXPECT_NEAR(degrees(angles.z), 0.0, 0.01);
    }
}

// A free fit recovers the angles to within 1e-4 rad; then the start depth is moved one unit, and
// flag 5 (translation z) keeps that moved value exactly.
TEST_F(PoseOnly, FixedTranslationsKeepTheirStart)
{
    const Pose truth{{0.05, -0.2, 0.03}, {1.0, -0.5, -DISTANCE}};
    const Pose start = offsetPose(truth, radians(3.0), 0.0);
    const SolverResult free = solve(keyFrame(truth, start), {});
    EXPECT_NEAR(glm::distance(glm::dvec3(free.poses[0].first), truth.angles), 0.0, 1e-4);
    Pose moved = start;
    moved.translation.z -= 1.0;
    const SolverResult depthFixed = solve(keyFrame(truth, moved), {false, false, false, false, false, true});
    EXPECT_EQ(depthFixed.poses[0].second.z, static_cast<float>(moved.translation.z));
}

// Each listed case fits min(4, 7 − flags set): no flags or three give 4, four give 3, six give 1;
// an empty list counts as no flags.
TEST(NeededPins, FourUntilThreeFlagsThenOneLessPerFlag)
{
    const std::vector<std::pair<std::vector<bool>, std::uint64_t>> cases = {
        {{false, false, false, false, false, false}, 4},
        {{true, false, true, false, false, false}, 4},
        {{true, true, true, false, false, false}, 4},
        {{true, true, true, true, false, false}, 3},
        {{true, true, true, true, true, false}, 2},
        {{true, true, true, true, true, true}, 1},
        {{}, 4},
    };
    for (auto const& [flags, pins] : cases) {
        EXPECT_EQ(calcNeededPinCount(flags), pins);
    }
    // Seven flags are refused.
    EXPECT_THROW(calcNeededPinCount(std::vector<bool>(7, true)), std::invalid_argument);
}

// One set is returned as it is; with two, each argument is extrapolated in solver space as f(2
// f⁻¹(b) − f⁻¹(a)), and the patch comes from the last set.
TEST(PredictModelArgs, ContinuesTheLastStepInSolverSpace)
{
    const ActivationFunctions functions = fillActivationFunctions({0, 0, 1});
    const model::FaceModelArgs a(std::vector<double>{0.1, -0.2, 0.3}, std::vector<double>{0.7});
    const model::FaceModelArgs b(std::vector<double>{0.4, -0.1, -0.02}, std::vector<double>{0.9});
    const std::vector<model::FaceModelArgs> one{b};
    EXPECT_EQ(predictModelArgs(one, functions).toVector(), b.toVector());

    const std::vector<model::FaceModelArgs> two{a, b};
    const model::FaceModelArgs predicted = predictModelArgs(two, functions);
    // Identity arguments: 2·0.4 − 0.1 = 0.7 and 2·(−0.1) + 0.2 = 0.
    EXPECT_NEAR(predicted[0], 2 * 0.4 - 0.1, 1e-15);
    EXPECT_NEAR(predicted[1], 2 * -0.1 + 0.2, 1e-15);
    // ELU: f(2 f⁻¹(-0.02) - f⁻¹(0.3)) with f⁻¹(-0.02) = ln(0.8).
    const double x = 2.0 * std::log(0.8) - 0.3;
    // x = 2·(−0.223) − 0.3 ≈ −0.746, so the prediction is about 0.1 (0.474 − 1) ≈ −0.0526.
    EXPECT_NEAR(predicted[2], 0.1 * (std::exp(x) - 1.0), 1e-15);
    EXPECT_EQ(predicted.patch().toVector(), std::vector<double>{0.9});

    // An empty history throws.
    EXPECT_THROW(predictModelArgs({}, functions), std::invalid_argument);
}

} // namespace
} // namespace mw::solver
