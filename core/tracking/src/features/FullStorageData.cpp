// Feature storage over every frame of the range.
#include "tracking/features/FullStorageData.h"

#include <stdexcept>
#include <string>

namespace tracking::features {
namespace {

// The number of frame steps in either direction, e.g. from 10 to 4 gives 6, so the constructor
// makes 7 frames.
std::uint64_t distance(tracking::detail::FrameRange range)
{
    const std::int64_t d = static_cast<std::int64_t>(range.to) - static_cast<std::int64_t>(range.from);
    return static_cast<std::uint64_t>(d < 0 ? -d : d);
}

} // namespace

FullStorageData::FullStorageData(std::uint64_t viewCount, tracking::detail::FrameRange range)
    : range(range), views(viewCount), frames(distance(range) + 1), records(viewCount * frames)
{}

// Offset counted in the range's own direction. For a backward range 10→4, frame 7 gives d = −3 and
// returns 3. For a forward range 4→10, frame 7 also gives 3.
std::int64_t FullStorageData::offsetOf(frame_t frame) const
{
    const std::int64_t d = static_cast<std::int64_t>(frame) - static_cast<std::int64_t>(range.from);
    return range.from < range.to ? d : -d;
}

bool FullStorageData::accessibleAt(frame_t frame) const
{
    const std::int64_t offset = offsetOf(frame);
    // Frames before the start come out negative and frames past the end reach `frames`; both are
    // rejected.
    return offset >= 0 && static_cast<std::uint64_t>(offset) < frames;
}

detail::FrameData& FullStorageData::localAt(std::uint64_t view, frame_t frame)
{
    if (view >= views)
        throw std::out_of_range("FullStorageData: view " + std::to_string(view) + " of " + std::to_string(views));
    if (!accessibleAt(frame))
        throw std::out_of_range("FullStorageData: frame " + std::to_string(frame) + " outside the range " +
                                std::to_string(range.from) + " to " + std::to_string(range.to));
    // Records are frame-major with one entry per view side by side, e.g. offset 3 with 2 views and
    // view 1 maps to index 7.
    return records[static_cast<std::uint64_t>(offsetOf(frame)) * views + view];
}

detail::FrameData const& FullStorageData::localAt(std::uint64_t view, frame_t frame) const
{
    // The writable lookup only reads members before returning a reference, so sharing it does not
    // change any state.
    return const_cast<FullStorageData&>(*this).localAt(view, frame);
}

} // namespace tracking::features
