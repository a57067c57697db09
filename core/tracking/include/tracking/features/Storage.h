// The feature storage of a tracking run and its operations: adding detected features and storing
// features the corner tracker moved from one frame to the next.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "tracking/features/Selection.h"
#include "tracking/features/StorageData.h"

namespace tracking::features {

class Storage {
public:
    explicit Storage(std::unique_ptr<StorageDataI> data);

    StorageDataI& data() { return *storageData; }
    StorageDataI const& data() const { return *storageData; }

    // Adds new tracks at `frame` (one per surface point and face id) and their features there:
    // enabled, NEW, in id order with the features held already. Nothing happens without ids.
    // std::invalid_argument, before anything changes, when the lists differ in length, the ids are
    // not strictly ascending or one is held at the frame already.
    void addNew(std::uint64_t view, frame_t frame, std::vector<wn::geo::SurfacePoint> const& surfacePoints,
                std::vector<std::uint64_t> const& faceIds, std::vector<std::int32_t> ids, std::vector<glm::vec2> points,
                std::vector<float> qualities, std::vector<float> flowErrors, std::vector<float> backtrackDistances);

    // Stores features moved from frame `from` to frame `to`: TRACKED, with the enabled bit and track
    // of their feature at `from`. Nothing happens without ids. std::invalid_argument, before anything
    // changes, when the lists differ in length, the ids are not strictly ascending, one is missing at
    // `from` or one is held at `to` already.
    void setTracked(std::uint64_t view, frame_t from, frame_t to, std::vector<std::int32_t> ids,
                    std::vector<glm::vec2> points, std::vector<float> qualities, std::vector<float> flowErrors,
                    std::vector<float> backtrackDistances);

private:
    std::unique_ptr<StorageDataI> storageData;
};

// A storage seen through one of its views.
class OneViewStorage {
public:
    OneViewStorage(std::shared_ptr<Storage> storage, std::uint64_t view);

    void addNew(frame_t frame, std::vector<wn::geo::SurfacePoint> const& surfacePoints,
                std::vector<std::uint64_t> const& faceIds, std::vector<std::int32_t> ids, std::vector<glm::vec2> points,
                std::vector<float> qualities, std::vector<float> flowErrors, std::vector<float> backtrackDistances);

    void setTracked(frame_t from, frame_t to, std::vector<std::int32_t> ids, std::vector<glm::vec2> points,
                    std::vector<float> qualities, std::vector<float> flowErrors, std::vector<float> backtrackDistances);

    // The frame of the bound view, to select features from.
    SelectionBuilder mutAt(frame_t frame) const;

    std::shared_ptr<Storage> const& storage() const { return shared; }
    std::uint64_t view() const { return boundView; }

private:
    std::shared_ptr<Storage> shared;
    std::uint64_t boundView;
};

} // namespace tracking::features
