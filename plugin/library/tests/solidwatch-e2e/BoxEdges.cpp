#include "BoxEdges.h"

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace e2e {
namespace {

// Whether the face of the unit box whose outward normal is `normal` turns towards the camera, at the
// origin of the clip's world.
bool facesCamera(const glm::mat4& pose, const glm::vec3& normal)
{
    const glm::vec3 centre(pose * glm::vec4(normal * 0.5f, 1.0f));
    const glm::vec3 facing(pose * glm::vec4(normal, 0.0f));
    return glm::dot(facing, -centre) > 0.0f;
}

glm::vec2 layerPoint(const BoxClip& clip, const glm::vec3& objectPoint, const glm::mat4& clipPose)
{
    // The tracker's y counts from the bottom of the layer.
    const glm::vec2 tracker = clip.projected(objectPoint, clipPose);
    return {tracker.x, static_cast<float>(clipHeight) - tracker.y};
}

} // namespace

std::vector<Edge> boxEdges(const BoxClip& clip, const glm::mat4& clipPose)
{
    const std::vector<glm::vec3> corners = BoxClip::corners(); // corner i: x from bit 0, y bit 1, z bit 2
    std::vector<Edge> edges;
    for (int i = 0; i < 8; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            const int j = i | (1 << axis);
            if (j == i) {
                continue;
            }
            Edge edge{layerPoint(clip, corners[i], clipPose), layerPoint(clip, corners[j], clipPose)};
            // The two faces along the edge: those of the other two axes on the edge's sides.
            for (int other = 0; other < 3; ++other) {
                if (other != axis) {
                    glm::vec3 normal(0.0f);
                    normal[other] = (i & (1 << other)) ? 1.0f : -1.0f;
                    edge.seen = edge.seen || facesCamera(clipPose, normal);
                }
            }
            edges.push_back(edge);
        }
    }
    return edges;
}

float distanceToEdges(const std::vector<Edge>& edges, const glm::vec2& point)
{
    float nearest = std::numeric_limits<float>::max();
    for (const Edge& edge : edges) {
        const glm::vec2 along = edge.to - edge.from;
        const float t = std::clamp(glm::dot(point - edge.from, along) / glm::dot(along, along), 0.0f, 1.0f);
        nearest = std::min(nearest, glm::distance(point, edge.from + t * along));
    }
    return nearest;
}

std::optional<float> blendedShare(const Rgb& under, const Rgb& out, const Rgb& colour)
{
    const glm::vec3 below(under.red, under.green, under.blue);
    const glm::vec3 towards = glm::vec3(colour.red, colour.green, colour.blue) - below;
    const glm::vec3 change = glm::vec3(out.red, out.green, out.blue) - below;
    if (glm::dot(towards, towards) < 64.0f * 64.0f) {
        return std::nullopt;
    }
    const float share = glm::dot(change, towards) / glm::dot(towards, towards);
    // The blend is rounded, and may be made in another colour space: a loose fit still tells it from
    // the clip's own colours.
    const glm::vec3 rest = glm::abs(change - share * towards);
    if (std::max({rest.x, rest.y, rest.z}) > 24.0f) {
        return std::nullopt;
    }
    return share;
}

std::optional<float> premultipliedShare(const Rgb& premultiplied, int alpha, const Rgb& colour)
{
    const float share = static_cast<float>(alpha) / 255.0f;
    const glm::vec3 rest = glm::abs(glm::vec3(premultiplied.red, premultiplied.green, premultiplied.blue) -
                                    share * glm::vec3(colour.red, colour.green, colour.blue));
    if (std::max({rest.x, rest.y, rest.z}) > 12.0f) {
        return std::nullopt;
    }
    return share;
}

EdgePoints drawnEdgePoints(const std::vector<Edge>& edges, const CoverageAt& coverageAt)
{
    EdgePoints points;
    for (const Edge& edge : edges) {
        if (!edge.seen) {
            continue;
        }
        const float length = glm::distance(edge.from, edge.to);
        for (float s = 4.0f; s <= length - 4.0f; s += 2.0f) {
            const glm::vec2 point = edge.from + (s / length) * (edge.to - edge.from);
            bool drawn = false;
            for (int y = static_cast<int>(std::floor(point.y - 1.5f)); y <= static_cast<int>(std::ceil(point.y + 1.5f)); ++y) {
                for (int x = static_cast<int>(std::floor(point.x - 1.5f)); x <= static_cast<int>(std::ceil(point.x + 1.5f)); ++x) {
                    const std::optional<float> covered = coverageAt(x, y);
                    drawn = drawn || (glm::distance(glm::vec2(x, y), point) <= 1.5f && covered && *covered >= 0.5f);
                }
            }
            ++points.checked;
            if (!drawn) {
                points.undrawn.push_back(point);
            }
        }
    }
    return points;
}

} // namespace e2e
