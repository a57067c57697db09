// Off-screen drawing of a model on the rendering worker.
#include "components/draw/OffscreenDrawing.h"

#include "components/draw/TriangulatedLayout.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/PoseMath.h"
#include "corvane/wn/Vec3List.h"
#include "framework/render/FillPrograms.h"
#include "framework/render/RenderingWorker.h"
#include "framework/render/SharedGLResources.h"
#include "framework/render/UseProgram.h"
#include "framework/render/WireframeProgram.h"
#include "framework/utils/Profile.h"
#include "opengl/GL.h"
#include "utils/Exceptions.h"
#include "utils/Lifetime.h"

#include <cmath>
#include <optional>
#include <span>
#include <string>

namespace components::draw {
namespace {

using opengl::gl;

// The five matrices every overlay program places its positions with.
void setMatrices(const framework::OverlayProgram& program, const DrawMeshRecipe& recipe)
{
    program.model = opengl::GLMat4{recipe.modelMat};
    program.view = opengl::GLMat4{recipe.viewMat};
    program.projection = opengl::GLMat4{recipe.projectionMat};
    program.viewport = opengl::GLMat4{recipe.viewportMat};
    program.ae = opengl::GLMat4{recipe.aeMat};
}

opengl::GLVec4 glColor(const utils::RGBA& color)
{
    // Channels pass through unchanged in r, g, b, a order, with no premultiplication by alpha.
    return opengl::GLVec4{math::Vec4F(color.r, color.g, color.b, color.a)};
}

// A core list; absent without a core error is a null-reference failure.
corvane::wn::Vec3List coreList(wn_vector_wn_vec3* vector, const utils::Lifetime& lifetime)
{
    corvane::wn::toCorvaneCException(vector);
    if (!vector) {
        throw utils::NullReferenceException("The core returned no point list.");
    }
    return corvane::wn::Vec3List(vector, lifetime);
}

// Replaces the buffer's whole store with the points' packed floats.
void upload(const opengl::GLBuffer& buffer, const corvane::wn::Vec3List& points)
{
    // The span below reads each point as exactly three packed floats, so 4 points become 12
    // floats; the assertion keeps that reinterpretation valid.
    static_assert(sizeof(wn_vec3) == 3 * sizeof(float));
    const std::span<const float> floats(reinterpret_cast<const float*>(points.data()),
                                        static_cast<std::size_t>(points.size()) * 3);
    // setData replaces the whole store, so a smaller list also shrinks the buffer. DynamicDraw
    // fits buffers that are refilled whenever the geometry changes.
    buffer.useBound([&](const opengl::GLBuffer::Access& access) {
        access.setData(floats, opengl::GLMemoryType::DynamicDraw);
    });
}

// Clears colour and depth of the port, as the passes begin.
void clearPort(std::int32_t width, std::int32_t height)
{
    // The viewport covers the whole port, so every later pass draws into the same area. Clearing
    // to transparent black leaves alpha 0 wherever nothing is drawn.
    gl.Viewport(0, 0, width, height);
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(opengl::BitMask::colorBuffer | opengl::BitMask::depthBuffer);
}

// Fetches the four lists and uploads them; false (nothing uploaded) when any is empty: the geometry
// has no face of three or more corners.
bool refill(framework::RenderResources& resources, const corvane::wn::Geo& geo)
{
    // The four lists live only until this lambda returns, so everything they hold is uploaded
    // before then.
    return utils::withTemporaryLifetime([&](const utils::Lifetime& lists) {
        wn_Geo* const impl = geo.toImplPointer();
        const corvane::wn::Vec3List lines = coreList(wn_utils_getLines(impl), lists);
        const corvane::wn::Vec3List normals = coreList(wn_utils_getNormalsForLines(impl), lists);
        const corvane::wn::Vec3List points = coreList(wn_Geo_geoVertices(impl), lists);
        const corvane::wn::Vec3List triangles = coreList(wn_utils_getIndependentTriangles(impl), lists);
        // The check runs before any upload. A failed refill therefore leaves refilledFrom at its
        // old value, and the next draw sees the resources as stale and tries again.
        if (lines.size() == 0 || normals.size() == 0 || points.size() == 0 || triangles.size() == 0) {
            return false;
        }
        // lineVertexCount is the vertex count the wireframe pass hands to DrawArrays.
        resources.lineVertexCount = lines.size();
        upload(resources.indexed.positions, points);
        upload(resources.nonIndexed.positions, lines);
        upload(resources.nonIndexed.normals, normals);
        upload(resources.nonIndexedColored.positions, triangles);
        // The hash is recorded only after all four uploads, so drawMeshByRecipeImpl compares
        // against it only once the buffers hold this geometry.
        resources.refilledFrom = geo.geometryHash();
        return true;
    });
}

} // namespace

// Places three lights. The first sits at the inverse view's origin. The other two sit at
// view-space (∓2d, 0, -d) and are mapped back through the inverse view. d is the length of the
// difference between the translations of viewMat and modelMat. For example, translations that
// differ by (3, 0, 4) give d = 5 and lights at (0,0,0), (-10,0,-5) and (10,0,-5) before the
// mapping.
std::array<math::Vec3F, 3> lightPositions(const math::Mat4F& viewMat, const math::Mat4F& modelMat)
{
    const math::Mat4F invView = math::inverse(viewMat);
    const math::Vec3F c = modelMat.times(math::Vec4F(0, 0, 0, 1)).toVec3F();
    const math::Vec3F v = viewMat.times(math::Vec4F(0, 0, 0, 1)).toVec3F();
    const math::Vec3F between = v.minus(c);
    const float d = std::sqrt(between.x() * between.x() + between.y() * between.y() + between.z() * between.z());
    return {invView.times(math::Vec4F(0, 0, 0, 1)).toVec3F(), invView.times(math::Vec4F(-2 * d, 0, -d, 1)).toVec3F(),
            invView.times(math::Vec4F(2 * d, 0, -d, 1)).toVec3F()};
}

void drawMeshOverlayToBuffer(const DrawMeshRecipe& recipe)
{
    // Zero and negative sizes are both rejected on the caller's thread, before anything is posted,
    // e.g. "0x480".
    if (recipe.portWidth <= 0 || recipe.portHeight <= 0) {
        throw utils::IllegalArgumentException("The port must have a positive size, got " +
                                              std::to_string(recipe.portWidth) + "x" +
                                              std::to_string(recipe.portHeight) + ".");
    }
    utils::measureTimeMillis("OpenGL worker request", [&] {
        // get() blocks until the worker has finished. That is why capturing recipe by reference is
        // enough, and why recipe.output is filled when this returns.
        framework::renderingWorker().post([&recipe] { drawMeshByRecipe(recipe); }).get();
    });
}

void drawMeshByRecipe(const DrawMeshRecipe& recipe)
{
    const std::optional<std::shared_ptr<opengl::OpenGLContext>>& context = opengl::sharedGLContext().resource();
    // With no shared context, or an empty pointer in it, nothing is drawn and output is left
    // untouched. A missing framebuffer below throws instead.
    if (!context || !*context) {
        return;
    }
    (*context)->with([&](const opengl::OpenGLContextRequired&) {
        std::optional<opengl::Framebuffer>& framebuffer = opengl::sharedFramebuffer().resource();
        if (!framebuffer) {
            throw utils::NullReferenceException("The shared framebuffer holder holds no framebuffer.");
        }
        // The framebuffer is sized before drawing so the clear, the viewport and the read-back all
        // cover the same port.
        framebuffer->setSize(recipe.portWidth, recipe.portHeight);
        utils::measureTimeMillis("OpenGL drawing", [&] { drawMeshByRecipeImpl(recipe); });
        utils::measureTimeMillis(
            "Copy memory of " + std::to_string(recipe.portWidth) + "x" + std::to_string(recipe.portHeight), [&] {
                // BGRA with unsigned bytes is 4 bytes per pixel, so output must hold width ×
                // height × 4 bytes; 1920x1080 needs 8,294,400.
                gl.ReadPixels(0, 0, recipe.portWidth, recipe.portHeight, opengl::PixelFormat::BGRA,
                              opengl::PixelType::UnsignedByte, recipe.output);
            });
    });
}

void drawMeshByRecipeImpl(const DrawMeshRecipe& recipe)
{
    const std::optional<std::shared_ptr<framework::RenderContextManager>>& manager =
        framework::renderContextManager().resource();
    if (!manager || !*manager) {
        throw utils::NullReferenceException("The render context manager holder holds no manager.");
    }
    const std::shared_ptr<framework::RenderResources> resources = (*manager)->get(recipe.geo);
    // The resources are stale when they were never filled (empty optional) or were filled from
    // another geometry hash.
    const bool stale = resources->refilledFrom != std::optional(recipe.geo.geometryHash());
    // The refill runs only when it is forced or the resources are stale. If it fails, the port is
    // cleared and the caller still reads back a fully transparent image.
    if ((recipe.updateBuffersRequired || stale) && !refill(*resources, recipe.geo)) {
        clearPort(recipe.portWidth, recipe.portHeight);
        return;
    }
    // The flags hold one float per corner of the triangle list: 1 for corners of ignored faces, 0
    // otherwise. They are recomputed and uploaded on every draw, because ignoredFaces can change
    // without the geometry changing.
    const std::vector<float> flags = getSurfaceMaskColors(recipe.geo, recipe.ignoredFaces);
    resources->nonIndexedColored.highlighting.useBound([&](const opengl::GLBuffer::Access& access) {
        access.setData(std::span<const float>(flags), opengl::GLMemoryType::DynamicDraw);
    });
    drawMeshOverlayToBufferUsingRenderResources(*resources, recipe);
}

void drawMeshOverlayToBufferUsingRenderResources(const framework::RenderResources& resources,
                                                 const DrawMeshRecipe& recipe)
{
    using namespace opengl;
    // There are five steps in order: a depth-only pass with a large offset, the wireframe lines, a
    // depth clear, a depth-only pass with offset 1, and the surface-mask triangles.
    clearPort(recipe.portWidth, recipe.portHeight);
    gl.Enable(Capability::DepthTest);
    // Clockwise winding counts as front-facing, which decides which triangles the mask pass culls
    // when backfaceCulling is set.
    gl.FrontFace(Orientation::CW);
    gl.Disable(Capability::CullFace);
    gl.Enable(Capability::Blend);
    // Colour blends with straight alpha. Alpha accumulates as src + dst × (1 - srcAlpha), so the
    // read-back alpha is the combined coverage.
    gl.BlendFuncSeparate(BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendFactor::One,
                         BlendFactor::OneMinusSrcAlpha);

    const std::int32_t depthBits = gl.GetFramebufferAttachmentParameteriv(
        FramebufferTarget::GL_DRAW_FRAMEBUFFER, Attachment::GL_DEPTH_ATTACHMENT, AttachmentPName::DepthSize);
    // Depth bits decide the base polygon offset: 8 for a 32-bit depth buffer, 1 otherwise, plus
    // the line width. Line width 2 gives 3 with 24 bits and 10 with 32 bits. The larger offset
    // pushes the hidden surface back, so lines lying on it pass the depth test while lines behind
    // it still fail.
    const float base = depthBits == 32 ? 8.0f : 1.0f;
    drawInvisibleGeo(recipe.modelMat, recipe.viewMat, recipe.projectionMat, recipe.aeMat, recipe.viewportMat,
                     resources, base + recipe.lineWidth);

    const framework::WireframeProgram& wireframe = framework::useProgram(framework::wireframeProgram());
    setMatrices(wireframe, recipe);
    wireframe.lit = GLBool{recipe.litWireframe};
    wireframe.backfaceCulling = GLBool{recipe.backfaceCulling};
    const std::array<math::Vec3F, 3> positions = lightPositions(recipe.viewMat, recipe.modelMat);
    GLArray3<PointLight> lights;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // All three lights share the same settings and differ only in position.
        lights.values[i] = PointLight{GLVec3{positions[i]}, GLFloat{1.0f},
                                      GLFloat{0.0f},        GLFloat{0.0f},
                                      GLVec3{{0, 0, 0}},    GLVec3{{1, 1, 1}},
                                      GLVec3{{1, 1, 1}}};
    }
    wireframe.pointLights = lights;
    wireframe.color = glColor(recipe.wireframeColor);
    // Lines are depth-tested against the first pass but write no depth, so crossing or wide lines
    // do not reject each other's fragments.
    gl.DepthMask(false);
    wireframe.uLineWidth = GLFloat{recipe.lineWidth};
    // The port size in pixels, as floats, e.g. (1920, 1080).
    wireframe.uViewPort = GLVec2{math::Vec2F(static_cast<float>(recipe.portWidth), static_cast<float>(recipe.portHeight))};
    resources.nonIndexed.vertexArray.useBound(
        [&](const GLVertexArray::Access&) { gl.DrawArrays(Primitive::Lines, 0, resources.lineVertexCount); });
    gl.DepthMask(true);

