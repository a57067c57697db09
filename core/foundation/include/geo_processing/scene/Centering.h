// Bounding boxes of point ranges and the model matrix that centres a box in front of a camera.
#pragma once

#include <utility>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace geo_processing::scene {

// Minimum and maximum corner.
using Bbox = std::pair<glm::vec3, glm::vec3>;

// The box of the points in [first, last). Starts from the largest finite float as minimum and its
// negative as maximum, so an empty range gives a minimum above the maximum. A coordinate that is
// not a number changes nothing.
template <class PointIt>
Bbox calculateBbox(PointIt first, PointIt last)
{
    constexpr float largest = 3.4028235e38f;
    glm::vec3 lo(largest);
    glm::vec3 hi(-largest);
    for (; first != last; ++first) {
        const glm::vec3& p = *first;
        for (int axis = 0; axis < 3; ++axis) {
            if (p[axis] < lo[axis])
                lo[axis] = p[axis];
            if (p[axis] > hi[axis])
                hi[axis] = p[axis];
        }
    }
    return {lo, hi};
}

// The model matrix placement x T, where T moves the box's x-y centre onto the optical axis and its
// front face (largest z) to the depth at which the box fits the image both ways:
// zFit = min(P[0][0] hx / P[2][0], P[1][1] hy / P[2][1]) with hx, hy the half extents. For pixel
// projections P[2][0] and P[2][1] are minus the principal point, so zFit is a negative view depth.
// Callers pass the inverse of the view matrix as placement.
glm::mat4 calcCenteringMat(Bbox box, glm::mat4 const& projection, glm::mat4 const& placement);

} // namespace geo_processing::scene
