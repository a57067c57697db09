// A scene whose pixels are known without GL: a core cube (or any core geometry) with a known model,
// view and pinhole projection, its corners and edges projected here in floats, and which of its faces
// and edges the camera sees.
#pragma once

#include "corvane/wn.h"
#include "corvane/wn/Geo.h"
#include "math/Mat4F.h"
#include "math/Vec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace drawtest {

inline math::Mat4F multiply(const math::Mat4F& a, const math::Mat4F& b)
{
    std::array<float, 16> out{};
    for (int column = 0; column < 4; ++column) {
        const math::Vec4F c = a.times(b.col(column));
        for (int row = 0; row < 4; ++row) {
            out[static_cast<std::size_t>(4 * column + row)] = c.a[static_cast<std::size_t>(row)];
        }
    }
    return math::Mat4F(out);
}

inline math::Mat4F translation(float x, float y, float z)
{
    return math::Mat4F::fromRowMajorArgs(1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1);
}

inline math::Mat4F rotationX(float degrees)
{
    const float r = degrees * 3.14159265f / 180.0f, c = std::cos(r), s = std::sin(r);
    return math::Mat4F::fromRowMajorArgs(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
}

inline math::Mat4F rotationY(float degrees)
{
    const float r = degrees * 3.14159265f / 180.0f, c = std::cos(r), s = std::sin(r);
    return math::Mat4F::fromRowMajorArgs(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
}

inline math::Mat4F identity()
{
    return translation(0, 0, 0);
}

// A pinhole camera looking down -z with focal length `focal` (pixels) and the principal point at the
// centre of a width x height image, y up; depth between 0.1 and 100.
inline math::Mat4F pinhole(float focal, float width, float height)
{
    const float n = 0.1f, f = 100.0f;
    return math::Mat4F::fromRowMajorArgs(2 * focal / width, 0, 0, 0, 0, 2 * focal / height, 0, 0, 0, 0,
                                         -(f + n) / (f - n), -2 * f * n / (f - n), 0, 0, -1, 0);
}

struct Point2 {
    float x, y;
};

inline float distanceToSegment(Point2 p, Point2 a, Point2 b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    const float t = length2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0f, 1.0f);
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// One face of the geometry: its flat id and its corners in model space.
struct Face {
    std::int32_t id;
    std::vector<math::Vec3F> corners;
};

// The faces of every mesh of a core geometry, ids flat across meshes.
inline std::vector<Face> facesOf(const corvane::wn::Geo& geo)
{
    std::vector<Face> faces;
    std::int32_t base = 0;
    const std::size_t meshes = wn_Geo_meshesCount(geo.toImplPointer());
    for (std::size_t m = 0; m < meshes; ++m) {
        wn_Mesh* mesh = wn_Geo_mesh(geo.toImplPointer(), m);
        const std::size_t count = wn_Mesh_facesCount(mesh);
        for (std::size_t f = 0; f < count; ++f) {
            Face face{base + static_cast<std::int32_t>(f), {}};
            for (std::size_t k = 0; k < wn_Mesh_faceSize(mesh, f); ++k) {
                const wn_vec3 p = wn_Mesh_point(mesh, wn_Mesh_facePoint(mesh, f, k));
                face.corners.emplace_back(p.x, p.y, p.z);
            }
            faces.push_back(face);
        }
        base += static_cast<std::int32_t>(count);
        wn_Mesh_delete(mesh);
    }
    return faces;
}

// Model, view, projection and the two matrices after them, and the port they map into.
struct Camera {
    math::Mat4F model, view, projection, ae, viewport;
    std::int32_t width, height;

    // The camera-space position of a model point.
    math::Vec3F toCamera(const math::Vec3F& p) const
    {
        return view.times(model.times(math::Vec4F(p, 1))).toVec3F();
    }
    // The port pixel position of a model point, y up from the bottom row, as the shader chain computes
    // it: model first.
    Point2 project(const math::Vec3F& p) const
    {
        const math::Vec4F clip =
            viewport.times(ae.times(projection.times(view.times(model.times(math::Vec4F(p, 1))))));
        return {(clip.x() / clip.w() + 1) * 0.5f * static_cast<float>(width),
                (clip.y() / clip.w() + 1) * 0.5f * static_cast<float>(height)};
    }
};

inline math::Vec3F centroid(const std::vector<math::Vec3F>& points)
{
    float x = 0, y = 0, z = 0;
    for (const math::Vec3F& p : points) {
        x += p.x();
        y += p.y();
        z += p.z();
    }
    const auto n = static_cast<float>(points.size());
    return {x / n, y / n, z / n};
}

// Whether a face of a convex body centred at `bodyCentre` (model space) turns towards the camera.
inline bool facesCamera(const Camera& camera, const Face& face, const math::Vec3F& bodyCentre)
{
    const math::Vec3F c = camera.toCamera(centroid(face.corners));
    const math::Vec3F outward = c.minus(camera.toCamera(bodyCentre));
    return outward.x() * c.x() + outward.y() * c.y() + outward.z() * c.z() < 0;
}

// An edge of a convex body and how many of its two faces the camera sees.
struct Edge {
    math::Vec3F a, b;
    int facingFaces = 0;
    int faces = 0;
};

inline std::vector<Edge> edgesOf(const Camera& camera, const std::vector<Face>& faces, const math::Vec3F& bodyCentre)
{
    const auto key = [](const math::Vec3F& p) {
        return std::array<long, 3>{std::lround(p.x() * 1000), std::lround(p.y() * 1000), std::lround(p.z() * 1000)};
    };
    std::map<std::array<std::array<long, 3>, 2>, Edge> edges;
    for (const Face& face : faces) {
        const bool facing = facesCamera(camera, face, bodyCentre);
        for (std::size_t k = 0; k < face.corners.size(); ++k) {
            const math::Vec3F& a = face.corners[k];
            const math::Vec3F& b = face.corners[(k + 1) % face.corners.size()];
            auto ends = std::array{key(a), key(b)};
            std::sort(ends.begin(), ends.end());
            Edge& edge = edges.try_emplace(ends, Edge{a, b}).first->second;
            edge.faces += 1;
            edge.facingFaces += facing ? 1 : 0;
        }
    }
    std::vector<Edge> out;
    for (auto& [ends, edge] : edges) {
        out.push_back(edge);
    }
    return out;
}

inline math::Vec3F midpoint(const Edge& edge)
{
    return {(edge.a.x() + edge.b.x()) / 2, (edge.a.y() + edge.b.y()) / 2, (edge.a.z() + edge.b.z()) / 2};
}

} // namespace drawtest
