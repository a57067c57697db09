// Detection and following of corners from an analysis file.
#include "tracking/corners/PrecalcBasedTracker.h"

#include <algorithm>
#include <iterator>

namespace tracking::corners {
namespace {

using detail::FeatureInfoLists;
using detail::FeaturePredicate;
using detail::PrecalcDirection;

// Keys are computed with keyOf for the given direction and returned ascending, as the set
// algorithms and SortedKeySearch need.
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

// The corners' ids in increasing order, as the bisection needs them.
std::vector<int> sortedIds(std::vector<int> const& ids)
{
    std::vector<int> sorted = ids;
    if (!std::is_sorted(sorted.begin(), sorted.end()))
        std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// std::set_intersection requires both inputs sorted, and the result is sorted too.
std::vector<int> intersection(std::vector<int> const& a, std::vector<int> const& b)
{
    std::vector<int> result;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(result));
    return result;
}

// The result holds keys of a that are not in b, kept sorted.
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
    // A load factor of 1 keeps the set of handed-out ids at no more than one element per bucket on
    // average.
    handedOutIds.max_load_factor(1.0f);
    // When the target is not a keyframe, both id lists stay empty.
    if (!targetIsKeyframe)
        return;
    FeatureInfoLists const& atFrom = loader.loadFeatures(range.from);
    const std::vector<int> runAtFrom = sortedKeys(atFrom.runDirection, PrecalcDirection::Same);
    const std::vector<int> otherAtFrom = sortedKeys(atFrom.otherDirection, PrecalcDirection::Opposite);
    FeatureInfoLists const& atTo = loader.loadFeatures(range.to);
    // idsAtBothEnds holds run-direction keys present at both range.from and range.to.
    idsAtBothEnds = intersection(runAtFrom, sortedKeys(atTo.runDirection, PrecalcDirection::Same));
    const std::vector<int> otherAtTo = sortedKeys(atTo.otherDirection, PrecalcDirection::Opposite);
    // For a rigid keyframe, oppositeIds holds opposite-direction keys present at both ends.
    // Otherwise it holds those present at range.to but not at range.from.
    oppositeIds = targetIsRigidKeyframe ? intersection(otherAtFrom, otherAtTo) : difference(otherAtTo, otherAtFrom);
}

CornersAndProperties PrecalcBasedTracker::detect(frame_t frame, std::optional<Corners> const& existing,
                                                 std::optional<Roi> const& roi, std::optional<Mask> const& mask)
{
    FeatureInfoLists const& lists = loader.loadFeatures(frame);
    const FeaturePredicate inRegion = detail::roiToPredicate(roi);
    const FeaturePredicate inMask = detail::maskToPredicate(mask);
    // The sorted copy lives until the end of this call. The predicate built from it refers to it
    // rather than owning it.
    const std::vector<int> existingIds = existing ? sortedIds(existing->ids) : std::vector<int>{};
    const FeaturePredicate isExisting =
        existing ? detail::idsRefToPredicate(existingIds, true) : FeaturePredicate(detail::alwaysFalse);
    // The predicate refers to handedOutIds itself, so it sees every id recorded by earlier detect
    // calls.
    const FeaturePredicate isFresh = detail::idsSetToPredicate(handedOutIds);
    const bool atFrom = frame == range.from;
    const bool atTo = frame == range.to;
    // Features both ends share are found from the ends themselves, not handed out on the way.
    const FeaturePredicate exclusion = atFrom && atTo ? FeaturePredicate(detail::alwaysTrue)
        : atFrom                                      ? detail::idsRefToPredicate(oppositeIds, false)
                                                      : detail::idsRefToPredicate(idsAtBothEnds, false);
    // Only for a non-rigid target at range.to are features restricted to oppositeIds; everywhere
    // else this check passes.
    const FeaturePredicate endRule = !targetIsRigidKeyframe && atTo ? detail::idsRefToPredicate(oppositeIds, true)
                                                                    : FeaturePredicate(detail::alwaysTrue);
    CornersAndProperties result = detail::filterAndPackFeatureInfoLists(
        lists, [&](wn::math::FeatureInfo const& feature, PrecalcDirection direction) {
            // Opposite-direction features are considered only at the two ends of the range.
            return (direction == PrecalcDirection::Same || atFrom || atTo) && inRegion(feature, direction) &&
                inMask(feature, direction) && isFresh(feature, direction) && !isExisting(feature, direction) &&
                exclusion(feature, direction) && endRule(feature, direction);
        });
    // Recording the returned ids keeps later detect calls from handing them out again.
    handedOutIds.insert(result.ids.begin(), result.ids.end());
    return result;
}

CornersAndProperties PrecalcBasedTracker::track(frame_t, frame_t to, Corners const& corners,
                                                std::optional<PointList> const&)
{
    FeatureInfoLists const& lists = loader.loadFeatures(to);
    const std::vector<int> ids = sortedIds(corners.ids);
    // The search walks forward while keys rise and restarts from the beginning when a smaller key
    // is asked for.
    detail::SortedKeySearch given(ids);
    return detail::filterAndPackFeatureInfoLists(
        lists, [&given](wn::math::FeatureInfo const& feature, PrecalcDirection direction) {
            // Only features at frame `to` whose key is among the given ids are kept.
            return given.contains(detail::keyOf(feature, direction));
        });
}

} // namespace tracking::corners
