// The face fitter's solve against ground truth: a known identity (and expressions) seen by three
// photographs with known poses, pins at the true projections of surface points.
#include "MienForgeFixture.h"

#include "face_testing/Thrown.h"
#include "wn/geo/SurfacePoint.h"
#include "wn/math/EulerAngles.h"
#include "wn/math/Projection.h"

#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace mienforge_test {
namespace {

using wn::MienForge;
using wn::detail::MienForgeImpl;

// Degrees to radians; dividing by DEG turns a radian angle back into degrees in measure.
constexpr double DEG = glm::pi<double>() / 180.0;
const std::vector<int> FRAMES{0, 1, 2};
// One frontal view and two turned 25° each way, indexed like FRAMES.
const std::vector<double> YAWS{0.0, 25.0 * DEG, -25.0 * DEG};
constexpr std::size_t PINS_PER_KEYFRAME = 20;

glm::mat4 truePose(std::size_t k)
{
    return facePose(YAWS[k]);
}

// 5° off in two angles and 5 % off in distance.
glm::mat4 startPose(std::size_t k)
{
    return face_testing::poseMatrix({5.0 * DEG, YAWS[k] + 5.0 * DEG, 0.0}, {0.0, 0.0, -63.0});
}

std::vector<double> trueIdentity()
{
    return face().knownIdentityArgs();
}

std::vector<double> trueExpression(std::size_t k, bool withExpressions)
{
    // Without expressions the truth is the neutral expression: all arguments zero.
    return withExpressions ? face().knownExpressionArgs(static_cast<unsigned>(k))
                           : std::vector<double>(face().expressionModel().argsCount(), 0.0);
}

// The true position of a surface point: the identity bumps and, with expressions, the keyframe's
// expression bumps with the expression model's base offset (which the fitter applies only with them).
glm::dvec3 truePosition(wn::geo::SurfacePoint const& point, std::size_t k, bool withExpressions)
{
    if (withExpressions) {
        return face().deformedPoint(point, trueIdentity(), trueExpression(k, true));
    }
    // The base offset is left out here, so the point is the barycentric blend of each corner's
    // rest position plus its identity displacement.
    glm::dvec3 p(0.0);
    for (int j = 0; j < 3; ++j) {
        const std::uint32_t v = point.pointIds[j];
        p +=
            double(point.bar[j]) * (glm::dvec3(face().geo().point(v)) + face().identityDisplacement(v, trueIdentity()));
    }
    return p;
}

cn::scene::Mvp cameraMvp(FakeCamera const& camera, glm::mat4 const& model, int frame)
{
    // Mvp holds the view together with its inverse, so both come from the camera's view of this
    // frame.
    const glm::mat4 view = camera.view(frame);
    return cn::scene::Mvp{model, view, glm::inverse(view), camera.projection(frame)};
}

// Keyframes at their start poses with `count` pins each: added where the neutral face shows a surface
// point under the start pose, then dragged to where the true face shows the pin's surface point.
void placeKeyframes(MienForgeImpl& impl, FakeCamera const& camera, bool withExpressions,
                    std::size_t count = PINS_PER_KEYFRAME)
{
    for (std::size_t k = 0; k < FRAMES.size(); ++k) {
        const int frame = FRAMES[k];
        impl.setKeyframe(frame, startPose(k));
        cn::scene::Mvp start = cameraMvp(camera, startPose(k), frame);
        // The start Mvp uses the fitter's own projection, so the pixel passed to addPin hits the
        // intended surface point as the fitter casts it.
        start.projection = impl.projectionMat(frame);
        const cn::scene::Mvp truth = cameraMvp(camera, truePose(k), frame);
        // A seed of 10 + k draws a different set of surface points on each keyframe.
        for (wn::geo::SurfacePoint const& point : face().surfacePoints(count, 10 + unsigned(k))) {
            const glm::dvec3 neutral(*wn::geo::getSurfacePoint(face().geo(), point));
            const std::optional<wn::Pin> pin =
                impl.addPin(frame, glm::vec2(face_testing::projectToPixels(start, neutral)));
            ASSERT_TRUE(pin);
            // The truth is evaluated at the surface point the fitter recorded for the pin, which
            // may differ slightly from the drawn point.
            const glm::dvec2 seen =
                face_testing::projectToPixels(truth, truePosition(pin->surfacePoint(), k, withExpressions));
            // The new pin is the last on its frame, so its index is pinsCount - 1.
            impl.movePin(frame, impl.pinsCount(frame) - 1, glm::vec2(seen));
        }
    }
}

// Error summary of one fit: pin distances in pixels over all keyframes, the worst rotation error
// and the worst relative geometry error.
struct Errors {
    double meanPinPx = 0.0;
    double maxPinPx = 0.0;
    double maxRotationDeg = 0.0;
    double geometryRms = 0.0; // of the face's height, worst keyframe
};

std::ostream& operator<<(std::ostream& out, Errors const& e)
{
    return out << "pins mean " << e.meanPinPx << " px, max " << e.maxPinPx << " px; rotation " << e.maxRotationDeg
               << " deg; geometry RMS " << 100.0 * e.geometryRms << " % of the face's height";
}

double rmsOfHeight(std::vector<glm::vec3> const& vertices, std::size_t k, bool withExpressions)
{
    double sum = 0.0;
    // Each vertex becomes a surface point weighted (1, 0, 0) on itself, so truePosition gives that
    // vertex's true place.
    for (std::uint32_t v = 0; v < vertices.size(); ++v) {
        const wn::geo::SurfacePoint vertex{glm::vec3(1.0f, 0.0f, 0.0f), glm::uvec3(v)};
        const glm::dvec3 d = glm::dvec3(vertices[v]) - truePosition(vertex, k, withExpressions);
        sum += glm::dot(d, d);
    }
    // Dividing by the synthetic face's height makes the error relative: 0.02 means 2 % of the
    // height.
    return std::sqrt(sum / double(vertices.size())) / face_testing::SyntheticFace::HEIGHT;
}

Errors measure(MienForgeImpl const& impl, bool withExpressions)
{
    Errors e;
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t k = 0; k < FRAMES.size(); ++k) {
        for (wn::ProjectedPin const& pin : impl.projectedPins(FRAMES[k])) {
            // Distance, in pixels, between where the pin was put and where its surface point
            // projects.
            const double d = glm::distance(glm::dvec2(pin.imgPos()), glm::dvec2(pin.surfacePoint()));
            sum += d;
            e.maxPinPx = std::max(e.maxPinPx, d);
            ++n;
        }
        // The upper-left 3x3 of each model matrix is its rotation; delta = Rᵀ·T is the rotation
        // left between fit and truth.
        const glm::dmat3 r(glm::mat3(impl.modelMat(FRAMES[k])));
        const glm::dmat3 t(glm::mat3(truePose(k)));
        const glm::dmat3 delta = glm::transpose(r) * t;
        // A rotation's trace is 1 + 2 cos θ, so θ = acos((trace − 1) / 2); a trace of 3 gives 0°.
        // The clamp keeps rounding from pushing the cosine outside acos's domain.
        const double cosine = std::clamp((delta[0][0] + delta[1][1] + delta[2][2] - 1.0) / 2.0, -1.0, 1.0);
        e.maxRotationDeg = std::max(e.maxRotationDeg, std::acos(cosine) / DEG);
        // With expressions each keyframe has its own geometry; without them all keyframes share
        // the identity geometry.
        const std::vector<glm::vec3> vertices =
            withExpressions ? impl.appliedArgsModelVerticesAt(FRAMES[k]) : impl.appliedArgsModelVertices();
        e.geometryRms = std::max(e.geometryRms, rmsOfHeight(vertices, k, withExpressions));
    }
    // The mean runs over every pin of every keyframe, not per keyframe.
    e.meanPinPx = sum / double(n);
    return e;
}

