// The two programs that fill a model's triangles: one in a single colour (the overlay draws it with
// colour writes off, to lay down the depth that hides edges behind the surface), and one that shows
// the colour only at corners whose highlight flag is set (the surface-mask faces). Neither has a
// geometry stage. The attribute "vPos" (model space) is found by name.
#pragma once

#include "framework/render/OverlayProgram.h"
#include "utils/ReferenceCounterResource.h"

#include <memory>

namespace framework {

// Every fragment is `color`.
class TrianglesProgram : public OverlayProgram {
public:
    // Builds the texts; makes no GL call.
    TrianglesProgram();
};

// A corner whose float attribute "vHighlightingEnabled" exceeds 0.1 takes `color`, any other corner
// `color` with alpha 0; fragments interpolate between the corners.
class IgnoredFacesProgram : public OverlayProgram {
public:
    // Builds the texts; makes no GL call.
    IgnoredFacesProgram();
};

// The process-wide holders: the set-up job's use() makes and compiles the program, the tear-down
// job's last free() deletes it. Rendering worker only.
utils::ReferenceCounterResource<std::shared_ptr<TrianglesProgram>>& trianglesProgram();
utils::ReferenceCounterResource<std::shared_ptr<IgnoredFacesProgram>>& ignoredFacesProgram();

} // namespace framework
