// Element-wise comparison of GLM matrices for tests.
#pragma once

#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace testsupport {

// The largest absolute difference between corresponding elements, in double precision; NaN when an
// element of either matrix is NaN, so that a tolerance test on it fails.
template <glm::length_t C, glm::length_t R, class T, glm::qualifier Q>
double maxAbsDifference(const glm::mat<C, R, T, Q>& a, const glm::mat<C, R, T, Q>& b)
{
    double largest = 0.0;
    for (glm::length_t c = 0; c < C; ++c) {
        for (glm::length_t r = 0; r < R; ++r) {
            const double difference = std::abs(double(a[c][r]) - double(b[c][r]));
            if (std::isnan(difference))
                return difference;
            largest = std::max(largest, difference);
        }
    }
    return largest;
}

} // namespace testsupport
