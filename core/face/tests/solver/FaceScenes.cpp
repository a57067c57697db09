// Keyframes of the synthetic face for solver tests.
#include "FaceScenes.h"

#include "wn/math/Projection.h"

#include <numbers>

namespace mw::solver::testing {

double degrees(double radians)
{
    // For example, π/2 radians gives 90 degrees.
    return radians * 180.0 / std::numbers::pi;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

Pose offsetPose(Pose const& pose, double angleOffset, double relativeShift)
{
    // The same offset is added to all three angles; scaling the translation moves the face along
    // its own line, so a shift of 0.05 takes z = −60 to −63.
    return {pose.angles + glm::dvec3(angleOffset), pose.translation * (1.0 + relativeShift)};
}

KeyFrameMatchings pinnedKeyFrame(face_testing::SyntheticFace const& face, SceneKeyFrame const& truth,
                                 model::GlobalArgs const& identity, std::size_t pins, unsigned seed, Pose const& start,
                                 float startFocalLength)
{
    // The pins come from the truth pose and the truth focal length, while the keyframe's camera
    // and initial pose are the start. The solver has to move from one to the other.
    const cn::scene::Mvp truthCamera = face_testing::faceCamera(
        face_testing::poseMatrix(truth.truth.angles, truth.truth.translation), truth.focalLength, WIDTH, HEIGHT);
    KeyFrameMatchings keyFrame;
    keyFrame.matchings =
        face_testing::truePins(face, truthCamera, identity, truth.expression, face.surfacePoints(pins, seed));
    keyFrame.mvp = face_testing::faceCamera(face_testing::poseMatrix(start.angles, start.translation), startFocalLength,
                                            WIDTH, HEIGHT);
    // Uses the coefficient for the 1280x720 format that the keyframe builder in the solve tests
    // gives (1280).
    keyFrame.focalLengthNormCoef = wn::math::calcFocalLengthNormToFormatCoef({1280u, 720u}, true);
    // The initial pose is stored in single precision and is the start, not the truth.
    keyFrame.initialRotation = glm::vec3(start.angles);
    keyFrame.initialTranslation = glm::vec3(start.translation);
    return keyFrame;
}

std::vector<glm::dvec2> projectedPins(face_testing::SyntheticFace const& face, KeyFrameMatchings const& keyFrame,
                                      Pose const& pose, float focalLength, model::GlobalArgs const& identity,
                                      model::GlobalArgs const& expression)
{
    const cn::scene::Mvp camera =
        face_testing::faceCamera(face_testing::poseMatrix(pose.angles, pose.translation), focalLength, WIDTH, HEIGHT);
    std::vector<glm::dvec2> pixels;
    // Each matching's surface point is projected in matching order, so result i lines up with
    // keyFrame.matchings[i].
    for (Matching const& matching : keyFrame.matchings) {
        pixels.push_back(
            face_testing::projectToPixels(camera, face.deformedPoint(matching.surfacePoint, identity, expression)));
    }
    return pixels;
}

} // namespace mw::solver::testing
