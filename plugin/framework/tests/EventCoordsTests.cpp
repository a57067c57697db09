/*
 * Checks the conversions between an event's layer and screen coordinates against the simulated
 * host, whose call log records every callback argument. Each point passes through two host
 * callbacks in turn. Points reach the host as fixed-point numbers scaled by 65536, rounded half
 * away from zero and clamped to the 32-bit range. The matrix form must agree with the per-point
 * conversion.
 */
#include "framework/utils/EventCoords.h"

#include "FrameworkFixture.h"
#include "ae/HostErrors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using testing::ElementsAre;

class EventCoordsTest : public frameworktest::FrameworkFixture {
protected:
    // The fixed-point values the host received in its first layer_to_comp call.
    std::pair<std::string, std::string> sentToHost(float x, float y)
    {
        // The log is cleared first so that call index 0 below is this conversion's layer_to_comp
        // and not an earlier call.
        host.log().clear();
        const PF_EventExtra extra = host.makeEventExtra({});
        utils::toScreenCoords(utils::LayerCoords{{x, y}}, inData, extra);
        // Arguments 4 and 5 carry the x and y sent to the host, as logged text; at(0) throws if no
        // call was made.
        const auto call = host.log().calls("layer_to_comp").at(0);
        return {call.args[4], call.args[5]};
    }

    // Wraps the fixture's record, so conversions see its current_time 6 and time_scale 30.
    ae::InData inData{&inRecord};
};

TEST_F(EventCoordsTest, PointsCrossAsFixedPointRoundedHalfAwayFromZero)
{
    const float max = std::numeric_limits<float>::max();
    struct Case {
        float x, y;
        const char* fx;
        const char* fy;
    };
    // Each value is scaled by 65536 and rounded half away from zero: 1.5 gives 98304, and
    // -1.5/65536 scales to -1.5 and gives -2. NaN maps to 0. 40000 * 65536 = 2621440000 exceeds
    // the int32 maximum, so it saturates at 2147483647, and -max saturates at the minimum.
    const Case cases[] = {
        {1.0f, 1.5f, "65536", "98304"},
        {-100.25f, 0.0f, "-6569984", "0"},
        {-0.0f, 0.5f / 65536, "0", "1"},
        {-0.5f / 65536, -1.5f / 65536, "-1", "-2"},
        // Float arithmetic would round the scaled 256 - 2^-16 up to 2^24.
        {255.99998474121094f, -255.99998474121094f, "16777215", "-16777215"},
        {std::nanf(""), 40000.0f, "0", "2147483647"},
        {-40000.0f, -max, "-2147483648", "-2147483648"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sentToHost(c.x, c.y), std::make_pair(std::string(c.fx), std::string(c.fy))) << c.x << ", " << c.y;
    }
}

TEST_F(EventCoordsTest, MultiplesOfTheFixedStepComeBackExactly)
{
    const PF_EventExtra extra = host.makeEventExtra({});
    // Every value is a whole multiple of 2^-16, the first being 2^-16 itself, so the fixed-point
    // trip loses nothing and exact equality holds in both directions under the default setup.
    for (const float v : {0.0000152587890625f, 1.0f, -0.5f, 127.75f, 255.99998474121094f, -200.0000152587890625f}) {
        const utils::ScreenCoords screen = utils::toScreenCoords(utils::LayerCoords{{v, -v}}, inData, extra);
        EXPECT_EQ(screen.coords, math::Vec2F(v, -v)) << v;
        EXPECT_EQ(utils::toLayerCoords(screen, inData, extra).coords, math::Vec2F(v, -v)) << v;
    }
}