void solveTwice(MienForgeImpl& impl)
{
    // Both solves take FRAMES[0] as the current keyframe; the second starts from the first one's
    // result.
    impl.solveForCurrentPins(FRAMES[0]);
    impl.solveForCurrentPins(FRAMES[0]);
}

void expectWithinBounds(Errors const& e)
{
    EXPECT_LT(e.meanPinPx, 0.5) << e;
    EXPECT_LT(e.maxPinPx, 2.0) << e;
    EXPECT_LT(e.maxRotationDeg, 0.5) << e;
    EXPECT_LT(e.geometryRms, 0.02) << e;
}

// Patches on (the default) and off, without expressions.
class MienForgeGroundTruth : public testing::TestWithParam<bool> {};

TEST_P(MienForgeGroundTruth, SolvedFaceMatchesTheTrueIdentityAndPoses)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    if (!GetParam()) {
        // Patches have no setter, so the state's last field, the patch switch, is set to 0 through
        // a serialize and deserialize round trip.
        ASSERT_TRUE(impl->deserialize(impl->serialize().replace(impl->serialize().size() - 2, 1, "0")));
        ASSERT_FALSE(impl->usePatches());
    }
    placeKeyframes(*impl, camera, false);
    // Measured before solving only for the printed report; the bounds apply to the result after
    // the solve.
    const Errors before = measure(*impl, false);
    solveTwice(*impl);
    const Errors after = measure(*impl, false);
    std::cout << "patches " << (GetParam() ? "on" : "off") << ": before " << before << "\n  after " << after << "\n";
    expectWithinBounds(after);
    if (GetParam()) {
        // A nonzero first patch argument shows that the patch refinement actually ran.
        EXPECT_NE(impl->globalArgs().modelArgs().patch()[0], 0.0);
    }
}

