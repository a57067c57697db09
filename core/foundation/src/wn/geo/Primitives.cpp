// The built-in primitives. Every float is computed in single precision in the order written here
// (steps once, then step * index + offset), so that pins placed on a primitive stay on the same spot
// whenever it is rebuilt with the same arguments.
#include "wn/geo/Primitives.h"

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "wn/geo/MeshBuilder.h"

namespace wn::geo {

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float TWO_PI = 2.0f * PI;
constexpr float ONE_THIRD = 0.33333334f;
constexpr float TWO_THIRDS = 0.6666667f;

float toFloat(std::uint64_t n)
{
    return static_cast<float>(n);
}

// Point indices are 32-bit and every point costs memory: a segment count from outside (a damaged
// project, a C host) must not make a builder loop for ever or exhaust memory, so primitives whose grid
// of (a + 1) x (b + 1) points per side would pass this bound are refused before anything is built.
constexpr std::uint64_t MAX_PRIMITIVE_POINTS = std::uint64_t{1} << 26;

void requireGridFits(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t points = 0;
    if (a >= MAX_PRIMITIVE_POINTS || b >= MAX_PRIMITIVE_POINTS || __builtin_mul_overflow(a + 1, b + 1, &points) ||
        points > MAX_PRIMITIVE_POINTS)
        throw std::invalid_argument("A primitive of " + std::to_string(a) + " x " + std::to_string(b) +
                                    " segments has too many points.");
}

// Points, faces and the per-point normals and UVs of a primitive under construction.
class PrimitiveBuilder {
public:
    std::uint64_t pointsCount() const { return builder_.pointsCount(); }

    void addPoint(const glm::vec3& point, const glm::vec3& normal, const glm::vec2& uv)
    {
        builder_.addPoint(point);
        normals_.push_back(normal);
        uvs_.push_back(uv);
    }

    void addTriangle(std::uint64_t a, std::uint64_t b, std::uint64_t c)
    {
        const std::array<std::uint32_t, 3> corners{index(a), index(b), index(c)};
        builder_.addFace(corners.begin(), corners.end());
    }

    void addQuad(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d)
    {
        const std::array<std::uint32_t, 4> corners{index(a), index(b), index(c), index(d)};
        builder_.addFace(corners.begin(), corners.end());
    }

    Mesh mesh()
    {
        builder_.setNormalsAttribute(AttributeType::POINT_BASED, std::move(normals_));
        builder_.setUvsAttribute(AttributeType::POINT_BASED, std::move(uvs_));
        return builder_.mesh();
    }

private:
    static std::uint32_t index(std::uint64_t i) { return static_cast<std::uint32_t>(i); }

    MeshBuilder builder_;
    std::vector<glm::vec3> normals_;
    std::vector<glm::vec2> uvs_;
};

Geo geoOf(Mesh mesh)
{
    Geo geo;
    geo.addMesh(std::move(mesh));
    return geo;
}

// One side of the box: which axis its plane cuts and on which side, the two axes of its grid and how
// its UVs and quads are laid out.
struct BoxSide {
    int planeAxis;
    bool positive;
    glm::vec3 normal;
    int axisA;
    int axisB;
    float uOffset;
    float vOffset;
    bool flipU;
    bool flipV;
    bool secondCornerOrder;
};

constexpr int X = 0;
constexpr int Y = 1;
constexpr int Z = 2;

// The six sides in the order they are made. Their UVs form a cross of 4 x 3 cells: sides 0 to 3 side
// by side in the middle row, the top above side 1 and the bottom below it, none mirrored.
const std::array<BoxSide, 6> BOX_SIDES{{
    {X, true, {1.0f, 0.0f, 0.0f}, Z, Y, 0.0f, ONE_THIRD, true, false, true},
    {Z, false, {0.0f, 0.0f, -1.0f}, X, Y, 0.25f, ONE_THIRD, true, false, true},
    {X, false, {-1.0f, 0.0f, 0.0f}, Z, Y, 0.5f, ONE_THIRD, false, false, false},
    {Z, true, {0.0f, 0.0f, 1.0f}, X, Y, 0.75f, ONE_THIRD, false, false, false},
    {Y, true, {0.0f, 1.0f, 0.0f}, X, Z, 0.25f, TWO_THIRDS, true, false, true},
    {Y, false, {0.0f, -1.0f, 0.0f}, X, Z, 0.25f, 0.0f, true, true, false},
}};

} // namespace

