// The layer behind a kept layer id, for the camera inputs.
#pragma once

#include "ae/SuitesProvider.h"
#include "ae/aegp/Layer.h"
#include "utils/Lifetime.h"

#include <memory>

namespace components::camera {

// The layer on `lifetime`; one that is gone is an illegal-state error naming its id.
std::shared_ptr<ae::aegp::Layer> requireLayer(const ae::aegp::Layer::ID& id, const ae::SuitesProvider& suites,
                                              const utils::Lifetime& lifetime);

} // namespace components::camera
