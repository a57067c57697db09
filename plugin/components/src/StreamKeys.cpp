/*
 * Applies one keyframe deletion to each listed parameter stream of an effect, in list order. An
 * empty list does nothing, and a throw part way leaves the streams before it already changed.
 */
#include "StreamKeys.h"

namespace components {

void deleteKeyframes(framework::effect::Effect& effect, const std::vector<params::ParamId>& ids, ae::LayerFrame from,
                     ae::LayerFrame to)
{
    for (const params::ParamId& id : ids) {
        effect.paramArray().get(id).toStream()->deleteKeyframes(from, to);
    }
}

void deleteKeyframe(framework::effect::Effect& effect, const std::vector<params::ParamId>& ids,
                    const ae::LayerTime& time)
{
    for (const params::ParamId& id : ids) {
        effect.paramArray().get(id).toStream()->deleteKeyframe(time);
    }
}

} // namespace components
