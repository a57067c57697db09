// The loss-weighted mean reprojection error of a fixed set of pairs under a candidate model matrix.
#pragma once

#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>

#include "cn/pnp/PointPair.h"
#include "lm/LossFunction.h"

namespace cn::pnp {

class WeightedAvgErrorCalculator {
public:
    // cameraMatrix is projection x view. A null loss weighs every residual 1.
    WeightedAvgErrorCalculator(const glm::mat4& cameraMatrix, std::vector<PointPair> pairs,
                               std::shared_ptr<lm::LossFunction> loss);

    // Mean over the pairs of the length of the loss-weighted reprojection error; 0 without pairs.
    double operator()(const glm::mat4& model) const;

private:
    glm::mat4 cameraMatrix_;
    std::vector<PointPair> pairs_;
    std::shared_ptr<lm::LossFunction> loss_;
};

} // namespace cn::pnp
