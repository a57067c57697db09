// Assembly of the argument and smoothing regularisations of a face solve.
#include "mw/solver/BaseRegularization.h"

#include "cn/pnp/SmoothingRegularization.h"
#include "mw/model/HModelOptions.h"
#include "mw/reg/FindRegularization.h"
#include "wn/Exceptions.h"

#include <optional>

namespace mw::solver {
namespace {

// rigidity · extent / divisor: the weight of an argument pull.
double weightOf(float rigidity, double extent, double divisor)
{
    // For example, rigidity 2, extent 0.5 and divisor 4 give a weight of 0.25.
    return static_cast<double>(rigidity) * extent / divisor;
}

// An absent rigidity yields no weight at all rather than zero, and is passed through as such.
std::optional<double> weightOf(std::optional<float> rigidity, double extent, double divisor)
{
    if (!rigidity) {
        return std::nullopt;
    }
    return weightOf(*rigidity, extent, divisor);
}

// Smoothing counts as off only when all four coefficients are exactly zero.
bool smoothingIsOff(SmoothingConfig const& smoothing)
{
    return smoothing.depthCoeff == 0.0f && smoothing.xyTranslationsCoeff == 0.0f && smoothing.rotationsCoeff == 0.0f &&
        smoothing.faceArgsCoeff == 0.0f;
}

} // namespace

// The parameter layout is, for each key frame, 6 pose values followed by its expression arguments,
// and then the main model's arguments. For example, with 2 key frames of 10 expression arguments
// each, they start at 6 and 22, and the main arguments start at 32.
void configureBaseRegularization(wn::geo::Geo const& geo, std::vector<KeyFrameMatchings> const& keyFrames,
                                 std::vector<double> const& initialFreeParams, FaceModelInfo const& info,
                                 SmoothingConfig const& smoothing, lm::ParametersFixer const& fixer, bool rodrigues,
                                 Regularizations& out)
{
    // Only the first of the two extents is used as the scale of every weight.
    const double extent = reg::findRegularization(geo, keyFrames).first;
    const std::size_t n = keyFrames.size();
    std::size_t expressionArgs = 0;

    // Expression arguments are regularised only when there is an expression model and at least one
    // key frame entry.
    if (info.expressionModel != nullptr && !info.keyFrameArgs.empty()) {
        model::HModelOptions const& options = *info.expressionOptions;
        const double divisor = options.regularizationDivisor;
        RigidityConfig const& rigidity = info.rigidity;
        // A description with an expression model carries all three; the constructor checks it.
        const double weight = weightOf(rigidity.expressionsRigidity.value_or(0.0f), extent, divisor);
        const double weight1 = weightOf(rigidity.blinkingRigidity.value_or(0.0f), extent, divisor);
        const double weight2 = weightOf(rigidity.neckMovementRigidity.value_or(0.0f), extent, divisor);
        std::size_t origin = 0;
        for (model::FaceModelArgs const& entry : info.keyFrameArgs) {
            origin += 6;
            const std::size_t count = entry.globalArgsCount();
            detail::configureModelArgsRegularization(fixer, origin, count, options.regularizations,
                                                     options.argumentGroups, weight, weight1, weight2, out);
            detail::configureModelArgsSmoothingRegularization(smoothing.faceArgsCoeff, fixer, origin, entry.global(),
                                                              out);
            origin += count;
            // The last entry's count sets mainOrigin, so the layout assumes every key frame
            // carries the same number of arguments.
            expressionArgs = count;
        }
    }

    // The main model uses the overall rigidity, and its blinking and neck weights stay optional.
    model::HModelOptions const& options = info.options.get();
    const double divisor = options.regularizationDivisor;
    const std::size_t mainOrigin = n * (6 + expressionArgs);
    detail::configureModelArgsRegularization(fixer, mainOrigin, info.args.globalArgsCount(), options.regularizations,
                                             options.argumentGroups, weightOf(info.rigidity.rigidity, extent, divisor),
                                             weightOf(info.rigidity.blinkingRigidity, extent, divisor),
                                             weightOf(info.rigidity.neckMovementRigidity, extent, divisor), out);

    // This return happens after the per-key-frame smoothing calls above, which have already run
    // with faceArgsCoeff even if it is zero.
    if (smoothingIsOff(smoothing)) {
        return;
    }
    // The global transform smoothing takes its view from the first key frame, so at least one is
    // required.
    WN_CHECK_ARGUMENT(!keyFrames.empty());
    detail::configureModelArgsSmoothingRegularization(smoothing.faceArgsCoeff, fixer, mainOrigin, info.args.global(),
                                                      out);
    cn::pnp::configureGlobalTransformSmoothingRegularization(smoothing.xyTranslationsCoeff, smoothing.depthCoeff,
                                                             smoothing.rotationsCoeff, initialFreeParams,
                                                             keyFrames.front().mvp.view, rodrigues, fixer, out);
}

} // namespace mw::solver
