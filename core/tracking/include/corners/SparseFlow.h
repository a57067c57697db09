// Following corners from one gray frame to the next: pyramidal Lucas-Kanade forward, then back to
// the start, keeping only the corners that return close to where they started.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "wn/math/FeatureInfo.h"

namespace corners {

// Side lengths of the square flow windows.
struct OptflowSettings {
    int cpuWindowSide = 31;
    int oclWindowSide = 23;
};

// Both flow passes iterate at most 100 times or until a step is below 0.001 pixels.
inline const cv::TermCriteria TERM_CRIT(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 0.001f);

// Forward flow errors above this drop the corner.
inline constexpr float MAX_FLOW_ERROR = 63.75f;

// The corners of `features` that can be followed from `from` to `to`, in input order, at their new
// positions, keeping id and quality, with flow quality (forward-backward distance, forward error,
// true). `predicted`, when not empty, holds one start position in `to` per feature
// (std::invalid_argument otherwise) and forces the CPU path; `useGpu` asks for the OpenCL path,
// taken only when OpenCL can run. An empty list gives an empty result without any flow.
std::vector<wn::math::FeatureInfo> moveFeaturesBySparseFlow(cv::Mat_<unsigned char> const& from,
                                                            cv::Mat_<unsigned char> const& to,
                                                            std::vector<wn::math::FeatureInfo> const& features,
                                                            bool useGpu, std::vector<glm::vec2> const& predicted,
                                                            OptflowSettings const& settings);

// The flow pyramids (levels with their derivatives) of the last two images followed, so that a run
// stepping frame by frame builds every frame's pyramid once: the target of one step is the source of
// the next. An image is known by its pixel buffer, which the cache holds on to; its pixels must not
// change while it is cached.
class FlowPyramidCache {
public:
    // The pyramid of `image` for flow windows of `window`, built unless held already. The reference
    // stays valid until the second call after this one.
    std::vector<cv::Mat> const& pyramidOf(cv::Mat const& image, cv::Size window);

private:
    struct Entry {
        cv::Mat image;
        cv::Size window;
        std::vector<cv::Mat> levels;
    };
    std::array<Entry, 2> entries;
    std::size_t lastUsed = 0;
};

// As above, taking the CPU path's pyramids from (and leaving them in) `pyramids`.
std::vector<wn::math::FeatureInfo> moveFeaturesBySparseFlow(cv::Mat_<unsigned char> const& from,
                                                            cv::Mat_<unsigned char> const& to,
                                                            std::vector<wn::math::FeatureInfo> const& features,
                                                            bool useGpu, std::vector<glm::vec2> const& predicted,
                                                            OptflowSettings const& settings,
                                                            FlowPyramidCache& pyramids);

namespace detail {

// How far (pixels) a corner may land from its start after the backward pass, for a frame of that
// size: max(1, sqrt(rows · cols) / 64).
double flowDistanceLimit(int rows, int cols);

// The outcome of both passes for every feature, as OpenCV reports it.
struct FlowPasses {
    std::vector<cv::Point2f> next; // forward positions in `to`
    std::vector<cv::Point2f> back; // backward positions in `from`
    std::vector<std::uint8_t> status; // forward
    std::vector<std::uint8_t> backStatus;
    std::vector<float> error; // forward
};

// The features that survive both passes: both statuses set, forward-backward distance at most
// `limit` and forward error at most MAX_FLOW_ERROR (both bounds inclusive).
std::vector<wn::math::FeatureInfo> collectSurvivors(std::vector<wn::math::FeatureInfo> const& features,
                                                    FlowPasses const& passes, double limit);

} // namespace detail
} // namespace corners
