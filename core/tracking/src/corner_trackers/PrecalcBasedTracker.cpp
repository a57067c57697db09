// Detection and following of corners from an analysis file.
#include "tracking/corner_trackers/PrecalcBasedTracker.h"

#include <algorithm>
#include <iterator>

#include "corners/SparseFlow.h"

namespace tracking::corners {
namespace {

using detail::FeatureInfoLists;
using detail::PrecalcDirection;

// Hands out and follows corners read from an analysis file rather than computed from images.
// Feature keys are compared as increasing int lists. For a keyframe target, the constructor
// derives the run-direction keys present at both ends and a set of opposite-direction keys. detect
// rejects keys already handed out, already existing or excluded for the frame, and appends the
// ones it returns to handedOutIds, which must stay increasing for the bisections. track re-reads
// the given keys at the target frame. sortedKeys lists a feature list's keys in increasing order.
std::vector<int> sortedKeys(wn::math::FeatureInfoList const& list, PrecalcDirection direction)
{
    std::vector<int> keys;
    keys.reserve(list.size());
    for (wn::math::FeatureInfo const& feature : list)
        keys.push_back(detail::keyOf(feature, direction));
    // The file stores ids in order; a damaged file must not break the bisections.
    if (!std::is_sorted(keys.begin(), keys.end()))
        std::sort(keys.begin(), keys.end());
    return keys;
}

// The corners' ids in increasing order, as the bisection needs them: the ids themselves when they are
// (as this tracker hands them out), otherwise a sorted copy kept in `copy`.
std::vector<int> const& sortedIds(std::vector<int> const& ids, std::vector<int>& copy)
{
    if (std::is_sorted(ids.begin(), ids.end()))
        return ids;
    copy = ids;
    std::sort(copy.begin(), copy.end());
    return copy;
}

// Both inputs must be increasing, as std::set_intersection needs, and so is the result: {2,5,7}
// and {5,7,9} give {5,7}.
std::vector<int> intersection(std::vector<int> const& a, std::vector<int> const& b)
{
    std::vector<int> result;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(result));
    return result;
}

// Keys of a that are absent from b, still increasing: {5,7,9} minus {2,5,7} gives {9}.
std::vector<int> difference(std::vector<int> const& a, std::vector<int> const& b)
{
    std::vector<int> result;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(result));
    return result;
}

} // namespace

PrecalcBasedTracker::PrecalcBasedTracker(wn::precalc::Loader& reader, tracking::detail::FrameRange range,
                                         bool targetIsKeyframe, bool targetIsRigidKeyframe)
    : range(range), loader(reader, range), targetIsRigidKeyframe(targetIsRigidKeyframe)
{
    // The end frames are read only for a keyframe target; otherwise idsAtBothEnds and oppositeIds
    // stay empty.
    if (!targetIsKeyframe)
        return;
    FeatureInfoLists const& atFrom = loader.loadFeatures(range.from);
    const std::vector<int> runAtFrom = sortedKeys(atFrom.runDirection, PrecalcDirection::Same);
    const std::vector<int> otherAtFrom = sortedKeys(atFrom.otherDirection, PrecalcDirection::Opposite);
    FeatureInfoLists const& atTo = loader.loadFeatures(range.to);
    idsAtBothEnds = intersection(runAtFrom, sortedKeys(atTo.runDirection, PrecalcDirection::Same));
    const std::vector<int> otherAtTo = sortedKeys(atTo.otherDirection, PrecalcDirection::Opposite);
    // With opposite-direction keys {2,5,7} at from and {5,7,9} at to, a rigid target keeps {5,7},
    // present at both ends, and any other target keeps {9}, new at to.
    oppositeIds = targetIsRigidKeyframe ? intersection(otherAtFrom, otherAtTo) : difference(otherAtTo, otherAtFrom);
}

CornersAndProperties PrecalcBasedTracker::detect(frame_t frame, std::optional<Corners> const& existing,
                                                 std::optional<Roi> const& roi, std::optional<Mask> const& mask)
{
    FeatureInfoLists const& lists = loader.loadFeatures(frame);
    std::vector<int> existingCopy;
    const std::vector<int> noKeys;
    // existingCopy must outlive existingIds, which may refer into it.
    std::vector<int> const& existingIds = existing ? sortedIds(existing->ids, existingCopy) : noKeys;
    const bool atFrom = frame == range.from;
    const bool atTo = frame == range.to;
    // Features both ends share are found from the ends themselves, not handed out on the way.
    std::vector<int> const& excludedIds = atFrom && atTo ? noKeys : atFrom ? oppositeIds : idsAtBothEnds;
    const bool onlyOpposite = !targetIsRigidKeyframe && atTo;
    detail::SortedKeySearch handedOut(handedOutIds), isExisting(existingIds), isExcluded(excludedIds),
        isOpposite(oppositeIds);
    // One test per feature, the cheap ones first; the caller's mask is asked last.
    CornersAndProperties result = detail::filterAndPackFeatureInfoLists(
        lists, [&](wn::math::FeatureInfo const& feature, PrecalcDirection direction) {
            // Opposite-direction features count only at the two ends of the range.
            if (direction == PrecalcDirection::Opposite && !atFrom && !atTo)
                return false;
            if (roi && !detail::inRegion(*roi, feature))
                return false;
            const int key = detail::keyOf(feature, direction);
            if (handedOut.contains(key) || isExisting.contains(key) || isExcluded.contains(key))
                return false;
            if (onlyOpposite && !isOpposite.contains(key))
                return false;
            return !mask || detail::inMask(*mask, feature);
        });
    // Packed keys are in increasing order unless the file is damaged.
    std::vector<int> freshCopy;
    std::vector<int> const& fresh = sortedIds(result.ids, freshCopy);
    // Fresh keys are appended and merged in only when they do not all follow the largest key
    // handed out: handed {3,8} plus fresh {5,9} becomes {3,8,5,9}, then {3,5,8,9}.
    const bool keepsOrder = handedOutIds.empty() || fresh.empty() || handedOutIds.back() < fresh.front();
    const auto firstFresh = handedOutIds.insert(handedOutIds.end(), fresh.begin(), fresh.end());
    if (!keepsOrder)
        std::inplace_merge(handedOutIds.begin(), firstFresh, handedOutIds.end());
    return result;
}

int PrecalcBasedTracker::flowWindowSide(Roi const&) const
{
    // The same window side for any region.
    return ::corners::OptflowSettings{}.cpuWindowSide;
}

// The source frame and the prediction are unused; a given corner whose key is absent at `to` is
// simply missing from the result.
CornersAndProperties PrecalcBasedTracker::track(frame_t, frame_t to, Corners const& corners,
                                                std::optional<PointList> const&)
{
    FeatureInfoLists const& lists = loader.loadFeatures(to);
    std::vector<int> sortedCopy;
    detail::SortedKeySearch given(sortedIds(corners.ids, sortedCopy));
    return detail::filterAndPackFeatureInfoLists(
        lists, [&given](wn::math::FeatureInfo const& feature, PrecalcDirection direction) {
            return given.contains(detail::keyOf(feature, direction));
        });
}

} // namespace tracking::corners