TEST_F(EventCoordsTest, ConversionsRunInOrderWithTheCommandsTime)
{
    hostsim::Host::EventSetup setup;
    // As the expected result traces, (1, 2) maps to (2*1 + 10, 2*2 + 20) = (12, 24), and the
    // second map then shifts it to (12 - 5, 24) = (7, 24).
    setup.layerToComp = {2, 0, 0, 2, 10, 20};
    setup.sourceToFrame = {1, 0, 0, 1, -5, 0};
    const PF_EventExtra extra = host.makeEventExtra(setup);
    EXPECT_EQ(utils::toScreenCoords(utils::LayerCoords{{1, 2}}, inData, extra).coords, math::Vec2F(7, 24));
    EXPECT_EQ(utils::toLayerCoords(utils::ScreenCoords{{7, 24}}, inData, extra).coords, math::Vec2F(1, 2));
    // The screen conversion calls layer_to_comp then source_to_frame; the way back runs the
    // inverse callbacks in reverse order.
    EXPECT_THAT(host.log().names(),
                ElementsAre("layer_to_comp", "source_to_frame", "frame_to_source", "comp_to_layer"));
    const auto calls = host.log().calls();
    // Arguments 2 and 3 are the command's current time and time scale from inRecord, and the
    // reverse conversion passes the same time.
    EXPECT_EQ(calls[0].args[2], "6");
    EXPECT_EQ(calls[0].args[3], "30");
    EXPECT_EQ(calls[3].args[2], "6");
}

TEST_F(EventCoordsTest, FailingFirstConversionStopsBeforeTheSecond)
{
    const PF_EventExtra extra = host.makeEventExtra({});
    // A host error from the first callback surfaces as AfterEffectsPFException, and the count
    // check shows the second callback is never reached.
    host.log().failOn("layer_to_comp", PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_THROW(utils::toScreenCoords(utils::LayerCoords{{1, 2}}, inData, extra), ae::AfterEffectsPFException);
    EXPECT_EQ(host.log().count("source_to_frame"), 0);
    host.log().failOn("frame_to_source", PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_THROW(utils::toLayerCoords(utils::ScreenCoords{{1, 2}}, inData, extra), ae::AfterEffectsPFException);
    EXPECT_EQ(host.log().count("comp_to_layer"), 0);
}

TEST_F(EventCoordsTest, EmptyCallbackSlotFailsBeforeAnyCall)
{
    PF_EventExtra extra = host.makeEventExtra({});
    // Clearing one slot is enough: the slots are checked before any call, so even layer_to_comp,
    // whose slot is set, is not called.
    extra.cbs.source_to_frame = nullptr;
    EXPECT_THROW(utils::toScreenCoords(utils::LayerCoords{{1, 2}}, inData, extra), utils::NullReferenceException);
    EXPECT_EQ(host.log().count("layer_to_comp"), 0);
}

TEST_F(EventCoordsTest, MatrixMapsLayerPointsLikeTheCallbacks)
{
    hostsim::Host::EventSetup setup;
    setup.layerToComp = {0.5, -2, 1.5, 0.25, 10, -3}; // rotated and sheared
    setup.sourceToFrame = {2, 0, 0, 2, 4, 8};
    const PF_EventExtra extra = host.makeEventExtra(setup);
    // Building the matrix costs three layer_to_comp calls.
    const math::Mat4F m = utils::toScreenCoordsTransformMat(inData, extra);
    EXPECT_EQ(host.log().count("layer_to_comp"), 3);
    // (3, -2) lies off the unit axes, so matching it shows the matrix reproduces the whole affine
    // map and not only the sampled points.
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {3.0f, -2.0f}}) {
        const math::Vec2F expected = utils::toScreenCoords(utils::LayerCoords{{x, y}}, inData, extra).coords;
        const math::Vec4F mapped = m.times(math::Vec4F(x, y, 0.5f, 1));
        // The tolerance absorbs the fixed-point rounding of the callback path, which the float
        // matrix does not share.
        EXPECT_NEAR(mapped.x(), expected.x(), 1e-3) << x << ", " << y;
        EXPECT_NEAR(mapped.y(), expected.y(), 1e-3) << x << ", " << y;
        EXPECT_EQ(mapped.z(), 0.5f);
        EXPECT_EQ(mapped.w(), 1.0f);
    }
}

TEST_F(EventCoordsTest, MouseAndTextForms)
{
    PF_DoClickEventInfo click{};
    click.screen_point = {12, -7};
    // mouse reads the click's screen_point directly as screen coordinates, without calling the
    // host.
    EXPECT_EQ(utils::mouse(click).coords, math::Vec2F(12, -7));
    // Whole components still print with one decimal place, as 2.0 shows.
    EXPECT_EQ((utils::CompCoords{{1.5f, 2}}.toString()), "CompCoords(coords=Vec2F(a=[1.5, 2.0]))");
    EXPECT_EQ((utils::ScreenCoords{{0, -1}}.toString()), "ScreenCoords(coords=Vec2F(a=[0.0, -1.0]))");
}

} // namespace
