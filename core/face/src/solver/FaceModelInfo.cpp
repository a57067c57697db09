// The description of a face solve and the switch of its arguments between model and solver space.
#include "mw/solver/FaceModelInfo.h"

#include "mw/model/HModelOptions.h"
#include "mw/model/MFModel.h"
#include "wn/Exceptions.h"

namespace mw::solver {
namespace {

// Values are changed in place, each value i through function i. The constructor ensures there are
// enough functions.
void applyTo(wn::utils::View<double> values, ActivationFunctions const& functions, bool inverse)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        double& value = values.data()[i];
        value = inverse ? functions[i]->calcInverse(value) : functions[i]->calcFunction(value);
    }
}

// The model takes every linear argument and at most all piecewise-linear ones.
bool fitsModel(model::MFModel const& model, model::FaceModelArgs const& args)
{
    const std::uint64_t count = args.globalArgsCount();
    return count <= model.argsCount() && count + model.piecewiseLinearArgsCount() >= model.argsCount();
}

} // namespace

FaceModelInfo::FaceModelInfo(model::MFModel const& model, RigidityConfig rigidity, bool blinkingLocked,
                             bool neckMovementLocked, model::FaceModelArgs args, model::HModelOptions const& options,
                             model::PatchModel const* patchModel, model::MFModel const* expressionModel,
                             std::vector<model::FaceModelArgs> keyFrameArgs,
                             model::HModelOptions const* expressionOptions)
    : model(model), rigidity(rigidity), blinkingLocked(blinkingLocked), neckMovementLocked(neckMovementLocked),
      options(options), activationFunctions(fillActivationFunctions(options.activationFunctions)),
      args(std::move(args)), patchModel(patchModel), expressionModel(expressionModel),
      keyFrameArgs(std::move(keyFrameArgs)), expressionOptions(expressionOptions)
{
    // Key frame arguments are present exactly when there is an expression model.
    WN_CHECK_ARGUMENT(this->keyFrameArgs.empty() == (expressionModel == nullptr));
    WN_CHECK_ARGUMENT(expressionModel == nullptr || expressionOptions != nullptr);
    WN_CHECK_ARGUMENT(expressionModel == nullptr ||
                      (rigidity.blinkingRigidity && rigidity.neckMovementRigidity && rigidity.expressionsRigidity));
    // This covers every global argument, so applyTo never indexes past the end of the functions.
    WN_CHECK_ARGUMENT(activationFunctions.size() >= this->args.globalArgsCount());
    WN_CHECK_ARGUMENT(fitsModel(model, this->args));
    // The expression functions are built only when expression options are given. The loop below
    // then checks them against each entry.
    if (expressionOptions != nullptr) {
        expressionActivationFunctions = fillActivationFunctions(expressionOptions->activationFunctions);
    }
    for (model::FaceModelArgs const& entry : this->keyFrameArgs) {
        WN_CHECK_ARGUMENT(expressionActivationFunctions.size() >= entry.globalArgsCount());
        WN_CHECK_ARGUMENT(fitsModel(*expressionModel, entry));
    }
}

// Below −1, ELU's inverse clamps, so applying the forward direction and then the inverse does not
// recover such values.
void FaceModelInfo::applyActivationFunctions(bool inverse)
{
    applyTo(args.global(), activationFunctions, inverse);
    for (model::FaceModelArgs& entry : keyFrameArgs) {
        applyTo(entry.global(), expressionActivationFunctions, inverse);
    }
}

} // namespace mw::solver
