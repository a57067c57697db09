// What a track or a refinement writes through its provider is checked before it is written: a pose or a
// focal length that has left the float range stops the run with tracking::ExecutionException naming the
// frame, and that frame is not written.
#pragma once

#include <vector>

#include <glm/mat4x4.hpp>

namespace wn::tracker {

// Every transform of the frame's result (the model matrix, then the bones) finite.
void requireFiniteTransforms(int frame, std::vector<glm::mat4> const& transforms);

// A focal length in pixels that projects with the frame's projection, as the trackers' setters and state
// readers require.
void requireProjectingFocalLength(int frame, glm::mat4 const& projection, float focalLength);

} // namespace wn::tracker
