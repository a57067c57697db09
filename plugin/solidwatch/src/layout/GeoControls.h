// The controls of the "Geo Manager" topic that the geometry source reads, with their defaults; the
// geometry source's change handlers and visibility rules are not attached here.
#pragma once

#include "framework/EcwElements.h"

namespace solidwatch::layout {

// Reads the head's mask names and default proportions from the face data now; a core error fails.
void declareGeoControls(framework::EcwTopic& topic);

} // namespace solidwatch::layout
