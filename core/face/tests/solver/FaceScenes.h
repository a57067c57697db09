// Keyframes of the synthetic face for solver tests: pins at their true pixels under a known pose, the
// solve started from another pose.
#pragma once

#include "face_testing/SyntheticFace.h"
#include "mw/solver/Matching.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <vector>

namespace mw::solver::testing {

inline constexpr float WIDTH = 1280.0f;
inline constexpr float HEIGHT = 720.0f;
inline constexpr double DISTANCE = 60.0; // cm

struct Pose {
    glm::dvec3 angles{0.0}; // radians
    glm::dvec3 translation{0.0, 0.0, -DISTANCE};
};

double degrees(double radians);
double radians(double degrees);

// The pose turned by `angleOffset` radians about every axis and moved by `relativeShift` of its distance
// away from the camera.
Pose offsetPose(Pose const& pose, double angleOffset, double relativeShift);

struct SceneKeyFrame {
    Pose truth;
    float focalLength = 1500.0f; // pixels, the truth
    model::GlobalArgs expression; // the truth, model space
};

// A keyframe with `pins` pins (surface points from `seed`) where the face of `identity` and the keyframe's
// expression, posed by the truth, is seen; its camera and initial pose are `start` with `startFocalLength`.
KeyFrameMatchings pinnedKeyFrame(face_testing::SyntheticFace const& face, SceneKeyFrame const& truth,
                                 model::GlobalArgs const& identity, std::size_t pins, unsigned seed, Pose const& start,
                                 float startFocalLength);

// The pixels where the face of these arguments posed by `pose` shows the keyframe's surface points.
std::vector<glm::dvec2> projectedPins(face_testing::SyntheticFace const& face, KeyFrameMatchings const& keyFrame,
                                      Pose const& pose, float focalLength, model::GlobalArgs const& identity,
                                      model::GlobalArgs const& expression);

} // namespace mw::solver::testing
