// Face-id rendering: clearing and id reading in bands of rows, parallel per-face clipping and
// projection, and the rasteriser.
#include "cn/render/IdsRenderer.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <glm/vec4.hpp>

#include "cn/render/Clipping.h"
#include "render/MeshOfFace.h"
#include "threading/ThreadPool.h"
#include "wn/geo/Geo.h"
#include "wn/math/Polygon.h"
#include "wn/math/Projection.h"

namespace cn::render {

namespace {

struct RoundedVertex {
    int x = 0;
    int y = 0;
    float z = 0.0f;
};

RoundedVertex roundVertex(glm::vec3 const& v)
{
    // Only x and y are rounded to whole pixels; z passes through unchanged so depth can be
    // interpolated across a span.
    const glm::ivec2 r = wn::math::round(glm::vec2(v));
    return {r.x, r.y, v.z};
}

// Whether (depth, faceId) goes in front of a stored cell: nearer, or as near with a smaller id. A tie
// thus keeps the face that comes first in the geometry, as drawing the faces in their order would,
// whichever worker gets to the cell first.
bool inFrontOf(std::uint64_t stored, std::uint32_t faceId, float depth)
{
    const float storedDepth = IdsRendererMat::cellDepth(stored);
    return depth < storedDepth || (depth == storedDepth && faceId < IdsRendererMat::cellId(stored));
}

// Writes (faceId, depth) into a cell that every worker may touch, keeping the face in front
// without a lock.
void depthTestAndWrite(std::uint64_t& cell, std::uint32_t faceId, float depth)
{
    std::atomic_ref<std::uint64_t> shared(cell);
    const std::uint64_t desired = IdsRendererMat::makeCell(faceId, depth);
    std::uint64_t current = shared.load(std::memory_order_relaxed);
    // On a failed exchange compare_exchange_weak reloads current with what another worker stored,
    // so the loop re-tests against that value; it ends after its own write or once the stored cell
    // is in front, an equal depth with a smaller id included.
    while (inFrontOf(current, faceId, depth)) {
        if (shared.compare_exchange_weak(current, desired, std::memory_order_relaxed))
            return;
    }
}

// Images of at least this many bytes are placed on huge-page boundaries, in whole huge pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Below this many cells a walk over the image is not worth handing out to the pool.
constexpr std::uint64_t kMinCellsForParallelWalk = 1u << 16;

// Calls walk(firstRow, endRow) over rows [y0, y1): in bands on the default pool and the caller when
// the rectangle holds enough cells, else at once on the caller.
template <class Walk>
void walkRows(std::uint64_t y0, std::uint64_t y1, std::uint64_t columns, Walk const& walk)
{
    // rows * columns is the cell count: 200 rows of 300 columns make 60000 cells, under 65536, so
    // the walk runs at once on the caller.
    const std::uint64_t rows = y1 - y0;
    if (rows * columns < kMinCellsForParallelWalk) {
        walk(y0, y1);
        return;
    }
    // The pool hands out band offsets counted from 0; the lambda shifts them back by y0.
    threading::parallelForRanges(static_cast<unsigned long>(rows),
                                 [&walk, y0](unsigned long begin, unsigned long end) { walk(y0 + begin, y0 + end); });
}

// Rejects polygons holding a NaN or infinite coordinate, which rounding and the span loops could
// not handle sensibly.
bool allFinite(std::vector<glm::vec3> const& polygon)
{
    return std::all_of(polygon.begin(), polygon.end(), [](glm::vec3 const& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    });
}

// Widens box to the pixels of the polygon's rounded vertices; the max bounds are exclusive, so a
// vertex on pixel 5 makes maxX at least 6.
void grow(WrittenBox& box, std::vector<glm::vec3> const& polygon)
{
    for (const glm::vec3& v : polygon) {
        const RoundedVertex r = roundVertex(v);
        box.minX = std::min(box.minX, r.x);
        box.minY = std::min(box.minY, r.y);
        box.maxX = std::max(box.maxX, r.x + 1);
        box.maxY = std::max(box.maxY, r.y + 1);
    }
}

} // namespace

namespace detail {

void* allocateCells(std::size_t bytes)
{
    if (bytes < kHugePage)
        return ::operator new(bytes);
    // aligned_alloc takes a size that is a whole multiple of the alignment, so the size is rounded
    // up: a 3 MiB image gets 4 MiB.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* cells = std::aligned_alloc(kHugePage, rounded);
    if (cells == nullptr)
        throw std::bad_alloc();
#if defined(__linux__)
    // Only advice: without huge pages the image works the same.
    ::madvise(cells, rounded, MADV_HUGEPAGE);
#endif
    return cells;
}

// Must be given the same byte count as the allocation, since that count alone chooses between
// operator delete and free.
void deallocateCells(void* cells, std::size_t bytes) noexcept
{
    if (bytes < kHugePage)
        ::operator delete(cells);
    else
        std::free(cells);
}

} // namespace detail

IdsRendererMat::IdsRendererMat(std::size_t width, std::size_t height)
    : cells(width * height), heightValue(height), widthValue(width)
{
    // The first touch of each page happens in the band that fills it.
    walkRows(0, height, width, [this](std::uint64_t first, std::uint64_t end) {
        // Each band fills its rows [first, end) with EMPTY_CELL.
        std::fill(cells.data() + first * widthValue, cells.data() + end * widthValue, EMPTY_CELL);
    });
}

// Collects the ids found in the half-open rectangle [x0, x1) × [y0, y1); any cell whose id is at
// or above faceCount is ignored.
wn::geo::FaceIdSet IdsRendererMat::faceIdSet(std::uint64_t x0, std::uint64_t y0, std::uint64_t x1, std::uint64_t y1,
                                             std::uint64_t faceCount) const
{
    wn::geo::FaceIdSet set;
    // An empty or inverted rectangle gives an empty set without reading the image.
    if (y0 >= y1 || x0 >= x1)
        return set;
    std::vector<unsigned char> seen(faceCount, 0);
    std::mutex seenMutex;
    // Each band of rows flags its own ids, then adds them to the whole image's flags.
    walkRows(y0, y1, x1 - x0, [&](std::uint64_t first, std::uint64_t end) {
        // Flags are kept per band so the lock is taken once per band rather than once per cell.
        std::vector<unsigned char> seenInBand(faceCount, 0);
        for (std::uint64_t y = first; y < end; ++y) {
            const std::uint64_t* row = cells.data() + y * widthValue;
            for (std::uint64_t x = x0; x < x1; ++x) {
                const std::uint32_t id = cellId(row[x]);
                if (id < faceCount)
                    seenInBand[id] = 1;
            }
        }
        const std::lock_guard<std::mutex> lock(seenMutex);
        for (std::uint64_t id = 0; id < faceCount; ++id)
            seen[id] |= seenInBand[id];
    });
    for (std::uint64_t id = 0; id < faceCount; ++id)
        if (seen[id])
            set.add(id);
    return set;
}

glm::vec3 MatProjector::operator()(glm::vec3 const& p) const
{
    return wn::math::TVec3DivTransformer{projection}(p);
}

// Reads the near distance from a perspective matrix laid out as glm::perspective builds it, with
// P[2][2] = -(f+n)/(f-n) and P[3][2] = -2fn/(f-n): for n = 1, f = 3, P[2][2] = -2 and P[3][2] =
// -3, giving -3 / (-2 - 1) = 1.
float projectionNear(glm::mat4 const& projection)
{
    return projection[3][2] / (projection[2][2] - 1.0f);
}

// The same matrix gives the far distance: for n = 1, f = 3, -3 / (-2 + 1) = 3.
float projectionFar(glm::mat4 const& projection)
{
    float divisor = projection[2][2] + 1.0f;
    if (divisor == 0.0f)
        divisor = -0.0f; // an infinite far plane: P[3][2] < 0 over -0 is +infinity
    return projection[3][2] / divisor;
}

// Scan-converts one projected triangle into target through the depth test; rows run half-open from
// the lowest to the highest rounded y, and columns are clipped to the image.
void ZTestRasterizer::rasterize(std::uint32_t faceId, glm::vec3 const& a, glm::vec3 const& b, glm::vec3 const& c) const
{
    // Culling looks only at the winding of x and y.
    if (cull && wn::math::isBackFace(glm::vec2(a), glm::vec2(b), glm::vec2(c)))
        return;
    RoundedVertex v[3] = {roundVertex(a), roundVertex(b), roundVertex(c)};
    // A triangle lying on one rounded row covers no rows and would make n zero below.
    if (v[0].y == v[1].y && v[1].y == v[2].y)
        return;
    // After sorting by y, edge A runs from v0 to v2 over all n rows; edge B runs from v0 to v1,
    // then from v1 to v2.
    std::stable_sort(std::begin(v), std::end(v),
                     [](RoundedVertex const& l, RoundedVertex const& r) { return l.y < r.y; });
    const RoundedVertex& v0 = v[0];
    const RoundedVertex& v1 = v[1];
    const RoundedVertex& v2 = v[2];
    const int n = v2.y - v0.y;
    const int h1 = v1.y - v0.y;
    const int h2 = v2.y - v1.y;
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);

