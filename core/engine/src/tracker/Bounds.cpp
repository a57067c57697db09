// Track bounds and refine intervals.
#include "wn/detail/tracker/Bounds.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace wn::detail::tracker {
namespace {

// Computes the frame spans that tracking and refining runs cover. directedRange turns the clip
// into a half-open span pointing from start toward target, and getTrackBounds narrows it to stop
// at the target, the clip end or the nearest keyframe in the direction of travel, refusing spans
// of fewer than two frames. The two getRefineIntervals overloads pick pairs of neighbouring
// keyframes inside the clip with at least one frame between them, either around one frame or
// across the whole clip. Keyframes must be sorted ascending for the binary searches, and frame
// arithmetic is widened to 64 bits and clamped so that end markers saturate at the int limits.
int clampToInt(std::int64_t value)
{
    return int(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::int64_t distance(int a, int b)
{
    return std::int64_t(b) - std::int64_t(a);
}

bool inRange(int frame, RefineInterval const& range)
{
    return range.first <= frame && frame <= range.last;
}

} // namespace

// The stop lies one past the clip end in the travel direction. A clip of 10..20 gives {10, 21}
// forward and {20, 9} backward, and equal start and target count as forward.
TrackBounds directedRange(int start, int target, RefineInterval const& clip)
{
    if (start <= target) {
        return {clip.first, clampToInt(std::int64_t(clip.last) + 1)};
    }
    return {clip.last, clampToInt(std::int64_t(clip.first) - 1)};
}

std::optional<TrackBounds> getTrackBounds(int start, int target, TrackBounds const& range,
                                          std::vector<int> const& keyframes)
{
    // Start must lie in the half-open span, so a start equal to range.stop is outside it.
    const bool ascending = range.start < range.stop;
    const bool inside =
        ascending ? range.start <= start && start < range.stop : range.stop < start && start <= range.start;
    if (!inside) {
        return std::nullopt;
    }
    int stop = 0;
    if (start < target) {
        stop = std::min(range.stop, target);
        // upper_bound skips a keyframe at start itself, so a run that starts on a keyframe reaches
        // the next one. For example, keys {5, 12}, start 5, target 100 and a range stop of 21 give
        // a stop of 12.
        const auto next = std::upper_bound(keyframes.begin(), keyframes.end(), start);
        if (next != keyframes.end()) {
            stop = std::min(stop, *next);
        }
    } else {
        stop = std::max(range.stop, target);
        // lower_bound followed by prev finds the last keyframe strictly before start.
        const auto next = std::lower_bound(keyframes.begin(), keyframes.end(), start);
        if (next != keyframes.begin()) {
            stop = std::max(stop, *std::prev(next));
        }
    }
    // A stop within one frame of start leaves nothing to track. This also covers start equal to
    // target, where the stop becomes start.
    if (std::abs(distance(start, stop)) < 2) {
        return std::nullopt;
    }
    return TrackBounds{start, stop};
}

std::vector<RefineInterval> getRefineIntervals(int frame, RefineInterval const& range,
                                               std::vector<int> const& keyframes)
{
    const auto atOrAfter = std::lower_bound(keyframes.begin(), keyframes.end(), frame);
    const auto after = std::upper_bound(keyframes.begin(), keyframes.end(), frame);
    // atOrAfter and after differ only when frame is itself a keyframe. Either end test failing
    // means there is no keyframe on one side, so keys {5, 12} and frame 3 give no intervals.
    if (atOrAfter == keyframes.end() || after == keyframes.begin()) {
        return {};
    }
    const int next = *atOrAfter;
    const int prev = *std::prev(after);
    if (!inRange(next, range) || !inRange(prev, range)) {
        return {};
    }
    // The frame lies strictly between two keys, so their gap is at least two. For example, keys
    // {5, 12} and frame 8 give {5, 12}.
    if (prev != frame) {
        return {{prev, next}};
    }
    // Here frame is a keyframe, so the interval on each side is kept only when its other key is in
    // the clip and at least one frame lies between.
    std::vector<RefineInterval> intervals;
    if (atOrAfter != keyframes.begin()) {
        const int p = *std::prev(atOrAfter);
        if (inRange(p, range) && distance(p, frame) >= 2) {
            intervals.push_back({p, frame});
        }
    }
    if (after != keyframes.end()) {
        const int n = *after;
        if (inRange(n, range) && distance(frame, n) >= 2) {
            intervals.push_back({frame, n});
        }
    }
    return intervals;
}

std::vector<RefineInterval> getRefineIntervals(RefineInterval const& range, std::vector<int> const& keyframes)
{
    std::vector<int> inside;
    std::copy_if(keyframes.begin(), keyframes.end(), std::back_inserter(inside),
                 [&](int k) { return inRange(k, range); });
    std::vector<RefineInterval> intervals;
    // Consecutive in-clip keys form the intervals, and adjacent or duplicate keys are skipped. For
    // example, keys {3, 4, 9} give only {4, 9}.
    for (std::size_t i = 1; i < inside.size(); ++i) {
        if (distance(inside[i - 1], inside[i]) >= 2) {
            intervals.push_back({inside[i - 1], inside[i]});
        }
    }
    return intervals;
}

unsigned long reportCount(TrackBounds const& bounds)
{
    // This is the absolute distance between the two ends, so both {10, 21} and {20, 9} give 11.
    return static_cast<unsigned long>(std::abs(distance(bounds.start, bounds.stop)));
}

} // namespace wn::detail::tracker