    // Clearing depth drops the large offset of the first pass. The mask is then tested only
    // against the offset-1 surface, so front faces pass and faces behind them are hidden.
    gl.Clear(BitMask::depthBuffer);
    drawInvisibleGeo(recipe.modelMat, recipe.viewMat, recipe.projectionMat, recipe.aeMat, recipe.viewportMat,
                     resources, 1.0f);

    const framework::IgnoredFacesProgram& mask = framework::useProgram(framework::ignoredFacesProgram());
    setMatrices(mask, recipe);
    // Culling applies only to the mask pass and is switched off again after it, so later GL users
    // start with culling disabled.
    if (recipe.backfaceCulling) {
        gl.Enable(Capability::CullFace);
    } else {
        gl.Disable(Capability::CullFace);
    }
    gl.ColorMask(true, true, true, true);
    const utils::RGBA& maskColor = recipe.surfaceMaskColor;
    // When ignoreSurfaceMask is set, the mask is mid-grey with 66% of the mask colour's alpha;
    // alpha 0.9 becomes 0.594.
    mask.color = recipe.ignoreSurfaceMask ? GLVec4{math::Vec4F(0.5f, 0.5f, 0.5f, maskColor.a * 0.66f)}
                                          : glColor(maskColor);
    resources.nonIndexedColored.vertexArray.useBound(
        [&](const GLVertexArray::Access&) { gl.DrawArrays(Primitive::Triangles, 0, resources.indexCount); });
    gl.Disable(Capability::CullFace);
}

