// The 2-D mask of a tracked frame from the layer the user chose in the effect's "2D Mask" group:
// inside a host command through the command's own records, and outside one (asynchronous tracking on
// the idle hook) through a generic call into the effect found again from its kept identity.
#pragma once

#include "corvane/wn/TrackerInputs.h"
#include "framework/effect/AEGPEffect.h"
#include "framework/effect/PFEffect.h"

#include <optional>

namespace components::inputs {

// Valid only inside the command whose effect view it holds.
class PFMask2DInput final : public corvane::wn::Mask2DInput {
public:
    explicit PFMask2DInput(framework::effect::PFEffect& effect) : effect_(effect) {}

    // Checks the mask layer out at the frame's time and converts the chosen channel; none when no
    // layer is chosen. The check-out is checked in before this returns, also on failure. A layer
    // control missing from the effect's parameter table is a null-reference error.
    std::optional<corvane::wn::LoadedMask> load(utils::Frame frame, const utils::Lifetime& lifetime) override;

private:
    framework::effect::PFEffect& effect_;
};

// Keeps only the effect's identity, so it may live across commands and idle ticks.
class AEGPMask2DInput final : public corvane::wn::Mask2DInput {
public:
    explicit AEGPMask2DInput(framework::effect::AEGPEffectConstructorArgs effect) : effect_(std::move(effect)) {}

    // None, without calling into the effect, when no layer is chosen (a stored value outside the
    // range of a 32-bit id, NaN included, as in a damaged project, chooses none); otherwise the in-command load
    // inside one generic call of the effect, with the mask made on the caller's lifetime. A vanished
    // effect is framework::effect::InstanceGoneException; a host error code of the call raises the host error; an
    // ordinary failure inside the call is the effect's command dispatch's, and the answer is none.
    std::optional<corvane::wn::LoadedMask> load(utils::Frame frame, const utils::Lifetime& lifetime) override;

private:
    framework::effect::AEGPEffectConstructorArgs effect_;
};

} // namespace components::inputs
