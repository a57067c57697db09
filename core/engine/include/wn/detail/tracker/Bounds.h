// Where a track stops and which keyframe intervals a refinement covers. Pure functions; frame
// arithmetic is done in 64 bits, so clips that reach the ends of the 32-bit frame range are safe.
#pragma once

#include <optional>
#include <vector>

namespace wn::detail::tracker {

// A run in its direction of travel: `start` has a known pose, `stop` is the first frame beyond the
// run (forward when stop > start). Also a clip's frames as a half-open range in a direction.
struct TrackBounds {
    int start = 0;
    int stop = 0;

    bool operator==(TrackBounds const&) const = default;
};

// Two frames, both included: a clip's first and last frame, or two keyframes first < last.
struct RefineInterval {
    int first = 0;
    int last = 0;

    bool operator==(RefineInterval const&) const = default;
};

// The clip's frames in the direction from `start` toward `target`: {first, last + 1} or
// {last, first − 1}. An end beyond the 32-bit range is held at its limit, which leaves the extreme
// frame untracked rather than wrapping around.
TrackBounds directedRange(int start, int target, RefineInterval const& clip);

// The run from `start` toward `target` within `range`, ended before the next keyframe in the
// direction of travel; none when the start lies outside the range or no frame lies in between.
std::optional<TrackBounds> getTrackBounds(int start, int target, TrackBounds const& range,
                                          std::vector<int> const& keyframes);

// The intervals around a frame: the two keyframes that enclose it, or, on a keyframe, the
// intervals on either side of it. Intervals without a frame inside are left out.
std::vector<RefineInterval> getRefineIntervals(int frame, RefineInterval const& range,
                                               std::vector<int> const& keyframes);
// Every interval between neighbouring keyframes of the range.
std::vector<RefineInterval> getRefineIntervals(RefineInterval const& range, std::vector<int> const& keyframes);

// The number of frame reports of a run: |stop − start|.
unsigned long reportCount(TrackBounds const& bounds);

} // namespace wn::detail::tracker