// testing::Bool runs the suite once with patches off (false) and once on (true).
INSTANTIATE_TEST_SUITE_P(Patches, MienForgeGroundTruth, testing::Bool());

TEST(MienForgeSolving, ExpressionsAreSolvedPerKeyframe)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    // Switched on before the keyframes are made, since a keyframe made with expressions off gets
    // no local arguments.
    impl->setUseEmotions(true);
    placeKeyframes(*impl, camera, true);
    solveTwice(*impl);
    const Errors after = measure(*impl, true);
    std::cout << "with expressions: " << after << "\n";
    // Identity and expression share what the pins show, so only the geometry is pinned down.
    EXPECT_LT(after.geometryRms, 0.02) << after;
}

TEST(MienForgeSolving, StaticFocalLengthIsEstimatedFromTwentyPercentOff)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    // The static estimate starts 20 % too long and must come back within 2 % of the true focal
    // length.
    impl->focalLengthData().m_mode = MienForge::ESTIMATE_STATIC_FOCAL_LENGTH;
    impl->focalLengthData().setStaticFocalLength(1.2f * FOCAL_LENGTH);
    placeKeyframes(*impl, camera, false);
    solveTwice(*impl);
    const float estimated = impl->focalLengthData().staticFocalLength();
    std::cout << "static focal length " << estimated << " (true " << FOCAL_LENGTH << ")\n";
    EXPECT_NEAR(estimated, FOCAL_LENGTH, 0.02f * FOCAL_LENGTH);
}

TEST(MienForgeSolving, VaryingFocalLengthsAreEstimatedPerKeyframe)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    impl->focalLengthData().setVaryingFocalLengthEstimation(&camera, {}, std::nullopt);
    for (std::size_t k = 0; k < FRAMES.size(); ++k) {
        // Keyframe 1 starts 20 % short and the others 20 % long, so each estimate has to move its
        // own way.
        impl->focalLengthData().insertDefaultVaryingFL(FRAMES[k], (k == 1 ? 0.8f : 1.2f) * FOCAL_LENGTH);
    }
    placeKeyframes(*impl, camera, false);
    solveTwice(*impl);
    for (int frame : FRAMES) {
        const float estimated = impl->focalLengthData().m_varyingFocalLengths.at(frame).focalLength;
        std::cout << "keyframe " << frame << " focal length " << estimated << "\n";
        EXPECT_NEAR(estimated, FOCAL_LENGTH, 0.03f * FOCAL_LENGTH) << frame;
    }
}

TEST(MienForgeSolving, FewPinsOnTheCurrentKeyframeFitOnlyItsPose)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    // With three pins per keyframe the solve must leave the identity and the other keyframes'
    // poses untouched and move only the current pose.
    placeKeyframes(*impl, camera, false, 3);
    const auto identity = impl->globalArgs().modelArgs().toVector();
    const glm::mat4 other = impl->modelMat(FRAMES[1]);
    // The worst pin over all keyframes before the solve; the current keyframe alone must end below
    // it.
    const double before = measure(*impl, false).maxPinPx;
    impl->solveForCurrentPins(FRAMES[0]);
    EXPECT_EQ(impl->globalArgs().modelArgs().toVector(), identity);
    EXPECT_EQ(impl->modelMat(FRAMES[1]), other);
    EXPECT_NE(impl->modelMat(FRAMES[0]), startPose(0));
    double worst = 0.0;
    for (wn::ProjectedPin const& pin : impl->projectedPins(FRAMES[0])) {
        worst = std::max(worst, double(glm::distance(pin.imgPos(), pin.surfacePoint())));
    }
    EXPECT_LT(worst, before);

    // A keyframe whose pins are all disabled takes no part, and solving on it changes nothing.
    for (std::size_t i = 0; i < impl->pinsCount(FRAMES[2]); ++i) {
        impl->pinEnable(FRAMES[2], i, false);
    }
    // The whole serialized state is compared, so any written pose, focal length or argument would
    // show.
    const std::string state = impl->serialize();
    impl->solveForCurrentPins(FRAMES[2]);
    EXPECT_EQ(impl->serialize(), state);
}

