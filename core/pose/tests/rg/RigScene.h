// Synthetic rigged scenes for the rigged-pose tests: a tube along x whose rings follow a chain of
// bones (optionally behind a stretch that follows no bone), a camera looking at it, and an
// independent forward model that poses and projects surface points.
#pragma once

#include "rg/detail/Params.h"
#include "wn/geo/MeshBuilder.h"
#include "wn/geo/RiggedGeo.h"
#include "wn/geo/SceneHolder.h"
#include "wn/math/Projection.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace rigscene {

constexpr int kRingPoints = 8;
constexpr double kRingStep = 0.25;

inline glm::mat4 translation(float x, float y, float z)
{
    return glm::translate(glm::mat4(1.0f), {x, y, z});
}

// Ring positions along x: from -1 (with a static base) or 0 to the number of bones.
inline std::vector<double> ringPositions(std::size_t bones, bool staticBase)
{
    std::vector<double> xs;
    for (double x = staticBase ? -1.0 : 0.0; x <= static_cast<double>(bones) + 1e-9; x += kRingStep)
        xs.push_back(x);
    return xs;
}

// Bone b spans x in [b, b + 1]; a ring on a joint is shared half and half. Rings below x = 0 follow
// no bone. The bind pose has bone 0 at the origin and each further bone one unit along x.
inline wn::geo::RiggedGeo chainRig(std::size_t bones, bool staticBase)
{
    const std::vector<double> xs = ringPositions(bones, staticBase);
    wn::geo::MeshBuilder builder;
    for (double x : xs) {
        const double radius = 0.35 + 0.1 * std::sin(3.0 * x);
        for (int k = 0; k < kRingPoints; ++k) {
            const double a = 2.0 * std::numbers::pi * k / kRingPoints + 0.3 * x;
            builder.addPoint(glm::vec3(static_cast<float>(x), static_cast<float>(radius * std::cos(a)),
                                       static_cast<float>(radius * std::sin(a))));
        }
    }
    for (std::size_t r = 0; r + 1 < xs.size(); ++r) {
        for (int k = 0; k < kRingPoints; ++k) {
            const auto at = [&](std::size_t ring, int j) {
                return static_cast<std::uint32_t>(ring * kRingPoints + static_cast<std::size_t>(j % kRingPoints));
            };
            const std::uint32_t a[] = {at(r, k), at(r, k + 1), at(r + 1, k)};
            const std::uint32_t b[] = {at(r, k + 1), at(r + 1, k + 1), at(r + 1, k)};
            builder.addFace(std::begin(a), std::end(a));
            builder.addFace(std::begin(b), std::end(b));
        }
    }
    wn::geo::Geo geo;
    geo.addMesh(builder.mesh());

    std::vector<wn::geo::Bone> rig(bones);
    for (std::size_t b = 0; b < bones; ++b) {
        rig[b].name = "bone" + std::to_string(b);
        rig[b].offsetMatrices = {translation(-static_cast<float>(b), 0, 0)};
        rig[b].weights.resize(1);
    }
    for (std::size_t r = 0; r < xs.size(); ++r) {
        if (xs[r] < 0.0 || bones == 0)
            continue;
        const double x = xs[r];
        const auto bone = static_cast<std::size_t>(std::min(std::floor(x), static_cast<double>(bones - 1)));
        const bool joint = x == std::floor(x) && bone >= 1 && x == static_cast<double>(bone);
        for (int k = 0; k < kRingPoints; ++k) {
            const std::uint64_t point = r * kRingPoints + static_cast<std::size_t>(k);
            if (joint) {
                rig[bone - 1].weights[0].push_back({point, 0.5f});
                rig[bone].weights[0].push_back({point, 0.5f});
            } else {
                rig[bone].weights[0].push_back({point, 1.0f});
            }
        }
    }

    wn::geo::GeoNode tree("Scene");
    std::vector<glm::mat4> locals;
    if (bones > 0) {
        wn::geo::GeoNode chain("bone" + std::to_string(bones - 1), translation(1, 0, 0));
        for (std::size_t b = bones - 1; b-- > 0;) {
            wn::geo::GeoNode parent("bone" + std::to_string(b), b == 0 ? glm::mat4(1.0f) : translation(1, 0, 0));
            parent.addChild(chain);
            chain = parent;
        }
        tree.addChild(chain);
        for (std::size_t b = 0; b < bones; ++b)
            locals.push_back(b == 0 ? glm::mat4(1.0f) : translation(1, 0, 0));
    }
    return wn::geo::RiggedGeo(std::move(geo), std::move(rig), tree, locals, false);
}

