// Keys, predicates and the packing of analysis-file features into corner lists.
#include "tracking/corners/PrecalcPacking.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace tracking::corners::detail {
namespace {

// The pixel a position lies in, truncated toward zero; none for a position that is no pixel.
std::optional<std::pair<int, int>> pixelOf(wn::math::FeatureInfo const& feature)
{
    constexpr float limit = 2147483520.0f; // the largest float below 2^31
    // Written as a negated comparison, this test also rejects NaN, since every comparison with NaN
    // is false. The int casts below therefore get only values in range.
    if (!(std::abs(feature.x) <= limit && std::abs(feature.y) <= limit))
        return std::nullopt;
    return std::pair{static_cast<int>(feature.x), static_cast<int>(feature.y)};
}

} // namespace

// This is a galloping search that starts at the position the previous query ended at. For example,
// with keys {2,5,9,14,20}, from = 0 and key 14, the step grows 1, 2, 4, and the search ends at
// index 3.
bool SortedKeySearch::contains(int key)
{
    // A key smaller than the previous one restarts the search at the front.
    if (key < last)
        from = 0;
    last = key;
    const std::size_t size = keys->size();
    std::size_t step = 1;
    while (from + step < size && (*keys)[from + step] < key)
        step *= 2;
    // The last probe below the key was at from + step/2, so the bounded lower_bound starts there.
    // In the example above the range is [2, 5).
    const auto begin = keys->begin() + std::ptrdiff_t(from + step / 2);
    const auto end = keys->begin() + std::ptrdiff_t(std::min(from + step + 1, size));
    const auto found = std::lower_bound(begin, end, key);
    // The next, larger key resumes from here, so a rising sequence costs far less than independent
    // bisections.
    from = std::size_t(found - keys->begin());
    return found != keys->end() && *found == key;
}

FeaturePredicate roiToPredicate(std::optional<Roi> const& roi)
{
    if (!roi)
        return alwaysTrue;
    // The region is half-open, [x0, x1) × [y0, y1), and is tested on the truncated pixel.
    // Positions that are no pixel fail.
    return [region = *roi](wn::math::FeatureInfo const& feature, PrecalcDirection) {
        const auto pixel = pixelOf(feature);
        return pixel && region.x0 <= pixel->first && pixel->first < region.x1 && region.y0 <= pixel->second &&
            pixel->second < region.y1;
    };
}

FeaturePredicate maskToPredicate(std::optional<Mask> const& mask)
{
    if (!mask)
        return alwaysTrue;
    return [keep = *mask](wn::math::FeatureInfo const& feature, PrecalcDirection) {
        const auto pixel = pixelOf(feature);
        // The mask is called with the row (y) first, then the column (x).
        return pixel && keep(pixel->second, pixel->first);
    };
}

FeaturePredicate idsRefToPredicate(std::vector<int> const& keys, bool wanted)
{
    // The search is copied into the lambda, which is mutable because contains moves the search's
    // position. Its keys are reached through a pointer, so the vector must outlive the predicate.
    return [search = SortedKeySearch(keys), wanted](wn::math::FeatureInfo const& feature,
                                                    PrecalcDirection direction) mutable {
        return search.contains(keyOf(feature, direction)) == wanted;
    };
}

FeaturePredicate idsSetToPredicate(std::unordered_set<int> const& keys)
{
    // The set is captured by reference, so keys inserted after the predicate is built are seen
    // too.
    return [&keys](wn::math::FeatureInfo const& feature, PrecalcDirection direction) {
        return !keys.contains(keyOf(feature, direction));
    };
}

bool alwaysTrue(wn::math::FeatureInfo const&, PrecalcDirection)
{
    return true;
}

bool alwaysFalse(wn::math::FeatureInfo const&, PrecalcDirection)
{
    return false;
}

} // namespace tracking::corners::detail
