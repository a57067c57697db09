// Keyframe removal over a list of an effect's parameter streams, shared by the results and the
// exports.
#pragma once

#include "ae/Time.h"
#include "framework/effect/Effect.h"
#include "params/ParamId.h"

#include <vector>

namespace components {

// Deletes, stream by stream in list order, the keyframes whose frames lie in from..to.
void deleteKeyframes(framework::effect::Effect& effect, const std::vector<params::ParamId>& ids, ae::LayerFrame from,
                     ae::LayerFrame to);
// Deletes, stream by stream in list order, the first keyframe at the frame of `time`.
void deleteKeyframe(framework::effect::Effect& effect, const std::vector<params::ParamId>& ids,
                    const ae::LayerTime& time);

} // namespace components
