// When the composition shows a frame of the effect's layer. A time that crosses into another layer (a
// key written on an exported layer, a camera layer read for the tracker) goes through it: the two
// layers may start at different moments of the composition, and a layer time means the same moment
// only on its own layer.
#pragma once

#include "ae/Time.h"
#include "ae/aegp/Layer.h"
#include "utils/Frame.h"

#include <memory>

namespace components {

inline ae::CompTime compTimeOfFrame(const std::shared_ptr<ae::aegp::Layer>& effectLayer, ::utils::Frame frame)
{
    return ae::LayerTime::fromFrame(effectLayer, ae::LayerFrame{frame}).toCompTime();
}

} // namespace components