TEST(MienForgeSolving, FocalLengthNeedsFivePinsOnTheCurrentKeyframe)
{
    // With four pins the static focal length must stay exactly where it started; with five it must
    // move.
    for (const std::size_t pins : {std::size_t{4}, std::size_t{5}}) {
        FakeCamera camera;
        const auto impl = makeImpl(camera);
        impl->focalLengthData().m_mode = MienForge::ESTIMATE_STATIC_FOCAL_LENGTH;
        impl->focalLengthData().setStaticFocalLength(1.2f * FOCAL_LENGTH);
        placeKeyframes(*impl, camera, false, pins);
        impl->solveForCurrentPins(FRAMES[0]);
        if (pins == 4) {
            EXPECT_EQ(impl->focalLengthData().staticFocalLength(), 1.2f * FOCAL_LENGTH);
        } else {
            EXPECT_NE(impl->focalLengthData().staticFocalLength(), 1.2f * FOCAL_LENGTH);
        }
    }
}

TEST(MienForgeSolving, FixedAndPoorlyPinnedKeyframesKeepTheirVaryingFocalLengths)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    impl->focalLengthData().setVaryingFocalLengthEstimation(&camera, {}, std::nullopt);
    placeKeyframes(*impl, camera, false);
    const float start = 1.2f * FOCAL_LENGTH;
    for (int frame : FRAMES) {
        impl->setFocalLengthAt(frame, start);
    }
    // Keyframe 1 is fixed, and keyframe 2 keeps only four pins, one short of what focal length
    // estimation needs; only keyframe 0's focal length may change.
    impl->focalLengthData().m_varyingFocalLengths.at(FRAMES[1]).fixed = true;
    while (impl->pinsCount(FRAMES[2]) > 4) {
        // Removing index 0 repeatedly drops the earliest pins until four remain.
        impl->removePin(FRAMES[2], 0);
    }
    impl->solveForCurrentPins(FRAMES[0]);
    EXPECT_NE(impl->focalLengthData().m_varyingFocalLengths.at(FRAMES[0]).focalLength, start);
    EXPECT_EQ(impl->focalLengthData().m_varyingFocalLengths.at(FRAMES[1]).focalLength, start);
    EXPECT_EQ(impl->focalLengthData().m_varyingFocalLengths.at(FRAMES[2]).focalLength, start);
}

TEST(MienForgeSolving, RigiditySettersCheckTheRangeAndDeriveThePatchWeights)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    impl->setShapeRigidity(30.0f);
    EXPECT_EQ(impl->shapeRigidity(), 30.0f);
    // For rigidity 30 the expected weights are base times factor to the 25th power; pinWeight
    // stays 1.
    EXPECT_DOUBLE_EQ(impl->patchModelSolverParameters().regularization, 5.1e-7 * std::pow(3.47682116, 25.0));
    EXPECT_DOUBLE_EQ(impl->patchModelSolverParameters().overlapWeight, 0.01943416 * std::pow(1.80610609, 25.0));
    EXPECT_EQ(impl->patchModelSolverParameters().pinWeight, 1.0);
    impl->setShapeRigidity(0.001f);
    // For rigidity 0.001 the expected exponent is the float value of 0.001 itself.
    EXPECT_DOUBLE_EQ(impl->patchModelSolverParameters().regularization, 5.1e-7 * std::pow(3.47682116, double(0.001f)));
    // 0.001 and 1000 are accepted; 0.0005 and NaN are refused, and a refused call leaves the
    // previous value.
    impl->setShapeRigidity(1000.0f);
    EXPECT_EQ(impl->shapeRigidity(), 1000.0f);
    EXPECT_THROW(impl->setShapeRigidity(0.0005f), std::invalid_argument);
    EXPECT_EQ(impl->shapeRigidity(), 1000.0f);
    impl->setExpressionsRigidity(0.001f);
    EXPECT_EQ(impl->expressionsRigidity(), 0.001f);
    EXPECT_THROW(impl->setExpressionsRigidity(std::nanf("")), std::invalid_argument);
}

