// The merge of a forward and a backward pass: weights, the hand-over interval, bending and blending.
#include "tracking/merging/Merging.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "wn/math/MatrixInterpolation.h"

namespace tracking::merging {
namespace {

// The measures whose weight is exactly 1: below a third of the reference error d.
constexpr double FULL_WEIGHT_SHARE = 1.0 / 3.0;
// Measures from this many times d on weigh nothing.
constexpr double ZERO_WEIGHT_FACTOR = 6.0;

glm::mat4 midway(glm::mat4 const& a, glm::mat4 const& b, float share)
{
    return wn::math::interpolate(a, b, share);
}

// Linear: share 0 gives a and 1 gives b; a=2, b=6, share 0.25 gives 3.
float midway(float a, float b, float share)
{
    return a + (b - a) * share;
}

// How far along each element of a run of m moves toward the target: its position in the run times
// the share of the run's weight drop it has seen (all of it when the weights do not drop).
template <class WeightIt>
std::vector<float> bendingFractions(WeightIt weights, std::size_t m)
{
    // Needs m of at least 2 because of the division by m - 1; tightenUp handles the smaller runs.
    std::vector<float> fractions(m, 1.0f);
    const double first = weights[0];
    const double drop = first - weights[static_cast<std::ptrdiff_t>(m - 1)];
    for (std::size_t i = 0; i < m; ++i) {
        // Merged weights never rise along a run, so each share lies in 0..1 and the last is 1.
        // Example: weights {1, 0.8, 0.2} give shares 0, 0.25, 1 and fractions 0, 0.125, 1; flat
        // weights give 0, 0.5, 1.
        const double share = drop > NO_WEIGHT ? (first - weights[static_cast<std::ptrdiff_t>(i)]) / drop : 1.0;
        fractions[i] = static_cast<float>(static_cast<double>(i) / static_cast<double>(m - 1) * share);
    }
    return fractions;
}

template <class It>
void bendTowards(It run, std::vector<float> const& fractions, float const& target)
{
    // The gap is taken before the loop changes the last element; with fraction 1 that element
    // lands exactly on the target, and the first element, at fraction 0, stays.
    const float gap = target - run[static_cast<std::ptrdiff_t>(fractions.size() - 1)];
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        run[static_cast<std::ptrdiff_t>(i)] += fractions[i] * gap;
    }
}

template <class It>
void bendTowards(It run, std::vector<float> const& fractions, glm::mat4 const& target)
{
    // The axis, angle and shift are computed before the loop, because the loop rewrites the
    // element that `last` refers to.
    glm::mat4 const& last = run[static_cast<std::ptrdiff_t>(fractions.size() - 1)];
    const glm::mat4 lastInverseRotation(glm::transpose(glm::mat3(last)));
    glm::vec3 axis;
    float angle = 0.0f;
    wn::math::axisAngle(lastInverseRotation * target, axis, angle);
    const glm::vec3 shift = glm::vec3(target[3]) - glm::vec3(last[3]);
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        glm::mat4& x = run[static_cast<std::ptrdiff_t>(i)];
        x = x * wn::math::axisAngleMatrix(axis, angle * fractions[i]);
        x[3] += glm::vec4(fractions[i] * shift, 0.0f);
    }
}

// Bends the m elements from `run` on (with their weights) toward `target`; the first stays, the last
// becomes the target. Forward or reverse iterators.
template <class T, class It, class WeightIt>
void tightenUp(T const& target, It run, WeightIt weights, std::size_t m)
{
    if (m == 0) {
        return;
    }
    // A run of one element has no frame to keep fixed, so it simply takes the target.
    if (m == 1) {
        *run = target;
        return;
    }
    bendTowards(run, bendingFractions(weights, m), target);
}

// The weight of a measure in the min-max form; a measure that is not a number weighs nothing.
double minMaxWeight(double measure, double lo, double hi)
{
    if (std::isnan(measure)) {
        return 0.0;
    }
    // When no two numbers differ, every number weighs 1; otherwise lo weighs 1 and hi weighs 0, so
    // lo 2, hi 6 and measure 3 give 0.75.
    if (!(hi > lo)) {
        return 1.0;
    }
    return 1.0 - (measure - lo) / (hi - lo);
}

} // namespace

