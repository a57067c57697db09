// Points marked on the surface of the face mesh: 68 landmarks of five weighted surface points each, and
// 28 preset pins with the view types they are offered for. Both come from small comma-separated files.
#pragma once

#include "wn/geo/SurfacePoint.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace mw::geo {

struct LandmarksMarkup {
    // Landmark i is the five pairs points[k][i], weights[k][i]; after a read every list holds 68 entries.
    std::array<std::vector<wn::geo::SurfacePoint>, 5> points;
    std::array<std::vector<float>, 5> weights;

    bool operator==(LandmarksMarkup const&) const = default;
};

struct PinsMarkup {
    struct Pin {
        wn::geo::SurfacePoint point;
        bool flag = false;

        bool operator==(Pin const&) const = default;
    };

    std::vector<Pin> pins; // one per row, in file order
    // Per view type, the index of every pin whose row names it, in row order (twice if named twice).
    std::array<std::vector<std::uint64_t>, 5> viewTypePins;

    bool operator==(PinsMarkup const&) const = default;
};

// Both readers validate every surface point against the face mesh's point count and throw
// wn::exceptions::ModelLoadingException ("failed to parse landmarks file: ..." or
// "failed to parse presetpins file: ...") after logging the same text as a warning.
LandmarksMarkup readLandmarksMarkup(std::filesystem::path const& path, std::size_t pointsCount);
PinsMarkup readPinsMarkup(std::filesystem::path const& path, std::size_t pointsCount);

} // namespace mw::geo