Mesh createPlaneMesh(std::uint64_t xSegments, std::uint64_t ySegments, float width, float height)
{
    requireGridFits(xSegments, ySegments);
    const float stepX = width / toFloat(xSegments);
    const float stepY = height / toFloat(ySegments);
    const float halfW = width * 0.5f;
    const float halfH = 0.5f * height;
    const float invX = 1.0f / toFloat(xSegments);
    const float invY = 1.0f / toFloat(ySegments);
    const auto idx = [&](std::uint64_t l, std::uint64_t i) { return l * (ySegments + 1) + i; };

    PrimitiveBuilder builder;
    for (std::uint64_t l = 0; l <= xSegments; ++l) {
        for (std::uint64_t i = 0; i <= ySegments; ++i) {
            builder.addPoint({stepX * toFloat(l) - halfW, stepY * toFloat(i) - halfH, 0.0f}, {0.0f, 0.0f, 1.0f},
                             {toFloat(l) * invX, toFloat(i) * invY});
            if (l >= 1 && i >= 1)
                builder.addQuad(idx(l - 1, i - 1), idx(l, i - 1), idx(l, i), idx(l - 1, i));
        }
    }
    return builder.mesh();
}

Mesh createCylinderMesh(std::uint64_t rSegments, std::uint64_t vSegments, float radius, float height)
{
    requireGridFits(rSegments, vSegments);
    const float step = TWO_PI / toFloat(rSegments);
    const float stepV = height / toFloat(vSegments);
    const float invR = 1.0f / toFloat(rSegments);
    const float invV = 0.5f / toFloat(vSegments);
    const float top = height * 0.5f;
    const float bottom = -0.5f * height;
    const auto idx = [&](std::uint64_t h, std::uint64_t v) { return h * (vSegments + 1) + v; };

    PrimitiveBuilder builder;
    // The side, column by column; the last column repeats the first (the seam) with u = 1.
    for (std::uint64_t h = 0; h <= rSegments; ++h) {
        const float theta = step * toFloat(h);
        const float s = std::sin(theta);
        const float c = std::cos(theta);
        for (std::uint64_t v = 0; v <= vSegments; ++v) {
            builder.addPoint({radius * s, stepV * toFloat(v) + bottom, radius * c}, {s, 0.0f, c},
                             {toFloat(h) * invR, toFloat(v) * invV});
            if (h >= 1 && v >= 1)
                builder.addQuad(idx(h - 1, v - 1), idx(h, v - 1), idx(h, v), idx(h - 1, v));
        }
    }

    // The caps: a centre and a rim of their own, mapped to discs of radius 0.2 in the upper half.
    const std::uint64_t topCentre = builder.pointsCount();
    builder.addPoint({0.0f, top, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.25f, 0.75f});
    for (std::uint64_t o = 0; o <= rSegments; ++o) {
        const float theta = toFloat(o) * step;
        const float s = std::sin(theta);
        const float c = std::cos(theta);
        builder.addPoint({radius * s, top, radius * c}, {0.0f, 1.0f, 0.0f}, {0.25f - 0.2f * s, 0.2f * c + 0.75f});
        if (o >= 1)
            builder.addTriangle(topCentre + 1 + o, topCentre, topCentre + o);
    }

    const std::uint64_t bottomCentre = builder.pointsCount();
    builder.addPoint({0.0f, bottom, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.75f, 0.75f});
    for (std::uint64_t o = 0; o <= rSegments; ++o) {
        const float theta = toFloat(o) * step;
        const float s = std::sin(theta);
        const float c = std::cos(theta);
        builder.addPoint({radius * s, bottom, radius * c}, {0.0f, -1.0f, 0.0f}, {0.2f * s + 0.75f, 0.2f * c + 0.75f});
        if (o >= 1)
            builder.addTriangle(bottomCentre + o, bottomCentre, bottomCentre + o + 1);
    }
    return builder.mesh();
}