    // With v0 = (0,0), v1 = (4,2), v2 = (0,4): n = 4 and h1 = h2 = 2; at i = 1 edge A gives x 0
    // and edge B gives x 2, so columns 0 to 2 are drawn, and row 4 is never drawn.
    for (int i = 0; i < n; ++i) {
        const std::int64_t y = static_cast<std::int64_t>(v0.y) + i;
        if (y < 0 || y >= h)
            continue;
        const float fi = static_cast<float>(i);
        const float xA = static_cast<float>(v0.x) + static_cast<float>(v2.x - v0.x) * fi / static_cast<float>(n);
        const float zA = v0.z + (v2.z - v0.z) * fi / static_cast<float>(n);
        float xB = 0.0f;
        float zB = 0.0f;
        // When v1 shares v0's row, h1 is zero and the lower edge is used from the start; h2 is
        // never zero in the else branch, because then n equals h1 and i stays below it.
        if (i <= h1 && v1.y != v0.y) {
            xB = static_cast<float>(v0.x) + static_cast<float>(v1.x - v0.x) * fi / static_cast<float>(h1);
            zB = v0.z + (v1.z - v0.z) * fi / static_cast<float>(h1);
        } else {
            const float fj = static_cast<float>(i - h1);
            xB = static_cast<float>(v1.x) + static_cast<float>(v2.x - v1.x) * fj / static_cast<float>(h2);
            zB = v1.z + (v2.z - v1.z) * fj / static_cast<float>(h2);
        }
        const bool aIsLeft = xA <= xB;
        const float xL = aIsLeft ? xA : xB;
        const float zL = aIsLeft ? zA : zB;
        const float xR = aIsLeft ? xB : xA;
        const float zR = aIsLeft ? zB : zA;
        // ceil and floor keep only the pixel centres that lie between the two edges.
        const auto first = static_cast<std::int64_t>(std::ceil(xL));
        const auto last = static_cast<std::int64_t>(std::floor(xR));
        if (first > last)
            continue;
        std::uint64_t* row = target.cells.data() + static_cast<std::size_t>(y) * width;
        for (std::int64_t x = std::max<std::int64_t>(first, 0); x <= std::min(last, w - 1); ++x) {
            // With a single column xR can equal xL, so the right depth is used rather than
            // dividing by zero.
            const float z = first == last ? zR : zL + (static_cast<float>(x) - xL) / (xR - xL) * (zR - zL);
            depthTestAndWrite(row[x], faceId, z);
        }
    }
}

