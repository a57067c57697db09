// Moving frame records.
#include "tracking/features/StorageData.h"

namespace tracking::features::detail {
namespace {

// Takes over `from`, leaving it empty whatever the vector's moved-from state would be.
template <class T>
void takeOver(std::vector<T>& to, std::vector<T>& from)
{
    to = std::move(from);
    from.clear();
}

} // namespace

FrameData& FrameData::operator=(FrameData&& other) noexcept
{
    if (this == &other)
        return *this;
    takeOver(ids, other.ids);
    takeOver(points, other.points);
    takeOver(qualities, other.qualities);
    takeOver(flowErrors, other.flowErrors);
    takeOver(backtrackDistances, other.backtrackDistances);
    takeOver(enabled, other.enabled);
    takeOver(statuses, other.statuses);
    takeOver(globalIndices, other.globalIndices);
    return *this;
}

} // namespace tracking::features::detail
