// Pins of the patch model from the pins of the face solver: order, positions on the deformed face, rays
// through the pins' pixels, and the solve of a patch deformation.
#include "mw/solver/IdentityPatchSolve.h"

#include "FaceScenes.h"
#include "face_testing/SyntheticFacePatches.h"
#include "mw/model/PatchModel.h"
#include "mw/model/Patches.h"
#include "wn/math/Projection.h"

#include <gtest/gtest.h>

#include <vector>

namespace mw::solver {
namespace {

using namespace testing;

class PatchPins : public ::testing::Test {
protected:
    PatchPins()
    {
        // The middle keyframe uses the default pose (60 cm straight ahead); the other two are
        // turned and shifted.
        const Pose poses[] = {{{0.1, -0.3, 0.02}, {1.0, 0.5, -60.0}}, {}, {{-0.05, 0.2, 0.0}, {-1.0, 0.0, -55.0}}};
        for (int k = 0; k < 3; ++k) {
            SceneKeyFrame truth;
            truth.truth = poses[k];
            truth.expression = face.knownExpressionArgs(static_cast<unsigned>(k));
            // Keyframe 1 gets no pins; keyframes 0 and 2 get 7 each, from seeds 30 and 32. The
            // start is the truth with the same 1500 focal length, so each model matrix holds the
            // true pose.
            keyFrames.push_back(pinnedKeyFrame(face, truth, identity, k == 1 ? 0 : 7, 30 + k, poses[k], 1500.0f));
            // A camera that is not at the origin.
            keyFrames.back().mvp.view = face_testing::poseMatrix({0.0, 0.1 * k, 0.0}, {0.5 * k, 0.0, 2.0});
            keyFrames.back().mvp.viewInverse = glm::inverse(keyFrames.back().mvp.view);
            expressions.push_back(truth.expression);
        }
    }

