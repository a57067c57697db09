/*
 * Reads the effect's six result streams at a frame and rebuilds the pose as a matrix in the clip's
 * world. hostPoseAt supplies the values, modelFromHostPose turns them into a model matrix,
 * customCameraView supplies a translation-only view, and storedClipPose composes these and mirrors
 * the result through inClipWorld so the clip's own projection can measure it.
 */
#include "StoredPose.h"

#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"

#include <gtest/gtest.h>

#include <cmath>

namespace e2e {

HostPose hostPoseAt(TrackHost& run, hostsim::EffectInstance& fx, int frame)
{
    const params::ResultsParameters& ids = params::ResultsParameters::get();
    // The pairs follow HostPose's order, rotations before positions, so index i of the pose is the
    // i-th pair here.
    const std::array<std::pair<params::ParamId, params::ParamId>, 6> streams{{
        {ids.rotationX, ids.rotationXDefault},
        {ids.rotationY, ids.rotationYDefault},
        {ids.rotationZ, ids.rotationZDefault},
        {ids.positionX, ids.positionXDefault},
        {ids.positionY, ids.positionYDefault},
        {ids.positionZ, ids.positionZDefault},
    }};
    HostPose pose{};
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const hostsim::Stream& result = run.stream(fx, streams[i].first);
        // Before any track writes keys, a result stream is empty and its Default twin's static
        // value stands in, whatever the frame.
        const double value = result.keys.empty() ? run.stream(fx, streams[i].second).value.one_d
                                                 : result.valueAt(A_Time{frame, 24}).one_d;
        pose[i] = static_cast<float>(value);
    }
    return pose;
}

glm::mat4 modelFromHostPose(const HostPose& pose)
{
    const float pi = 3.1415927f;
    const float a = (pose[0] * pi) / 180.0f;
    const float b = (pose[1] * -pi) / 180.0f;
    const float c = (-pi * pose[2]) / 180.0f;
    // Column-major: m[column][row].
    glm::mat4 rx(1.0f), ry(1.0f), rz(1.0f);
    rx[1][1] = std::cos(a), rx[2][1] = -std::sin(a), rx[1][2] = std::sin(a), rx[2][2] = std::cos(a);
    ry[0][0] = std::cos(b), ry[2][0] = std::sin(b), ry[0][2] = -std::sin(b), ry[2][2] = std::cos(b);
    rz[0][0] = std::cos(c), rz[1][0] = -std::sin(c), rz[0][1] = std::sin(c), rz[1][1] = std::cos(c);
    // Column-vector product: a point is turned by Rz first, then Ry, then Rx.
    glm::mat4 model = rx * ry * rz;
    // The fourth column holds the translation, with y and z negated like the camera's position
    // below.
    model[3] = glm::vec4(pose[3], -pose[4], -pose[5], 1.0f);
    return model;
}

glm::mat4 inClipWorld(const glm::mat4& trackerModel)
{
    glm::mat4 mirror(1.0f);
    mirror[1][1] = -1.0f;
    // S is its own inverse, so this is M seen through the y mirror on both sides.
    return mirror * trackerModel * mirror;
}

glm::mat4 customCameraView(TrackHost& run, hostsim::EffectInstance& fx)
{
    using Pose = params::SolidWatchParams::CameraManager::PositionGroup;
    for (const auto* rotation : {&Pose::get().rotationX, &Pose::get().rotationY, &Pose::get().rotationZ}) {
        EXPECT_EQ(run.stream(fx, rotation->enabled).value.one_d, 0.0) << "the camera looks along its axis";
    }
    // The host's axes: y down, z away from the viewer; the world's y up, z towards the viewer.
    const glm::vec3 position(static_cast<float>(run.stream(fx, Pose::get().positionX.enabled).value.one_d),
                             -static_cast<float>(run.stream(fx, Pose::get().positionY.enabled).value.one_d),
                             -static_cast<float>(run.stream(fx, Pose::get().positionZ.enabled).value.one_d));
    glm::mat4 view(1.0f);
    // Only the position moves the view, because the camera's rotations are expected to be zero.
    view[3] = glm::vec4(-position, 1.0f);
    return view;
}

glm::mat4 storedClipPose(TrackHost& run, hostsim::EffectInstance& fx, int frame)
{
    // Model first, then view, then the mirror into the clip's world.
    return inClipWorld(customCameraView(run, fx) * modelFromHostPose(hostPoseAt(run, fx, frame)));
}

} // namespace e2e
