// Merging the two passes of a refine interval {from, to} and writing the result through a provider: the
// frames from … to − 1; the closing keyframe keeps its own pose. The driver merges everything before it
// writes anything.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>

#include "geo_processing/scene/Centering.h"
#include "tracking/merging/Merging.h"
#include "wn/tracker/ResultChecks.h"

namespace wn::detail::tracker {

// Entry i holds element i of every inner list, in the order of the lists.
std::vector<std::vector<glm::mat4>> transposeTransforms(std::vector<std::vector<glm::mat4>> const& transforms);

inline constexpr char UNCENTERED_FIX_KEY[] = "UNCENTERED_FIX_USED";
inline constexpr char UNCENTERED_FIX_TEXT[] = "The model is uncentered. Refinement quality may suffer.";
inline constexpr unsigned long UNCENTERED_FIX_TIMEOUT_SECONDS = 10800;

// The merged transforms of the frames from … to − 1, per frame, and whether the merge had to centre the
// model.
struct MergedTransforms {
    std::vector<std::vector<glm::mat4>> perFrame;
    bool centred = false;
};

// Transforms are indexed [transform][frame − from]; weights per frame.
template <class Provider>
MergedTransforms mergeTransformations(Provider& provider, int from, std::vector<std::vector<glm::mat4>> const& forward,
                                      std::vector<std::vector<glm::mat4>> const& backward,
                                      std::vector<double>& forwardWeights, std::vector<double>& backwardWeights,
                                      double thresholdWeight)
{
    auto const& geometry = provider.transformedGeo(from);
    const auto [lo, hi] = geo_processing::scene::calculateBbox(geometry.pBegin(), geometry.pEnd());
    MergedTransforms merged;
    merged.perFrame = transposeTransforms(::tracking::merging::mergeTransforms(
        forward, backward, forwardWeights, backwardWeights, thresholdWeight, lo, hi, &merged.centred));
    return merged;
}

// None unless the provider tracks a face.
template <class Provider, class Args>
std::vector<Args> mergeFaceModelArgs(Provider& provider, std::vector<Args> const& forward,
                                     std::vector<Args> const& backward, std::vector<double>& forwardWeights,
                                     std::vector<double>& backwardWeights, double thresholdWeight)
{
    if (!provider.faceTracking()) {
        return {};
    }
    return ::tracking::merging::mergeFaceModelArgs(forward, forwardWeights, backward, backwardWeights, 0.0,
                                                   thresholdWeight);
}

// Writes the merged interval: the transforms (with the centring warning), the face-model arguments of a
// face tracker and the focal lengths when they are estimated (empty otherwise). Nothing is written unless
// every transform is finite, every focal length projects (ResultChecks.h) and the provider would keep
// every face-model argument.
template <class Provider, class Args>
void writeMergedInterval(Provider& provider, int from, int to, MergedTransforms const& transforms,
                         std::vector<Args> const& faceModelArgs, std::vector<float> const& focalLengths)
{
    const std::int64_t frames = std::int64_t(to) - from;
    for (std::int64_t i = 0; i < frames; ++i) {
        const int frame = int(from + i);
        wn::tracker::requireFiniteTransforms(frame, transforms.perFrame.at(std::size_t(i)));
        if (provider.faceTracking()) {
            provider.requireStorableExpression(frame, faceModelArgs.at(std::size_t(i)));
        }
        if (!focalLengths.empty()) {
            wn::tracker::requireProjectingFocalLength(frame, provider.projection(frame),
                                                      focalLengths.at(std::size_t(i)));
        }
    }
    if (transforms.centred) {
        provider.addWarning(UNCENTERED_FIX_KEY, UNCENTERED_FIX_TEXT, UNCENTERED_FIX_TIMEOUT_SECONDS, false);
    }
    for (std::int64_t i = 0; i < frames; ++i) {
        provider.setTransforms(int(from + i), transforms.perFrame.at(std::size_t(i)));
    }
    if (provider.faceTracking()) {
        for (std::int64_t i = 0; i < frames; ++i) {
            provider.setExpression(int(from + i), faceModelArgs.at(std::size_t(i)));
        }
    }
    for (std::int64_t i = 0; i < frames && std::size_t(i) < focalLengths.size(); ++i) {
        provider.setFocalLength(int(from + i), focalLengths.at(std::size_t(i)));
    }
}

} // namespace wn::detail::tracker
