// Several dense objectives over one parameter vector, their residuals concatenated in order.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "lm/ObjectiveFunctionBase.h"
#include "lm/ObjectiveFunctionI.h"
#include "lm/detail/MatrixCv.h"

namespace lm::op {

using DenseObjectivePtr = std::shared_ptr<ObjectiveFunctionI<detail::MatrixCv<double>>>;

// The parameter count is the first given objective's; members without residuals are dropped.
// Members' evaluation results are not looked at: the stack always succeeds.
class DynamicStackResiduals : public MatrixBasedObjective {
public:
    // objectives must not be empty.
    explicit DynamicStackResiduals(const std::vector<DenseObjectivePtr>& objectives);

    bool computeView(std::span<const double> params, std::span<double> residuals, detail::MatrixCv<double>& jacobian,
                     bool computeJacobian) const override;

    // The kept members, in order.
    const std::vector<DenseObjectivePtr>& residuals() const { return residuals_; }

private:
    std::vector<DenseObjectivePtr> residuals_;
};

// A new DynamicStackResiduals over objectives.
std::shared_ptr<ObjectiveFunctionI<detail::MatrixCv<double>>>
stackResiduals(const std::vector<DenseObjectivePtr>& objectives);

} // namespace lm::op
