// Writing a refined interval: all of it, or, when a pose or a focal length of it is not finite, none.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <limits>
#include <string>
#include <vector>

#include "mw/model/FaceModelArgs.h"
#include "tracking/Exceptions.h"
#include "wn/detail/tracker/MergeAndWrite.h"

#include "../support/FakeProvider.h"

namespace {

using enginetest::FakeProvider;
using wn::detail::tracker::MergedTransforms;
using wn::detail::tracker::writeMergedInterval;

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// Frames 10, 11 and 12 of an interval that ends at keyframe 13, shifted along x by their frame number.
MergedTransforms shiftedInterval()
{
    MergedTransforms merged;
    for (int frame = 10; frame < 13; ++frame) {
        merged.perFrame.push_back({glm::translate(glm::mat4(1.0f), glm::vec3(float(frame), 0.0f, 0.0f))});
    }
    merged.centred = true;
    return merged;
}

TEST(RefineWrite, AWholeFiniteIntervalIsWrittenWithItsFocalLengthsAndTheCentringWarning)
{
    FakeProvider provider;
    writeMergedInterval(provider, 10, 13, shiftedInterval(), std::vector<mw::model::FaceModelArgs>{},
                        std::vector<float>{900.0f, 910.0f, 920.0f, 930.0f});
    EXPECT_EQ(provider.written, (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(provider.poses.at(11).at(0)[3].x, 11.0f);
    EXPECT_EQ(provider.focalLengths, (std::map<int, float>{{10, 900.0f}, {11, 910.0f}, {12, 920.0f}}));
    EXPECT_EQ(provider.warnings, std::vector<std::string>{wn::detail::tracker::UNCENTERED_FIX_KEY});
}

// One frame's pose or focal length that is not finite stops the write before any frame of the interval,
// the frames before it included, and before the warning.
TEST(RefineWrite, AnIntervalWithAPoseOrAFocalLengthThatIsNotFiniteIsNotWrittenAtAll)
{
    const struct {
        int frame;
        bool pose; // else the focal length
        float value;
        const char* failure;
    } cases[] = {
        {12, true, NaN, "The pose tracked at frame 12 is not finite; the run stops before writing it."},
        {11, true, -INF, "The pose tracked at frame 11 is not finite; the run stops before writing it."},
        {12, false, INF, "The focal length tracked at frame 12 does not project; the run stops before writing it."},
        {11, false, -5.0f, "The focal length tracked at frame 11 does not project; the run stops before writing it."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.failure);
        MergedTransforms merged = shiftedInterval();
        std::vector<float> focalLengths{900.0f, 910.0f, 920.0f, 930.0f};
        if (c.pose) {
            merged.perFrame.at(std::size_t(c.frame - 10)).at(0)[3].y = c.value;
        } else {
            focalLengths.at(std::size_t(c.frame - 10)) = c.value;
        }
        FakeProvider provider;
        try {
            writeMergedInterval(provider, 10, 13, merged, std::vector<mw::model::FaceModelArgs>{}, focalLengths);
            ADD_FAILURE() << "no failure";
        } catch (::tracking::ExecutionException const& e) {
            EXPECT_STREQ(e.what(), c.failure);
        }
        EXPECT_TRUE(provider.written.empty());
        EXPECT_TRUE(provider.focalLengths.empty());
        EXPECT_TRUE(provider.warnings.empty());
    }
}

} // namespace
