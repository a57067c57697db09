// Small feature storages for the storage, selection and filter tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "tracking/features/ForgettingStorageData.h"
#include "tracking/features/FullStorageData.h"
#include "tracking/features/Storage.h"

namespace trackingtest {

using tracking::frame_t;
using tracking::features::Storage;

// Recognisable values of feature `id`: the point (id, 10 id), quality id / 100, flow error id / 10,
// distance id / 20.
inline glm::vec2 pointOf(std::int32_t id)
{
    return {static_cast<float>(id), 10.0f * static_cast<float>(id)};
}
inline float qualityOf(std::int32_t id)
{
    return static_cast<float>(id) / 100.0f;
}
inline float flowErrorOf(std::int32_t id)
{
    return static_cast<float>(id) / 10.0f;
}
inline float distanceOf(std::int32_t id)
{
    return static_cast<float>(id) / 20.0f;
}

// The surface point of a track detected as feature `id`: weights (1, 0, 0) on point `id`.
inline wn::geo::SurfacePoint surfacePointOf(std::int32_t id)
{
    return {{1.0f, 0.0f, 0.0f}, {static_cast<std::uint32_t>(id), 0u, 0u}};
}

// New tracks for `ids` at `frame`, with face id 1000 + id.
inline void addDetected(Storage& storage, std::uint64_t view, frame_t frame, std::vector<std::int32_t> const& ids)
{
    std::vector<wn::geo::SurfacePoint> surfacePoints;
    std::vector<std::uint64_t> faceIds;
    std::vector<glm::vec2> points;
    std::vector<float> qualities, flowErrors, distances;
    for (const std::int32_t id : ids) {
        surfacePoints.push_back(surfacePointOf(id));
        faceIds.push_back(1000u + static_cast<std::uint64_t>(id));
        points.push_back(pointOf(id));
        qualities.push_back(qualityOf(id));
        flowErrors.push_back(flowErrorOf(id));
        distances.push_back(distanceOf(id));
    }
    storage.addNew(view, frame, surfacePoints, faceIds, ids, points, qualities, flowErrors, distances);
}

// Moves `ids` from `from` to `to`, each one pixel to the right, with the usual measures.
inline void addTracked(Storage& storage, std::uint64_t view, frame_t from, frame_t to,
                       std::vector<std::int32_t> const& ids)
{
    std::vector<glm::vec2> points;
    std::vector<float> qualities, flowErrors, distances;
    for (const std::int32_t id : ids) {
        points.push_back(pointOf(id) + glm::vec2(1.0f, 0.0f));
        qualities.push_back(qualityOf(id));
        flowErrors.push_back(flowErrorOf(id));
        distances.push_back(distanceOf(id));
    }
    storage.setTracked(view, from, to, ids, points, qualities, flowErrors, distances);
}

inline std::shared_ptr<Storage> fullStorage(frame_t from, frame_t to, std::uint64_t views = 1)
{
    return std::make_shared<Storage>(
        std::make_unique<tracking::features::FullStorageData>(views, tracking::detail::FrameRange{from, to}));
}

inline std::shared_ptr<Storage> forgettingStorage(frame_t from, frame_t to, std::uint64_t views = 1,
                                                  std::uint64_t depth = 2)
{
    return std::make_shared<Storage>(std::make_unique<tracking::features::ForgettingStorageData>(
        views, tracking::detail::FrameRange{from, to}, depth));
}

} // namespace trackingtest
