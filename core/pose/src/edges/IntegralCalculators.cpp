// Edge integrals: contour edges of the edge mesh and key-frame edge points sampled on image gradients.
#include "edges/detail/IntegralCalculators.h"

#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace edges::detail {

namespace {

// Only a face whose type is exactly tested plus front counts as facing the camera.
// isNotFrontFacing looks at the front bit alone, so an untested face of type 0 counts as facing
// away.
constexpr std::uint8_t FRONT_FACING = precalc::FACE_TESTED | precalc::FACE_FRONT;

bool isFrontFacing(std::uint8_t type)
{
    return type == FRONT_FACING;
}

bool isNotFrontFacing(std::uint8_t type)
{
    return (type & precalc::FACE_FRONT) == 0;
}

// Silhouettes (one face towards the camera, the other away) and visible creases.
bool isContour(std::uint8_t a, std::uint8_t b, bool sharp)
{
    // An edge between two untested faces is never a contour, since neither passes isFrontFacing. A
    // sharp edge between two front faces counts as a crease.
    return (isFrontFacing(a) && isNotFrontFacing(b)) || (isFrontFacing(b) && isNotFrontFacing(a)) ||
        (sharp && isFrontFacing(a) && isFrontFacing(b));
}

glm::vec2 project(glm::mat4 const& projectionModelView, glm::vec3 const& p)
{
    // Perspective divide: the result is in whatever 2-D frame the projection maps to, which
    // gradientAt treats as pixel positions.
    const glm::vec4 v = projectionModelView * glm::vec4(p, 1.0f);
    return glm::vec2(v) / v.w;
}

// The gradient under image position q (pixel centres at .5), or false when q is outside the part of
// the gradient image that can be sampled or on the mask.
bool gradientAt(cv::Mat_<cv::Vec2f> const& gradient, Gradient::InterpolationMethod interpolation, Mask2D const& mask,
                glm::vec2 const& q, glm::vec2& g)
{
    // The half-pixel shift puts pixel centres on whole sample indices. The upper bounds exclude
    // the last row and column, so a bilinear sample always has its right and lower neighbours:
    // with 640 columns, q.x must stay below 639.5. NaN coordinates fail the test.
    const glm::vec2 s = q - glm::vec2(0.5f);
    if (!(s.x >= 0.0f && s.x < float(gradient.cols - 1) && s.y >= 0.0f && s.y < float(gradient.rows - 1))) {
        return false;
    }
    if (mask.excludes(q)) {
        return false;
    }
    g = sampleGradient(gradient, interpolation, s);
    return true;
}

} // namespace

MeshBasedIntegralCalculator::MeshBasedIntegralCalculator(Mesh const& mesh, cv::Mat const& mask, double samplesPerPixel)
    : mask(mask), samplesPerPixel(samplesPerPixel), mesh(mesh)
{}

void MeshBasedIntegralCalculator::setGradient(Gradient const& level)
{
    interpolation = level.interpolation;
    gradient = level.gradient;
}

MeshBasedIntegralCalculator::Cache& MeshBasedIntegralCalculator::threadCache() const
{
    // The cache is created on first use. visitContourEdges resizes and refills it on each call.
    if (!caches.get()) {
        caches.reset(new Cache);
    }
    return *caches;
}

SumAndCount MeshBasedIntegralCalculator::calcSumAndCount(glm::mat4 const& modelView, glm::mat4 const& projection) const
{
    return visitContourEdges(modelView, projection);
}

SumAndCount MeshBasedIntegralCalculator::visitContourEdges(glm::mat4 const& modelView,
                                                           glm::mat4 const& projection) const
{
    // A cache may be left over from another mesh that lived at this calculator's address.
    Cache& cache = threadCache();
    // Sized to the mesh before loadTypeMasksAndGetIndices, which writes a type for every face,
    // either copying precomputed types or writing zeros.
    cache.projected.resize(mesh.points.size());
    cache.faceTypes.resize(mesh.faces.size());
    const precalc::VisitLists lists = mesh.precalc.loadTypeMasksAndGetIndices(modelView, cache.faceTypes);

    // The camera centre in model coordinates, the same frame as the face planes.
    const glm::vec4 eye = glm::inverse(modelView) * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    const glm::vec3 camera = glm::vec3(eye) / eye.w;
    // Only the faces the precomputation left to test are decided here. A face becomes front when
    // the camera lies on the positive side of its plane; the others keep the type loaded above.
    for (std::uint32_t face : *lists.facesToTest) {
        std::uint8_t& type = cache.faceTypes[face];
        type |= precalc::FACE_TESTED;
        const FacePlane& plane = mesh.facePlanes[face];
        if (glm::dot(camera - plane.point, plane.normal) > 0.0f) {
            type |= precalc::FACE_FRONT;
        }
    }

    const glm::mat4 projectionModelView = projection * modelView;
    // Only the points listed for this view are projected.
    for (std::uint32_t point : *lists.pointsToProject) {
        cache.projected[point] = project(projectionModelView, mesh.points[point]);
    }

    IntegralCalculator accumulator{*this, cache};
    // Each listed edge is checked with this view's face types, and only contour edges are sampled.
    for (std::uint32_t index : *lists.edgesToVisit) {
        const MeshEdge& edge = mesh.edges[index];
        if (isContour(cache.faceTypes[edge.firstFace], cache.faceTypes[edge.secondFace], edge.sharp)) {
            visitPointsOnEdge(cache.projected[edge.firstPoint], cache.projected[edge.secondPoint], accumulator);
        }
    }
    return {accumulator.sum, accumulator.count};
}

