// Fakes of the four tracker inputs for engine tests: plain values the test sets, and counters of
// the calls that matter (geometry fetches, image and mask loads).
#pragma once

#include "wn/GeoInputI.h"
#include "wn/ImageInputI.h"
#include "wn/Mask2DInputI.h"
#include "wn/TrackerCameraInputI.h"

#include <map>
#include <optional>
#include <utility>

namespace enginetest {

// Geometry fake for the tracker. geoHash answers the stored hash without counting. Only geo()
// increments `fetches`, so a test can tell whether the tracker re-read the geometry or reused it
// under an unchanged hash. A default-constructed fake has no hash.
class FakeGeoInput : public wn::GeoInputI {
public:
    FakeGeoInput() = default;
    // The plain number becomes the hash; BoxClipInputs passes 1 for its cube.
    FakeGeoInput(wn::geo::Geo geometry, std::uint64_t hash) : geometry(std::move(geometry)), hash(wn::utils::Hash(hash))
    {}

    std::optional<wn::utils::Hash> geoHash() const override { return hash; }
    wn::geo::Geo geo() const override
    {
        // `fetches` is mutable because geo() is const. Every call counts, even when the hash has
        // not changed.
        ++fetches;
        return geometry;
    }

    // Replaces the geometry under a new hash, as a host does.
    void setGeo(wn::geo::Geo geo, std::uint64_t newHash)
    {
        geometry = std::move(geo);
        hash = wn::utils::Hash(newHash);
    }

    wn::geo::Geo geometry;
    std::optional<wn::utils::Hash> hash; // empty: no geometry
    mutable int fetches = 0;
};

// One projection and view for every frame unless a frame has its own.
class FakeCameraInput : public wn::TrackerCameraInputI {
public:
    glm::mat4 projection(int frame) const override { return lookup(projections, frame, defaultProjection); }
    glm::mat4 view(int frame) const override { return lookup(views, frame, defaultView); }
    std::pair<std::uint64_t, std::uint64_t> imageSize() const override { return size; }

    glm::mat4 defaultProjection{1.0f};
    glm::mat4 defaultView{1.0f};
    std::map<int, glm::mat4> projections;
    std::map<int, glm::mat4> views;
    std::pair<std::uint64_t, std::uint64_t> size{1920, 1080};

private:
    static glm::mat4 lookup(std::map<int, glm::mat4> const& byFrame, int frame, glm::mat4 const& fallback)
    {
        const auto it = byFrame.find(frame);
        // A frame with no entry of its own gets the default, so setting only frame 5 leaves every
        // other frame on defaultProjection or defaultView.
        return it == byFrame.end() ? fallback : it->second;
    }
};

class FakeImageInput : public wn::ImageInputI {
public:
    std::optional<wn::utils::Hash> imageHash(int frame) const override
    {
        // Only frames present in `images` have a hash. A frame listed by first/last but missing
        // from the map answers no hash.
        if (images.count(frame) == 0) {
            return std::nullopt;
        }
        // The hash is frame + 1, for example frame 0 gives 1. It is distinct per frame and stable
        // across calls, so the tracker sees unchanged images as unchanged.
        return wn::utils::Hash(std::uint64_t(frame) + 1);
    }
    int firstFrame() const override { return first; }
    int lastFrame() const override { return last; }
    std::optional<cv::Mat_<cv::Vec3f>> loadLinearRgbImageAt(int frame) const override
    {
        // `loads` counts every attempt, including those for frames that are missing and answer
        // nullopt.
        ++loads;
        const auto it = images.find(frame);
        if (it == images.end()) {
            return std::nullopt;
        }
        // clone gives the caller its own pixel buffer. A plain cv::Mat copy would share the stored
        // frame's data.
        return it->second.clone();
    }

    int first = 0;
    int last = 0;
    std::map<int, cv::Mat_<cv::Vec3f>> images;
    mutable int loads = 0;
};

class FakeMask2DInput : public wn::Mask2DInputI {
public:
    std::optional<wn::LoadedMask> load2DMaskAt(int frame) const override
    {
        ++loads;
        const auto it = masks.find(frame);
        if (it == masks.end()) {
            return std::nullopt;
        }
        // The mask is deep-copied like the images, and the stored inverted flag is passed on
        // unchanged.
        return wn::LoadedMask{it->second.mask.clone(), it->second.inverted};
    }

    std::map<int, wn::LoadedMask> masks;
    mutable int loads = 0;
};

} // namespace enginetest