// Bind positions of all points in flat order.
inline std::vector<glm::dvec3> bindPoints(const wn::geo::RiggedGeo& rig)
{
    const std::vector<glm::vec3> points =
        rig.bonesCount() != 0 ? rig.bindCopy().points : rig.transformed().geoVertices();
    return std::vector<glm::dvec3>(points.begin(), points.end());
}

// Random surface points on the faces, with barycentric weights inside the triangle.
inline std::vector<wn::geo::SurfacePoint> sampleSurface(const wn::geo::RiggedGeo& rig, std::size_t count, unsigned seed)
{
    const wn::geo::Mesh& mesh = rig.transformed().mesh(0);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> face(0, mesh.facesCount() - 1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<wn::geo::SurfacePoint> points;
    for (std::size_t i = 0; i < count; ++i) {
        const auto corners = mesh.face(face(rng));
        float u = unit(rng);
        float v = unit(rng);
        if (u + v > 1.0f) {
            u = 1.0f - u;
            v = 1.0f - v;
        }
        wn::geo::SurfacePoint sp;
        sp.bar = {u, v, 1.0f - u - v};
        sp.pointIds = {corners[0], corners[1], corners[2]};
        points.push_back(sp);
    }
    return points;
}

// The block's matrix by GLM's own Euler-angle quaternion.
inline glm::dmat4 blockMatrix(const rg::DecomposedTransformation& block)
{
    glm::dmat4 m{glm::dmat3(glm::mat3_cast(glm::quat(block.first)))};
    m[3] = glm::dvec4(glm::dvec3(block.second), 1.0);
    return m;
}

struct Camera {
    glm::mat4 view;
    glm::mat4 projection;
};

// A 1280 x 720 camera (focal length 1280 px) six units in front of the tube, a little above it.
inline Camera cameraFor(std::size_t bones)
{
    const float mid = 0.5f * static_cast<float>(bones) - 0.5f;
    return {glm::lookAt(glm::vec3(mid + 0.5f, 1.5f, 6.0f), glm::vec3(mid, 0.0f, 0.0f), glm::vec3(0, 1, 0)),
            wn::math::projMat(1.0f, 1280.0f, 720.0f, 1.0f, 0.1f, 100.0f)};
}

// Image positions of surface points of the chain rig posed by `pose` (model block first), computed
// from the chain's structure alone: bone b's global is the product of the locals up to b, and a
// point follows its bones by their global x bind-inverse.
inline std::vector<glm::dvec2> project(const wn::geo::RiggedGeo& rig, const glm::mat4& initialGlobal,
                                       const Camera& camera, const std::vector<rg::DecomposedTransformation>& pose,
                                       const std::vector<wn::geo::SurfacePoint>& points)
{
    const std::size_t bones = pose.size() - 1;
    std::vector<glm::dmat4> globals(bones);
    for (std::size_t b = 0; b < bones; ++b)
        globals[b] = (b == 0 ? glm::dmat4(1.0) : globals[b - 1]) * blockMatrix(pose[b + 1]);
    const std::vector<glm::dvec3> bind = bindPoints(rig);
    const auto& influences = rig.bindCopy().influences;
    const glm::dmat4 toPixels =
        glm::dmat4(camera.projection) * glm::dmat4(camera.view) * blockMatrix(pose[0]) * glm::dmat4(initialGlobal);

    std::vector<glm::dvec2> image;
    for (const wn::geo::SurfacePoint& sp : points) {
        glm::dvec3 x(0.0);
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t k = sp.pointIds[c];
            glm::dvec3 posed = bind[k];
            if (!influences.empty() && !influences[k].empty()) {
                posed = glm::dvec3(0.0);
                for (const auto& influence : influences[k]) {
                    const double b = static_cast<double>(influence.boneIdx);
                    const glm::dvec4 local = glm::translate(glm::dmat4(1.0), {-b, 0.0, 0.0}) * glm::dvec4(bind[k], 1.0);
                    posed += static_cast<double>(influence.weight) * glm::dvec3(globals[influence.boneIdx] * local);
                }
            }
            x += static_cast<double>(sp.bar[c]) * posed;
        }
        const glm::dvec4 c = toPixels * glm::dvec4(x, 1.0);
        image.emplace_back(c.x / c.w, c.y / c.w);
    }
    return image;
}

} // namespace rigscene
