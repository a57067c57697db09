// One effect instance as the host utilities see it: the layer that carries it and the layer frame of
// the current host call.
#pragma once

#include "ae/Time.h"
#include "ae/aegp/Layer.h"

#include <memory>

namespace framework::effect {

class Effect {
public:
    virtual ~Effect() = default;
    virtual std::shared_ptr<ae::aegp::Layer> layer() = 0;
    virtual ae::LayerFrame currentLayerFrame() = 0;
};

} // namespace framework::effect
