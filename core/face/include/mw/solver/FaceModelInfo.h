// The face model handed to a face solve: the main model with its options and arguments, and an optional
// expression model solved per keyframe.
#pragma once

#include "mw/model/FaceModelArgs.h"
#include "mw/solver/ActivationFunctions.h"

#include <functional>
#include <optional>
#include <vector>

namespace mw::model {
class MFModel;
class PatchModel;
struct HModelOptions;
} // namespace mw::model

namespace mw::solver {

struct RigidityConfig {
    RigidityConfig(float rigidity, std::optional<float> blinkingRigidity, std::optional<float> neckMovementRigidity,
                   std::optional<float> expressionsRigidity)
        : rigidity(rigidity), blinkingRigidity(blinkingRigidity), neckMovementRigidity(neckMovementRigidity),
          expressionsRigidity(expressionsRigidity)
    {}

    float rigidity;
    std::optional<float> blinkingRigidity;
    std::optional<float> neckMovementRigidity;
    std::optional<float> expressionsRigidity;
};

// Copies share the referenced models and options; they must outlive every copy.
struct FaceModelInfo {
    // Throws std::invalid_argument when keyFrameArgs is not empty exactly with an expression model, when
    // an expression model comes without expression options or without all three of blinking,
    // neck-movement and expressions rigidities, when an options' activation code is unknown, or when
    // options give fewer activation functions than there are global arguments, or when arguments do not
    // fit their model.
    FaceModelInfo(model::MFModel const& model, RigidityConfig rigidity, bool blinkingLocked, bool neckMovementLocked,
                  model::FaceModelArgs args, model::HModelOptions const& options,
                  model::PatchModel const* patchModel = nullptr, model::MFModel const* expressionModel = nullptr,
                  std::vector<model::FaceModelArgs> keyFrameArgs = {},
                  model::HModelOptions const* expressionOptions = nullptr);

    // With `inverse`, every global argument of args and of each keyFrameArgs entry goes from model space
    // to solver space (calcInverse); without, back (calcFunction). Patch arguments stay as they are.
    void applyActivationFunctions(bool inverse);

    std::reference_wrapper<model::MFModel const> model;
    RigidityConfig rigidity;
    bool blinkingLocked;
    bool neckMovementLocked;
    std::reference_wrapper<model::HModelOptions const> options;
    ActivationFunctions activationFunctions;
    model::FaceModelArgs args;
    model::PatchModel const* patchModel;
    model::MFModel const* expressionModel;
    std::vector<model::FaceModelArgs> keyFrameArgs;
    model::HModelOptions const* expressionOptions;
    ActivationFunctions expressionActivationFunctions;
};

} // namespace mw::solver
