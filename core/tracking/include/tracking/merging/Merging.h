// One result from a forward and a backward pass over the same frames: per-frame error measures become
// weights, the weights fix where the result hands over from one pass to the other, both passes are
// bent to meet there and blended smoothly. Index 0 is where the forward pass starts, index n − 1 where
// the backward pass starts; all lists of one merge have the same length.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core/mat.hpp>

#include "mw/model/FaceModelArgs.h"

namespace tracking::merging {
namespace detail {

// Frame indices, both ends included.
struct ClosedInterval {
    std::uint64_t lower = 0;
    std::uint64_t upper = 0;

    bool operator==(ClosedInterval const&) const = default;
};

// The interval grown to 5 frames, or to all n frames when fewer, preferring the side with more room
// (the later side when the room is equal).
ClosedInterval widenInterval(ClosedInterval interval, std::uint64_t n);

} // namespace detail

// Weights at or below this count as no weight.
inline constexpr double NO_WEIGHT = 1e-7;

// Bends and blends two passes of values T (glm::mat4 or float). Works on its own copies of the lists.
template <class T>
class Merger {
public:
    Merger(std::vector<T> forward, std::vector<double> forwardWeights, std::vector<T> backward,
           std::vector<double> backwardWeights, double baseWeight, double thresholdWeight);

    // The merged values, one per frame (empty for empty lists).
    std::vector<T> merge();

    // Cuts each pass's weights to their running minimum away from the pass's start.
    void makeWeightsNonIncreasing();

    // Where the result hands over from the forward to the backward pass, by the weights as they are
    // now (before widening). An upper end past the last frame is kept on the last frame.
    detail::ClosedInterval handOverInterval() const;

    // Both passes meet at their average at frame k: the forward pass bent toward it up to k, the
    // backward pass from k on.
    std::vector<T> tightenUpToAvgValue(std::uint64_t k);

    // Bends both passes on the interval, then blends them with the interval's coefficients.
    std::vector<T> mergeOnInterval(detail::ClosedInterval interval);

    // The forward pass bent toward the backward value at the interval's upper end, then the backward
    // pass, against frame order, toward the forward value at its lower end.
    void tightenUpOnInterval(detail::ClosedInterval interval);

    // One row of n blend coefficients: 0 takes the forward value, 1 the backward value.
    cv::Mat_<double> calcMergingCoefs(detail::ClosedInterval interval) const;

    // Every frame's blend of the two passes with its coefficient.
    std::vector<T> makeMerging(cv::Mat_<double> const& coefficients) const;

    std::vector<T> forward;
    std::vector<double> forwardWeights;
    std::vector<T> backward;
    std::vector<double> backwardWeights;
    double baseWeight;
    double thresholdWeight;
};

extern template class Merger<glm::mat4>;
extern template class Merger<float>;

// Turns the measures of both passes (pixels of error) into weights in place: weight 1 below a third
// of d = 0.6 · max(2, √(pixels / 100000)), falling as 9 / (m + 8), 0 from 6d on and for a measure
// that is not a number. Returns the weight of a measure equal to d.
double preprocessMeasures(std::vector<double>& forwardMeasures, std::vector<double>& backwardMeasures,
                          std::uint64_t pixels);

// Turns the measures into weights in place by 1 − (m − lo) / (hi − lo) over both lists together, and
// returns the weight of the measure a third of the way up the sorted measures. All measures equal
// give weights and threshold 1; a measure that is not a number weighs 0 and sorts last.
double preprocessMeasures(std::vector<double>& forwardMeasures, std::vector<double>& backwardMeasures);

std::vector<glm::mat4> mergeModelMats(std::vector<glm::mat4> const& forward, std::vector<double> const& forwardWeights,
                                      std::vector<glm::mat4> const& backward,
                                      std::vector<double> const& backwardWeights, double baseWeight,
                                      double thresholdWeight);

// As mergeModelMats, about the centre of the geometry's box (lo, hi) when the box does not hold the
// model origin, so that rotations blend about the middle of the geometry. `centred`, when given,
// receives whether that was done.
std::vector<glm::mat4> mergeModelMatsWithFixing(glm::vec3 const& lo, glm::vec3 const& hi,
                                                std::vector<glm::mat4> forward,
                                                std::vector<double> const& forwardWeights,
                                                std::vector<glm::mat4> backward,
                                                std::vector<double> const& backwardWeights, double baseWeight,
                                                double thresholdWeight, bool* centred = nullptr);

// Per transform (the model matrix first, then each bone transform): the model matrix merged about the
// box's centre when needed, the bone transforms as they are. Base weight 0.
std::vector<std::vector<glm::mat4>> mergeTransforms(std::vector<std::vector<glm::mat4>> const& forward,
                                                    std::vector<std::vector<glm::mat4>> const& backward,
                                                    std::vector<double> const& forwardWeights,
                                                    std::vector<double> const& backwardWeights, double thresholdWeight,
                                                    glm::vec3 const& lo, glm::vec3 const& hi, bool* centred = nullptr);

std::vector<float> mergeFocalLengths(std::vector<float> const& forward, std::vector<double> const& forwardWeights,
                                     std::vector<float> const& backward, std::vector<double> const& backwardWeights,
                                     double baseWeight, double thresholdWeight);

// Every scalar argument merged on its own in single precision; the result has the forward records'
// layout.
std::vector<mw::model::FaceModelArgs> mergeFaceModelArgs(std::vector<mw::model::FaceModelArgs> const& forward,
                                                         std::vector<double> const& forwardWeights,
                                                         std::vector<mw::model::FaceModelArgs> const& backward,
                                                         std::vector<double> const& backwardWeights, double baseWeight,
                                                         double thresholdWeight);

} // namespace tracking::merging
