// The checks of a run's results before they are written.
#include "wn/tracker/ResultChecks.h"

#include <algorithm>
#include <string>

#include "tracking/Exceptions.h"
#include "wn/detail/TrackerCamera.h"

namespace wn::tracker {

// Guards a tracking run by throwing an execution exception that names the frame, either when any
// tracked matrix is not finite or when a tracked focal length does not project with the frame's
// projection. TrackExecutorClient calls them before writing to the provider, so a failed check
// leaves that frame unwritten.
void requireFiniteTransforms(int frame, std::vector<glm::mat4> const& transforms)
{
    // An empty list passes, since all_of holds on no elements.
    if (!std::all_of(transforms.begin(), transforms.end(),
                     [](glm::mat4 const& transform) { return detail::isFinite(transform); })) {
        throw ::tracking::ExecutionException("The pose tracked at frame " + std::to_string(frame) +
                                             " is not finite; the run stops before writing it.");
    }
}

void requireProjectingFocalLength(int frame, glm::mat4 const& projection, float focalLength)
{
    if (!detail::focalLengthProjects(projection, focalLength)) {
        throw ::tracking::ExecutionException("The focal length tracked at frame " + std::to_string(frame) +
                                             " does not project; the run stops before writing it.");
    }
}

} // namespace wn::tracker
