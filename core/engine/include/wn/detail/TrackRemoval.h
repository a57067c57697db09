// Removal of results around keyframes, shared by the trackers that keep keyframes beside a results
// store. `removeKeyframe` removes one keyframe with everything attached to it (its pins' data, its
// result); the store takes the range removals.
#pragma once

#include <iterator>
#include <set>
#include <vector>

namespace wn::detail {

// The frame's keyframe (or, when it is none, its result), then the results strictly between the
// keyframes around it, to the end of the frame numbers on a side without one. Empty ranges are
// passed on too: a host store sees every call.
template <class Store, class RemoveKeyframe>
void removeTrackBetweenKeyframes(std::set<int> const& keyframes, Store& store, int frame,
                                 RemoveKeyframe&& removeKeyframe)
{
    const auto after = keyframes.upper_bound(frame);
    const auto at = keyframes.lower_bound(frame);
    const bool hasPrevious = at != keyframes.begin();
    const int previous = hasPrevious ? *std::prev(at) : 0;
    const bool hasNext = after != keyframes.end();
    const int next = hasNext ? *after : 0;

    if (at != keyframes.end() && *at == frame) {
        removeKeyframe(frame);
    } else {
        store.removeTrackData(frame);
    }
    if (hasPrevious) {
        store.removeTrackData(previous + 1, frame - 1);
    } else {
        store.removeTrackDataBefore(frame);
    }
    if (hasNext) {
        store.removeTrackData(frame + 1, next - 1);
    } else {
        store.removeTrackDataAfter(frame);
    }
}

// Every keyframe beyond the frame in the direction, in ascending order, then every result there.
template <class Store, class RemoveKeyframe>
void removeTrackInDirection(std::set<int> const& keyframes, Store& store, int frame, bool forward,
                            RemoveKeyframe&& removeKeyframe)
{
    const std::vector<int> beyond = forward ? std::vector<int>(keyframes.upper_bound(frame), keyframes.end())
                                            : std::vector<int>(keyframes.begin(), keyframes.lower_bound(frame));
    for (int keyframe : beyond) {
        removeKeyframe(keyframe);
    }
    if (forward) {
        store.removeTrackDataAfter(frame);
    } else {
        store.removeTrackDataBefore(frame);
    }
}

} // namespace wn::detail
