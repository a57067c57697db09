// Removes, in one host command, the keyframes between two layer frames on several parameter streams
// of one effect: the keyframes become the composition's selection, and a host script opens the
// composition and deletes the selection. One host call per keyframe would be far slower.
#pragma once

#include "ae/Time.h"
#include "framework/IdleManager.h"
#include "framework/effect/AEGPEffect.h"
#include "params/ParamId.h"
#include "utils/Attention.h"

#include <vector>

namespace components::utils {

// Deletes every keyframe whose layer frame lies in from..to (both included) on the streams of `ids`,
// all parameters of `effect`. Leaves the effect's composition open in a viewer and the effect
// selected. An id that is not a parameter of the effect fails before the host is touched; a failing
// host call raises its host error and a failing script its script exception (the effect is then not
// selected again). Runs in idle time, or inside a command that has the user's attention (a panel
// button's command, whose undo group then holds the removal); a command holds no idle-time proof.
void removeKeyframes(framework::IdleRequired, framework::effect::AEGPEffect& effect, ae::LayerFrame from,
                     ae::LayerFrame to, const std::vector<params::ParamId>& ids);
void removeKeyframes(::utils::Attention, framework::effect::AEGPEffect& effect, ae::LayerFrame from, ae::LayerFrame to,
                     const std::vector<params::ParamId>& ids);

} // namespace components::utils
