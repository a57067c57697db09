// A software z-buffer that renders the flat face ids of a geometry, used for visibility and
// picking without a graphics device. Faces are rasterised in parallel on the default pool; every
// cell is updated by one 64-bit compare-and-swap of (depth, id), so no lock is taken per pixel. A
// cell keeps the nearest face, and of faces at the same depth the smallest id, so the image does not
// depend on which worker draws first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "wn/geo/FaceIdSet.h"
#include "wn/math/TVec3DivTransformer.h"

namespace wn::geo {
class Geo;
}

namespace cn::render {

namespace detail {

// Allocation of large id images: on huge pages where the system grants them, so that a new image
// costs a few page faults instead of one per 4 KiB, and with elements left uninitialised by the
// vector, since the image fills them itself.
void* allocateCells(std::size_t bytes);
void deallocateCells(void* cells, std::size_t bytes) noexcept;

template <class T>
struct CellAllocator {
    using value_type = T;

    CellAllocator() = default;
    template <class U>
    CellAllocator(CellAllocator<U> const&) noexcept
    {}

    T* allocate(std::size_t n) { return static_cast<T*>(allocateCells(n * sizeof(T))); }
    void deallocate(T* cells, std::size_t n) noexcept { deallocateCells(cells, n * sizeof(T)); }

    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(CellAllocator const&, CellAllocator const&) { return true; }
};

} // namespace detail

// The face-id image: one 64-bit cell per pixel, row by row. Low 32 bits: flat face id (NO_ID for
// none); high 32 bits: the bit pattern of a float depth, smaller is nearer. Cell (x, y) stands for
// the pixel centred on the image point (x, y).
struct IdsRendererMat {
    static constexpr std::uint32_t NO_ID = 0xFFFFFFFFu;
    // No face at the largest finite depth.
    static constexpr std::uint64_t EMPTY_CELL = 0x7F7FFFFFFFFFFFFFull;

    static std::uint32_t cellId(std::uint64_t cell) { return static_cast<std::uint32_t>(cell); }
    static float cellDepth(std::uint64_t cell) { return std::bit_cast<float>(static_cast<std::uint32_t>(cell >> 32)); }
    static std::uint64_t makeCell(std::uint32_t id, float depth)
    {
        return (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(depth)) << 32) | id;
    }

    IdsRendererMat(std::size_t width, std::size_t height);

    std::uint64_t width() const { return widthValue; }
    std::uint64_t height() const { return heightValue; }
    std::uint64_t& cell(std::size_t x, std::size_t y) { return cells[y * widthValue + x]; }
    std::uint64_t cell(std::size_t x, std::size_t y) const { return cells[y * widthValue + x]; }

    // The ids found in columns [x0, x1) of rows [y0, y1). Ids at or above `faceCount` (cells written
    // for another geometry) are skipped. Empty when the rectangle is.
    wn::geo::FaceIdSet faceIdSet(std::uint64_t x0, std::uint64_t y0, std::uint64_t x1, std::uint64_t y1,
                                 std::uint64_t faceCount) const;

    std::vector<std::uint64_t, detail::CellAllocator<std::uint64_t>> cells;
    std::uint64_t heightValue = 0;
    std::uint64_t widthValue = 0;
};

// Maps view space through a projection that lands in id-image pixels: (P (p, 1)).xyz / w.
struct MatProjector {
    float near = 0.0f;
    float far = 0.0f;
    glm::mat4 projection{1.0f};

    glm::vec3 operator()(glm::vec3 const& p) const;
};

// Stretches the rectangle from..to of a projection's image plane over an id image of `size` cells
// with a margin of one pixel: `from` lands on pixel 1, `to` on pixel size - 1.
template <class Transformer>
struct StretchingProjector {
    glm::vec2 from{0.0f};
    glm::vec2 to{0.0f};
    glm::ivec2 size{0};
    float near = 0.0f;
    float far = 0.0f;
    Transformer transformer{};

    glm::vec3 operator()(glm::vec3 const& p) const
    {
        const glm::vec3 q = transformer(p);
        return {(q.x - from.x) * static_cast<float>(size.x - 2) / (to.x - from.x) + 1.0f,
                (q.y - from.y) * static_cast<float>(size.y - 2) / (to.y - from.y) + 1.0f, q.z};
    }

    // The image-plane point of the id-image point (u, v).
    glm::vec2 unstretch(glm::vec2 const& uv) const { return from + (to - from) * (uv - 1.0f) / glm::vec2(size - 2); }
};

using DivStretchingProjector = StretchingProjector<wn::math::TVec3DivTransformer>;

// Near and far distances of an OpenGL-style projection (elements [column][row]). An infinite far
// plane (P[2][2] = -1) gives far = +infinity.
float projectionNear(glm::mat4 const& projection);
float projectionFar(glm::mat4 const& projection);

class IdsRenderer;

// Draws triangles given in id-image coordinates (x, y pixels, z depth) into a renderer's cells.
// Coverage: vertices rounded half away from zero; rows from the top vertex up to, not including,
// the bottom one; columns closed on both sides. A cell takes the face when it is nearer than the
// stored one, or as near with a smaller id.
struct ZTestRasterizer {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool cull = false; // skip triangles whose image area is zero or negative
    IdsRenderer& target;

    void rasterize(std::uint32_t faceId, glm::vec3 const& a, glm::vec3 const& b, glm::vec3 const& c) const;
};

// Columns [minX, maxX) of rows [minY, maxY); empty when a minimum exceeds its maximum.
struct WrittenBox {
    std::int32_t minX = 2147483647;
    std::int32_t minY = 2147483647;
    std::int32_t maxX = -2147483647 - 1;
    std::int32_t maxY = -2147483647 - 1;

    bool present() const { return minX <= maxX && minY <= maxY; }
    void unite(WrittenBox const& other);
    bool operator==(WrittenBox const&) const = default;
};

// A reusable face-id image: each render clears only what the previous one wrote.
class IdsRenderer : public IdsRendererMat {
public:
    static constexpr std::uint64_t NO_RENDER = ~std::uint64_t{0};

    IdsRenderer(int width, int height);

    // Renders through a `MatProjector` built from the projection's near and far planes.
    void render(wn::geo::Geo const& geo, glm::mat4 const& modelView, glm::mat4 const& projection, bool cull);

    // Renders with any projector (instantiated for `MatProjector` and `DivStretchingProjector`).
    template <class Projector>
    void render(wn::geo::Geo const& geo, glm::mat4 const& modelView, Projector const& projector, bool cull);

    // Resets the cells of the written box and forgets the last render.
    void clear();

    // The faces seen in the written box of the last render; empty when there is none.
    wn::geo::FaceIdSet faceIdSet() const;

    WrittenBox const& writtenBox() const { return box; }
    // Faces of the geometry last rendered; NO_RENDER when the image holds no render.
    std::uint64_t faceCount() const { return renderedFaces; }

private:
    WrittenBox box;
    std::uint64_t renderedFaces = NO_RENDER;
};

extern template void IdsRenderer::render<MatProjector>(wn::geo::Geo const&, glm::mat4 const&, MatProjector const&,
                                                       bool);
extern template void IdsRenderer::render<DivStretchingProjector>(wn::geo::Geo const&, glm::mat4 const&,
                                                                 DivStretchingProjector const&, bool);

} // namespace cn::render
