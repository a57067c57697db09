// Argument and focal-length regularisations of the face solver.
#include "mw/solver/Regularizations.h"

#include "wn/Exceptions.h"

#include <cmath>

namespace mw::solver {
namespace detail {
namespace {

constexpr float SMOOTHING_SCALE = 35.0f;
// Where the log barrier is taken for arguments at or beyond its pole.
constexpr double LOG_POLE_MARGIN = 1e-9;

// Maps a description's function code, 0 to 3, to a regularisation function of the given weight.
// Any other code throws.
std::shared_ptr<RegularizationFunction const> makeFunction(std::uint64_t code, double weight)
{
    switch (code) {
    case 0:
        return std::make_shared<NoRegularizationFunction const>();
    case 1:
        return std::make_shared<NormalRegularizationFunction const>(weight);
    case 2:
        return std::make_shared<SquaredRegularizationFunction const>(weight);
    case 3:
        return std::make_shared<LogRegularizationFunction const>(weight);
    default:
        throw std::invalid_argument("unknown regularization function code " + std::to_string(code));
    }
}

// Arguments beyond the group list fall in group 0, which uses the base weight.
std::uint64_t groupOf(std::vector<std::uint64_t> const& groups, std::size_t argument)
{
    return argument < groups.size() ? groups[argument] : 0;
}

} // namespace

// Inside [0, 1) the penalty is −weight·log(1 − x), and it grows without bound towards 1. x is
// clamped just below 1 so the value stays finite. Below 0 it is linear with slope 100. Example:
// weight 2 and x = 0.5 give about 1.386.
double LogRegularizationFunction::calcFunction(double x) const
{
    if (x < 0.0) {
        return 100.0 * x;
    }
    return -weight * std::log(1.0 - std::min(x, 1.0 - LOG_POLE_MARGIN));
}

// Matches calcFunction piecewise. Example: weight 2 and x = 0.5 give 2 / 0.5 = 4, and any negative
// x gives 100.
double LogRegularizationFunction::calcDerivative(double x) const
{
    if (x < 0.0) {
        return 100.0;
    }
    return weight / (1.0 - std::min(x, 1.0 - LOG_POLE_MARGIN));
}

// index is a free-parameter index, because the configure functions pass values from
// allToNotFixedIdx. The penalty acts on the distance from center.
FaceArgumentRegularization::FaceArgumentRegularization(std::uint64_t index, double center,
                                                       std::shared_ptr<RegularizationFunction const> function)
    : lm::RegularizationBase({index}), center_(center), function_(std::move(function))
{}

double FaceArgumentRegularization::computeRegularizationPenalty(std::span<const double> params) const
{
    return function_->calcFunction(params[affectedParamsIds()[0]] - center_);
}

void FaceArgumentRegularization::fillDerivativesByAffectedParams(std::span<const double> params, double,
                                                                 std::vector<double>& out) const
{
    // The derivative by the only affected parameter goes in out[0].
    out[0] = function_->calcDerivative(params[affectedParamsIds()[0]] - center_);
}

// Penalises the difference between two free parameters i and j, so the function pulls them
// together.
FaceArgumentRegularizationWithSymmetry::FaceArgumentRegularizationWithSymmetry(
    std::uint64_t i, std::uint64_t j, std::shared_ptr<RegularizationFunction const> function)
    : lm::RegularizationBase({i, j}), function_(std::move(function))
{}

double FaceArgumentRegularizationWithSymmetry::computeRegularizationPenalty(std::span<const double> params) const
{
    const std::vector<std::uint64_t>& ids = affectedParamsIds();
    return function_->calcFunction(params[ids[0]] - params[ids[1]]);
}

void FaceArgumentRegularizationWithSymmetry::fillDerivativesByAffectedParams(std::span<const double> params, double,
                                                                             std::vector<double>& out) const
{
    const std::vector<std::uint64_t>& ids = affectedParamsIds();
    const double derivative = function_->calcDerivative(params[ids[0]] - params[ids[1]]);
    out[0] = derivative;
    // The difference decreases with the second parameter, hence the opposite sign.
    out[1] = -derivative;
}

FocalLengthMinExtremalValueRegularization::FocalLengthMinExtremalValueRegularization(std::uint64_t index)
    : lm::RegularizationBase({index})
{}

double FocalLengthMinExtremalValueRegularization::computeRegularizationPenalty(std::span<const double> params) const
{
    const double p = params[affectedParamsIds()[0]];
    // The penalty is linear below MIN_VALUE and zero at or above it, so only values under the
    // minimum are pushed up.
    return p < MIN_VALUE ? (p - MIN_VALUE) * WEIGHT : 0.0;
}

void FocalLengthMinExtremalValueRegularization::fillDerivativesByAffectedParams(std::span<const double> params, double,
                                                                                std::vector<double>& out) const
{
    out[0] = params[affectedParamsIds()[0]] < MIN_VALUE ? WEIGHT : 0.0;
}

// With no descriptions, every free argument gets a normal penalty towards 0 with the base weight.
// Otherwise all descriptions are checked before any is added, so a bad one throws without adding
// anything. Descriptions that involve a fixed argument are skipped. The weight depends on the
// first argument's group: group 1 uses weight1 and group 2 uses weight2, each falling back to
// weight, and the result is multiplied by description.weight. Example: weight1 = 2 with
// description weight 3 gives 6.
void configureModelArgsRegularization(lm::ParametersFixer const& fixer, std::size_t origin, std::size_t count,
                                      std::vector<model::RegularizationDescription> const& regularizations,
                                      std::vector<std::uint64_t> const& argumentGroups, double weight,
                                      std::optional<double> weight1, std::optional<double> weight2,
                                      Regularizations& out)
{
    constexpr std::size_t UNDEFINED = lm::ParametersFixer::UNDEFINED_IDX;
    if (regularizations.empty()) {
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t free = fixer.allToNotFixedIdx(origin + j);
            if (free != UNDEFINED) {
                out.push_back(std::make_shared<FaceArgumentRegularization>(
                    free, 0.0, std::make_shared<NormalRegularizationFunction const>(weight)));
            }
        }
        return;
    }
    for (model::RegularizationDescription const& description : regularizations) {
        WN_CHECK_ARGUMENT(description.firstArgument < count && description.secondArgument < count);
        WN_CHECK_ARGUMENT(description.function <= 3);
    }
    out.reserve(out.size() + regularizations.size());
    for (model::RegularizationDescription const& description : regularizations) {
        const std::size_t u = fixer.allToNotFixedIdx(origin + description.firstArgument);
        const std::size_t v = fixer.allToNotFixedIdx(origin + description.secondArgument);
        if (u == UNDEFINED || v == UNDEFINED) {
            continue;
        }
        double w = weight;
        const std::uint64_t group = groupOf(argumentGroups, description.firstArgument);
        if (group == 1) {
            w = weight1.value_or(weight);
        } else if (group == 2) {
            w = weight2.value_or(weight);
        }
        auto function = makeFunction(description.function, w * description.weight);
        // Equal free indices come from a description that names the same argument twice. It
        // becomes a pull towards description.target, while two different arguments get the
        // symmetric difference penalty.
        if (u == v) {
            out.push_back(std::make_shared<FaceArgumentRegularization>(u, description.target, std::move(function)));
        } else {
            out.push_back(std::make_shared<FaceArgumentRegularizationWithSymmetry>(u, v, std::move(function)));
        }
    }
}

void configureModelArgsSmoothingRegularization(float coefficient, lm::ParametersFixer const& fixer, std::size_t origin,
                                               wn::utils::View<double const> targets, Regularizations& out)
{
    const float c = coefficient * SMOOTHING_SCALE;
    // A zero coefficient adds no terms.
    if (c == 0.0f) {
        return;
    }
    // One function instance is shared by all the terms, each with its own target.
    const auto function = std::make_shared<NormalRegularizationFunction const>(static_cast<double>(c));
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const std::size_t free = fixer.allToNotFixedIdx(origin + i);
        if (free != lm::ParametersFixer::UNDEFINED_IDX) {
            // The free argument at position i is pulled towards targets[i].
            out.push_back(std::make_shared<FaceArgumentRegularization>(free, targets.data()[i], function));
        }
    }
}

} // namespace detail

// In static mode the single focal length is the last full entry and is never masked, so its free
// index is the last one. Example: 40 free parameters give index 39.
void configureStaticFlMinExtremalValueRegularization(std::size_t freeParamsCount, Regularizations& out)
{
    WN_CHECK_ARGUMENT(freeParamsCount > 0);
    out.push_back(std::make_shared<detail::FocalLengthMinExtremalValueRegularization>(freeParamsCount - 1));
}

// Keyframe k's focal length sits at full index total − n + k. Only keyframes not flagged fixed get
// the minimum-value term.
void configureVaryingFlMinExtremalValueRegularization(std::vector<KeyFrameMatchings> const& keyFrames,
                                                      lm::ParametersFixer const& fixer, Regularizations& out)
{
    const std::size_t total = fixer.initialAllParams().size();
    const std::size_t n = keyFrames.size();
    WN_CHECK_ARGUMENT(total >= n);
    for (std::size_t k = 0; k < n; ++k) {
        if (!keyFrames[k].focalLengthFixed) {
            out.push_back(std::make_shared<detail::FocalLengthMinExtremalValueRegularization>(
                fixer.allToNotFixedIdx(total - n + k)));
        }
    }
}

} // namespace mw::solver