namespace detail {

ClosedInterval widenInterval(ClosedInterval interval, std::uint64_t n)
{
    // Grows the interval one frame at a time until it spans five frames or all n. Example: n 10
    // and {4,4} go to {4,5}, {4,6}, {3,6}, {3,7}. When both sides have equal room it grows
    // downward; with lower 0 it grows upward.
    while (interval.upper - interval.lower <= 3 && interval.upper - interval.lower + 1 < n) {
        if ((interval.lower == 0 || interval.lower < n - interval.upper) && interval.upper + 1 < n) {
            ++interval.upper;
        } else {
            --interval.lower;
        }
    }
    return interval;
}

} // namespace detail

template <class T>
Merger<T>::Merger(std::vector<T> forward, std::vector<double> forwardWeights, std::vector<T> backward,
                  std::vector<double> backwardWeights, double baseWeight, double thresholdWeight)
    : forward(std::move(forward)), forwardWeights(std::move(forwardWeights)), backward(std::move(backward)),
      backwardWeights(std::move(backwardWeights)), baseWeight(baseWeight), thresholdWeight(thresholdWeight)
{
    const std::size_t n = this->forward.size();
    // All four vectors must have one entry per frame; the parameters shadow the members, hence
    // this->.
    if (this->forwardWeights.size() != n || this->backward.size() != n || this->backwardWeights.size() != n) {
        throw std::invalid_argument("Merger: the two passes and their weights must have the same length");
    }
}

template <class T>
std::vector<T> Merger<T>::merge()
{
    const std::uint64_t n = forward.size();
    if (n == 0) {
        return {};
    }
    // Weights are made monotone first; the interval search and the bending fractions rely on it.
    makeWeightsNonIncreasing();
    const detail::ClosedInterval interval = handOverInterval();
    // A hand-over at a single frame, with at least three frames, meets there; otherwise the
    // interval is widened and blended. For n 2, {1,1} widens to {0,1}.
    if (n >= 3 && interval.lower == interval.upper) {
        return tightenUpToAvgValue(interval.lower);
    }
    return mergeOnInterval(detail::widenInterval(interval, n));
}

template <class T>
void Merger<T>::makeWeightsNonIncreasing()
{
    const std::size_t n = forwardWeights.size();
    // Forward weights become a running minimum from the first frame, and backward weights one from
    // the last frame: forward {1, 0.5, 0.8} becomes {1, 0.5, 0.5}, and backward {0.3, 0.9, 0.6}
    // becomes {0.3, 0.6, 0.6}.
    for (std::size_t i = 1; i < n; ++i) {
        forwardWeights[i] = std::min(forwardWeights[i], forwardWeights[i - 1]);
    }
    for (std::size_t i = n; i-- > 1;) {
        backwardWeights[i - 1] = std::min(backwardWeights[i - 1], backwardWeights[i]);
    }
}

template <class T>
detail::ClosedInterval Merger<T>::handOverInterval() const
{
    const std::uint64_t n = forward.size();
    if (n == 0) {
        return {};
    }
    // The frame before the first one that passes the test, 0 when that is the first frame.
    const auto beforeFirst = [n](std::vector<double> const& weights, auto test) -> std::uint64_t {
        for (std::uint64_t i = 0; i < n; ++i) {
            if (test(weights[i])) {
                return i == 0 ? 0 : i - 1;
            }
        }
        return n - 1;
    };
    // The frame after the last one that passes the test, 0 when none does.
    const auto afterLast = [n](std::vector<double> const& weights, auto test) -> std::uint64_t {
        for (std::uint64_t i = n; i-- > 0;) {
            if (test(weights[i])) {
                return i + 1;
            }
        }
        return 0;
    };
    const double threshold = thresholdWeight;
    const auto belowThreshold = [threshold](double w) { return w < threshold; };
    const auto weighs = [](double w) { return w > NO_WEIGHT; };

    // With monotone weights: a is the last frame before forward drops below the threshold, b the
    // frame before backward first weighs, c the first frame after backward's low prefix, d the
    // frame after forward last weighs. Example: n 10, threshold 0.5, forward
    // {1,1,1,1,.4,.2,0,0,0,0}, backward {0,0,0,.2,.4,1,1,1,1,1}, NO_WEIGHT below 0.2: a 3, b 2, c
    // 5, d 6, giving {3,5}.
    const std::uint64_t a = beforeFirst(forwardWeights, belowThreshold);
    const std::uint64_t b = beforeFirst(backwardWeights, weighs);
    const std::uint64_t c = afterLast(backwardWeights, belowThreshold);
    const std::uint64_t d = afterLast(forwardWeights, weighs);
    const std::uint64_t p = std::max(a, b);
    const std::uint64_t q = std::min(c, d);
    // c and d can be n, so the upper end is clamped to the last frame.
    return {std::min(p, q), std::min(std::max(p, q), n - 1)};
}

