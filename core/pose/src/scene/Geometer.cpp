// Picking by testing faces against the camera ray: brute force, on a grid, or through a face-id image.
#include "cn/scene/Geometer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

#include "render/MeshOfFace.h"
#include "wn/geo/Transforms.h"
#include "wn/math/Projection.h"

namespace cn::scene {

namespace {

// Grid cells per side of the projected bounding box, 21 × 21 cells in all.
constexpr std::int32_t kGridSize = 21;

// Rounds half away from zero the way the id image's cells are addressed; NaN and huge values
// come out negative or beyond any image.
std::int64_t cellCoordinate(float v)
{
    const float shifted = std::trunc(v + std::copysign(0.49999997f, v));
    // The negated test also catches NaN, and the bound keeps the conversion to std::int64_t in
    // range.
    if (!(shifted > -1.0e18f && shifted < 1.0e18f))
        return -1;
    return static_cast<std::int64_t>(shifted);
}

} // namespace

// The inverse projection is computed once here and reused for every camera ray.
Geometer::Geometer(Mvp const& mvp, bool cull)
    : cull(cull), projection(mvp.projection), inverseProjection(glm::inverse(mvp.projection)),
      viewInverse(mvp.viewInverse), model(mvp.model)
{}

Geometer::~Geometer() = default;

glm::vec3 Geometer::toModel(glm::vec3 const& viewHit) const
{
    // A view-space point goes to world space through viewInverse, then to model space through the
    // inverse model matrix. That inverse is recomputed on each call.
    return glm::vec3(glm::inverse(model) * viewInverse * glm::vec4(viewHit, 1.0f));
}

glm::vec2 Geometer::projectPoint(glm::vec3 const& p) const
{
    const glm::vec4 q = projection * glm::vec4(p, 1.0f);
    // Perspective divide of the clip-space point.
    return glm::vec2(q) / q.w;
}

std::vector<std::uint32_t> const& BruteForceGeometer::FaceGrid::candidates(glm::vec2 const& imagePos) const
{
    // Normalizes the position into grid cells. With a box from 0 to 21 and 21 columns, x = 10.5
    // gives cx = 10.5 and column 10.
    const float cx = (imagePos.x - boxMin.x) / (boxMax.x - boxMin.x) * static_cast<float>(cols);
    const float cy = (imagePos.y - boxMin.y) / (boxMax.y - boxMin.y) * static_cast<float>(rows);
    // Positions outside the box, or NaN, get the shared outside list instead of an index.
    if (!(cx >= 0.0f && cx < static_cast<float>(cols) && cy >= 0.0f && cy < static_cast<float>(rows)))
        return outside;
    const auto col = static_cast<std::size_t>(cx);
    const auto row = static_cast<std::size_t>(cy);
    return cells[row * static_cast<std::size_t>(cols) + col];
}

// Vertices are kept twice: in view space without perspective divide, for hit depth, and projected
// to the image, for the grid and the 2-D face tests.
BruteForceGeometer::BruteForceGeometer(wn::geo::Geo const& geo, Mvp const& mvp, bool cull, bool useGrid)
    : Geometer(mvp, cull), geo(geo), viewPoints(wn::math::transformNoDiv(mvp.view * mvp.model, geo)),
      imagePoints(wn::math::project(mvp.projection * mvp.view * mvp.model, geo))
{
    if (useGrid)
        buildGrid();
}

void BruteForceGeometer::buildGrid()
{
    if (imagePoints.empty())
        return;
    glm::vec2 lo(FLT_MAX);
    glm::vec2 hi(-FLT_MAX);
    for (const glm::vec2& p : imagePoints) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // A margin of one hundred-thousandth of the box's width plus height widens the box, so points
    // on its far edge fall inside the half-open cell range.
    const float margin = ((hi.x - lo.x) + (hi.y - lo.y)) * 0.00001f;
    lo -= margin;
    hi += margin;
    const float width = hi.x - lo.x;
    const float height = hi.y - lo.y;

    // Longest projected edge of any face, closing each polygon from its last corner back to its
    // first.
    float longestEdge = 0.0f;
    for (std::size_t m = 0; m < geo.meshesCount(); ++m) {
        const wn::geo::Mesh& mesh = geo.mesh(m);
        const glm::vec2* points = imagePoints.data() + geo.cumulativePointsCount(m);
        for (std::size_t f = 0; f < mesh.facesCount(); ++f) {
            const wn::geo::Mesh::IndexRange face = mesh.face(f);
            for (std::size_t c = 0; c < face.size(); ++c)
                longestEdge =
                    std::max(longestEdge, glm::distance(points[face[c]], points[face[(c + 1) % face.size()]]));
        }
    }
    const float cells = static_cast<float>(kGridSize);
    // No grid is built when the box is infinite or NaN, when it has no extent, or when some edge
    // spans a cell or more. unproject then tests every face. Example: a box 42 wide has cells 2
    // wide, so an edge of 2 or longer disables the grid.
    if (!(width < FLT_MAX && height < FLT_MAX && longestEdge < width / cells && longestEdge < height / cells))
        return;

    auto built = std::make_shared<FaceGrid>();
    built->boxMin = lo;
    built->boxMax = hi;
    // One list of global face ids per cell, in row-major order.
    built->cells.resize(static_cast<std::size_t>(kGridSize * kGridSize));
    auto cellOf = [&](glm::vec2 const& p) {
        const float cx = (p.x - lo.x) / width * cells;
        const float cy = (p.y - lo.y) / height * cells;
        return glm::ivec2(std::clamp(static_cast<int>(cx), 0, kGridSize - 1),
                          std::clamp(static_cast<int>(cy), 0, kGridSize - 1));
    };
    // Every cell between the cells of the face's corners, and one around them, so that a lookup
    // anywhere on the projected face finds it.
    for (std::size_t m = 0; m < geo.meshesCount(); ++m) {
        const wn::geo::Mesh& mesh = geo.mesh(m);
        const glm::vec2* points = imagePoints.data() + geo.cumulativePointsCount(m);
        for (std::size_t f = 0; f < mesh.facesCount(); ++f) {
            const wn::geo::Mesh::IndexRange face = mesh.face(f);
            if (face.empty())
                continue;
            glm::ivec2 cMin(kGridSize);
            glm::ivec2 cMax(-1);
            for (const std::uint32_t idx : face) {
                const glm::ivec2 c = cellOf(points[idx]);
                cMin = glm::min(cMin, c);
                cMax = glm::max(cMax, c);
            }
            cMin = glm::max(cMin - 1, glm::ivec2(0));
            cMax = glm::min(cMax + 1, glm::ivec2(kGridSize - 1));
            // Ids are global across meshes, so a lookup maps them back to their mesh with
            // meshOfFace.
            const auto id = static_cast<std::uint32_t>(geo.cumulativeFacesCount(m) + f);
            for (int row = cMin.y; row <= cMax.y; ++row)
                for (int col = cMin.x; col <= cMax.x; ++col)
                    built->cells[static_cast<std::size_t>(row * kGridSize + col)].push_back(id);
        }
    }
    grid = std::move(built);
}

std::uint64_t BruteForceGeometer::unproject(glm::vec2 const& imagePos, glm::vec3* position,
                                            wn::geo::SurfacePoint* surfacePoint) const
{
    const wn::math::Ray ray = wn::math::createCameraRayIProj(inverseProjection, imagePos);
    std::vector<glm::vec2> scratch;
    // Faces are tested one by one and the running best is kept. bestDepth starts at the lowest
    // float so any valid hit wins.
    std::uint64_t bestFace = NO_FACE_HIT;
    float bestDepth = -FLT_MAX;

    auto test = [&](std::size_t m, std::size_t f) {
        const wn::geo::Mesh& mesh = geo.mesh(m);
        const std::size_t firstPoint = geo.cumulativePointsCount(m);
        glm::vec3 hit(0.0f);
        wn::geo::SurfacePoint sp;
        if (!intersect(imagePos, mesh.face(f), viewPoints.data() + firstPoint, hit, sp, firstPoint, scratch, &ray,
                       imagePoints.data() + firstPoint))
            return;
        // Only hits at negative view-space z count, and the largest z, the one nearest the camera
        // origin, replaces the best. The outputs are overwritten at each improvement, so they end
        // up describing the returned face.
        if (!(hit.z < 0.0f && hit.z > bestDepth))
            return;
        bestDepth = hit.z;
        bestFace = geo.cumulativeFacesCount(m) + f;
        if (position)
            *position = toModel(hit);
        if (surfacePoint)
            *surfacePoint = sp;
    };

    if (grid) {
        // Only the faces listed for the ray's cell are tested.
        for (const std::uint32_t id : grid->candidates(imagePos)) {
            const std::size_t m = cn::render::detail::meshOfFace(geo, id);
            test(m, id - geo.cumulativeFacesCount(m));
        }
    } else {
        for (std::size_t m = 0; m < geo.meshesCount(); ++m)
            for (std::size_t f = 0; f < geo.mesh(m).facesCount(); ++f)
                test(m, f);
    }
    return bestFace;
}

// Culling is off here. The geometry is copied and moved into view space once.
IdsMaskGeometer::IdsMaskGeometer(wn::geo::Geo const& geo, Mvp const& mvp, cn::render::IdsRendererMat const& image)
    : Geometer(mvp, false), viewGeo(geo), image(image)
{
    wn::geo::transformInPlace(viewGeo, mvp.view * mvp.model);
}

std::uint64_t IdsMaskGeometer::unproject(glm::vec2 const& imagePos, glm::vec3* position,
                                         wn::geo::SurfacePoint* surfacePoint) const
{
    // The image position is rounded to a cell, and positions off the image return NO_FACE_HIT.
    const std::int64_t x = cellCoordinate(imagePos.x);
    const std::int64_t y = cellCoordinate(imagePos.y);
    if (x < 0 || y < 0 || static_cast<std::uint64_t>(x) >= image.width() ||
        static_cast<std::uint64_t>(y) >= image.height())
        return NO_FACE_HIT;
    const std::uint32_t id =
        cn::render::IdsRendererMat::cellId(image.cell(static_cast<std::size_t>(x), static_cast<std::size_t>(y)));
    // Without a position to fill, the cell's raw id is returned without any intersection, NO_ID
    // included.
    if (!position || id == cn::render::IdsRendererMat::NO_ID)
        return id;
    if (id >= viewGeo.facesCount())
        return NO_FACE_HIT; // an image rendered from another geometry

    const std::size_t m = cn::render::detail::meshOfFace(viewGeo, id);
    const wn::geo::Mesh& mesh = viewGeo.mesh(m);
    const std::size_t firstPoint = viewGeo.cumulativePointsCount(m);
    std::vector<glm::vec2> scratch;
    glm::vec3 hit(0.0f);
    wn::geo::SurfacePoint sp;
    // The face's view-space vertices are intersected directly, with no camera ray or projected
    // points. A miss returns NO_FACE_HIT.
    if (!intersect(imagePos, mesh.face(id - viewGeo.cumulativeFacesCount(m)), mesh.pBegin(), hit, sp, firstPoint,
                   scratch, nullptr, nullptr))
        return NO_FACE_HIT;
    if (surfacePoint)
        *surfacePoint = sp;
    *position = toModel(hit);
    return id;
}

std::optional<std::pair<glm::vec3, wn::geo::SurfacePoint>> getIntersection(wn::geo::Geo const& geo, Mvp const& mvp,
                                                                           glm::vec2 const& imagePos, bool cull)
{
    // Unprojects one position by testing every face with no grid. A miss gives an empty result.
    const BruteForceGeometer geometer(geo, mvp, cull, false);
    std::pair<glm::vec3, wn::geo::SurfacePoint> result{glm::vec3(0.0f), {}};
    if (geometer.unproject(imagePos, &result.first, &result.second) == NO_FACE_HIT)
        return std::nullopt;
    return result;
}

} // namespace cn::scene
