// Access to corner lists and filling them from feature records.
#include "tracking/corner_trackers/Corners.h"

#include <stdexcept>
#include <string>

#include "wn/utils/SelectElements.h"

namespace tracking::corners {
namespace {

// Checks the index against each of the five parallel arrays separately. A list whose arrays differ
// in length then throws instead of reading past the shortest one.
void checkCorner(CornersAndProperties const& corners, std::size_t i)
{
    if (i >= corners.ids.size() || i >= corners.points.size() || i >= corners.qualities.size() ||
        i >= corners.flowErrors.size() || i >= corners.backtrackDistances.size())
        throw std::out_of_range("CornersAndProperties: corner " + std::to_string(i) + " of " +
                                std::to_string(corners.size()));
}

} // namespace

// Returns references into the five arrays; growing the arrays invalidates them.
CornerRef<false> CornersAndProperties::operator[](std::size_t i)
{
    checkCorner(*this, i);
    return {ids[i], points[i], qualities[i], flowErrors[i], backtrackDistances[i]};
}

CornerRef<true> CornersAndProperties::operator[](std::size_t i) const
{
    checkCorner(*this, i);
    return {ids[i], points[i], qualities[i], flowErrors[i], backtrackDistances[i]};
}

// Needs one flag per corner and applies the same mask to all five arrays, so the rows stay
// aligned. For example, flags {true, false, true} keep corners 0 and 2.
CornersAndProperties CornersAndProperties::operator[](std::vector<bool> const& keep) const
{
    if (keep.size() != size())
        throw std::invalid_argument("CornersAndProperties: " + std::to_string(keep.size()) + " keep flags for " +
                                    std::to_string(size()) + " corners");
    CornersAndProperties kept;
    kept.ids = wn::utils::selectElements(ids, keep);
    kept.points = wn::utils::selectElements(points, keep);
    kept.qualities = wn::utils::selectElements(qualities, keep);
    kept.flowErrors = wn::utils::selectElements(flowErrors, keep);
    kept.backtrackDistances = wn::utils::selectElements(backtrackDistances, keep);
    return kept;
}

namespace detail {

void reserveCorners(CornersAndProperties& corners, std::size_t count)
{
    corners.points.reserve(count);
    corners.ids.reserve(count);
    corners.qualities.reserve(count);
    corners.flowErrors.reserve(count);
    corners.backtrackDistances.reserve(count);
}

// Appends one row to all five arrays together, which keeps them the same length. The id comes from
// the caller, not from the record.
void addCornerData(CornersAndProperties& corners, wn::math::FeatureInfo const& record, int id)
{
    corners.points.emplace_back(record.x, record.y);
    corners.ids.push_back(id);
    corners.qualities.push_back(record.quality);
    corners.flowErrors.push_back(record.flowQuality.flowError);
    corners.backtrackDistances.push_back(record.flowQuality.forwardBackwardError);
}

} // namespace detail
} // namespace tracking::corners