void WrittenBox::unite(WrittenBox const& other)
{
    minX = std::min(minX, other.minX);
    minY = std::min(minY, other.minY);
    maxX = std::max(maxX, other.maxX);
    maxY = std::max(maxY, other.maxY);
}

IdsRenderer::IdsRenderer(int width, int height)
    : IdsRendererMat(static_cast<std::size_t>(width), static_cast<std::size_t>(height))
{}

// Refills only the rectangle recorded by render, which relies on every write of the last render
// lying inside box.
void IdsRenderer::clear()
{
    if (box.present()) {
        const auto columns = static_cast<std::uint64_t>(box.maxX - box.minX);
        walkRows(static_cast<std::uint64_t>(box.minY), static_cast<std::uint64_t>(box.maxY), columns,
                 [this](std::uint64_t first, std::uint64_t end) {
                     for (std::uint64_t y = first; y < end; ++y) {
                         std::uint64_t* row = cells.data() + y * widthValue;
                         std::fill(row + box.minX, row + box.maxX, EMPTY_CELL);
                     }
                 });
    }
    // Leaves box empty and marks that no render is held, so faceIdSet returns nothing until the
    // next render.
    box = WrittenBox{};
    renderedFaces = NO_RENDER;
}

void IdsRenderer::render(wn::geo::Geo const& geo, glm::mat4 const& modelView, glm::mat4 const& projection, bool cull)
{
    // The near and far distances for the view-space clip are read from projection itself.
    render(geo, modelView, MatProjector{projectionNear(projection), projectionFar(projection), projection}, cull);
}

