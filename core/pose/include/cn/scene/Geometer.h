// Picking: the face of a geometry seen at an image position, the 3-D point hit there (model
// coordinates) and the surface point on that face.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "cn/render/IdsRenderer.h"
#include "cn/scene/Mvp.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"
#include "wn/math/Polygon.h"
#include "wn/math/Ray.h"

namespace cn::scene {

namespace detail {

// The face's points in corner order.
template <class PointIt>
std::vector<glm::vec3> buildFacePoints(wn::geo::Mesh::IndexRange face, PointIt points)
{
    std::vector<glm::vec3> out;
    out.reserve(face.size());
    for (const std::uint32_t idx : face)
        out.push_back(points[idx]);
    return out;
}

} // namespace detail

// What picking answers when nothing is hit.
inline constexpr std::uint64_t NO_FACE_HIT = 0xFFFFFFFFu;

// A view of a geometry that can be queried for the face under an image position. Queries only
// read, so one geometer may serve several threads at once.
class Geometer {
public:
    Geometer(Mvp const& mvp, bool cull);
    virtual ~Geometer();

    // The flat id of the nearest face hit at the image position, or NO_FACE_HIT. On a hit the
    // position (model coordinates) and the surface point are written where asked for; on a miss
    // both are left as they were.
    virtual std::uint64_t unproject(glm::vec2 const& imagePos, glm::vec3* position,
                                    wn::geo::SurfacePoint* surfacePoint) const = 0;

protected:
    // The exact test of one face against the camera ray. `viewPoints` are the face's mesh points in
    // view space, `firstPointIdx` the flat index of the mesh's first point and `imagePoints` (when
    // given) the mesh's points projected to the image. Writes the ray's crossing with the last
    // triangle tried into `hit` and the surface point of the last triangle hit into `surfacePoint`.
    template <class PointIt>
    bool intersect(glm::vec2 const& imagePos, wn::geo::Mesh::IndexRange face, PointIt viewPoints, glm::vec3& hit,
                   wn::geo::SurfacePoint& surfacePoint, std::size_t firstPointIdx, std::vector<glm::vec2>& scratch,
                   wn::math::Ray const* ray, glm::vec2 const* imagePoints) const;

    // The face's points projected by the geometer's projection and divided by w, into `out`.
    template <class PointIt>
    void buildImagePoints(wn::geo::Mesh::IndexRange face, PointIt points, std::vector<glm::vec2>& out) const
    {
        out.clear();
        for (const std::uint32_t idx : face)
            out.push_back(projectPoint(points[idx]));
    }

    // A view-space hit in model coordinates: inverse(model) x view inverse x hit.
    glm::vec3 toModel(glm::vec3 const& viewHit) const;

    glm::vec2 projectPoint(glm::vec3 const& p) const;

    bool cull = false;
    glm::mat4 projection{1.0f};
    glm::mat4 inverseProjection{1.0f};
    glm::mat4 viewInverse{1.0f};
    glm::mat4 model{1.0f};
};

// Tests every face (or, with a grid, the faces registered in the grid cell under the position) and
// keeps the nearest hit in front of the camera. The geometry is referenced and must outlive it.
class BruteForceGeometer : public Geometer {
public:
    // Faces registered per cell of a 21 x 21 grid over the projected geometry.
    struct FaceGrid {
        std::int32_t rows = 21;
        std::int32_t cols = 21;
        glm::vec2 boxMin{0.0f};
        glm::vec2 boxMax{0.0f};
        std::vector<std::vector<std::uint32_t>> cells;
        std::vector<std::uint32_t> outside;

        // The faces to test at an image position: those of its cell, none outside the grid.
        std::vector<std::uint32_t> const& candidates(glm::vec2 const& imagePos) const;
    };

    // `useGrid` builds the grid when every projected edge is shorter than a grid cell.
    BruteForceGeometer(wn::geo::Geo const& geo, Mvp const& mvp, bool cull, bool useGrid);