Mesh createSphereMesh(std::uint64_t rSegments, std::uint64_t vSegments, float radius)
{
    requireGridFits(rSegments, vSegments);
    const std::uint64_t a = rSegments;
    const std::uint64_t b = vSegments;
    const float polarStep = PI / toFloat(b);
    const float azimuthStep = TWO_PI / toFloat(a);
    // Every meridian holds b - 1 rings; with fewer than 2 segments there are none, and no faces.
    const std::uint64_t rings = b >= 2 ? b - 1 : 0;
    const auto idx = [&](std::uint64_t i, std::uint64_t j) { return 1 + i * rings + j; };

    PrimitiveBuilder builder;
    builder.addPoint({0.0f, -radius, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.5f, 0.0f});
    // Meridian by meridian, each from the south to the north; meridian a repeats meridian 0 (the seam).
    for (std::uint64_t i = 0; i <= a; ++i) {
        const float phi = azimuthStep * toFloat(i);
        const float u = toFloat(i) / toFloat(a);
        const float sinPhi = std::sin(phi);
        const float cosPhi = std::cos(phi);
        for (std::uint64_t j = 0; j < rings; ++j) {
            const float theta = polarStep * toFloat(j + 1);
            const float sinTheta = std::sin(theta);
            const float cosTheta = std::cos(theta);
            const glm::vec3 normal{-sinTheta * sinPhi, -cosTheta, -sinTheta * cosPhi};
            // The rings take v from 0.2 to 0.8.
            const float v = toFloat(j) * 0.6f / toFloat(b - 2) + 0.2f;
            builder.addPoint(radius * normal, normal, {u, v});
        }
    }
    const std::uint64_t north = builder.pointsCount();
    builder.addPoint({0.0f, radius, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.5f, 1.0f});

    if (rings == 0)
        return builder.mesh();
    const std::uint64_t lastRing = rings - 1;
    for (std::uint64_t i = 1; i <= a; ++i) {
        for (std::uint64_t j = 1; j <= lastRing; ++j)
            builder.addQuad(idx(i - 1, j - 1), idx(i, j - 1), idx(i, j), idx(i - 1, j));
        builder.addTriangle(idx(i - 1, 0), 0, idx(i, 0));
        builder.addTriangle(idx(i, lastRing), north, idx(i - 1, lastRing));
    }
    return builder.mesh();
}

Mesh createCubeMesh(std::uint64_t xSegments, std::uint64_t ySegments, std::uint64_t zSegments, float width,
                    float height, float depth)
{
    requireGridFits(xSegments, ySegments);
    requireGridFits(ySegments, zSegments);
    requireGridFits(xSegments, zSegments);
    const std::array<std::uint64_t, 3> segments{xSegments, ySegments, zSegments};
    const std::array<float, 3> sizes{width, height, depth};

    PrimitiveBuilder builder;
    for (const BoxSide& side : BOX_SIDES) {
        const std::uint64_t base = builder.pointsCount();
        const std::uint64_t nA = segments[side.axisA];
        const std::uint64_t nB = segments[side.axisB];
        const float sA = sizes[side.axisA];
        const float sB = sizes[side.axisB];
        const float stepA = sA / toFloat(nA);
        const float stepB = sB / toFloat(nB);
        const float halfPlane = sizes[side.planeAxis] / 2.0f;
        const float plane = side.positive ? halfPlane : -halfPlane;
        const auto idx = [&](std::uint64_t a, std::uint64_t b) { return base + a * (nB + 1) + b; };

        for (std::uint64_t a = 0; a <= nA; ++a) {
            for (std::uint64_t b = 0; b <= nB; ++b) {
                glm::vec3 point{};
                point[side.planeAxis] = plane;
                point[side.axisA] = stepA * toFloat(a) - sA / 2.0f;
                point[side.axisB] = stepB * toFloat(b) - sB / 2.0f;
                const float ua = toFloat(a) / toFloat(nA);
                const float vb = toFloat(b) / toFloat(nB);
                const glm::vec2 uv{(side.flipU ? 1.0f - ua : ua) * 0.25f + side.uOffset,
                                   (side.flipV ? 1.0f - vb : vb) * ONE_THIRD + side.vOffset};
                builder.addPoint(point, side.normal, uv);
                if (a >= 1 && b >= 1) {
                    if (side.secondCornerOrder)
                        builder.addQuad(idx(a - 1, b), idx(a, b), idx(a, b - 1), idx(a - 1, b - 1));
                    else
                        builder.addQuad(idx(a - 1, b - 1), idx(a, b - 1), idx(a, b), idx(a - 1, b));
                }
            }
        }
    }
    return builder.mesh();
}

Geo createPlaneGeo(std::uint64_t xSegments, std::uint64_t ySegments, float width, float height)
{
    return geoOf(createPlaneMesh(xSegments, ySegments, width, height));
}

Geo createCylinderGeo(std::uint64_t rSegments, std::uint64_t vSegments, float radius, float height)
{
    return geoOf(createCylinderMesh(rSegments, vSegments, radius, height));
}

Geo createSphereGeo(std::uint64_t rSegments, std::uint64_t vSegments, float radius)
{
    return geoOf(createSphereMesh(rSegments, vSegments, radius));
}

Geo createCubeGeo(std::uint64_t xSegments, std::uint64_t ySegments, std::uint64_t zSegments, float width, float height,
                  float depth)
{
    return geoOf(createCubeMesh(xSegments, ySegments, zSegments, width, height, depth));
}

} // namespace wn::geo
