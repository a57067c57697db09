// The reprojection inlier test of rigid pose solving and its frame-size dependent threshold.
#include "cn/Inliers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <glm/vec2.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pnp/Reprojection.h"

namespace cn {
namespace {

// The test of one pair: the squared distance within the squared limit; a NaN distance fails.
bool isInlier(const glm::mat4& matrix, float limit, const pnp::PointPair& pair)
{
    const glm::vec2 d = pnp::detail::reprojectionOffset(matrix, pair);
    return d.x * d.x + d.y * d.y <= limit;
}

#if defined(__SSE2__)
// Four pairs at a time, lane by lane the same single-precision operations in the same order as
// isInlier (clip * (p, 1) sums (m0 x + m1 y) + (m2 z + m3), then divides), so every pair gets the
// answer the plain test gives it. The indices go to `out` (room for one per pair), their count is
// returned in `found`; returns the index of the first pair left for the plain test.
std::size_t findInliersByFours(const glm::mat4& m, float limit, const std::vector<pnp::PointPair>& pairs,
                               std::size_t* out, std::size_t& found)
{
    // Rows x, y and w of the matrix, each element in all four lanes.
    const __m128 x0 = _mm_set1_ps(m[0][0]), x1 = _mm_set1_ps(m[1][0]), x2 = _mm_set1_ps(m[2][0]),
                 x3 = _mm_set1_ps(m[3][0]);
    const __m128 y0 = _mm_set1_ps(m[0][1]), y1 = _mm_set1_ps(m[1][1]), y2 = _mm_set1_ps(m[2][1]),
                 y3 = _mm_set1_ps(m[3][1]);
    const __m128 w0 = _mm_set1_ps(m[0][3]), w1 = _mm_set1_ps(m[1][3]), w2 = _mm_set1_ps(m[2][3]),
                 w3 = _mm_set1_ps(m[3][3]);
    const __m128 limits = _mm_set1_ps(limit);
    const std::size_t n = pairs.size();
    found = 0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const pnp::PointPair* p = pairs.data() + i;
        const __m128 px = _mm_setr_ps(p[0].objectPoint.x, p[1].objectPoint.x, p[2].objectPoint.x, p[3].objectPoint.x);
        const __m128 py = _mm_setr_ps(p[0].objectPoint.y, p[1].objectPoint.y, p[2].objectPoint.y, p[3].objectPoint.y);
        const __m128 pz = _mm_setr_ps(p[0].objectPoint.z, p[1].objectPoint.z, p[2].objectPoint.z, p[3].objectPoint.z);
        const __m128 u = _mm_setr_ps(p[0].imagePoint.x, p[1].imagePoint.x, p[2].imagePoint.x, p[3].imagePoint.x);
        const __m128 v = _mm_setr_ps(p[0].imagePoint.y, p[1].imagePoint.y, p[2].imagePoint.y, p[3].imagePoint.y);
        const __m128 cx =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(x0, px), _mm_mul_ps(x1, py)), _mm_add_ps(_mm_mul_ps(x2, pz), x3));
        const __m128 cy =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(y0, px), _mm_mul_ps(y1, py)), _mm_add_ps(_mm_mul_ps(y2, pz), y3));
        const __m128 cw =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, px), _mm_mul_ps(w1, py)), _mm_add_ps(_mm_mul_ps(w2, pz), w3));
        const __m128 dx = _mm_sub_ps(_mm_div_ps(cx, cw), u);
        const __m128 dy = _mm_sub_ps(_mm_div_ps(cy, cw), v);
        const __m128 squared = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
        // An ordered comparison: false for NaN, like the plain one. Every lane writes its index and
        // only an inlier's is kept: no branch on the outcome.
        const auto mask = static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(squared, limits)));
        for (unsigned lane = 0; lane < 4; ++lane) {
            out[found] = i + lane;
            found += (mask >> lane) & 1u;
        }
    }
    return i;
}
#endif

} // namespace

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
    std::size_t i = 0;
#if defined(__SSE2__)
    inliers.resize(pairs.size());
    std::size_t found = 0;
    i = findInliersByFours(matrix, limit, pairs, inliers.data(), found);
    inliers.resize(found);
#endif
    for (; i < pairs.size(); ++i) {
        if (isInlier(matrix, limit, pairs[i]))
            inliers.push_back(i);
    }
}

} // namespace cn
