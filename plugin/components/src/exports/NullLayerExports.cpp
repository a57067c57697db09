/*
 * Helpers shared by the exports that build null layers: projecting tracker points to image
 * positions, opening a layer's transform streams, making a named null, collecting the streams of
 * effect parameters, and building expressions. A `ParamReferences` captures the effect's layer and
 * effect names once. Each later call turns a parameter id into an expression that reads that
 * parameter. `setExpressions` then puts those texts on a null's streams inside one temporary
 * lifetime.
 */
#include "NullLayerExports.h"

#include "components/exports/ExportTrack.h"
#include "components/utils/ExportLayerNaming.h"

#include "ae/aegp/LayerObject.h"
#include "framework/effect/PFEffect.h"

namespace components::exports {

math::Vec2F projected(corvane::wn::Tracker& tracker, ::utils::Frame frame, const math::Vec4F& point)
{
    // Clip coordinates come from projection times view times the point; dividing by w turns them
    // into image coordinates, e.g. clip (200, 100, z, 2) gives (100, 50).
    const math::Vec4F clip = tracker.projectionMat(frame).times(tracker.viewMat(frame).times(point));
    const math::Vec4F c = clip.div(clip.w());
    return {c.x(), c.y()};
}

std::shared_ptr<ae::aegp::ParamStream> layerStream(const std::shared_ptr<ae::aegp::Layer>& layer,
                                                   AEGP_LayerStream number, const ::utils::Lifetime& lifetime)
{
    // Each call wraps the layer in a fresh `LayerObject` built from the layer's own plugin id and
    // suites; the returned stream is bound to `lifetime`, not to the layer.
    return ae::aegp::LayerObject(layer->pluginId(), layer->suites(), layer).getStream(number, lifetime);
}

std::shared_ptr<ae::aegp::Layer> createNull(framework::effect::PFEffect& effect,
                                            const std::function<std::string(ae::aegp::Comp&)>& nameIn, bool is3d)
{
    const std::shared_ptr<ae::aegp::Comp> comp = effect.layer()->comp();
    // The name is computed against this composition before the null is added, so indices already
    // used by its layers are taken into account.
    const std::shared_ptr<ae::aegp::Layer> null = comp->createNull(nameIn(*comp));
    null->setIs3d(is3d);
    return null;
}

std::vector<std::shared_ptr<ae::aegp::ParamStream>> streamsOf(framework::effect::Effect& effect,
                                                              const std::vector<params::ParamId>& ids)
{
    std::vector<std::shared_ptr<ae::aegp::ParamStream>> streams;
    for (const params::ParamId& id : ids) {
        streams.push_back(effect.paramArray().get(id).toStream());
    }
    return streams;
}

ParamReferences::ParamReferences(framework::effect::PFEffect& effect)
    : effect_(effect), layerName_(utils::expressionLayerName(*effect.layer())), effectName_(effect.name())
{}

std::string ParamReferences::operator()(const params::ParamId& id) const
{
    // The host index is looked up on every call, while the layer and effect names stay as they
    // were when the references were built.
    return effectParamScript(layerName_, effectName_, framework::ecw::hostIndexOf(*effect_.ecwParamInfoStorage(), id));
}

void setExpressions(const std::shared_ptr<ae::aegp::Layer>& null,
                    const std::vector<std::pair<AEGP_LayerStream, std::string>>& expressions)
{
    ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& lifetime) {
        for (const auto& [number, text] : expressions) {
            // Every stream opened here shares the one temporary lifetime, so all of them stay open
            // until the last expression is set.
            layerStream(null, number, lifetime)->setExpression(text);
        }
    });
}

} // namespace components::exports
