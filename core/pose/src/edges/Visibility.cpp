// Which faces of an edge mesh face the camera: the view cell of the camera on the icosphere, its
// distance band, and the face types and index lists precomputed for them.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "edges/detail/Mesh.h"

namespace edges::detail::precalc {

namespace {

constexpr float EPSILON = 1e-5f;

bool sameDirection(glm::vec3 const& corner, glm::vec3 const& direction)
{
    // Catches a direction through a corner, where the plane and edge tests below can fail by
    // rounding.
    return std::abs(corner.x - direction.x) <= EPSILON && std::abs(corner.y - direction.y) <= EPSILON &&
        std::abs(corner.z - direction.z) <= EPSILON;
}

// Whether the ray along a unit direction passes through the node's triangle.
bool contains(Icosphere const& icosphere, IcosphereNode const& node, glm::vec3 const& direction)
{
    const glm::vec3& a = icosphere.vertices[node.triangle[0]];
    const glm::vec3& b = icosphere.vertices[node.triangle[1]];
    const glm::vec3& c = icosphere.vertices[node.triangle[2]];
    if (sameDirection(a, direction) || sameDirection(b, direction) || sameDirection(c, direction)) {
        return true;
    }
    const glm::vec3& n = node.normal;
    const float den = glm::dot(n, direction);
    // The triangle must face the direction. Back-facing and grazing triangles are rejected, as is
    // NaN.
    if (!(den >= EPSILON)) {
        return false;
    }
    const float offset = glm::dot(n, a);
    // t is the distance along the unit direction to the triangle's plane. It must lie between
    // offset and 1, within a small tolerance.
    const float t = offset / den;
    if (!(t >= offset - EPSILON && t <= 1.00001f)) {
        return false;
    }
    const glm::vec3 p = t * direction;
    // p must lie on the inner side of all three edges. The tolerance lets a point on a shared edge
    // belong to both triangles, and findFace then takes the first child that matches.
    return glm::dot(n, glm::cross(b - a, p - a)) >= -EPSILON && glm::dot(n, glm::cross(c - b, p - b)) >= -EPSILON &&
        glm::dot(n, glm::cross(a - c, p - c)) >= -EPSILON;
}

// The camera position of a model-view matrix in the frame of the precomputation.
glm::vec3 centredCamera(Centering const& centering, glm::mat4 const& modelView)
{
    const glm::vec4 c = centering.centeringMatrix * glm::inverse(modelView) * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    return glm::vec3(c) / c.w;
}

std::size_t bandOf(float distance)
{
    // distance is in units of half the size: 2 falls in band 1 and 6 in band 3. Values below 1,
    // from 10000 on, and NaN give SIZE_MAX, which the caller clamps to the last checker.
    if (distance >= 1.0f && distance < 1.75f) {
        return 0;
    }
    if (distance >= 1.75f && distance < 2.75f) {
        return 1;
    }
    if (distance >= 2.75f && distance < 5.75f) {
        return 2;
    }
    if (distance >= 5.75f && distance < 10000.0f) {
        return 3;
    }
    return SIZE_MAX; // the farthest band
}

bool holdsCell(FaceTypeChecker const& checker, std::size_t cell)
{
    // A cell missing from any of the four tables makes the caller fall back to every face.
    return cell < checker.faceTypes.size() && cell < checker.facesToTest.size() &&
        cell < checker.pointsToProject.size() && cell < checker.edgesToVisit.size();
}

} // namespace

std::size_t findFace(Icosphere const& icosphere, glm::vec3 const& direction)
{
    // faces.size() means no cell. That happens with no hierarchy, with no child containing the
    // direction, or with a zero direction, which normalises to NaN and fails every test.
    const std::size_t none = icosphere.faces.size();
    if (!icosphere.root) {
        return none;
    }
    const glm::vec3 dir = glm::normalize(direction);
    IcosphereNode const* node = icosphere.root.get();
    while (!node->children.empty()) {
        IcosphereNode const* next = nullptr;
        for (auto const& child : node->children) {
            if (contains(icosphere, *child, dir)) {
                next = child.get();
                break;
            }
        }
        if (!next) {
            return none;
        }
        node = next;
    }
    // The leaf triangle is found by binary search, which needs faces sorted. A triangle absent
    // from faces gives its insertion index.
    return std::size_t(std::lower_bound(icosphere.faces.begin(), icosphere.faces.end(), node->triangle) -
                       icosphere.faces.begin());
}

std::size_t Centering::calcIcosphereFaceIdx(Icosphere const& icosphere, glm::mat4 const& modelView) const
{
    return findFace(icosphere, centredCamera(*this, modelView));
}

void FaceTypeChecker::loadFaceTypes(std::size_t cell, std::vector<std::uint8_t>& out) const
{
    const std::vector<std::uint8_t>& types = faceTypes[cell];
    // Faces beyond the stored table get type 0, so they count as untested.
    const std::size_t n = std::min(types.size(), out.size());
    std::copy_n(types.begin(), n, out.begin());
    std::fill(out.begin() + std::ptrdiff_t(n), out.end(), std::uint8_t(0));
}

VisitLists FaceTypeCheckerComposition::loadTypeMasksAndGetIndices(glm::mat4 const& modelView,
                                                                  std::vector<std::uint8_t>& faceTypes) const
{
    const glm::vec3 camera = centredCamera(*this, modelView);
    // A camera closer than half the size to the centre, or an empty checker list, falls through to
    // the full lists with zeroed types, so every face gets tested.
    const float distance = glm::length(camera) / (size / 2.0f);
    if (!(distance < 1.0f) && !checkers.empty()) {
        const std::size_t cell = findFace(icosphere, camera);
        const FaceTypeChecker& checker = checkers[std::min(bandOf(distance), checkers.size() - 1)];
        if (cell < icosphere.faces.size() && holdsCell(checker, cell)) {
            checker.loadFaceTypes(cell, faceTypes);
            // The pointers refer into the checker and stay valid as long as this composition lives
            // unchanged.
            return {&checker.facesToTest[cell], &checker.pointsToProject[cell], &checker.edgesToVisit[cell]};
        }
    }
    std::fill(faceTypes.begin(), faceTypes.end(), std::uint8_t(0));
    return {&allFaces, &allPoints, &allEdges};
}

} // namespace edges::detail::precalc
