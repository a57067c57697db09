// Base of regularisation terms: stored affected ids and forward-difference derivatives.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "lm/RegularizationI.h"

namespace lm {

class RegularizationBase : public RegularizationI {
public:
    // out[k] = (penalty(params + 0.01 e_j) - penalty) * 100 for the k-th affected id j.
    void fillDerivativesByAffectedParams(std::span<const double> params, double penalty,
                                         std::vector<double>& out) const override;

    const std::vector<std::uint64_t>& affectedParamsIds() const override { return affectedIds_; }

protected:
    explicit RegularizationBase(std::vector<std::uint64_t> affectedIds) : affectedIds_(std::move(affectedIds)) {}

private:
    std::vector<std::uint64_t> affectedIds_;
};

} // namespace lm
