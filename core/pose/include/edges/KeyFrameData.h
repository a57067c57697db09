// Edge evidence remembered from earlier key frames, with the byte form kept in the tracker's caches.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

namespace edges {

// A point on an edge of the object, in model coordinates.
struct EdgePoint {
    glm::vec3 position{0.0f};
    // Surface normal at the point; the point counts only where it faces the camera.
    glm::vec3 normal{0.0f};
    // Model-space offset whose image projection is the direction the image gradient should have.
    glm::vec3 gradientDirection{0.0f};

    friend bool operator==(EdgePoint const&, EdgePoint const&) = default;
};

struct KeyFrameData {
    // Carried and stored verbatim; the refinement never reads them.
    std::array<std::uint8_t, 8> opaque0{};
    std::array<std::uint8_t, 8> opaque1{};
    // Edge score on the scale of the refinement's objective divided by 100.
    double score = 0.0;
    std::vector<EdgePoint> edgePoints;

    friend bool operator==(KeyFrameData const&, KeyFrameData const&) = default;

    // Overwrites `out` with the byte form (48 + 36 * N bytes, little-endian).
    static void serialize(KeyFrameData const& keyFrame, std::vector<std::uint8_t>& out);
    // The key frame of a byte form, or nothing when the bytes are not one.
    static std::optional<KeyFrameData> deserialize(std::vector<std::uint8_t> const& bytes);
};

namespace detail {

void serialize(KeyFrameData const& keyFrame, std::vector<std::uint8_t>& out);
std::optional<KeyFrameData> deserialize(std::vector<std::uint8_t> const& bytes);

// The edge points of all key frames, key frame by key frame, each in its own order.
std::vector<EdgePoint> mergeEdgePointLists(std::vector<KeyFrameData> const& keyFrames);

} // namespace detail

} // namespace edges