void MeshBasedIntegralCalculator::visitPointsOnEdge(glm::vec2 const& a, glm::vec2 const& b,
                                                    IntegralCalculator& accumulator) const
{
    const glm::vec2 d = b - a;
    const float length = glm::length(d);
    // An edge seen end-on has no image normal, and one projected from the camera plane no finite
    // length: neither can be sampled.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return;
    }
    // The sample count is length times samplesPerPixel, rounded, and at least 1. A 10-pixel edge
    // at 0.5 samples per pixel gets 5 samples at 1, 3, 5, 7 and 9 pixels from a, the midpoints of
    // equal steps. An edge of 0.3 pixels still gets one sample at its middle.
    const double samples = std::max(1.0, std::round(double(length) * samplesPerPixel));
    // Counts beyond the 32-bit range skip the edge instead of overflowing the loop counter.
    if (!(samples <= double(std::numeric_limits<std::uint32_t>::max()))) {
        return;
    }
    const auto n = static_cast<std::uint32_t>(samples);
    const glm::vec2 step = d / float(n);
    // This is the edge's unit image normal. Taking the absolute value of its dot with the gradient
    // makes dark-to-light and light-to-dark edges count the same.
    const glm::vec2 normal = glm::vec2(-d.y, d.x) / length;
    for (std::uint32_t k = 0; k < n; ++k) {
        const glm::vec2 q = a + (float(k) + 0.5f) * step;
        glm::vec2 g;
        if (gradientAt(gradient, interpolation, mask, q, g)) {
            accumulator.sum += std::abs(glm::dot(g, normal));
            accumulator.count += 1;
        }
    }
}

double MeshBasedIntegralCalculator::operator()(glm::mat4 const& modelView, glm::mat4 const& projection) const
{
    const SumAndCount result = visitContourEdges(modelView, projection);
    // The mean normal gradient component over all samples, or 0 when no sample landed on the
    // gradient image.
    return result.count == 0 ? 0.0 : result.sum / double(result.count);
}

bool checkAngle(EdgePoint const& point, glm::mat4 const& modelView)
{
    // The normal is moved into eye space by transforming its tip and subtracting the transformed
    // point. The camera sits at the eye-space origin, so -position points from the point to the
    // camera. Points whose normal turns too far from that direction fail the threshold.
    const glm::vec4 p = modelView * glm::vec4(point.position, 1.0f);
    const glm::vec4 tip = modelView * glm::vec4(point.position + point.normal, 1.0f);
    const glm::vec3 position = glm::vec3(p) / p.w;
    const glm::vec3 normal = glm::vec3(tip) / tip.w - position;
    // Both directions normalised, so that a scaled model or a normal of another length tests the
    // same angle.
    return glm::dot(glm::normalize(normal), -glm::normalize(position)) >= 0.34202f;
}

KfBasedIntegralCalculator::KfBasedIntegralCalculator(std::vector<EdgePoint> edgePoints, cv::Mat const& mask)
    : edgePoints(std::move(edgePoints)), mask(mask)
{}

void KfBasedIntegralCalculator::setGradient(Gradient const& level)
{
    interpolation = level.interpolation;
    gradient = level.gradient;
}

SumAndCount KfBasedIntegralCalculator::calcSumAndCount(glm::mat4 const& modelView, glm::mat4 const& projection) const
{
    const glm::mat4 projectionModelView = projection * modelView;
    SumAndCount result;
    for (EdgePoint const& point : edgePoints) {
        // Points facing away are dropped before projection; points outside the image or on the
        // mask are dropped by gradientAt.
        if (!checkAngle(point, modelView)) {
            continue;
        }
        const glm::vec2 v = project(projectionModelView, point.position);
        glm::vec2 g;
        if (!gradientAt(gradient, interpolation, mask, v, g)) {
            continue;
        }
        // The stored 3-D gradient direction becomes the offset between the projected point and its
        // projected tip, which is then made unit length.
        const glm::vec2 offset = project(projectionModelView, point.position + point.gradientDirection) - v;
        const float length = glm::length(offset);
        // A point without an image direction has nothing to compare the gradient with.
        if (!(length > 0.0f) || !std::isfinite(length)) {
            continue;
        }
        // Unlike the mesh term, this dot keeps its sign, so a gradient opposite to the stored
        // direction lowers the sum.
        result.sum += glm::dot(g, offset / length);
        result.count += 1;
    }
    return result;
}

SumOfIntegrals::SumOfIntegrals(Mesh const& mesh, cv::Mat const& mask, double samplesPerPixel,
                               std::vector<EdgePoint> edgePoints)
    : meshBased(mesh, mask, samplesPerPixel), kfBased(std::move(edgePoints), mask)
{}

void SumOfIntegrals::setGradient(Gradient const& level)
{
    // Both calculators sample the same level.
    meshBased.setGradient(level);
    kfBased.setGradient(level);
}

double SumOfIntegrals::operator()(glm::mat4 const& modelView, glm::mat4 const& projection) const
{
    const SumAndCount mesh = meshBased.calcSumAndCount(modelView, projection);
    const SumAndCount keyFrames = kfBased.calcSumAndCount(modelView, projection);
    // The mesh mean always counts. The key-frame mean is added only when at least 100 points
    // contributed, so 80 points leave the value at the mesh mean.
    double value = mesh.sum / double(mesh.count);
    if (keyFrames.count >= 100) {
        value += keyFrames.sum / double(keyFrames.count);
    }
    return value;
}

} // namespace edges::detail
