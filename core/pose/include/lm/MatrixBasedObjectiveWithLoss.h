// An objective whose residuals and Jacobian rows pass through a robust loss.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "lm/LossFunction.h"
#include "lm/ObjectiveFunctionI.h"
#include "lm/detail/MatrixCv.h"
#include "lm/detail/ScaleRows.h"

namespace lm {

// The loss weights are computed from the wrapped objective's raw residuals and then held constant
// (iteratively reweighted least squares): each residual and its Jacobian row are multiplied by the
// same factor. Without a loss the wrapper changes nothing.
template <typename Jacobian>
class MatrixBasedObjectiveWithLoss : public ObjectiveFunctionI<Jacobian> {
public:
    MatrixBasedObjectiveWithLoss(std::shared_ptr<ObjectiveFunctionI<Jacobian>> objective,
                                 std::shared_ptr<LossFunction> loss)
        : objective_(std::move(objective)), loss_(std::move(loss))
    {}

    bool computeView(std::span<const double> params, std::span<double> residuals, Jacobian& jacobian,
                     bool computeJacobian) const override
    {
        const bool evaluated = objective_->computeView(params, residuals, jacobian, computeJacobian);
        if (!evaluated || !loss_)
            return evaluated;
        if (!computeJacobian) {
            loss_->compute(residuals);
            return true;
        }
        std::vector<double> scales(residuals.size(), 1.0);
        loss_->compute(residuals, scales);
        detail::scaleRows(jacobian, scales);
        return true;
    }

    Jacobian initializeJacobian() const override { return objective_->initializeJacobian(); }
    std::uint64_t paramCount() const override { return objective_->paramCount(); }
    std::uint64_t measurementCount() const override { return objective_->measurementCount(); }

    // Fraction of residuals whose loss weight exceeds threshold. The weights are recomputed from
    // the residuals this wrapper returns, that is from residuals the loss has already weighted.
    // Without a loss every weight is 1. With no residuals, or when the objective cannot be
    // evaluated, the fraction is 0.
    float getInliersCoeff(std::span<const double> params,
                          double threshold) const requires std::same_as<Jacobian, detail::MatrixCv<double>>
    {
        if (!loss_)
            return threshold < 1.0 ? 1.0f : 0.0f;
        const std::uint64_t count = measurementCount();
        if (count == 0)
            return 0.0f;
        std::vector<double> residuals(count, 0.0);
        Jacobian unused;
        if (!computeView(params, residuals, unused, false))
            return 0.0f;
        const std::vector<double> weights = loss_->computeWeights(residuals);
        std::uint64_t inliers = 0;
        for (double w : weights)
            inliers += w > threshold ? 1 : 0;
        return static_cast<float>(static_cast<double>(inliers) / static_cast<double>(count));
    }

    const std::shared_ptr<ObjectiveFunctionI<Jacobian>>& objective() const { return objective_; }
    const std::shared_ptr<LossFunction>& loss() const { return loss_; }

private:
    std::shared_ptr<ObjectiveFunctionI<Jacobian>> objective_;
    std::shared_ptr<LossFunction> loss_;
};

} // namespace lm