template <class T>
std::vector<T> Merger<T>::tightenUpToAvgValue(std::uint64_t k)
{
    const std::size_t n = forward.size();
    // The two passes meet at the midpoint of their values at frame k.
    const T meeting = midway(forward[k], backward[k], 0.5f);
    std::vector<T> result = forward;
    tightenUp(meeting, result.begin(), forwardWeights.cbegin(), k + 1);
    // The copy starts at k so that the reverse bend measures its gap from backward[k]; the forward
    // bend's value at k is overwritten here and set to the meeting value again by the next call.
    std::copy(backward.begin() + std::ptrdiff_t(k), backward.end(), result.begin() + std::ptrdiff_t(k));
    tightenUp(meeting, result.rbegin(), backwardWeights.crbegin(), n - k);
    return result;
}

template <class T>
std::vector<T> Merger<T>::mergeOnInterval(detail::ClosedInterval interval)
{
    tightenUpOnInterval(interval);
    return makeMerging(calcMergingCoefs(interval));
}

template <class T>
void Merger<T>::tightenUpOnInterval(detail::ClosedInterval interval)
{
    const std::size_t n = forward.size();
    const std::size_t m = interval.upper - interval.lower + 1;
    // m is used only after this check has passed.
    if (interval.upper >= n || interval.lower > interval.upper) {
        throw std::out_of_range("Merger: the interval must lie within the frames");
    }
    const auto lower = std::ptrdiff_t(interval.lower);
    // Each call's target is the other run's first element, which its own bend keeps at fraction 0,
    // so the order of the two calls does not matter.
    tightenUp(backward[interval.upper], forward.begin() + lower, forwardWeights.cbegin() + lower, m);
    // Offsets the reverse iterator to backward[upper]: with n 10 and upper 7, rbegin() + 2 is
    // element 7.
    const auto fromUpper = std::ptrdiff_t(n - 1 - interval.upper);
    tightenUp(forward[interval.lower], backward.rbegin() + fromUpper, backwardWeights.crbegin() + fromUpper, m);
}

template <class T>
cv::Mat_<double> Merger<T>::calcMergingCoefs(detail::ClosedInterval interval) const
{
    // A coefficient is the share of the backward pass: 0 up to lower, 1 from upper on.
    const int n = static_cast<int>(forward.size());
    cv::Mat_<double> coefficients = cv::Mat_<double>::zeros(1, n);
    if (n == 0) {
        return coefficients;
    }
    for (std::uint64_t i = interval.lower + 1; i < interval.upper; ++i) {
        const double sum = forwardWeights[i] + backwardWeights[i] - 2.0 * baseWeight;
        // Inside the interval the share follows each pass's excess over baseWeight: forward 0.8,
        // backward 0.4 and base 0.2 give 0.2 / 0.8 = 0.25; equal weights at base give 0.5.
        coefficients(0, int(i)) = std::abs(sum) < NO_WEIGHT ? 0.5 : (backwardWeights[i] - baseWeight) / sum;
    }
    for (int i = static_cast<int>(interval.upper); i < n; ++i) {
        coefficients(0, i) = 1.0;
    }
    if (n > 1) {
        // A 3-wide kernel with sigma 0 is OpenCV's 0.25, 0.5, 0.25, which softens the steps:
        // {0,0,0,1,1} becomes 0.25 at index 2 and 0.75 at index 3. The ends are pinned again
        // afterwards.
        cv::GaussianBlur(coefficients, coefficients, cv::Size(3, 1), 0.0);
    }
    coefficients(0, 0) = 0.0;
    coefficients(0, n - 1) = 1.0;
    return coefficients;
}

