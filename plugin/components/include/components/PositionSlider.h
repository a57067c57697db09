// The float slider of a position in space: dragged within ±100000, typed anywhere finite.
#pragma once

#include "framework/EcwElements.h"

#include <functional>

namespace components {

// Declares the slider, then runs `block` on it; the default is left to the slider builder.
framework::EcwSlider& positionSlider(framework::EcwContainer& container, params::ParamId id,
                                     const std::function<void(framework::EcwSlider&)>& block = {});

} // namespace components
