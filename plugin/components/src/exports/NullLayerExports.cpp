#include "NullLayerExports.h"

#include "../camera/CameraRows.h"
#include "components/exports/ExportTrack.h"
#include "components/utils/ExportLayerNaming.h"

#include "ae/aegp/LayerObject.h"
#include "framework/effect/PFEffect.h"

namespace components::exports {

math::Vec2F projected(corvane::wn::Tracker& tracker, ::utils::Frame frame, const math::Vec4F& point)
{
    const math::Vec4F clip = tracker.projectionMat(frame).times(tracker.viewMat(frame).times(point));
    const math::Vec4F c = clip.div(clip.w());
    return {c.x(), c.y()};
}

std::shared_ptr<ae::aegp::ParamStream> layerStream(const std::shared_ptr<ae::aegp::Layer>& layer,
                                                   AEGP_LayerStream number, const ::utils::Lifetime& lifetime)
{
    return ae::aegp::LayerObject(layer->pluginId(), layer->suites(), layer).getStream(number, lifetime);
}

ParamReferences::ParamReferences(framework::effect::PFEffect& effect)
    : effect_(effect), layerName_(utils::expressionLayerName(*effect.layer())), effectName_(effect.name())
{}

std::string ParamReferences::operator()(const params::ParamId& id) const
{
    return effectParamScript(layerName_, effectName_, camera::hostIndexOf(effect_, id));
}

void setExpressions(const std::shared_ptr<ae::aegp::Layer>& null,
                    const std::vector<std::pair<AEGP_LayerStream, std::string>>& expressions)
{
    ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& lifetime) {
        for (const auto& [number, text] : expressions) {
            layerStream(null, number, lifetime)->setExpression(text);
        }
    });
}

} // namespace components::exports
