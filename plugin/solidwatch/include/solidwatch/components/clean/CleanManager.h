// The clean-up group of the panel toolbar: removing all tracking data, the stretch between the
// keyframes around the current frame, everything before it or everything after it. Each removal is one
// tracker edit over a FastRemovingResultsStorage inside the panel command that carries the click.
#pragma once

#include "corvane/wn/SolidWatch.h"
#include "framework/cep/Toolbar.h"
#include "framework/effect/PFEffect.h"

namespace solidwatch::components::clean {

class CleanManager {
public:
    static const CleanManager& get();

    // Declares the group's four text buttons with their enabled states as `tracker` shows them now.
    void layout(framework::StyledCepContainer& toolbar, framework::effect::PFEffect& effect,
                corvane::wn::SolidWatch& tracker) const;

    // Every result, keyframe and pin.
    void onClearAllClick(framework::effect::PFEffect& effect) const;
    // The current frame's keyframe, or its result, and the results up to the keyframes on both sides.
    void onClearBetweenKeyframesClick(framework::effect::PFEffect& effect) const;
    // Keyframes and results before the current frame.
    void onClearOnLeftClick(framework::effect::PFEffect& effect) const;
    // Keyframes and results after the current frame.
    void onClearOnRightClick(framework::effect::PFEffect& effect) const;

private:
    CleanManager() = default;
};

} // namespace solidwatch::components::clean
