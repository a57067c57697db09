// Building a topology's vertex arrays and buffers, and the cache that keeps them.
#include "framework/render/RenderContextManager.h"

#include "framework/render/FillPrograms.h"
#include "framework/render/GeoVerticesIndices.h"
#include "framework/render/WireframeProgram.h"
#include "opengl/GL.h"
#include "utils/Exceptions.h"

#include <vector>

namespace framework {
namespace {

using opengl::gl;
using opengl::GLBuffer;
using opengl::GLBufferKind;
using opengl::GLVertexArray;

// Makes the holder's program current and returns its GL id; an empty holder or a program that was
// never compiled is a null-reference failure.
template <class P>
opengl::ProgramID useProgramOf(const utils::ReferenceCounterResource<std::shared_ptr<P>>& holder)
{
    const std::optional<std::shared_ptr<P>>& program = holder.resource();
    if (!program || !*program || !(*program)->programId()) {
        throw utils::NullReferenceException("The program holder holds no compiled program.");
    }
    const opengl::ProgramID id = *(*program)->programId();
    gl.UseProgram(id);
    return id;
}

// Feeds the attribute from the buffer: `components` floats a vertex, tightly packed.
void setAttribute(const GLBuffer& buffer, opengl::LocationID location, std::int32_t components, bool normalized)
{
    buffer.useBound([&](const GLBuffer::Access&) {
        gl.VertexAttribPointer(location, components, opengl::DataType::Float, normalized, 0, nullptr);
        gl.EnableVertexAttribArray(location);
    });
}

// Every GL object is made on the entry's lifetime; the attribute layout is fixed here once.
std::shared_ptr<RenderResources> buildRenderResources(const corvane::wn::Geo& geo, const utils::Lifetime& lifetime)
{
    NonIndexedResources nonIndexed{GLVertexArray(lifetime), GLBuffer(lifetime, GLBufferKind::Array),
                                   GLBuffer(lifetime, GLBufferKind::Array)};
    IndexedResources indexed{GLVertexArray(lifetime), GLBuffer(lifetime, GLBufferKind::Array),
                             GLBuffer(lifetime, GLBufferKind::ElementArray)};
    NonIndexedColoredResources nonIndexedColored{GLVertexArray(lifetime), GLBuffer(lifetime, GLBufferKind::Array),
                                                 GLBuffer(lifetime, GLBufferKind::Array)};
    const std::vector<std::uint32_t> indices = getGeoVerticesIndices(geo);
    auto resources = std::make_shared<RenderResources>(RenderResources{std::move(nonIndexed), std::move(indexed),
                                                                       std::move(nonIndexedColored),
                                                                       static_cast<std::int32_t>(indices.size()), 0});

    const opengl::ProgramID wireframe = useProgramOf(wireframeProgram());
    const opengl::LocationID wireframePosition = gl.GetAttribLocation(wireframe, "vPos");
    const opengl::LocationID wireframeNormal = gl.GetAttribLocation(wireframe, "vNorm");
    const NonIndexedResources& lines = resources->nonIndexed;
    lines.vertexArray.useBound([&](const GLVertexArray::Access&) {
        setAttribute(lines.positions, wireframePosition, 3, false);
        setAttribute(lines.normals, wireframeNormal, 3, true);
    });

    const opengl::ProgramID triangles = useProgramOf(trianglesProgram());
    const opengl::LocationID trianglesPosition = gl.GetAttribLocation(triangles, "vPos");
    const IndexedResources& faces = resources->indexed;
    faces.vertexArray.useBound([&](const GLVertexArray::Access&) {
        faces.indices.useBound(
            [&](const GLBuffer::Access& access) { access.setData(indices, opengl::GLMemoryType::StaticDraw); });
        setAttribute(faces.positions, trianglesPosition, 3, false);
    });

    const opengl::ProgramID ignoredFaces = useProgramOf(ignoredFacesProgram());
    const opengl::LocationID maskPosition = gl.GetAttribLocation(ignoredFaces, "vPos");
    const opengl::LocationID maskHighlighting = gl.GetAttribLocation(ignoredFaces, "vHighlightingEnabled");
    const NonIndexedColoredResources& mask = resources->nonIndexedColored;
    mask.vertexArray.useBound([&](const GLVertexArray::Access&) {
        setAttribute(mask.positions, maskPosition, 3, false);
        setAttribute(mask.highlighting, maskHighlighting, 1, false);
    });
    return resources;
}

} // namespace

std::shared_ptr<RenderResources> RenderContextManager::get(const corvane::wn::Geo& geo)
{
    return cache.getOrLoad(geo.topologyHash(),
                           [&](const utils::Lifetime& lifetime) { return buildRenderResources(geo, lifetime); });
}

void RenderContextManager::remove(utils::Hash topologyHash)
{
    cache.remove(topologyHash);
}

} // namespace framework
