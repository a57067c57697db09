// The loss-weighted mean reprojection error of a fixed set of pairs under a candidate model matrix.
#include "cn/pnp/WeightedAvgErrorCalculator.h"

#include <cmath>
#include <utility>

#include <glm/vec2.hpp>

#include "pnp/Reprojection.h"

namespace cn::pnp {

// cameraMatrix is the part of the clip transform left of the model, as operator() forms
// cameraMatrix_ * model. The pairs are moved in.
WeightedAvgErrorCalculator::WeightedAvgErrorCalculator(const glm::mat4& cameraMatrix, std::vector<PointPair> pairs,
                                                       std::shared_ptr<lm::LossFunction> loss)
    : cameraMatrix_(cameraMatrix), pairs_(std::move(pairs)), loss_(std::move(loss))
{}

double WeightedAvgErrorCalculator::operator()(const glm::mat4& model) const
{
    const std::size_t n = pairs_.size();
    // No pairs gives an error of 0 rather than a division by zero.
    if (n == 0)
        return 0.0;
    const glm::mat4 clip = cameraMatrix_ * model;
    std::vector<double> residuals(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec2 d = detail::reprojectionOffset(clip, pairs_[i]);
        residuals[2 * i] = d.x;
        residuals[2 * i + 1] = d.y;
    }
    // Weights come per coordinate. Without a loss every weight is 1, which gives the plain mean of
    // offset lengths.
    const std::vector<double> weights = loss_ ? loss_->computeWeights(residuals) : std::vector<double>(2 * n, 1.0);
    // Each length is divided by n before it is added, and the sum is kept in float. Example:
    // offsets (3, 4) and (0, 0) with no loss give 5/2 + 0 = 2.5.
    float sum = 0.0f;
    const double count = static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = weights[2 * i] * residuals[2 * i];
        const double y = weights[2 * i + 1] * residuals[2 * i + 1];
        sum += static_cast<float>(std::sqrt(x * x + y * y) / count);
    }
    return sum;
}

} // namespace cn::pnp
