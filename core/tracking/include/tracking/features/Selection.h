// Selections: the features of one view at one frame that meet optional criteria (ids, enabled bit,
// status, class of the track's first frame), read and written in ascending id order. A selection
// stores criteria, not positions: every call walks the frame's record anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "tracking/PointStatus.h"
#include "tracking/features/StorageData.h"
#include "wn/geo/SurfacePoint.h"

namespace tracking::features {

class Selection {
public:
    // The ids, when given, must be strictly ascending (std::invalid_argument otherwise).
    Selection(StorageDataI& storageData, std::uint64_t view, frame_t frame,
              std::optional<std::vector<std::int32_t>> ids = std::nullopt, std::optional<bool> enabled = std::nullopt,
              std::optional<PointStatus> status = std::nullopt, std::optional<FrameType> frameType = std::nullopt,
              bool invertFrameType = false);

    // values[p] for every selected position p of the frame's record; `values` is one of the record's
    // per-feature lists or aligned with them (std::invalid_argument for another length). For
    // std::int32_t, std::uint64_t, float, glm::vec2 and PointStatus elements.
    template <class T>
    std::vector<T> selectFrom(std::vector<T> const& values) const;

    std::vector<glm::vec2> points2d() const;
    // Per track: the surface point, the face id and the first frame of each selected feature's track.
    std::vector<wn::geo::SurfacePoint> points3d() const;
    std::vector<std::uint64_t> faceIds() const;
    std::vector<frame_t> firstFrames() const;

    // The number of selected features.
    std::size_t count() const;

    StorageDataI& storageData() const { return *data; }
    std::uint64_t view() const { return viewIndex; }
    frame_t frame() const { return frameNumber; }

protected:
    // Calls visit(p) for every selected position p of `record`, in ascending order.
    template <class Visit>
    void walk(detail::FrameData const& record, Visit&& visit) const;
    std::size_t countIn(detail::FrameData const& record) const;

private:
    // trackValues[t] for the track t of every selected feature.
    template <class T>
    std::vector<T> perTrack(std::vector<T> const& trackValues) const;

    StorageDataI* data;
    std::uint64_t viewIndex;
    frame_t frameNumber;
    std::optional<std::vector<std::int32_t>> ids;
    std::optional<bool> enabled;
    std::optional<PointStatus> status;
    std::optional<FrameType> frameType;
    bool invertFrameType;
};

// A selection that also sets the enabled bits and statuses of its features. The writes change the
// storage, never the selection. A mask holds one bit per selected feature, in the selection's order
// (std::invalid_argument for another length, before anything changes).
class SelectionMutable : public Selection {
public:
    using Selection::Selection;

    // The enabled bit of the k-th selected feature becomes mask bit k, both ways.
    void setEnabled(std::vector<bool> const& mask) const;
    // The status of the k-th selected feature becomes INLIER for a set bit, OUTLIER for a clear one.
    void setInliers(std::vector<bool> const& mask) const;
};

// One view at one frame of a storage, from which selections are made.
struct SelectionBuilder {
    StorageDataI& storageData;
    std::uint64_t view;
    frame_t frame;

    // The features with these ids (strictly ascending), whatever their bit, status and track.
    Selection withIds(std::vector<std::int32_t> ids) const;
};

} // namespace tracking::features
