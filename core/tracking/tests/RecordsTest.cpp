// The records, exceptions and provider defaults of a tracking run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ot/tracking/SmoothingCoeffs.h"
#include "tracking/Exceptions.h"
#include "tracking/ImageProviderI.h"

namespace tracking {
namespace {

// The static_assert fixes the sizes at seven and three floats. A field added to either struct then
// fails the build here, before memcmp could read past the seven-float zeros array.
TEST(SmoothingCoeffs, DefaultHoldsOnlyZeros)
{
    // Byte-wise, so that a field added without a default would show.
    const ot::tracking::SmoothingCoeffs coeffs;
    const ot::tracking::SmoothingCoeffsMultiview multiview;
    static_assert(sizeof(coeffs) == 7 * sizeof(float) && sizeof(multiview) == 3 * sizeof(float));
    const float zeros[7] = {};
    EXPECT_EQ(std::memcmp(&coeffs, zeros, sizeof(coeffs)), 0);
    EXPECT_EQ(std::memcmp(&multiview, zeros, sizeof(multiview)), 0);
}

// The exception is caught as ExecutionException, so this checks the hierarchy. The caught object
// must still downcast to NotEnoughFeaturesException, keep both frames in constructor order, and
// also be a BaseException.
TEST(NotEnoughFeaturesException, KeepsBothFramesAndTellsThemToTheUser)
{
    try {
        throw NotEnoughFeaturesException(12, 13);
    } catch (ExecutionException const& e) {
        auto const* notEnough = dynamic_cast<NotEnoughFeaturesException const*>(&e);
        ASSERT_NE(notEnough, nullptr);
        EXPECT_EQ(notEnough->fromFrame(), 12);
        EXPECT_EQ(notEnough->toFrame(), 13);
        // The message holds the two frames in the order given to the constructor, 12 then 13.
        EXPECT_STREQ(e.what(),
                     "There are not enough features to track the object from frame 12 to frame 13. Please "
                     "check that the object is not in the area excluded by a mask. Possibly the object is "
                     "too small.");
        EXPECT_NE(dynamic_cast<wn::exceptions::BaseException const*>(&e), nullptr);
    }
}

// This provider overrides only the RGB members. The inherited loadGrayscaleImageAt must throw
// NotImplementedException and leave the output matrix empty.
TEST(ImageProviderI, GrayscaleFramesAreNotImplementedUnlessOverridden)
{
    struct RgbProvider : ImageProviderI {
        wn::math::ImageInputMode imageInputMode() const override { return wn::math::ImageInputMode::LINEAR_RGB; }
        bool loadRGBImageAt(frame_t, cv::Mat_<cv::Vec<float, 3>>&) override { return false; }
        frame_t firstFrame() const override { return 0; }
        frame_t lastFrame() const override { return 9; }
    } provider;
    cv::Mat_<float> frame;
    try {
        provider.loadGrayscaleImageAt(3, frame);
        FAIL() << "no exception";
    } catch (wn::exceptions::NotImplementedException const& e) {
        EXPECT_STREQ(e.what(), "method not implemented");
    }
    EXPECT_TRUE(frame.empty());
}

} // namespace
} // namespace tracking