template <class Projector>
void IdsRenderer::render(wn::geo::Geo const& geo, glm::mat4 const& modelView, Projector const& projector, bool cull)
{
    // The old image is cleared first, since a cell only ever keeps the nearest write.
    clear();
    renderedFaces = geo.facesCount();

    // View space looks down -z, so depth is clipped to [-far, -near]; x and y stay unbounded here
    // and are cut later in pixel space.
    const ClippingBox viewBox{-FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -projector.far, -projector.near};
    const auto w = static_cast<std::int32_t>(widthValue);
    const auto h = static_cast<std::int32_t>(heightValue);
    // In pixels the polygon is cut just inside the right and bottom edges, and its depth to [-1,
    // 1].
    const ClippingBox imageBox{0.0f, static_cast<float>(w) - 0.5f, 0.0f, static_cast<float>(h) - 0.5f, -1.0f, 1.0f};
    const ZTestRasterizer rasterizer{widthValue, heightValue, cull, *this};
    std::mutex boxMutex;

    // Each call handles the flat faces [begin, end) with its own box, merged into box under the
    // lock once at the end.
    auto renderRange = [&](unsigned long begin, unsigned long end) {
        WrittenBox rangeBox;
        std::vector<glm::vec3> polygon;
        polygon.reserve(8);
        // The faces [begin, end) lie in meshes from the one holding `begin` on.
        std::size_t m = detail::meshOfFace(geo, begin);
        for (std::size_t flat = begin; flat < end; ++flat) {
            // The while loop also steps over meshes without faces, whose cumulative count equals
            // that of the next mesh.
            while (flat >= geo.cumulativeFacesCount(m + 1))
                ++m;
            const wn::geo::Mesh& mesh = geo.mesh(m);
            polygon.clear();
            for (const std::uint32_t p : mesh.face(flat - geo.cumulativeFacesCount(m)))
                polygon.push_back(glm::vec3(modelView * glm::vec4(mesh.point(p), 1.0f)));
            clipPolygon(viewBox, polygon);
            for (glm::vec3& v : polygon)
                v = projector(v);
            clipPolygon(imageBox, polygon);
            if (!allFinite(polygon))
                continue; // a matrix or point that is not a number: nothing sensible to draw
            grow(rangeBox, polygon);
            // The flat index is the id written to the image, and so it sets the tie-break order in
            // inFrontOf.
            const auto id = static_cast<std::uint32_t>(flat);
            // A fan around the first vertex: a clipped polygon of k vertices gives k - 2
            // triangles.
            for (std::size_t i = 2; i < polygon.size(); ++i)
                rasterizer.rasterize(id, polygon[0], polygon[i - 1], polygon[i]);
        }
        const std::lock_guard<std::mutex> lock(boxMutex);
        box.unite(rangeBox);
    };
    threading::detail::parallelForImpl<decltype(renderRange), true>(
        renderRange, static_cast<unsigned long>(renderedFaces), false, 1, threading::CONCURRENCY_LEVEL - 1,
        threading::defaultThreadPool());

    // Rounding can push the box past the image, so it is clamped to [0, w) × [0, h) before clear
    // and faceIdSet use it.
    if (box.present()) {
        box.minX = std::max(box.minX, 0);
        box.minY = std::max(box.minY, 0);
        box.maxX = std::min(box.maxX, w);
        box.maxY = std::min(box.maxY, h);
    }
}

wn::geo::FaceIdSet IdsRenderer::faceIdSet() const
{
    if (!box.present())
        return {};
    // renderedFaces caps the ids that are accepted at the face count of the geometry last
    // rendered.
    return IdsRendererMat::faceIdSet(static_cast<std::uint64_t>(box.minX), static_cast<std::uint64_t>(box.minY),
                                     static_cast<std::uint64_t>(box.maxX), static_cast<std::uint64_t>(box.maxY),
                                     renderedFaces);
}

// The template is defined in this file, so these two projector types are the only ones other files
// can render with.
template void IdsRenderer::render<MatProjector>(wn::geo::Geo const&, glm::mat4 const&, MatProjector const&, bool);
template void IdsRenderer::render<DivStretchingProjector>(wn::geo::Geo const&, glm::mat4 const&,
                                                          DivStretchingProjector const&, bool);

} // namespace cn::render
