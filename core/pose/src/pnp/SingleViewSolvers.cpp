// Closed-form rigid pose solvers for one view: one point, two points, and EPnP for four or more.
#include "cn/pnp/SingleViewSolvers.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>
#include <opencv2/calib3d.hpp>

#include "cn/pnp/PoseParameters.h"
#include "pnp/Reprojection.h"
#include "wn/math/Ray.h"

namespace cn::pnp {
namespace {

// Single-precision machine epsilon: below it a point counts as already in place.
constexpr float kInPlaceError = 1.1920929e-07f;
// Cosine above which two camera directions count as one.
constexpr float kSameDirectionCos = 0.9999988f;
// Below this determinant the slide line and the target ray count as parallel.
constexpr float kParallelDet = 1.1920929e-06f;

// Unit direction of the camera ray through an image position.
glm::vec3 cameraRay(const glm::mat4& projection, const glm::vec2& imagePoint)
{
    return glm::normalize(wn::math::createCameraRayIProj(glm::inverse(projection), imagePoint).direction);
}

float reprojectionError(const glm::mat4& clip, const PointPair& pair)
{
    return glm::length(detail::reprojectionOffset(clip, pair));
}

} // namespace

glm::mat4 solveP1P(const PointPair& pair, const scene::Mvp& mvp)
{
    const glm::mat4 modelView = mvp.view * mvp.model;
    const glm::vec3 c(modelView * glm::vec4(pair.objectPoint, 1.0f));
    const glm::vec3 n = cameraRay(mvp.projection, pair.imagePoint);
    const float s = c.z / n.z;
    const glm::vec3 shift = s * n - c;
    return mvp.viewInverse * glm::translate(glm::mat4(1.0f), shift) * modelView;
}

glm::mat4 solveP2P(const PointPair& first, const PointPair& second, const scene::Mvp& mvp)
{
    const glm::mat4 clip = mvp.projection * mvp.view * mvp.model;
    const float firstError = reprojectionError(clip, first);
    const float secondError = reprojectionError(clip, second);
    const bool firstIsAnchor = firstError < secondError;
    const PointPair& anchor = firstIsAnchor ? first : second;
    const PointPair& other = firstIsAnchor ? second : first;
    const float anchorError = firstIsAnchor ? firstError : secondError;

    const glm::mat4 anchored = anchorError >= kInPlaceError ? solveP1P(anchor, mvp) : mvp.model;

    const glm::mat4 modelView = mvp.view * anchored;
    const glm::vec3 cB(modelView * glm::vec4(anchor.objectPoint, 1.0f));
    const glm::vec3 cA(modelView * glm::vec4(other.objectPoint, 1.0f));
    const glm::vec3 nB = glm::normalize(cB);
    const glm::vec3 nA = glm::normalize(cA);
    const glm::vec3 rA = cameraRay(mvp.projection, other.imagePoint);
    if (glm::dot(nB, rA) > kSameDirectionCos || glm::dot(nA, nB) > kSameDirectionCos)
        return anchored;

    // Turn about the anchor's ray until the other point's direction lies in the plane of nB and rA.
    const glm::vec3 p = rA - glm::dot(rA, nB) * nB;
    const glm::vec3 q = nA - glm::dot(nA, nB) * nB;
    const glm::vec3 qxp = glm::cross(q, p);
    const float sigma = glm::dot(nB, qxp) < 0.0f ? -1.0f : 1.0f;
    const float alpha = std::atan2(sigma * glm::length(qxp), glm::dot(q, p));
    const glm::mat4 rotation = glm::rotate(glm::mat4(1.0f), alpha, nB);

    // Slide along the anchor's ray to the point of the line closest to the other point's ray.
    const glm::vec3 cA2(rotation * glm::vec4(cA, 1.0f));
    const float a = glm::dot(nB, nB);
    const float b = glm::dot(nB, rA);
    const float c = glm::dot(rA, rA);
    const float d = -glm::dot(nB, cA2);
    const float e = -glm::dot(rA, cA2);
    const float det = a * c - b * b;
    glm::mat4 slide(1.0f);
    if (det >= kParallelDet)
        slide = glm::translate(glm::mat4(1.0f), ((c * d - b * e) / det) * nB);

    return glm::inverse(mvp.view) * slide * rotation * modelView;
}

glm::mat4 solveEPnP(const std::vector<PointPair>& pairs, const scene::Mvp& mvp)
{
    // OpenCV's cameras look along +z: flip z of camera space.
    const glm::mat4 flip = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));
    const glm::mat4 flippedView = flip * mvp.view;
    const glm::mat4 flippedModelView = flippedView * mvp.model;

    const int n = static_cast<int>(pairs.size());
    cv::Mat_<double> objectPoints(n, 3);
    cv::Mat_<double> imagePoints(n, 2);
    for (int i = 0; i < n; ++i) {
        const PointPair& pair = pairs[static_cast<std::size_t>(i)];
        const glm::vec4 c = flippedModelView * glm::vec4(pair.objectPoint, 1.0f);
        objectPoints(i, 0) = c.x;
        objectPoints(i, 1) = c.y;
        objectPoints(i, 2) = c.z;
        imagePoints(i, 0) = pair.imagePoint.x;
        imagePoints(i, 1) = pair.imagePoint.y;
    }
    const glm::mat4& p = mvp.projection;
    const cv::Matx33d camera(p[0][0], p[1][0], -p[2][0], p[0][1], p[1][1], -p[2][1], p[0][3], p[1][3], -p[2][3]);
    cv::Mat_<double> rvec(3, 1, 0.0);
    cv::Mat_<double> tvec(3, 1, 0.0);
    cv::solvePnP(objectPoints, imagePoints, camera, cv::noArray(), rvec, tvec, true, cv::SOLVEPNP_EPNP);

    const double params[6] = {rvec(0), rvec(1), rvec(2), tvec(0), tvec(1), tvec(2)};
    const glm::mat4 correction = detail::rotationTranslationVecToMatrix(params, true);
    return glm::inverse(flippedView) * correction * flippedModelView;
}

} // namespace cn::pnp
