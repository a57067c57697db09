// The features of a tracking run: one entry per track for the whole run, and per view and frame the
// observations of the tracks there. StorageDataI is what storages keep them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "tracking/FrameRange.h"
#include "tracking/PointStatus.h"
#include "wn/geo/SurfacePoint.h"

namespace tracking::features {
namespace detail {

// Per track, three parallel lists; a track's index never changes and tracks are never removed.
struct GlobalFeatureData {
    std::vector<wn::geo::SurfacePoint> surfacePoints; // where on the surface the feature was detected
    std::vector<std::uint64_t> faceIds; // the flat face of that surface point
    std::vector<frame_t> firstFrames; // the frame at which the track was added

    std::size_t size() const { return surfacePoints.size(); }
};

// The features of one view at one frame: eight parallel lists in ascending id order. A record
// without ids holds nothing yet.
struct FrameData {
    std::vector<std::int32_t> ids; // the corner tracker's id, kept from frame to frame
    std::vector<glm::vec2> points; // image position in pixels (column, row)
    std::vector<float> qualities; // corner quality
    std::vector<float> flowErrors; // Lucas-Kanade error of the step that brought the feature here
    std::vector<float> backtrackDistances; // forward-backward distance of that step, pixels
    std::vector<bool> enabled; // whether the feature takes part in solving
    std::vector<PointStatus> statuses;
    std::vector<std::uint64_t> globalIndices; // the feature's track in GlobalFeatureData

    FrameData() = default;
    FrameData(FrameData&& other) noexcept = default;
    FrameData& operator=(FrameData&& other) noexcept;
    FrameData(FrameData const&) = default;
    FrameData& operator=(FrameData const&) = default;

    std::size_t size() const { return ids.size(); }
    bool empty() const { return ids.empty(); }
};

} // namespace detail

class StorageDataI {
public:
    virtual ~StorageDataI() = default;

    virtual tracking::detail::FrameRange frameRange() const = 0;
    virtual detail::GlobalFeatureData& global() = 0;
    virtual detail::GlobalFeatureData const& global() const = 0;
    // Whether the records of the frame are held.
    virtual bool accessibleAt(frame_t frame) const = 0;
    virtual std::uint64_t viewCount() const = 0;
    // The record of a view at a frame. std::out_of_range for a view at or past viewCount.
    virtual detail::FrameData& localAt(std::uint64_t view, frame_t frame) = 0;
    // The same record and the same effects as the writable lookup (which may create the record).
    virtual detail::FrameData const& localAt(std::uint64_t view, frame_t frame) const = 0;
};

} // namespace tracking::features