    const face_testing::SyntheticFace face;
    const model::GlobalArgs identity = face.knownIdentityArgs();
    std::vector<KeyFrameMatchings> keyFrames;
    std::vector<model::GlobalArgs> expressions;
};

TEST_F(PatchPins, ComeByKeyFrameThenMatchingWithRaysThroughTheirPixels)
{
    // One expression view per keyframe, in keyframe order, as buildPatchPins pairs them with
    // keyFrames.
    const std::vector<wn::utils::View<double const>> views(expressions.begin(), expressions.end());
    const std::vector<model::detail::Pin> pins =
        detail::buildPatchPins(face.identityModel(), identity, &face.expressionModel(), views, face.geo(), keyFrames);
    // 7 + 0 + 7 = 14 pins.
    ASSERT_EQ(pins.size(), 14u); // the keyframe without matchings adds none
    std::size_t i = 0;
    for (std::size_t k : {0u, 2u}) {
        KeyFrameMatchings const& keyFrame = keyFrames[k];
        // The camera position in model space is the translation column of the inverse of view
        // times model; a pin's origin is expected there.
        const glm::dvec3 camera(glm::inverse(glm::dmat4(keyFrame.mvp.view) * glm::dmat4(keyFrame.mvp.model))[3]);
        for (Matching const& matching : keyFrame.matchings) {
            SCOPED_TRACE("keyframe " + std::to_string(k) + ", pin " + std::to_string(i));
            model::detail::Pin const& pin = pins[i++];
            EXPECT_EQ(pin.surfacePoint, matching.surfacePoint);
            EXPECT_EQ(pin.weight, 1.0);
            const glm::dvec3 deformed = face.deformedPoint(matching.surfacePoint, identity, expressions[k]);
            // A pin's position is the face deformed by the identity and that keyframe's
            // expression, not a point taken from its pixel.
            EXPECT_LT(glm::distance(pin.position, deformed), 1e-5);
            EXPECT_LT(glm::distance(pin.origin, camera), 1e-4);
            EXPECT_NEAR(glm::length(pin.direction), 1.0, 1e-6);
            // A point of the ray in front of the camera shows at the pin's pixel.
            const glm::dvec3 onRay = pin.origin + 50.0 * pin.direction;
            const glm::dvec2 pixel = face_testing::projectToPixels(keyFrame.mvp, onRay);
            // Since the direction has unit length, a point anywhere on the ray must project back
            // to the matching's pixel, to within a hundredth of a pixel.
            EXPECT_LT(glm::distance(pixel, glm::dvec2(matching.imagePoint)), 1e-2);
        }
    }
}

TEST(PatchPinRay, AtTheImageCentreRunsAlongTheViewingAxis)
{
    const face_testing::SyntheticFace face({4, 4, 4, 0, 3, 2, 1});
    KeyFrameMatchings keyFrame;
    // Only the projection is set; the keyframe's view and model stay at their defaults.
    keyFrame.mvp.projection = wn::math::projMat(1500.0f / WIDTH, WIDTH, HEIGHT, 1.0f, 1.0f, 1000.0f);
    keyFrame.matchings = {{{WIDTH / 2.0f, HEIGHT / 2.0f}, face.surfacePoints(1, 2).front()}};
    const std::vector<model::detail::Pin> pins =
        detail::buildPatchPins(face.identityModel(), std::vector<double>(4, 0.0), nullptr, {}, face.geo(), {keyFrame});
    ASSERT_EQ(pins.size(), 1u);
    // The camera origin is exactly zero, and the centre pixel's ray runs along −z.
    EXPECT_EQ(pins[0].origin, glm::dvec3(0.0));
    EXPECT_NEAR(pins[0].direction.x, 0.0, 1e-7);
    EXPECT_NEAR(pins[0].direction.y, 0.0, 1e-7);
    EXPECT_NEAR(pins[0].direction.z, -1.0, 1e-7);
}

TEST_F(PatchPins, WithoutPatchModelNothingIsSolved)
{
    const FaceModelInfo info(
        face.identityModel(), RigidityConfig(1.0f, 1.0f, 1.0f, 1.0f), false, false, model::FaceModelArgs(identity, 0),
        face.identityOptions(), nullptr, &face.expressionModel(),
        std::vector<model::FaceModelArgs>(3, model::FaceModelArgs::zero(4, 0)), &face.expressionOptions());
    // The info carries no patch model, so the solve returns an empty set of patch arguments.
    EXPECT_TRUE(solveIdentityPatchModel(info, face.geo(), keyFrames, model::DEFAULT_PATCH_MODEL_PARAMETERS).empty());
}

TEST_F(PatchPins, PatchArgumentsMovePinnedPointsOntoTheirRays)
{
    const face_testing::SyntheticFacePatches patches(face, 2, 2);
    const model::PatchModel patchModel(patches.patches(), false);
    // Pins of a face its patches stretched and moved, without expressions; the solve starts from the face
    // without patch deformation.
    const std::vector<double> truth = patches.uniformArgs({0.2, -0.1, 0.0}, {0.5, 0.0, 0.0}, {0.1, 0.3, 0.0});
    // A copy of keyframe 0, keeping its moved camera; its matchings are replaced by 40 points seen
    // through that same camera, so pixels and model agree exactly.
    KeyFrameMatchings keyFrame = keyFrames[0];
    const std::vector<wn::geo::SurfacePoint> points = face.surfacePoints(40, 5);
    keyFrame.matchings.clear();
    for (wn::geo::SurfacePoint const& point : points) {
        // No expression, only the identity plus the patch offset of the true arguments.
        const glm::dvec3 p = face.deformedPoint(point, identity, {}) + patches.offset(point, truth);
        keyFrame.matchings.push_back({glm::vec2(face_testing::projectToPixels(keyFrame.mvp, p)), point});
    }
    const model::PatchArgs solved =
        solveIdentityPatchModel(patchModel, face.identityModel(), identity, nullptr, std::vector<model::GlobalArgs>{},
                                face.geo(), {keyFrame}, model::DEFAULT_PATCH_MODEL_PARAMETERS);
    ASSERT_EQ(solved.size(), patchModel.argsCount());
    double before = 0.0, after = 0.0;
    for (Matching const& matching : keyFrame.matchings) {
        const glm::dvec3 p = face.deformedPoint(matching.surfacePoint, identity, {});
        const glm::dvec2 pin(matching.imagePoint);
        before += glm::distance(face_testing::projectToPixels(keyFrame.mvp, p), pin);
        after += glm::distance(
            face_testing::projectToPixels(keyFrame.mvp, p + patches.offset(matching.surfacePoint, solved)), pin);
    }
    // The summed reprojection error after applying the solved patch arguments must be below 5% of
    // the error before.
    EXPECT_LT(after, 0.05 * before);
}

} // namespace
} // namespace mw::solver
