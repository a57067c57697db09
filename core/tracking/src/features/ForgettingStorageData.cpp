// Feature storage that holds the range's ends and a ring of the most recently created frames.
#include "tracking/features/ForgettingStorageData.h"

#include <stdexcept>
#include <string>

namespace tracking::features {

ForgettingStorageData::ForgettingStorageData(std::uint64_t viewCount, tracking::detail::FrameRange range,
                                             std::uint64_t depth)
    : views(viewCount), range(range), fromFrameRecords(viewCount), toFrameRecords(viewCount)
{
    if (viewCount == 0 || depth == 0)
        throw std::invalid_argument("ForgettingStorageData: " + std::to_string(viewCount) + " views and depth " +
                                    std::to_string(depth) + "; both must be at least 1");
    ring.set_capacity(viewCount * depth);
}

detail::FrameData& ForgettingStorageData::localAt(std::uint64_t view, frame_t frame)
{
    if (view >= views)
        throw std::out_of_range("ForgettingStorageData: view " + std::to_string(view) + " of " + std::to_string(views));
    if (frame == range.from)
        return fromFrameRecords[view];
    if (frame == range.to)
        return toFrameRecords[view];

    // A frame's views sit side by side and the capacity is a multiple of viewCount, so the entry of
    // a view is always `view` places after the frame's first entry.
    for (std::size_t i = 0; i < ring.size(); ++i)
        if (ring[i].first == frame)
            return ring[(i + view) % ring.size()].second;

    for (std::uint64_t v = 0; v < views; ++v)
        ring.push_back({frame, detail::FrameData{}});
    return ring[ring.size() - views + view].second;
}

detail::FrameData const& ForgettingStorageData::localAt(std::uint64_t view, frame_t frame) const
{
    // A read may create the frame and drop the oldest one, exactly as the writable lookup does.
    return const_cast<ForgettingStorageData&>(*this).localAt(view, frame);
}

} // namespace tracking::features
