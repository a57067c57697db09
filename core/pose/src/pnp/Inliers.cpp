// The reprojection inlier test of rigid pose solving and its frame-size dependent threshold.
#include "cn/Inliers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <glm/vec2.hpp>

#include "pnp/Reprojection.h"

namespace cn {

float computeMaxPnPErr(std::size_t width, std::size_t height)
{
    const std::uint64_t area = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return static_cast<float>(std::max(2.0, std::sqrt(static_cast<double>(area) / 100000.0)));
}

void findInliers(const glm::mat4& matrix, float maxError, const std::vector<pnp::PointPair>& pairs,
                 std::vector<std::size_t>& inliers)
{
    inliers.clear();
    const float limit = maxError * maxError;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const glm::vec2 d = pnp::detail::reprojectionOffset(matrix, pairs[i]);
        // A NaN distance fails the comparison.
        if (d.x * d.x + d.y * d.y <= limit)
            inliers.push_back(i);
    }
}

} // namespace cn
