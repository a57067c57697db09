// The parameters of a hidden surface-point slot: their id parts, which are also their names, in the
// order of the slot's streams.
#pragma once

#include "uiStrings/UIStrings.h"

#include <string_view>

namespace components::exports {

namespace slotTexts = uiStrings::UIStrings::SolidWatch::Export::SurfacePoint::Hidden;

// Rotations X, Y, Z (angles), then positions X, Y, Z (position sliders).
inline constexpr std::string_view slotChildren3D[] = {slotTexts::rotationX, slotTexts::rotationY,
                                                      slotTexts::rotationZ, slotTexts::positionX,
                                                      slotTexts::positionY, slotTexts::positionZ};
// What a 2-D link uses.
inline constexpr std::string_view slotChildren2D[] = {slotTexts::positionX, slotTexts::positionY};

} // namespace components::exports