// Writes only depth: colour writes are masked, so the red colour never reaches the image. The
// offset applies to both the slope factor and the constant units.
void drawInvisibleGeo(const math::Mat4F& modelMat, const math::Mat4F& viewMat, const math::Mat4F& projectionMat,
                      const math::Mat4F& aeMat, const math::Mat4F& viewportMat,
                      const framework::RenderResources& resources, float offset)
{
    using namespace opengl;
    const framework::TrianglesProgram& triangles = framework::useProgram(framework::trianglesProgram());
    triangles.model = GLMat4{modelMat};
    triangles.view = GLMat4{viewMat};
    triangles.projection = GLMat4{projectionMat};
    triangles.viewport = GLMat4{viewportMat};
    triangles.ae = GLMat4{aeMat};
    gl.ColorMask(false, false, false, false);
    gl.Enable(Capability::PolygonOffsetFill);
    gl.PolygonOffset(offset, offset);
    triangles.color = GLVec4{math::Vec4F(1, 0, 0, 1)};
    resources.indexed.vertexArray.useBound([&](const GLVertexArray::Access&) {
        gl.DrawElements(Primitive::Triangles, resources.indexCount, IndexType::UnsignedInt, nullptr);
    });
    // Both states are restored so the following passes draw colour without any offset.
    gl.Disable(Capability::PolygonOffsetFill);
    gl.ColorMask(true, true, true, true);
}

} // namespace components::draw