TEST(MienForgeSolving, UnmorphAndNeutralExpressions)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    impl->setKeyframe(7, facePose());
    EXPECT_TRUE(impl->localArgs().empty()); // made while expressions were off
    impl->setUseEmotions(true);
    // With expressions on, resetting keyframe 7 creates its local arguments.
    impl->resetToNeutralEmotions(7);
    ASSERT_EQ(impl->localArgs().keys().count(7), 1u);
    // Removed so that keyframe 7 takes no part in the solve below.
    impl->removeKeyframe(7);
    placeKeyframes(*impl, camera, true);
    solveTwice(*impl);
    const auto expression = impl->localArgs().modelArgsAt(1).toVector();
    ASSERT_NE(impl->globalArgs().modelArgs().toVector(), std::vector<double>(expression.size(), 0.0));
    // unmorph empties the identity but keeps each keyframe's expression as it was.
    impl->unmorph();
    EXPECT_TRUE(impl->globalArgs().empty());
    EXPECT_EQ(impl->localArgs().modelArgsAt(1).toVector(), expression);
    impl->resetToNeutralEmotions(1);
    EXPECT_EQ(impl->localArgs().modelArgsAt(1).toVector(), std::vector<double>(expression.size(), 0.0));
    impl->setUseEmotions(false);
    // With expressions off and the local arguments cleared, resetting creates no entry.
    impl->setLocalArgs("");
    impl->resetToNeutralEmotions(1);
    EXPECT_TRUE(impl->localArgs().empty());
}

TEST(MienForgeSolving, PatchRefinementUsesThePosesOfTheSolve)
{
    // The same solve with the refinement's rays taken from the poses before the solve.
    FakeCamera camera;
    const auto mended = makeImpl(camera);
    placeKeyframes(*mended, camera, false);
    // A copy taken before solving, so stale still holds the start poses.
    MienForgeImpl stale = *mended;
    mended->solveForCurrentPins(FRAMES[0]);
    std::vector<int> keyframes;
    // loadMatchings fills keyframes and returns matchings built from the current, unsolved poses.
    const std::vector<mw::solver::KeyFrameMatchings> before = stale.loadMatchings(keyframes);
    stale.faceSolveForMatchings(keyframes, before, 0);
    // The refinement is handed the matchings loaded before the face solve, so its rays come from
    // the start poses.
    stale.refineIdentityUsingPatches(keyframes, before);
    const Errors good = measure(*mended, false);
    const Errors bad = measure(stale, false);
    std::cout << "refinement on solved poses: " << good << "\n  on the poses before the solve: " << bad << "\n";
    // Refining on the solved poses must at least halve the mean pin error of refining on the start
    // poses.
    EXPECT_LT(good.meanPinPx, 0.5 * bad.meanPinPx);
    EXPECT_LT(good.geometryRms, bad.geometryRms);
}

// The photographs' camera of a host that fails: its image size once a count of calls is used up, its
// focal length of one frame changed between solves.
class FailingCamera : public FakeCamera {
public:
    std::pair<std::size_t, std::size_t> imageSize(int frame) const override
    {
        // Post-decrement: with sizesLeft at 3 the first three calls see 3, 2 and 1 and pass, and
        // the fourth sees 0 and throws.
        if (sizesLeft && (*sizesLeft)-- == 0) {
            throw std::runtime_error("the host has no image size");
        }
        return FakeCamera::imageSize(frame);
    }

    // Empty means the camera never fails; mutable because imageSize is const.
    mutable std::optional<int> sizesLeft;
};

