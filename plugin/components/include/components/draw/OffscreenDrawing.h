// Off-screen drawing of a model into a caller's pixel buffer on the rendering worker: a depth pass of
// the surface, the lit anti-aliased wireframe against it, a second depth pass and the highlighted
// surface-mask faces, read back as 8-bit premultiplied BGRA with row 0 the bottom row.
#pragma once

#include "components/draw/DrawMeshRecipe.h"
#include "framework/render/RenderContextManager.h"
#include "math/Mat4F.h"
#include "math/Vec.h"

#include <array>

namespace components::draw {

// Hands the recipe to the rendering worker and blocks until its buffer is filled. Without a shared GL
// context the buffer is left as it was. A port of zero or negative size is refused here with
// utils::IllegalArgumentException; a failure on the worker raises framework::JobFailedException.
// Any thread; the caller keeps the recipe's geometry and buffer until the call returns.
void drawMeshOverlayToBuffer(const DrawMeshRecipe& recipe);

// The rest runs on the rendering worker.

// The job: sizes the shared framebuffer to the port, draws and reads back, inside the shared context.
void drawMeshByRecipe(const DrawMeshRecipe& recipe);

// Looks the geometry's resources up, refills their buffers when needed, uploads the mask flags and
// draws. The buffers are refilled when the caller asks, when nothing was uploaded into them yet, or
// when they were last filled from another geometry (instances sharing a topology share the buffers).
void drawMeshByRecipeImpl(const DrawMeshRecipe& recipe);

// The four passes into the bound framebuffer.
void drawMeshOverlayToBufferUsingRenderResources(const framework::RenderResources& resources,
                                                 const DrawMeshRecipe& recipe);

// The surface into the depth buffer only, pushed back by `offset` (polygon offset factor and units).
void drawInvisibleGeo(const math::Mat4F& modelMat, const math::Mat4F& viewMat, const math::Mat4F& projectionMat,
                      const math::Mat4F& aeMat, const math::Mat4F& viewportMat,
                      const framework::RenderResources& resources, float offset);

// The world positions of the three point lights: the camera, and the camera-space points (-2d, 0, -d)
// and (2d, 0, -d), d being the distance from the view matrix's translation to the model's origin.
std::array<math::Vec3F, 3> lightPositions(const math::Mat4F& viewMat, const math::Mat4F& modelMat);

} // namespace components::draw
