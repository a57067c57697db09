// Polygon and segment clipping against an axis-aligned box.
#include "cn/render/Clipping.h"

#include <array>
#include <cstddef>
#include <utility>

namespace cn::render {

namespace {

// Planes are numbered in the order xMin, xMax, yMin, yMax, zMin, zMax, so an even k is a lower
// bound.
constexpr int kPlanes = 6;

// Coordinate axis of plane k (0, 1: x; 2, 3: y; 4, 5: z).
int planeAxis(int k)
{
    return k / 2;
}

float planeBound(ClippingBox const& box, int k)
{
    const std::array<float, kPlanes> bounds{box.xMin, box.xMax, box.yMin, box.yMax, box.zMin, box.zMax};
    return bounds[static_cast<std::size_t>(k)];
}

bool outsidePlane(ClippingBox const& box, glm::vec3 const& p, int k)
{
    const float c = p[planeAxis(k)];
    const float bound = planeBound(box, k);
    // A point lying exactly on a bound counts as inside.
    return k % 2 == 0 ? c < bound : c > bound;
}

// Ignores z; it is used for the single-point case and the final segment check.
bool insideXY(ClippingBox const& box, glm::vec3 const& p)
{
    return p.x >= box.xMin && p.x <= box.xMax && p.y >= box.yMin && p.y <= box.yMax;
}

void clear(std::vector<glm::vec3>& polygon, std::vector<glm::vec2>* attributes)
{
    // Empties the attributes too, so they stay in step with the polygon.
    polygon.clear();
    if (attributes)
        attributes->clear();
}

// One Sutherland-Hodgman pass against plane k; crossings interpolate every coordinate.
void clipAgainstPlane(ClippingBox const& box, int k, std::vector<glm::vec3>& polygon,
                      std::vector<glm::vec2>* attributes, std::vector<glm::vec3>& outPoints,
                      std::vector<glm::vec2>& outAttributes)
{
    const std::size_t n = polygon.size();
    const int axis = planeAxis(k);
    const float bound = planeBound(box, k);
    outPoints.clear();
    outAttributes.clear();
    auto emit = [&](std::size_t i) {
        outPoints.push_back(polygon[i]);
        if (attributes)
            outAttributes.push_back((*attributes)[i]);
    };
    // Vertex 0 is emitted first, and the loop skips emitting it when f wraps to 0. Crossings land
    // between vertices in order. Example: a triangle with only v1 past xMax yields v0, the
    // crossing on edge 0-1, the crossing on edge 1-2, then v2.
    if (!outsidePlane(box, polygon[0], k))
        emit(0);
    for (std::size_t e = 0; e < n; ++e) {
        const std::size_t f = (e + 1) % n;
        const bool eOut = outsidePlane(box, polygon[e], k);
        const bool fOut = outsidePlane(box, polygon[f], k);
        if (eOut != fOut) {
            const glm::vec3& ve = polygon[e];
            const glm::vec3& vf = polygon[f];
            // eOut != fOut means the two coordinates lie on different sides of the bound, so the
            // denominator is never zero. Attributes use the same t.
            const float t = (bound - ve[axis]) / (vf[axis] - ve[axis]);
            outPoints.push_back(ve + t * (vf - ve));
            if (attributes) {
                const glm::vec2& ae = (*attributes)[e];
                const glm::vec2& af = (*attributes)[f];
                outAttributes.push_back(ae + t * (af - ae));
            }
        }
        if (f != 0 && !fOut)
            emit(f);
    }
    // Swapping hands the result to polygon and keeps the old storage as scratch for the next
    // plane.
    std::swap(polygon, outPoints);
    if (attributes)
        std::swap(*attributes, outAttributes);
}

} // namespace

std::uint32_t outcode(ClippingBox const& box, glm::vec3 const& p)
{
    std::uint32_t code = 0;
    // Bit k is set when p is outside plane k; 0 means inside the box.
    for (int k = 0; k < kPlanes; ++k)
        if (outsidePlane(box, p, k))
            code |= 1u << k;
    return code;
}

void clipPolygon(ClippingBox const& box, std::vector<glm::vec3>& polygon, std::vector<glm::vec2>* attributes)
{
    // Under three points there is no area to clip. One point is tested in x and y only. Two points
    // are clipped as a segment, and both endpoints are replaced in place.
    switch (polygon.size()) {
    case 0:
        return;
    case 1:
        if (!insideXY(box, polygon[0]))
            clear(polygon, attributes);
        return;
    case 2:
        if (!clipLine(box, polygon[0], polygon[1]))
            clear(polygon, attributes);
        return;
    default:
        break;
    }

    std::uint32_t anyOut = 0;
    std::uint32_t allOut = ~0u;
    for (const glm::vec3& p : polygon) {
        const std::uint32_t code = outcode(box, p);
        anyOut |= code;
        allOut &= code;
    }
    // Accepted untouched when every vertex is inside. Rejected when all vertices share an outside
    // plane.
    if (anyOut == 0)
        return;
    if (allOut != 0) {
        clear(polygon, attributes);
        return;
    }

    std::vector<glm::vec3> outPoints;
    std::vector<glm::vec2> outAttributes;
    outPoints.reserve(polygon.size() + kPlanes);
    // Stops early once a pass leaves nothing.
    for (int k = 0; k < kPlanes && !polygon.empty(); ++k)
        clipAgainstPlane(box, k, polygon, attributes, outPoints, outAttributes);
}

bool clipLine(ClippingBox const& box, glm::vec3& a, glm::vec3& b)
{
    // Moves a and b onto the box in place and returns false when the segment misses.
    const std::uint32_t codeA = outcode(box, a);
    const std::uint32_t codeB = outcode(box, b);
    if ((codeA | codeB) == 0)
        return true;
    if ((codeA & codeB) != 0)
        return false;

    // Faces in the order zMax, zMin, xMax, xMin, yMax, yMin.
    constexpr std::array<int, kPlanes> order{5, 4, 1, 0, 3, 2};
    const std::array<float, 3> lows{box.xMin, box.yMin, box.zMin};
    const std::array<float, 3> highs{box.xMax, box.yMax, box.zMax};
    bool crossed = false;
    for (const int k : order) {
        const int axis = planeAxis(k);
        const float bound = planeBound(box, k);
        const float ca = a[axis];
        const float cb = b[axis];
        // Skips a face when the segment runs parallel to its axis or both ends lie strictly on one
        // side of it.
        if (ca == cb || (ca - bound) * (cb - bound) > 0.0f)
            continue;
        const float t = (bound - ca) / (cb - ca);
        const glm::vec3 p = a + t * (b - a);
        // A crossing counts only if it lies within the other two axes' ranges, that is, on the
        // face itself.
        bool othersInside = true;
        for (int other = 0; other < 3; ++other) {
            if (other == axis)
                continue;
            const auto o = static_cast<std::size_t>(other);
            othersInside = othersInside && p[other] >= lows[o] && p[other] <= highs[o];
        }
        if (!othersInside)
            continue;
        crossed = true;
        const bool maxFace = k % 2 == 1;
        // The endpoint beyond the face is replaced. Example: x in [0, 1], a.x = 2, b.x = 0.5 on
        // xMax give t = 2/3 and p.x = 1, so a moves.
        const bool aIsOuter = maxFace ? ca > cb : ca < cb;
        (aIsOuter ? a : b) = p;
    }
    // No face was hit, so the segment passes outside the box even though its outcodes shared no
    // bit.
    if (!crossed)
        return false;
    return insideXY(box, a) && insideXY(box, b);
}

} // namespace cn::render
