// Bases of concrete objectives: stored sizes, and the zero dense Jacobian.
#pragma once

#include <cstdint>

#include "lm/ObjectiveFunctionI.h"
#include "lm/detail/MatrixCv.h"

namespace lm {

// Keeps the parameter and measurement counts that a subclass sets at construction.
template <typename Jacobian>
class ObjectiveFunctionBase : public ObjectiveFunctionI<Jacobian> {
public:
    std::uint64_t paramCount() const override { return paramCount_; }
    std::uint64_t measurementCount() const override { return measurementCount_; }

protected:
    ObjectiveFunctionBase(std::uint64_t paramCount, std::uint64_t measurementCount)
        : paramCount_(paramCount), measurementCount_(measurementCount)
    {}

private:
    std::uint64_t paramCount_;
    std::uint64_t measurementCount_;
};

// Base of objectives with a dense Jacobian.
class MatrixBasedObjective : public ObjectiveFunctionBase<detail::MatrixCv<double>> {
public:
    // measurementCount() x paramCount() zeros.
    detail::MatrixCv<double> initializeJacobian() const override
    {
        return detail::MatrixCv<double>(static_cast<int>(this->measurementCount()),
                                        static_cast<int>(this->paramCount()), 0.0);
    }

protected:
    using ObjectiveFunctionBase::ObjectiveFunctionBase;
};

} // namespace lm