template <class T>
std::vector<T> Merger<T>::makeMerging(cv::Mat_<double> const& coefficients) const
{
    std::vector<T> result;
    result.reserve(forward.size());
    for (std::size_t i = 0; i < forward.size(); ++i) {
        const double c = coefficients(0, int(i));
        // The ends of the blend are the passes' own values.
        result.push_back(c == 0.0 ? forward[i] : c == 1.0 ? backward[i] : midway(forward[i], backward[i], float(c)));
    }
    return result;
}

// The templates are defined only in this file, so these two instantiations are the types other
// files can use.
template class Merger<glm::mat4>;
template class Merger<float>;

double preprocessMeasures(std::vector<double>& forwardMeasures, std::vector<double>& backwardMeasures,
                          std::uint64_t pixels)
{
    // The reference error d grows with the image: 0.6 × 2 = 1.2 up to 400000 pixels, about 2.73
    // for 2073600.
    const double d = 0.6 * std::max(2.0, std::sqrt(static_cast<double>(pixels) / 100000.0));
    const double floor = 9.0 / (ZERO_WEIGHT_FACTOR * d + 8.0);
    const auto weight = [&](double m) {
        // The floor is g's value at 6d, so the weight reaches 0 there continuously; NaN fails both
        // comparisons and weighs 0, and anything below d/3 weighs 1. With d 1.2 the floor is about
        // 0.592.
        const double g = m < d * FULL_WEIGHT_SHARE ? 1.0 : m < ZERO_WEIGHT_FACTOR * d ? 9.0 / (m + 8.0) : floor;
        return (g - floor) / (1.0 - floor);
    };
    for (auto* measures : {&forwardMeasures, &backwardMeasures}) {
        for (double& m : *measures) {
            m = weight(m);
        }
    }
    // Returns the weight of d itself, about 0.947 when d is 1.2.
    return weight(d);
}

