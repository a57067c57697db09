// One off-screen drawing request: the model, the matrices that place it in the port, the look of the
// overlay and the caller's buffer the pixels go to.
#pragma once

#include "corvane/wn/Geo.h"
#include "math/Mat4F.h"
#include "utils/RGBA.h"

#include <cstdint>
#include <unordered_set>

namespace components::draw {

struct DrawMeshRecipe {
    // Read on the rendering worker while the caller waits; its topology hash keys the GL resources.
    corvane::wn::Geo geo;
    // Fetch the geometry's lines, normals, points and triangles and refill the GL buffers first.
    bool updateBuffersRequired = true;
    // The surface-mask faces, as face ids numbered flat across the meshes.
    std::unordered_set<std::int32_t> ignoredFaces{};
    // A model point p reaches clip space as viewportMat × aeMat × projectionMat × viewMat × modelMat × p.
    math::Mat4F projectionMat{};
    math::Mat4F viewMat{};
    math::Mat4F modelMat{};
    math::Mat4F aeMat{};
    math::Mat4F viewportMat{};
    // Its alpha already holds the overlay's opacity.
    ::utils::RGBA wireframeColor{};
    // Half the drawn line width, in pixels.
    float lineWidth = 1.0f;
    bool litWireframe = false;
    bool backfaceCulling = false;
    ::utils::RGBA surfaceMaskColor{};
    // The mask faces are then shown in grey.
    bool ignoreSurfaceMask = false;
    std::int32_t portWidth = 0;
    std::int32_t portHeight = 0;
    // portWidth × portHeight pixels of premultiplied blue, green, red, alpha; row 0 is the bottom row.
    std::uint8_t* output = nullptr;
};

} // namespace components::draw
