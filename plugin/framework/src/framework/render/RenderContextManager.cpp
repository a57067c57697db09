// Building a topology's vertex arrays and buffers, and the cache that keeps them.
#include "framework/render/RenderContextManager.h"

#include "framework/render/FillPrograms.h"
#include "framework/render/GeoVerticesIndices.h"
#include "framework/render/UseProgram.h"
#include "framework/render/WireframeProgram.h"
#include "opengl/GL.h"

#include <functional>
#include <initializer_list>
#include <vector>

namespace framework {
namespace {

using opengl::gl;
using opengl::GLBuffer;
using opengl::GLBufferKind;
using opengl::GLVertexArray;

// One vertex attribute of a group: its name in the program, the buffer it is read from, and how many
// floats a vertex it takes (tightly packed, from the buffer's start).
struct AttributeSource {
    const char* name;
    const GLBuffer& buffer;
    std::int32_t components;
    bool normalized;
};

// Makes the holder's program current and looks its attributes up by name; then, with the vertex
// array bound, runs `first` and points each attribute at its buffer.
template <class P>
void setUpVertexArray(
    const utils::ReferenceCounterResource<std::shared_ptr<P>>& holder, const GLVertexArray& vertexArray,
    std::initializer_list<AttributeSource> attributes, const std::function<void()>& first = [] {})
{
    const opengl::ProgramID program = *useProgram(holder).programId();
    std::vector<opengl::LocationID> locations;
    for (const AttributeSource& attribute : attributes) {
        locations.push_back(gl.GetAttribLocation(program, attribute.name));
    }
    vertexArray.useBound([&](const GLVertexArray::Access&) {
        first();
        auto location = locations.begin();
        for (const AttributeSource& attribute : attributes) {
            attribute.buffer.useBound([&](const GLBuffer::Access&) {
                gl.VertexAttribPointer(*location, attribute.components, opengl::DataType::Float, attribute.normalized,
                                       0, nullptr);
                gl.EnableVertexAttribArray(*location);
            });
            ++location;
        }
    });
}

// Every GL object is made on the entry's lifetime; the attribute layout is fixed here once. The
// ignored-faces program stays current.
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
                                                                       static_cast<std::int32_t>(indices.size()), 0,
                                                                       std::nullopt});

    const NonIndexedResources& lines = resources->nonIndexed;
    setUpVertexArray(wireframeProgram(), lines.vertexArray,
                     {{"vPos", lines.positions, 3, false}, {"vNorm", lines.normals, 3, true}});
    const IndexedResources& faces = resources->indexed;
    setUpVertexArray(trianglesProgram(), faces.vertexArray, {{"vPos", faces.positions, 3, false}}, [&] {
        faces.indices.useBound(
            [&](const GLBuffer::Access& access) { access.setData(indices, opengl::GLMemoryType::StaticDraw); });
    });
    const NonIndexedColoredResources& mask = resources->nonIndexedColored;
    setUpVertexArray(ignoredFacesProgram(), mask.vertexArray,
                     {{"vPos", mask.positions, 3, false}, {"vHighlightingEnabled", mask.highlighting, 1, false}});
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
