// The reprojection objective of a rigid pose in one view, and the focal-length stub.
#include "cn/pnp/PnPObjective.h"

#include <optional>
#include <utility>

#include "solvers/rigid/PnPError.h"

namespace cn::pnp {

// Takes as many parameters as fixer leaves free and gives two residuals per object point, x then
// y.
PnPObjective::PnPObjective(const std::vector<glm::vec3>& objectPoints, const std::vector<glm::vec2>& imagePoints,
                           const glm::mat4& view, const glm::mat4& projection, const lm::ParametersFixer& fixer,
                           bool rodrigues)
    : lm::MatrixBasedObjective(fixer.notFixedSize(), 2 * objectPoints.size()), objectPoints_(objectPoints),
      imagePoints_(imagePoints), view_(view), projection_(projection), fixer_(fixer), rodrigues_(rodrigues)
{}

bool PnPObjective::computeView(std::span<const double> params, std::span<double> residuals,
                               lm::detail::MatrixCv<double>& jacobian, bool computeJacobian) const
{
    // The solver's free values are merged with the fixer's fixed ones into the full vector; seven
    // entries mean the last one is the focal length.
    const std::vector<double> full = fixer_.mergeParams(std::vector<double>(params.begin(), params.end()));
    const bool hasFocalLength = full.size() == 7;
    const std::optional<double> focalLength = hasFocalLength ? std::optional<double>(full[6]) : std::nullopt;
    const glm::dvec3 rotation(full[0], full[1], full[2]);
    const glm::dvec3 translation(full[3], full[4], full[5]);

    lm::detail::MatrixCv<double> poseBlock;
    lm::detail::MatrixCv<double> focalBlock;
    lm::detail::MatrixCv<double>* pose = nullptr;
    lm::detail::MatrixCv<double>* focal = nullptr;
    if (computeJacobian) {
        const std::size_t rows = static_cast<std::size_t>(jacobian.rows);
        const std::size_t cols = static_cast<std::size_t>(paramCount());
        // With a focal length, its column is the last one and every pose column comes before it.
        // Example: seven parameters with two rotation entries fixed give five columns: pose 0 to
        // 3, focal length 4.
        const std::size_t poseCols = hasFocalLength && cols > 0 ? cols - 1 : cols;
        // An empty block keeps a null pointer, so fillPnPErrorAndJacobian writes only residuals
        // for it.
        if (poseCols > 0 && rows > 0) {
            poseBlock = jacobian.view(0, rows, 0, poseCols);
            pose = &poseBlock;
        }
        if (hasFocalLength && cols > 0 && rows > 0) {
            focalBlock = jacobian.view(0, rows, cols - 1, cols);
            focal = &focalBlock;
        }
    }
    solvers::rigid::fillPnPErrorAndJacobian(residuals, pose, focal, objectPoints_, imagePoints_, fixer_, view_,
                                            projection_, focalLength, rotation, translation, rodrigues_);
    // Always reports success.
    return true;
}

ObjectiveWithStubbedFl::ObjectiveWithStubbedFl(std::shared_ptr<Inner> inner, std::uint64_t paramCount,
                                               std::uint64_t measurementCount)
    : lm::MatrixBasedObjective(paramCount, measurementCount), inner_(std::move(inner))
{}

// Parameters past the inner objective's count are never read.
bool ObjectiveWithStubbedFl::computeView(std::span<const double> params, std::span<double> residuals,
                                         lm::detail::MatrixCv<double>& jacobian, bool computeJacobian) const
{
    const std::size_t innerParams = inner_->paramCount();
    const std::size_t innerMeasurements = inner_->measurementCount();
    const std::span<const double> innerParamsView = params.first(innerParams);
    // Without a Jacobian the caller's matrix is passed through untouched.
    if (!computeJacobian)
        return inner_->computeView(innerParamsView, residuals, jacobian, false);
    // The inner objective writes its own columns; the focal-length column keeps its zeros.
    lm::detail::MatrixCv<double> block = innerMeasurements > 0 && innerParams > 0
        ? jacobian.view(0, innerMeasurements, 0, innerParams)
        : lm::detail::MatrixCv<double>(static_cast<int>(innerMeasurements), static_cast<int>(innerParams), 0.0);
    // When either size is zero, the inner objective writes into a zero scratch matrix that is
    // dropped after the call.
    return inner_->computeView(innerParamsView, residuals, block, true);
}

} // namespace cn::pnp
