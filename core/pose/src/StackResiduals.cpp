// Concatenation of dense objectives' residuals and Jacobian rows.
#include "lm/op/StackResiduals.h"
#include "wn/Exceptions.h"

#include <cstdint>

namespace lm::op {
namespace {

std::uint64_t totalMeasurements(const std::vector<DenseObjectivePtr>& objectives)
{
    std::uint64_t total = 0;
    for (const auto& objective : objectives)
        total += objective->measurementCount();
    return total;
}

// The parameter count comes from the first objective alone; an empty list is rejected.
std::uint64_t firstParamCount(const std::vector<DenseObjectivePtr>& objectives)
{
    WN_CHECK_ARGUMENT(!objectives.empty());
    return objectives.front()->paramCount();
}

} // namespace

// The base receives the total of all measurement counts. Objectives with no measurements are then
// dropped, since they add no rows.
DynamicStackResiduals::DynamicStackResiduals(const std::vector<DenseObjectivePtr>& objectives)
    : MatrixBasedObjective(firstParamCount(objectives), totalMeasurements(objectives))
{
    for (const auto& objective : objectives) {
        if (objective->measurementCount() != 0)
            residuals_.push_back(objective);
    }
}

bool DynamicStackResiduals::computeView(std::span<const double> params, std::span<double> residuals,
                                        detail::MatrixCv<double>& jacobian, bool computeJacobian) const
{
    // Each member's residuals and Jacobian rows start at the sum of the earlier members' counts,
    // in list order.
    std::size_t offset = 0;
    for (const auto& member : residuals_) {
        const std::size_t count = member->measurementCount();
        detail::MatrixCv<double> rows;
        // A row view into the shared Jacobian, so each member writes its block in place. For
        // example, counts 3 and 5 fill rows 0-2 and 3-7.
        if (computeJacobian)
            rows = jacobian.view(offset, offset + count, 0, static_cast<std::size_t>(jacobian.cols));
        member->computeView(params, residuals.subspan(offset, count), rows, computeJacobian);
        offset += count;
    }
    return true;
}

std::shared_ptr<ObjectiveFunctionI<detail::MatrixCv<double>>>
stackResiduals(const std::vector<DenseObjectivePtr>& objectives)
{
    return std::make_shared<DynamicStackResiduals>(objectives);
}

} // namespace lm::op
