// Turning the two feature lists of an analysis-file frame into corner lists. Every feature handed out
// carries a key that is unique across both lists: its id in the run's direction, its id minus
// 2147483647 (wrapping in 32 bits) in the other, so that a list built other direction first is in
// increasing key order. Only features followed into the frame (flow flag set) are ever packed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "tracking/corner_trackers/Corners.h"
#include "wn/math/FeatureInfo.h"

namespace tracking::corners::detail {

// The frame's lists: the entry of the run's direction (forward when the run goes forward) and the
// entry of the other direction.
struct FeatureInfoLists {
    wn::math::FeatureInfoList runDirection;
    wn::math::FeatureInfoList otherDirection;
};

enum class PrecalcDirection { Same = 0, Opposite = 1 };

using FeaturePredicate = std::function<bool(wn::math::FeatureInfo const&, PrecalcDirection)>;

inline int keyOf(wn::math::FeatureInfo const& feature, PrecalcDirection direction)
{
    const std::uint32_t key = direction == PrecalcDirection::Same ? feature.id : feature.id - 2147483647u;
    return static_cast<int>(key);
}

// The followed features of both lists that the predicate (any callable of a feature and its
// direction) keeps, other direction first, under their keys.
template <class Predicate>
CornersAndProperties filterAndPackFeatureInfoLists(FeatureInfoLists const& lists, Predicate const& keep)
{
    CornersAndProperties corners;
    reserveCorners(corners, lists.runDirection.size() + lists.otherDirection.size());
    for (const PrecalcDirection direction : {PrecalcDirection::Opposite, PrecalcDirection::Same}) {
        for (wn::math::FeatureInfo const& feature :
             direction == PrecalcDirection::Same ? lists.runDirection : lists.otherDirection) {
            if (feature.flowQuality.tracked && keep(feature, direction))
                addCornerData(corners, feature, keyOf(feature, direction));
        }
    }
    return corners;
}

// Membership in a sorted key list, for keys asked in mostly increasing order as packing asks them:
// each search gallops forward from where the previous one ended; a smaller key starts at the front.
class SortedKeySearch {
public:
    explicit SortedKeySearch(std::vector<int> const& keys) : keys(&keys) {}
    bool contains(int key)
    {
        if (key < last)
            from = 0;
        last = key;
        const std::size_t size = keys->size();
        std::size_t step = 1;
        while (from + step < size && (*keys)[from + step] < key)
            step *= 2;
        const auto begin = keys->begin() + std::ptrdiff_t(from + step / 2);
        const auto end = keys->begin() + std::ptrdiff_t(std::min(from + step + 1, size));
        const auto found = std::lower_bound(begin, end, key);
        from = std::size_t(found - keys->begin());
        return found != keys->end() && *found == key;
    }

private:
    std::vector<int> const* keys;
    std::size_t from = 0;
    int last = 0;
};

// The pixel a position lies in, truncated toward zero; none for a position that is no pixel (not
// finite or beyond int), which is outside every region and mask.
inline std::optional<std::pair<int, int>> pixelOf(wn::math::FeatureInfo const& feature)
{
    constexpr float limit = 2147483520.0f; // the largest float below 2^31
    if (!(feature.x <= limit && feature.x >= -limit && feature.y <= limit && feature.y >= -limit))
        return std::nullopt;
    return std::pair{static_cast<int>(feature.x), static_cast<int>(feature.y)};
}

inline bool inRegion(Roi const& region, wn::math::FeatureInfo const& feature)
{
    const auto pixel = pixelOf(feature);
    return pixel && region.x0 <= pixel->first && pixel->first < region.x1 && region.y0 <= pixel->second &&
        pixel->second < region.y1;
}

// The mask's answer at (row, column) of the feature's pixel.
bool inMask(Mask const& mask, wn::math::FeatureInfo const& feature);

// True inside the region; always true without one.
FeaturePredicate roiToPredicate(std::optional<Roi> const& roi);
// The mask's answer at the feature's pixel; always true without one.
FeaturePredicate maskToPredicate(std::optional<Mask> const& mask);
bool alwaysTrue(wn::math::FeatureInfo const&, PrecalcDirection);
bool alwaysFalse(wn::math::FeatureInfo const&, PrecalcDirection);

} // namespace tracking::corners::detail
