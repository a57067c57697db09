// The effect's pose as the host holds it: the six result streams (or their Default twins where a
// stream has no keyframe) turned back into a model matrix, seen from the effect's camera and carried
// over into the clip's world, so the clip's own projection and truth measure it.
#pragma once

#include "TrackHost.h"

#include <glm/mat4x4.hpp>

#include <array>

namespace e2e {

// Rotation X, Y, Z in degrees and Position X, Y, Z, as the host shows them.
using HostPose = std::array<float, 6>;

// The six values of the effect's result streams at the frame.
HostPose hostPoseAt(TrackHost& run, hostsim::EffectInstance& fx, int frame);

// The model matrix the host values stand for: rotation Rx(a) Ry(b) Rz(c) and translation, read back
// in single precision with a = Rx pi / 180, b = Ry (-pi) / 180, c = (-pi) Rz / 180 and
// t = (Px, -Py, -Pz).
glm::mat4 modelFromHostPose(const HostPose& pose);

// The tracker sees the clip's frames with y counted from the bottom, which mirrors the clip's world
// in its y axis: a pose M of the tracker is the pose S M S of the clip, S = diag(1, -1, 1, 1). The
// unit box is symmetric in y, so its corners stay the box's corners.
glm::mat4 inClipWorld(const glm::mat4& trackerModel);

// The view of the effect's custom camera from its position rows (it must look along its axis).
glm::mat4 customCameraView(TrackHost& run, hostsim::EffectInstance& fx);

// The effect's stored pose at the frame seen from its camera, in the clip's world.
glm::mat4 storedClipPose(TrackHost& run, hostsim::EffectInstance& fx, int frame);

} // namespace e2e