    std::uint64_t unproject(glm::vec2 const& imagePos, glm::vec3* position,
                            wn::geo::SurfacePoint* surfacePoint) const override;

    bool hasGrid() const { return grid != nullptr; }

private:
    void buildGrid();

    wn::geo::Geo const& geo;
    std::vector<glm::vec3> viewPoints;
    std::vector<glm::vec2> imagePoints;
    std::shared_ptr<FaceGrid> grid;
};

// Reads the face from a face-id image rendered with the same model, view and projection, then
// computes the exact point on it. The image is referenced and must outlive the geometer.
class IdsMaskGeometer : public Geometer {
public:
    IdsMaskGeometer(wn::geo::Geo const& geo, Mvp const& mvp, cn::render::IdsRendererMat const& image);

    // Without a position output the cell's id is returned as it stands, untested.
    std::uint64_t unproject(glm::vec2 const& imagePos, glm::vec3* position,
                            wn::geo::SurfacePoint* surfacePoint) const override;

private:
    wn::geo::Geo viewGeo;
    cn::render::IdsRendererMat const& image;
};

// The model-space point and the surface point that the camera ray through `imagePos` hits first;
// empty when it hits nothing. With `cull` faces turned away from the camera are not hit.
std::optional<std::pair<glm::vec3, wn::geo::SurfacePoint>> getIntersection(wn::geo::Geo const& geo, Mvp const& mvp,
                                                                           glm::vec2 const& imagePos, bool cull);

template <class PointIt>
bool Geometer::intersect(glm::vec2 const& imagePos, wn::geo::Mesh::IndexRange face, PointIt viewPoints, glm::vec3& hit,
                         wn::geo::SurfacePoint& surfacePoint, std::size_t firstPointIdx,
                         std::vector<glm::vec2>& scratch, wn::math::Ray const* ray, glm::vec2 const* imagePoints) const
{
    const wn::math::Ray cameraRay = ray ? *ray : wn::math::createCameraRayIProj(inverseProjection, imagePos);
    if (imagePoints) {
        scratch.clear();
        for (const std::uint32_t idx : face)
            scratch.push_back(imagePoints[idx]);
    } else {
        buildImagePoints(face, viewPoints, scratch);
    }
    if (cull && wn::math::isBackFace(scratch))
        return false;
    if (!wn::math::isInside(imagePos, scratch))
        return false;
    if (face.size() < 3)
        return false;

    const std::vector<glm::vec3> points = detail::buildFacePoints(face, viewPoints);
    bool found = false;
    for (std::size_t i = 0; i + 2 < points.size(); ++i) {
        const glm::vec3& a = points[0];
        const glm::vec3& b = points[i + 1];
        const glm::vec3& c = points[i + 2];
        if (!wn::math::intersectTriangle(cameraRay, a, b, c, hit))
            continue;
        const glm::vec3 e1 = b - a;
        const glm::vec3 e2 = c - a;
        const float e11 = glm::dot(e1, e1);
        const float e22 = glm::dot(e2, e2);
        const float e12 = glm::dot(e1, e2);
        const float gram = e11 * e22 - e12 * e12;
        if (gram == 0.0f)
            continue;
        const glm::vec3 toHit = hit - a;
        const float d1 = glm::dot(e1, toHit);
        const float d2 = glm::dot(e2, toHit);
        const float wb = (e22 * d1 - e12 * d2) / gram;
        const float wc = (e11 * d2 - e12 * d1) / gram;
        surfacePoint.bar = glm::vec3(1.0f - wb - wc, wb, wc);
        surfacePoint.pointIds = glm::uvec3(static_cast<std::uint32_t>(firstPointIdx + face[0]),
                                           static_cast<std::uint32_t>(firstPointIdx + face[i + 1]),
                                           static_cast<std::uint32_t>(firstPointIdx + face[i + 2]));
        found = true;
        if (wn::geo::barIsInsideTriangle(surfacePoint.bar))
            break;
    }
    return found;
}

} // namespace cn::scene
