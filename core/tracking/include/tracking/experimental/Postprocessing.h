// Edge refinement of a rigid solve: the solved pose moved so that the object's mesh edges fall on the
// frame's gradients, as long as the features' weighted error stays within a tolerance of the solve's.
#pragma once

#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>

#include "cn/pnp/PointPair.h"
#include "cn/pnp/WeightedAvgErrorCalculator.h"
#include "edges/PositionTest.h"
#include "lm/LossFunction.h"
#include "tracking/Mask2DInputI.h"
#include "tracking/experimental/ExperimentalDataProvider.h"

namespace tracking::experimental {

// Accepts a pose whose weighted feature error differs from the starting pose's by at most the
// tolerance.
class FeatureErrorTest final : public edges::PositionTest {
public:
    static constexpr double TOLERANCE = 3.0;

    FeatureErrorTest(cn::pnp::WeightedAvgErrorCalculator calculator, glm::mat4 const& startModel);

    bool isAcceptable(glm::mat4 const& model) const override;

private:
    cn::pnp::WeightedAvgErrorCalculator calculator;
    double tolerance = TOLERANCE;
    double initialError;
};

// The refined model, or `model` unchanged when fewer than 10 pairs are given, a degree of freedom is
// fixed, the provider has no mesh or the frame's image cannot be had. The client's mask of the frame
// keeps the refinement off the masked pixels; the last of `losses` weighs the feature errors.
glm::mat4 doExperimentalPostprocessing(Mask2DInputI& client, std::vector<bool> const& fixedDoF,
                                       ExperimentalDataProvider& provider, int frame,
                                       std::vector<cn::pnp::PointPair> const& pairs,
                                       std::vector<std::shared_ptr<lm::LossFunction>> const& losses,
                                       glm::mat4 const& model, glm::mat4 const& view, glm::mat4 const& projection);

} // namespace tracking::experimental
