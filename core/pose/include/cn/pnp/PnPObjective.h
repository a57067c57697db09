// The reprojection objective of a rigid pose in one view, and the wrapper that lets a view without
// the focal length sit in a problem that estimates it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "lm/ObjectiveFunctionBase.h"
#include "lm/ParametersFixer.h"
#include "lm/detail/MatrixCv.h"

namespace cn::pnp {

// Residuals: x then y reprojection error of each object point, in pixels. The parameters are the
// fixer's free parameters; when the full vector has seven entries the last free one is the focal
// length. The point lists and the fixer are kept by reference and must outlive the objective.
class PnPObjective : public lm::MatrixBasedObjective {
public:
    PnPObjective(const std::vector<glm::vec3>& objectPoints, const std::vector<glm::vec2>& imagePoints,
                 const glm::mat4& view, const glm::mat4& projection, const lm::ParametersFixer& fixer, bool rodrigues);

    // Always succeeds.
    bool computeView(std::span<const double> params, std::span<double> residuals,
                     lm::detail::MatrixCv<double>& jacobian, bool computeJacobian) const override;

private:
    const std::vector<glm::vec3>& objectPoints_;
    const std::vector<glm::vec2>& imagePoints_;
    glm::dmat4 view_;
    glm::dmat4 projection_;
    const lm::ParametersFixer& fixer_;
    bool rodrigues_;
};

// An objective with one more parameter at the end that it does not depend on: its Jacobian column
// stays zero.
class ObjectiveWithStubbedFl : public lm::MatrixBasedObjective {
public:
    using Inner = lm::ObjectiveFunctionI<lm::detail::MatrixCv<double>>;

    // paramCount is the inner objective's plus one; measurementCount is the inner one's.
    ObjectiveWithStubbedFl(std::shared_ptr<Inner> inner, std::uint64_t paramCount, std::uint64_t measurementCount);

    bool computeView(std::span<const double> params, std::span<double> residuals,
                     lm::detail::MatrixCv<double>& jacobian, bool computeJacobian) const override;

private:
    std::shared_ptr<Inner> inner_;
};

} // namespace cn::pnp
