// What the exports that make null layers share: a new null and its transform streams, expressions set on
// them in one step, the references by which those expressions read parameters of the effect, the streams
// of those parameters, and the image position of a point.
#pragma once

#include "ae/aegp/Layer.h"
#include "ae/aegp/ParamStream.h"
#include "corvane/wn/SolidWatch.h"
#include "math/Vec.h"
#include "params/ParamId.h"
#include "utils/Frame.h"
#include "utils/Lifetime.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace framework::effect {
class Effect;
class PFEffect;
} // namespace framework::effect

namespace components::exports {

// The image position of a point in world space at `frame`, in the tracker's pixels (y up): projection
// times view times the point, over its fourth component.
math::Vec2F projected(corvane::wn::Tracker& tracker, ::utils::Frame frame, const math::Vec4F& point);

std::shared_ptr<ae::aegp::ParamStream> layerStream(const std::shared_ptr<ae::aegp::Layer>& layer,
                                                   AEGP_LayerStream number, const ::utils::Lifetime& lifetime);

// A new null in the composition of the effect's layer, under the name `nameIn` gives for that
// composition, made 3-D or 2-D.
std::shared_ptr<ae::aegp::Layer> createNull(framework::effect::PFEffect& effect,
                                            const std::function<std::string(ae::aegp::Comp&)>& nameIn, bool is3d);

// The streams of the effect's parameters, in the order of `ids`: the hidden parameters linked nulls read.
std::vector<std::shared_ptr<ae::aegp::ParamStream>> streamsOf(framework::effect::Effect& effect,
                                                              const std::vector<params::ParamId>& ids);

// The reference R(i) of the parameter `id` of the effect, for expressions on its exported layers. The
// layer and effect names are read once, when the references are made.
class ParamReferences {
public:
    explicit ParamReferences(framework::effect::PFEffect& effect);

    std::string operator()(const params::ParamId& id) const;

private:
    framework::effect::PFEffect& effect_;
    std::string layerName_;
    std::string effectName_;
};

// Sets the expressions in order; the streams are released when the step ends, also on a failure.
void setExpressions(const std::shared_ptr<ae::aegp::Layer>& null,
                    const std::vector<std::pair<AEGP_LayerStream, std::string>>& expressions);

} // namespace components::exports