double preprocessMeasures(std::vector<double>& forwardMeasures, std::vector<double>& backwardMeasures)
{
    std::vector<double> all(forwardMeasures);
    all.insert(all.end(), backwardMeasures.begin(), backwardMeasures.end());
    // NaNs sort last, and two NaNs compare as equivalent, so the ordering stays strict weak.
    std::sort(all.begin(), all.end(), [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
    const auto numbers = std::find_if(all.begin(), all.end(), [](double m) { return std::isnan(m); });
    const double lo = numbers == all.begin() ? 0.0 : all.front();
    // lo and hi are the smallest and largest numbers; with no numbers both are 0.
    const double hi = numbers == all.begin() ? 0.0 : *std::prev(numbers);
    for (auto* measures : {&forwardMeasures, &backwardMeasures}) {
        for (double& m : *measures) {
            m = minMaxWeight(m, lo, hi);
        }
    }
    // Returns the weight of the measure a third of the way up the sorted list: {1,2,3} and
    // {4,5,NaN} give lo 1, hi 5, and measure 3 weighs 0.5.
    return all.empty() ? 1.0 : minMaxWeight(all[all.size() / 3], lo, hi);
}

std::vector<glm::mat4> mergeModelMats(std::vector<glm::mat4> const& forward, std::vector<double> const& forwardWeights,
                                      std::vector<glm::mat4> const& backward,
                                      std::vector<double> const& backwardWeights, double baseWeight,
                                      double thresholdWeight)
{
    return Merger<glm::mat4>(forward, forwardWeights, backward, backwardWeights, baseWeight, thresholdWeight).merge();
}

std::vector<glm::mat4> mergeModelMatsWithFixing(glm::vec3 const& lo, glm::vec3 const& hi,
                                                std::vector<glm::mat4> forward,
                                                std::vector<double> const& forwardWeights,
                                                std::vector<glm::mat4> backward,
                                                std::vector<double> const& backwardWeights, double baseWeight,
                                                double thresholdWeight, bool* centred)
{
    // Centring applies only when the box [lo, hi] leaves out the origin on some axis; lo (1,1,1)
    // and hi (3,3,3) centre at (2,2,2).
    const bool centring = lo.x > 0.0f || lo.y > 0.0f || lo.z > 0.0f || hi.x < 0.0f || hi.y < 0.0f || hi.z < 0.0f;
    if (centred != nullptr) {
        *centred = centring;
    }
    if (!centring) {
        return mergeModelMats(forward, forwardWeights, backward, backwardWeights, baseWeight, thresholdWeight);
    }
    glm::mat4 centre(1.0f);
    centre[3] = glm::vec4((lo + hi) * 0.5f, 1.0f);
    for (auto* pass : {&forward, &backward}) {
        for (glm::mat4& m : *pass) {
            // Right-multiplying by the translation makes each matrix move the box centre instead
            // of the model origin, so the blend follows the box; `back` undoes it afterwards.
            m = m * centre;
        }
    }
    std::vector<glm::mat4> merged =
        mergeModelMats(forward, forwardWeights, backward, backwardWeights, baseWeight, thresholdWeight);
    const glm::mat4 back = glm::inverse(centre);
    for (glm::mat4& m : merged) {
        m = m * back;
    }
    return merged;
}

std::vector<std::vector<glm::mat4>> mergeTransforms(std::vector<std::vector<glm::mat4>> const& forward,
                                                    std::vector<std::vector<glm::mat4>> const& backward,
                                                    std::vector<double> const& forwardWeights,
                                                    std::vector<double> const& backwardWeights, double thresholdWeight,
                                                    glm::vec3 const& lo, glm::vec3 const& hi, bool* centred)
{
    if (backward.size() != forward.size()) {
        throw std::invalid_argument("mergeTransforms: both passes must have the same transforms");
    }
    std::vector<std::vector<glm::mat4>> merged;
    merged.reserve(forward.size());
    for (std::size_t t = 0; t < forward.size(); ++t) {
        // Only the first transform is centred and sets *centred; the others blend with a base
        // weight of 0. The lengths of each pass are checked by Merger.
        merged.push_back(
            t == 0 ? mergeModelMatsWithFixing(lo, hi, forward[t], forwardWeights, backward[t], backwardWeights, 0.0,
                                              thresholdWeight, centred)
                   : mergeModelMats(forward[t], forwardWeights, backward[t], backwardWeights, 0.0, thresholdWeight));
    }
    return merged;
}

std::vector<float> mergeFocalLengths(std::vector<float> const& forward, std::vector<double> const& forwardWeights,
                                     std::vector<float> const& backward, std::vector<double> const& backwardWeights,
                                     double baseWeight, double thresholdWeight)
{
    return Merger<float>(forward, forwardWeights, backward, backwardWeights, baseWeight, thresholdWeight).merge();
}

std::vector<mw::model::FaceModelArgs> mergeFaceModelArgs(std::vector<mw::model::FaceModelArgs> const& forward,
                                                         std::vector<double> const& forwardWeights,
                                                         std::vector<mw::model::FaceModelArgs> const& backward,
                                                         std::vector<double> const& backwardWeights, double baseWeight,
                                                         double thresholdWeight)
{
    std::vector<mw::model::FaceModelArgs> result = forward;
    // An empty forward pass returns at once, before the lengths are compared.
    if (result.empty()) {
        return result;
    }
    if (backward.size() != forward.size()) {
        throw std::invalid_argument("mergeFaceModelArgs: both passes must have the same length");
    }
    const std::uint64_t count = result.front().totalArgsCount();
    std::vector<float> forwardValues(forward.size());
    std::vector<float> backwardValues(backward.size());
    // Each argument is merged on its own as a float sequence over the frames, with the same
    // weights, and then widened back to double.
    for (std::uint64_t j = 0; j < count; ++j) {
        for (std::size_t i = 0; i < forward.size(); ++i) {
            forwardValues[i] = static_cast<float>(forward[i][j]);
            backwardValues[i] = static_cast<float>(backward[i][j]);
        }
        const std::vector<float> merged =
            Merger<float>(forwardValues, forwardWeights, backwardValues, backwardWeights, baseWeight, thresholdWeight)
                .merge();
        for (std::size_t i = 0; i < result.size(); ++i) {
            result[i][j] = static_cast<double>(merged[i]);
        }
    }
    return result;
}

} // namespace tracking::merging
