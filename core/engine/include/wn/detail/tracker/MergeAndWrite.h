// Writing the merged result of a refine interval {from, to} through a provider: the frames from …
// to − 1; the closing keyframe keeps its own pose.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>

#include "geo_processing/scene/Centering.h"
#include "tracking/merging/Merging.h"

namespace wn::detail::tracker {

// Entry i holds element i of every inner list, in the order of the lists.
std::vector<std::vector<glm::mat4>> transposeTransforms(std::vector<std::vector<glm::mat4>> const& transforms);

inline constexpr char UNCENTERED_FIX_KEY[] = "UNCENTERED_FIX_USED";
inline constexpr char UNCENTERED_FIX_TEXT[] = "The model is uncentered. Refinement quality may suffer.";
inline constexpr unsigned long UNCENTERED_FIX_TIMEOUT_SECONDS = 10800;

// Transforms are indexed [transform][frame − from]; weights per frame.
template <class Provider>
void mergeAndWriteTransformations(Provider& provider, int from, int to,
                                  std::vector<std::vector<glm::mat4>> const& forward,
                                  std::vector<std::vector<glm::mat4>> const& backward,
                                  std::vector<double>& forwardWeights, std::vector<double>& backwardWeights,
                                  double thresholdWeight)
{
    auto const& geometry = provider.transformedGeo(from);
    const auto [lo, hi] = geo_processing::scene::calculateBbox(geometry.pBegin(), geometry.pEnd());
    bool centred = false;
    const auto merged = ::tracking::merging::mergeTransforms(forward, backward, forwardWeights, backwardWeights,
                                                             thresholdWeight, lo, hi, &centred);
    const auto perFrame = transposeTransforms(merged);
    if (centred) {
        provider.addWarning(UNCENTERED_FIX_KEY, UNCENTERED_FIX_TEXT, UNCENTERED_FIX_TIMEOUT_SECONDS, false);
    }
    for (std::int64_t i = 0; i < std::int64_t(to) - from; ++i) {
        provider.setTransforms(int(from + i), perFrame.at(std::size_t(i)));
    }
}

template <class Provider, class Args>
void mergeAndWriteFaceModelArgs(Provider& provider, int from, int to, std::vector<Args> const& forward,
                                std::vector<Args> const& backward, std::vector<double>& forwardWeights,
                                std::vector<double>& backwardWeights, double thresholdWeight)
{
    if (!provider.faceTracking()) {
        return;
    }
    const auto merged = ::tracking::merging::mergeFaceModelArgs(forward, forwardWeights, backward, backwardWeights, 0.0,
                                                                thresholdWeight);
    for (std::int64_t i = 0; i < std::int64_t(to) - from; ++i) {
        provider.setExpression(int(from + i), merged.at(std::size_t(i)));
    }
}

} // namespace wn::detail::tracker