// A solve writes poses, focal lengths and arguments as it goes; one that fails on the way, or whose poses
// would not be finite, changes none of them.
TEST(MienForgeSolving, AFailedSolveChangesNothing)
{
    struct Case {
        char const* name;
        bool patches;
        std::int32_t mode;
        std::function<void(FailingCamera&)> fail;
        std::string message;
    };
    // Three sizes cover the three pinned keyframes of the face solve, so the refinement's own size
    // request throws.
    const auto hostFails = [](FailingCamera& c) { c.sizesLeft = FRAMES.size(); };
    const auto hugeFocalLength = [](FailingCamera& c) {
        // A float-max focal length on frame 0 drives the solved poses beyond float range.
        c.focalLengths[FRAMES[0]] = std::numeric_limits<float>::max();
    };
    const std::string notFinite =
        "Invalid arguments in function \"solveForCurrentPins\" in line 267. (every solved pose, "
        "focal length and argument is finite and within what a project state holds) is false";
    const Case cases[] = {
        // One size per pinned keyframe for the face solve, then the patch refinement's own.
        {"the host fails in the patch refinement", true, MienForge::NO_FOCAL_LENGTH_ESTIMATION, hostFails,
         "the host has no image size"},
        {"the host fails in the patch refinement, varying focal lengths", true,
         MienForge::ESTIMATE_VARYING_FOCAL_LENGTH, hostFails, "the host has no image size"},
        {"poses out of float range, refused as rays of the patch solve", true, MienForge::NO_FOCAL_LENGTH_ESTIMATION,
         hugeFocalLength, "a patch model pin is not finite or lies beyond the face's coordinates"},
        {"poses out of float range", false, MienForge::NO_FOCAL_LENGTH_ESTIMATION, hugeFocalLength, notFinite},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FailingCamera camera;
        const auto impl = std::make_unique<MienForgeImpl>(camera, faceData().folder);
        if (!c.patches) {
            // The patch switch has no setter: it is the state's last field.
            std::string text = impl->serialize();
            ASSERT_EQ(text.substr(text.size() - 3), " 1\n");
            text.replace(text.size() - 2, 1, "0");
            ASSERT_TRUE(impl->deserialize(text));
            ASSERT_FALSE(impl->usePatches());
        }
        if (c.mode == MienForge::ESTIMATE_VARYING_FOCAL_LENGTH) {
            impl->focalLengthData().setVaryingFocalLengthEstimation(&camera, {}, std::nullopt);
        }
        placeKeyframes(*impl, camera, false);
        // A first solve succeeds while the camera still works, so the failing solve starts from an
        // already solved project.
        impl->solveForCurrentPins(FRAMES[0]);
        // Pins dragged further, so that a solve that went through would change the project.
        for (int frame : FRAMES) {
            impl->movePin(frame, 0, impl->pin(frame, 0).imgPos() + glm::vec2(15.0f, -10.0f));
        }
        const std::string before = impl->serialize();
        // The failure is armed only after the state is captured.
        c.fail(camera);
        EXPECT_EQ(face_testing::thrownMessage<std::exception>([&] { impl->solveForCurrentPins(FRAMES[0]); }),
                  c.message);
        // Identical text after the throw shows that nothing was written.
        EXPECT_EQ(impl->serialize(), before);
    }
}

TEST(MienForgeSolving, SolvedPosesBecomeRotationAndTranslationMatrices)
{
    // Zero angles give the identity rotation, with the translation in the last column.
    const glm::mat4 plain = wn::detail::poseToModelMat(glm::vec3(0.0f), glm::vec3(1.0f, 2.0f, 3.0f));
    glm::mat4 expected(1.0f);
    expected[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    EXPECT_EQ(plain, expected);

    const glm::dvec3 angles(0.3, -0.2, 0.1);
    const glm::mat4 turned = wn::detail::poseToModelMat(glm::vec3(angles), glm::vec3(4.0f, 5.0f, 6.0f));
    // glm indexes column first, so r[i][j] is row j of column i: cosines on the diagonal, sine and
    // minus sine off it, a rotation about the given axis.
    auto rotation = [](int axis, double a) {
        glm::dmat3 r(1.0);
        const int i = (axis + 1) % 3, j = (axis + 2) % 3;
        r[i][i] = std::cos(a);
        r[j][j] = std::cos(a);
        r[i][j] = std::sin(a);
        r[j][i] = -std::sin(a);
        return r;
    };
    // Expected order: rotate about x first, then y, then z.
    const glm::dmat3 zyx = rotation(2, angles.z) * rotation(1, angles.y) * rotation(0, angles.x);
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(turned[c][r], zyx[c][r], 1e-6) << c << " " << r;
        }
        // The fourth row of each rotation column stays zero.
        EXPECT_EQ(turned[c][3], 0.0f);
    }
    EXPECT_EQ(turned[3], glm::vec4(4.0f, 5.0f, 6.0f, 1.0f));
    // Converting back must recover the angles and the exact translation.
    const auto [back, translation] = wn::math::toEulerAnglesAndTranslation(turned);
    EXPECT_NEAR(back.x, angles.x, 1e-6);
    EXPECT_NEAR(back.y, angles.y, 1e-6);
    EXPECT_NEAR(back.z, angles.z, 1e-6);
    EXPECT_EQ(translation, glm::vec3(4.0f, 5.0f, 6.0f));
}

} // namespace
} // namespace mienforge_test
