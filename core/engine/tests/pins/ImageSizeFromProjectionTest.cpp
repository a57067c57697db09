// Frame sizes recovered from pixel projections.
#include "wn/detail/ImageSizeFromProjection.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ImageSizeFromProjection, TwiceThePrincipalPointOrFullHd)
{
    struct Case {
        float p20;
        float p21;
        std::uint64_t width;
        std::uint64_t height;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {-960, -540, 1920, 1080},
        {-320.75f, 240.25f, 641, 480},
        {0.3f, -540, 1920, 1080}, // the width truncates to 0
        {-960, 0, 1920, 1080},
        // Values no size can hold count as 0, rather than converting out of range.
        {nan, -540, 1920, 1080},
        {-960, inf, 1920, 1080},
        {1e30f, -540, 1920, 1080},
    };
    for (Case const& c : cases) {
        glm::mat4 projection(1.0f);
        projection[2][0] = c.p20;
        projection[2][1] = c.p21;
        EXPECT_EQ(wn::detail::imageSizeFromProjectionMat(projection), std::make_pair(c.width, c.height))
            << c.p20 << ", " << c.p21;
    }
}

} // namespace
