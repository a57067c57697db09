// Where the head primitive's mask names and default proportions come from: the core's face data,
// through one replaceable source, so that the head's controls and cache keys work before the core
// has face data to give.
#pragma once

#include "corvane/wn/Values.h"

#include <functional>
#include <string>
#include <vector>

namespace solidwatch::components::geo {

struct HeadFaceData {
    // The masks of the core's face mesh, in the core's order.
    std::function<std::vector<std::string>()> maskNames;
    // The head's default proportions (width and depth over height, and 1).
    std::function<corvane::wn::DefaultSizes()> defaultSizes;
};

// The binding's faceGeoPrimitiveMaskNames and defaultHeadPrimitiveSizes.
HeadFaceData coreHeadFaceData();

// The source in use (the core's unless replaced); safe from any thread.
HeadFaceData headFaceData();
// Replaces the source for the whole process; an empty function falls back to the core's.
void setHeadFaceData(HeadFaceData data);

} // namespace solidwatch::components::geo
