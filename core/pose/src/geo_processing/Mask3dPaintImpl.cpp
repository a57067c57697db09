// The 3-D mask painter: per-view preparation, the edge-on filter and the brush test.
#include "geo_processing/Mask3dPaintImpl.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

#include "geo_processing/render/CalcNormal.h"
#include "render/MeshOfFace.h"
#include "wn/math/Polygon.h"
#include "wn/math/TVec3DivTransformer.h"

namespace geo_processing {

namespace {

bool matricesEqual(glm::mat4 const& a, glm::mat4 const& b)
{
    // Exact comparison of all 16 elements. A NaN element makes the matrices unequal, so such a
    // view is always prepared anew.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!(a[c][r] == b[c][r]))
                return false;
    return true;
}

float cross2(glm::vec2 const& a, glm::vec2 const& b)
{
    return a.x * b.y - a.y * b.x;
}

} // namespace

bool operator==(Mask3dPaintImpl::PaintPreparationParams const& a, Mask3dPaintImpl::PaintPreparationParams const& b)
{
    const bool boxEqual = a.viewport.x0 == b.viewport.x0 && a.viewport.y0 == b.viewport.y0 &&
        a.viewport.x1 == b.viewport.x1 && a.viewport.y1 == b.viewport.y1;
    // prepareForPaint compares whole parameter sets with this to skip repeated work.
    return boxEqual && matricesEqual(a.modelView, b.modelView) && matricesEqual(a.projection, b.projection) &&
        a.orthographic == b.orthographic && a.cull == b.cull;
}

Mask3dPaintImpl::VisiblePointsStorage::VisiblePointsStorage(cn::render::DivStretchingProjector const& projector,
                                                            cn::render::IdsRendererMat const& image,
                                                            std::uint64_t maxFaceId)
{
    rebuild(projector, image, maxFaceId);
}

void Mask3dPaintImpl::VisiblePointsStorage::rebuild(cn::render::DivStretchingProjector const& projector,
                                                    cn::render::IdsRendererMat const& source, std::uint64_t maxFaceId)
{
    // The image is kept by pointer for fillPoints and must outlive this storage.
    image = &source;
    // A counting sort. offsets[id + 1] first counts the pixels of face id, and the running sum
    // then makes [offsets[id], offsets[id + 1]) the range of that face's points. Two pixels of
    // face 0 and three of face 1 give {0, 2, 5}. Ids above maxFaceId are not counted.
    offsets.assign(maxFaceId + 2, 0);
    for (const std::uint64_t cell : source.cells) {
        const std::uint32_t id = cn::render::IdsRendererMat::cellId(cell);
        if (id <= maxFaceId)
            ++offsets[id + 1];
    }
    for (std::size_t i = 1; i < offsets.size(); ++i)
        offsets[i] += offsets[i - 1];
    fillPoints(projector);
}

void Mask3dPaintImpl::VisiblePointsStorage::clear()
{
    offsets.clear();
    points.clear();
}

void Mask3dPaintImpl::VisiblePointsStorage::fillPoints(cn::render::DivStretchingProjector const& projector)
{
    points.resize(offsets.back());
    // next holds each face's write position, starting at its offset. Ids beyond the counted range
    // are skipped just as in the count, so every write stays inside points.
    std::vector<std::uint64_t> next(offsets.begin(), offsets.end() - 1);
    const std::size_t width = image->width();
    const std::size_t height = image->height();
    for (std::size_t v = 0; v < height; ++v) {
        for (std::size_t u = 0; u < width; ++u) {
            const std::uint32_t id = cn::render::IdsRendererMat::cellId(image->cell(u, v));
            if (id >= next.size())
                continue;
            // Each pixel is mapped back from the stretched id image to image coordinates, the
            // frame of projected and of the brush.
            points[next[id]++] = projector.unstretch(glm::vec2(static_cast<float>(u), static_cast<float>(v)));
        }
    }
}

Mask3dPaintImpl::Mask3dPaintImpl(wn::geo::Geo geo) : geo(std::move(geo)), renderer(ID_IMAGE_SIZE, ID_IMAGE_SIZE) {}

void Mask3dPaintImpl::clearView()
{
    renderer.clear();
    // With no candidates, paint returns an empty set until a different view is prepared.
    candidates.clear();
    visible.clear();
    projected = wn::geo::Geo();
}

void Mask3dPaintImpl::prepareForPaint(PaintPreparationParams const& params)
{
    // The cache is updated before the early exits, so a view that cleared stays cleared while the
    // same parameters repeat.
    if (params == cached)
        return;
    cached = params;

    // projected is a copy of geo with every point in image coordinates. Its 2-D bounds, clipped to
    // the viewport, give the region the id image covers.
    const wn::math::TVec3DivTransformer toImage{params.projection * params.modelView};
    projected = geo;
    glm::vec2 lo(FLT_MAX);
    glm::vec2 hi(-FLT_MAX);
    for (auto it = projected.pBegin(); it != projected.pEnd(); ++it) {
        glm::vec3& p = *it;
        p = toImage(p);
        lo = glm::min(lo, glm::vec2(p));
        hi = glm::max(hi, glm::vec2(p));
    }
    lo = glm::max(lo, glm::vec2(params.viewport.x0, params.viewport.y0));
    hi = glm::min(hi, glm::vec2(params.viewport.x1, params.viewport.y1));
    // Also true for a region that is not a number: nothing can be painted then either.
    if (!(hi.x - lo.x >= 1.0f && hi.y - lo.y >= 1.0f)) {
        clearView();
        return;
    }

    // An orthographic view gets unbounded depth limits instead of limits read from the projection.
    float near = -FLT_MAX;
    float far = FLT_MAX;
    if (!params.orthographic) {
        near = cn::render::projectionNear(params.projection);
        far = cn::render::projectionFar(params.projection);
    }
    // The id image, ID_IMAGE_SIZE pixels each way, is stretched over the clipped bounds, so its
    // resolution goes to the part of the view the geometry occupies.
    const cn::render::DivStretchingProjector projector{lo,   hi,  glm::ivec2(ID_IMAGE_SIZE),
                                                       near, far, wn::math::TVec3DivTransformer{params.projection}};
    renderer.render(geo, params.modelView, projector, params.cull);
    ++renders;

    // candidates starts as the face ids seen in the id image and is then thinned by
    // filterVisibleFaces. visible is rebuilt from the same render.
    candidates = renderer.faceIdSet();
    visible.rebuild(projector, renderer, candidates.findMax());

    filterVisibleFaces(params.modelView, params.projection, params.orthographic);
}

void Mask3dPaintImpl::filterVisibleFaces(glm::mat4 const& modelView, glm::mat4 const& projection, bool orthographic)
{
    glm::vec3 sharedDirection(0.0f);
    glm::vec3 cameraCentre(0.0f);
    if (orthographic) {
        // The viewing axis in model coordinates: the third row of projection x model-view.
        const glm::mat4 m = projection * modelView;
        sharedDirection = glm::normalize(-glm::vec3(m[0][2], m[1][2], m[2][2]));
    } else {
        const glm::vec4 c = glm::inverse(modelView) * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        cameraCentre = glm::vec3(c) / c.w;
    }

    for (auto it = candidates.begin(); it != candidates.end();) {
        const std::uint64_t id = *it;
        const std::size_t m = cn::render::detail::meshOfFace(geo, id);
        const wn::geo::Mesh& mesh = geo.mesh(m);
        const wn::geo::Mesh::IndexRange face = mesh.face(id - geo.cumulativeFacesCount(m));
        if (face.size() < 3) {
            ++it;
            continue;
        }
        const render::NormalCorners corners = render::normalCorners(face.size());
        const glm::vec3& a = mesh.point(face[corners.first]);
        const glm::vec3& b = mesh.point(face[corners.second]);
        const glm::vec3& c = mesh.point(face[corners.third]);
        const glm::vec3 normal = wn::math::calcNormal(a, b, c);
        // In perspective, each face is judged by the direction from the centroid of its three
        // normal corners to the camera.
        const glm::vec3 direction = orthographic ? sharedDirection : glm::normalize(cameraCentre - (a + b + c) / 3.0f);
        // Faces seen nearly edge-on, from either side, are dropped; faces with fewer than three
        // corners were kept above. remove returns the next position.
        if (std::abs(glm::dot(normal, direction)) <= EDGE_ON_COSINE)
            it = candidates.remove(it);
        else
            ++it;
    }
}

bool Mask3dPaintImpl::paintsFace(std::uint64_t faceId, glm::vec2 const& centre, float radiusSquared) const
{
    const std::size_t m = cn::render::detail::meshOfFace(projected, faceId);
    const wn::geo::Mesh& mesh = projected.mesh(m);
    const wn::geo::Mesh::IndexRange face = mesh.face(faceId - projected.cumulativeFacesCount(m));
    const std::size_t n = face.size();
    auto corner = [&](std::size_t i) { return glm::vec2(mesh.point(face[i % n])) - centre; };
    auto inside = [radiusSquared](glm::vec2 const& v) { return glm::dot(v, v) <= radiusSquared; };

    // Corners are taken relative to the brush centre. orientation sums (p.x - q.x)(p.y + q.y) over
    // the edges, which is twice the signed area, so its sign gives the winding.
    float orientation = 0.0f;
    bool allInside = true;
    bool anyInside = false;
    for (std::size_t e = 0; e < n; ++e) {
        const glm::vec2 p = corner(e);
        const glm::vec2 q = corner(e + 1);
        orientation += (p.x - q.x) * (p.y + q.y);
        allInside = allInside && inside(p);
        anyInside = anyInside || inside(p);
    }
    // A face whose corners all lie in the brush is painted without the pixel test below.
    if (allInside)
        return true;

    bool centreInside = n > 0;
    for (std::size_t e = 0; e < n; ++e) {
        // The brush centre sits at the origin of these relative corners. It counts as inside when
        // every consecutive pair of corners turns with the winding's sign, within a small
        // tolerance.
        const float z = cross2(corner(e + n - 1), corner(e));
        centreInside = centreInside && (orientation > 0.0f ? z > -0.00001f : z < 0.00001f);
    }

    bool edgeNear = false;
    if (n > 0) {
        glm::vec2 from = corner(0);
        for (std::size_t e = 0; e < n && !edgeNear; ++e) {
            const glm::vec2 to = corner(e + 1);
            const glm::vec2 o = to - from;
            const float lengthSquared = glm::dot(o, o);
            if (lengthSquared < 0.00001f)
                continue;
            // t is the parameter of the point on the edge closest to the centre. The edge is near
            // when that point lies on the segment and within the radius.
            const float t = -glm::dot(o, from) / lengthSquared;
            edgeNear = t >= 0.0f && t <= 1.0f && inside(from + t * o);
            from = to;
        }
    }
    // A face that comes nowhere near the brush is rejected before its pixels are searched.
    if (!(centreInside || anyInside || edgeNear))
        return false;

    // Even a geometrically touched face is painted only if one of its visible pixels lies within
    // the brush, so hidden parts do not count. A face without a pixel range is not painted.
    if (faceId + 1 >= visible.offsets.size())
        return false;
    for (std::uint64_t i = visible.offsets[faceId]; i < visible.offsets[faceId + 1]; ++i)
        if (inside(visible.points[i] - centre))
            return true;
    return false;
}

wn::geo::FaceIdSet Mask3dPaintImpl::paint(wn::math::AABBox<float, true> const& viewport, glm::mat4 const& modelView,
                                          glm::mat4 const& projection, bool orthographic, bool cull,
                                          glm::vec2 const& brushCentre, float brushRadius)
{
    // Repeated calls with the same view reuse the id image and candidates.
    prepareForPaint({viewport, modelView, projection, orthographic, cull});
    // Comparing squared distances avoids square roots: a radius of 2 gives 4, so a corner at (1,
    // 1) from the centre, with squared distance 2, is inside.
    const float radiusSquared = brushRadius * brushRadius;
    wn::geo::FaceIdSet painted;
    for (const std::uint64_t id : candidates)
        if (paintsFace(id, brushCentre, radiusSquared))
            painted.add(id);
    return painted;
}

} // namespace geo_processing
