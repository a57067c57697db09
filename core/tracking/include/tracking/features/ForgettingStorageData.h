// Feature storage for long runs: keeps the range's `from` and `to` frames and only the `depth` most
// recently created frames between them, so memory does not grow with the clip.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <boost/circular_buffer.hpp>

#include "tracking/features/StorageData.h"

namespace tracking::features {

class ForgettingStorageData : public StorageDataI {
public:
    // viewCount and depth must be at least 1 (std::invalid_argument otherwise).
    ForgettingStorageData(std::uint64_t viewCount, tracking::detail::FrameRange range, std::uint64_t depth);

    tracking::detail::FrameRange frameRange() const override { return range; }
    detail::GlobalFeatureData& global() override { return globalData; }
    detail::GlobalFeatureData const& global() const override { return globalData; }
    // Always true: a frame not held is created empty when looked up.
    bool accessibleAt(frame_t) const override { return true; }
    std::uint64_t viewCount() const override { return views; }
    // A frame between `from` and `to` that is not held is created empty, dropping the oldest one
    // when `depth` frames are held already. std::out_of_range for a view at or past viewCount.
    detail::FrameData& localAt(std::uint64_t view, frame_t frame) override;
    detail::FrameData const& localAt(std::uint64_t view, frame_t frame) const override;

private:
    std::uint64_t views;
    tracking::detail::FrameRange range;
    detail::GlobalFeatureData globalData;
    std::vector<detail::FrameData> fromFrameRecords;
    std::vector<detail::FrameData> toFrameRecords;
    // viewCount consecutive entries per frame, oldest first.
    // Mutable: a read-only lookup may create a frame, as a writable one does.
    mutable boost::circular_buffer<std::pair<frame_t, detail::FrameData>> ring;
};

} // namespace tracking::features
