// An objective with one extra residual row per regularisation term, as sparse rows under its own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "lm/ObjectiveFunctionBase.h"
#include "lm/ObjectiveFunctionI.h"
#include "lm/RegularizationI.h"
#include "lm/StackMatrix.h"
#include "lm/detail/SparseMatrix.h"
#include "wn/Exceptions.h"

namespace lm {

// Residuals: the inner objective's, then each term's penalty in list order. Jacobian: the inner
// objective's on top, one sparse row per term (over its affected ids) below.
template <typename Inner, typename Stacked = StackMatrix<Inner, detail::SparseMatrix<double>>>
class ObjectiveWithRegularization : public ObjectiveFunctionBase<Stacked> {
public:
    using Regularizations = std::vector<std::shared_ptr<RegularizationI>>;

    ObjectiveWithRegularization(std::shared_ptr<ObjectiveFunctionI<Inner>> objective, Regularizations regularizations)
        : ObjectiveFunctionBase<Stacked>(objective->paramCount(),
                                         objective->measurementCount() + regularizations.size()),
          objective_(std::move(objective)), regularizations_(std::move(regularizations))
    {}

    // With the sizes spelled out by the caller; they must be the inner objective's parameter count
    // and its measurement count plus one per term, else std::invalid_argument.
    ObjectiveWithRegularization(std::shared_ptr<ObjectiveFunctionI<Inner>> objective, std::uint64_t paramCount,
                                std::uint64_t measurementCount, Regularizations regularizations)
        : ObjectiveFunctionBase<Stacked>(paramCount, measurementCount), objective_(std::move(objective)),
          regularizations_(std::move(regularizations))
    {
        WN_CHECK_ARGUMENT(paramCount == objective_->paramCount());
        WN_CHECK_ARGUMENT(measurementCount == objective_->measurementCount() + regularizations_.size());
    }

    bool computeView(std::span<const double> params, std::span<double> residuals, Stacked& jacobian,
                     bool computeJacobian) const override
    {
        const std::size_t m = objective_->measurementCount();
        if (!objective_->computeView(params, residuals.first(m), jacobian.top, computeJacobian))
            return false;
        for (std::size_t i = 0; i < regularizations_.size(); ++i) {
            const RegularizationI& term = *regularizations_[i];
            const double penalty = term.computeRegularizationPenalty(params);
            residuals[m + i] = penalty;
            if (computeJacobian)
                term.fillDerivativesByAffectedParams(params, penalty, jacobian.bottom.rows[i].values);
        }
        return true;
    }

    Stacked initializeJacobian() const override
    {
        Stacked jacobian{objective_->initializeJacobian(), {}};
        jacobian.bottom.cols = objective_->paramCount();
        jacobian.bottom.rows.reserve(regularizations_.size());
        for (const auto& term : regularizations_) {
            const std::vector<std::uint64_t>& ids = term->affectedParamsIds();
            jacobian.bottom.rows.push_back({ids, std::vector<double>(ids.size(), 0.0)});
        }
        return jacobian;
    }

    const std::shared_ptr<ObjectiveFunctionI<Inner>>& objective() const { return objective_; }
    const Regularizations& regularizations() const { return regularizations_; }

private:
    std::shared_ptr<ObjectiveFunctionI<Inner>> objective_;
    Regularizations regularizations_;
};

} // namespace lm
