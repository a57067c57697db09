// Edge meshes and visibility data built by the tests: the system reads them but builds none.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "edges/detail/Mesh.h"

namespace edges::testing {

// Camera space to pixels with a focal length of 1: a point (x, y, -1) lands on pixel position (x, y).
inline glm::mat4 unitPixelProjection()
{
    glm::mat4 p(0.0f);
    p[0][0] = 1.0f;
    p[1][1] = 1.0f;
    p[2][2] = 1.0f;
    p[2][3] = -1.0f;
    return p;
}

// Camera space to pixels with focal length `focal` and the optical axis at pixel position (cx, cy).
inline glm::mat4 pixelProjection(float focal, float cx, float cy)
{
    glm::mat4 p(0.0f);
    p[0][0] = focal;
    p[1][1] = focal;
    p[2][0] = -cx;
    p[2][1] = -cy;
    p[2][2] = 1.0f;
    p[2][3] = -1.0f;
    return p;
}

inline std::vector<std::uint32_t> iota(std::size_t n)
{
    std::vector<std::uint32_t> indices(n);
    for (std::size_t i = 0; i < n; ++i) {
        indices[i] = std::uint32_t(i);
    }
    return indices;
}

// Visibility data for which every camera is inside the sphere: every face is tested, every point
// projected and every edge visited.
inline void makeEveryCameraInside(detail::Mesh& mesh)
{
    mesh.precalc.centeringMatrix = glm::mat4(1.0f);
    mesh.precalc.size = 1e30f;
    mesh.precalc.allFaces = iota(mesh.faces.size());
    mesh.precalc.allPoints = iota(mesh.points.size());
    mesh.precalc.allEdges = iota(mesh.edges.size());
}

// The edge mesh of a closed triangle mesh with outward (counter-clockwise) winding: face planes,
// every edge shared by two faces, sharp where the cosine between the two face normals is below
// `creaseCosine` (by default wherever they are not coplanar).
inline detail::Mesh buildEdgeMesh(std::vector<glm::vec3> points, std::vector<std::array<std::uint32_t, 3>> faces,
                                  float creaseCosine = 0.999f)
{
    detail::Mesh mesh;
    mesh.points = std::move(points);
    mesh.faces = std::move(faces);
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>> facesOfEdge;
    for (std::uint32_t f = 0; f < mesh.faces.size(); ++f) {
        const auto& t = mesh.faces[f];
        const glm::vec3 a = mesh.points[t[0]];
        const glm::vec3 normal = glm::normalize(glm::cross(mesh.points[t[1]] - a, mesh.points[t[2]] - a));
        mesh.facePlanes.push_back({a, normal});
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t p = t[i];
            const std::uint32_t q = t[(i + 1) % 3];
            facesOfEdge[{std::min(p, q), std::max(p, q)}].push_back(f);
        }
    }
    for (auto const& [ends, edgeFaces] : facesOfEdge) {
        if (edgeFaces.size() != 2) {
            continue;
        }
        const bool sharp =
            glm::dot(mesh.facePlanes[edgeFaces[0]].normal, mesh.facePlanes[edgeFaces[1]].normal) < creaseCosine;
        mesh.edges.push_back({ends.first, ends.second, edgeFaces[0], edgeFaces[1], sharp});
    }
    makeEveryCameraInside(mesh);
    return mesh;
}

// A cube of the given half size about the origin.
inline detail::Mesh cubeEdgeMesh(float h)
{
    std::vector<glm::vec3> points;
    for (int i = 0; i < 8; ++i) {
        points.push_back({(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h});
    }
    // Each side as a quad seen from outside, counter-clockwise.
    const std::array<std::array<std::uint32_t, 4>, 6> quads{{
        {0, 2, 3, 1}, // -z
        {4, 5, 7, 6}, // +z
        {0, 1, 5, 4}, // -y
        {2, 6, 7, 3}, // +y
        {0, 4, 6, 2}, // -x
        {1, 3, 7, 5}, // +x
    }};
    std::vector<std::array<std::uint32_t, 3>> faces;
    for (auto const& q : quads) {
        faces.push_back({q[0], q[1], q[2]});
        faces.push_back({q[0], q[2], q[3]});
    }
    return buildEdgeMesh(std::move(points), std::move(faces));
}

// An icosphere from the octahedron, each of its eight triangles split into four once: 32 cells.
// With `upperHalfOnly` the root holds only the four triangles with z >= 0.
inline detail::precalc::Icosphere octahedronSphere(bool upperHalfOnly = false)
{
    using detail::precalc::IcosphereNode;
    detail::precalc::Icosphere sphere;
    sphere.vertices = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> middles;
    const auto middle = [&](std::uint32_t a, std::uint32_t b) {
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        if (auto it = middles.find(key); it != middles.end()) {
            return it->second;
        }
        sphere.vertices.push_back(glm::normalize(sphere.vertices[a] + sphere.vertices[b]));
        return middles[key] = std::uint32_t(sphere.vertices.size() - 1);
    };
    // A node whose winding faces outwards, with its plane normal.
    const auto node = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const glm::vec3 &pa = sphere.vertices[a], &pb = sphere.vertices[b], &pc = sphere.vertices[c];
        glm::vec3 n = glm::cross(pb - pa, pc - pa);
        auto result = std::make_shared<IcosphereNode>();
        if (glm::dot(n, pa) < 0.0f) {
            std::swap(b, c);
            n = -n;
        }
        result->triangle = {a, b, c};
        result->normal = glm::normalize(n);
        return result;
    };
    sphere.root = std::make_shared<IcosphereNode>();
    for (std::uint32_t x : {0u, 1u}) {
        for (std::uint32_t y : {2u, 3u}) {
            for (std::uint32_t z : {4u, 5u}) {
                if (upperHalfOnly && z == 5u) {
                    continue;
                }
                auto parent = node(x, y, z);
                const auto& t = parent->triangle;
                const std::uint32_t ab = middle(t[0], t[1]), bc = middle(t[1], t[2]), ca = middle(t[2], t[0]);
                parent->children = {node(t[0], ab, ca), node(ab, t[1], bc), node(ca, bc, t[2]), node(ab, bc, ca)};
                for (auto const& child : parent->children) {
                    sphere.faces.push_back(child->triangle);
                }
                sphere.root->children.push_back(parent);
            }
        }
    }
    std::sort(sphere.faces.begin(), sphere.faces.end());
    return sphere;
}

// The leaves of an icosphere, in tree order.
inline void collectLeaves(detail::precalc::IcosphereNode const& node,
                          std::vector<detail::precalc::IcosphereNode const*>& leaves)
{
    if (node.children.empty()) {
        leaves.push_back(&node);
        return;
    }
    for (auto const& child : node.children) {
        collectLeaves(*child, leaves);
    }
}

} // namespace edges::testing
