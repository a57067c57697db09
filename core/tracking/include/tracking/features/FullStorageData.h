// Feature storage that keeps the records of every frame of the run's range.
#pragma once

#include <cstdint>
#include <vector>

#include "tracking/features/StorageData.h"

namespace tracking::features {

class FullStorageData : public StorageDataI {
public:
    // Empty records for viewCount views at every frame from `from` to `to`, both included.
    FullStorageData(std::uint64_t viewCount, tracking::detail::FrameRange range);

    tracking::detail::FrameRange frameRange() const override { return range; }
    detail::GlobalFeatureData& global() override { return globalData; }
    detail::GlobalFeatureData const& global() const override { return globalData; }
    // True exactly for the frames from `from` to `to`.
    bool accessibleAt(frame_t frame) const override;
    std::uint64_t viewCount() const override { return views; }
    // std::out_of_range for a frame outside the range or a view at or past viewCount.
    detail::FrameData& localAt(std::uint64_t view, frame_t frame) override;
    detail::FrameData const& localAt(std::uint64_t view, frame_t frame) const override;

    std::uint64_t frameCount() const { return frames; }
    // Steps from `from` towards `to`: 0 at `from`, negative before it.
    std::int64_t offsetOf(frame_t frame) const;

private:
    tracking::detail::FrameRange range;
    std::uint64_t views;
    std::uint64_t frames;
    detail::GlobalFeatureData globalData;
    std::vector<detail::FrameData> records; // frame-major: the views of one frame side by side
};

} // namespace tracking::features
