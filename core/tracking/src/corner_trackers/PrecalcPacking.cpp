// Keys, predicates and the packing of analysis-file features into corner lists.
#include "tracking/corner_trackers/PrecalcPacking.h"

#include <algorithm>

namespace tracking::corners::detail {

// Turns an optional region or mask into a per-feature predicate for filtering analysis-file
// features: an absent one becomes alwaysTrue, otherwise a lambda that captures it by value. inMask
// rejects a feature for which pixelOf gives no pixel, and otherwise asks the mask with that
// pixel's second, then first, coordinate.
bool inMask(Mask const& mask, wn::math::FeatureInfo const& feature)
{
    const auto pixel = pixelOf(feature);
    return pixel && mask(pixel->second, pixel->first);
}

FeaturePredicate roiToPredicate(std::optional<Roi> const& roi)
{
    if (!roi)
        return alwaysTrue;
    return
        [region = *roi](wn::math::FeatureInfo const& feature, PrecalcDirection) { return inRegion(region, feature); };
}

FeaturePredicate maskToPredicate(std::optional<Mask> const& mask)
{
    if (!mask)
        return alwaysTrue;
    return [keep = *mask](wn::math::FeatureInfo const& feature, PrecalcDirection) { return inMask(keep, feature); };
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
