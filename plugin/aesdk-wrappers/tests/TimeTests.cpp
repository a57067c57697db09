/*
 * Tests the host time helpers. frameOfTime turns a rational time into a frame index for a frame
 * duration, rounding by floor or ceiling and saturating at the int32 limits. currentLayerFrame
 * divides the command's current time by its time step, truncating. LayerFrame prints as text.
 * LayerTime and CompTime work against the fixture's simulated composition and layer, whose host
 * log counts each call.
 */
#include "ae/HostErrors.h"
#include "ae/Time.h"
#include "ae/aegp/Comp.h"

#include "AegpFixture.h"

#include <limits>

namespace {

using ae::OnNonIntegerFrame;

// The saturation results expected when a frame index leaves the int32 range.
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

TEST(HostTime, FramesOfTimes)
{
    struct Case {
        A_Time time, duration;
        std::int32_t floor, ceil;
    };
    // 100/3000 s is 1/30 s, exactly one frame, so floor and ceil are both 1. 150/3000 is 1.5
    // frames, giving 1 and 2. -50/3000 is -0.5 frames, giving -1 and 0. A zero duration saturates
    // by the time's sign, and 0/0 gives 0.
    const std::vector<Case> cases = {
        {{100, 3000}, {1, 30}, 1, 1},
        {{150, 3000}, {1, 30}, 1, 2},
        {{-50, 3000}, {1, 30}, -1, 0},
        {{5, 1}, {0, 30}, int32Max, int32Max}, // zero duration: by the time's sign
        {{-5, 1}, {0, 30}, int32Min, int32Min},
        {{0, 1}, {0, 30}, 0, 0}, // 0 / 0
        {{3, 0}, {1, 30}, int32Max, int32Max}, // zero time scale
        {{int32Max, 1}, {1, 0xFFFFFFFFu}, int32Max, int32Max}, // far beyond 32 bits saturates
        {{int32Min, 1}, {1, 0xFFFFFFFFu}, int32Min, int32Min},
    };
    for (const Case& c : cases) {
        // Labels each failure with the case's time and duration.
        SCOPED_TRACE(std::to_string(c.time.value) + "/" + std::to_string(c.time.scale) + " over " +
                     std::to_string(c.duration.value) + "/" + std::to_string(c.duration.scale));
        EXPECT_EQ(ae::frameOfTime(c.time, c.duration, OnNonIntegerFrame::FLOOR).frame, c.floor);
        EXPECT_EQ(ae::frameOfTime(c.time, c.duration, OnNonIntegerFrame::CEIL).frame, c.ceil);
    }
}

TEST(HostTime, CurrentLayerFrameTruncates)
{
    struct Case {
        A_long time, step, frame;
    };
    // Truncates toward zero: -31/30 gives -1, not -2, and -5/2 gives -2. int32Min / -1 is expected
    // to stay int32Min.
    const std::vector<Case> cases = {{90, 30, 3}, {-31, 30, -1}, {-5, 2, -2}, {int32Min, -1, int32Min}};
    for (const Case& c : cases) {
        PF_InData record{};
        record.current_time = c.time;
        record.time_step = c.step;
        EXPECT_EQ(ae::currentLayerFrame(ae::InData(&record)).value.frame, c.frame) << c.time << " / " << c.step;
    }
    // A time step left at zero makes currentLayerFrame throw ArithmeticException.
    PF_InData record{};
    record.current_time = 30;
    EXPECT_THROW(ae::currentLayerFrame(ae::InData(&record)), utils::ArithmeticException);
}

TEST(HostTime, FrameText)
{
    EXPECT_EQ((ae::LayerFrame{utils::Frame{-3}}).toString(), "LayerFrame(value=Frame(frame=-3))");
    EXPECT_EQ((ae::LayerFrame{utils::Frame{12}}).toString(), "LayerFrame(value=Frame(frame=12))");
}

using HostTimeTest = aetest::AegpFixture;

TEST_F(HostTimeTest, LayerTimesAskTheHostForTheFrameDurationEachTime)
{
    // Frame 100 at 1001/30000 per frame gives 100 × 1001 = 100100 over 30000. fromFrame and the
    // two toLayerFrame calls each ask the host for the duration, hence the count of 3.
    hostComp->frameDuration = {1001, 30000};
    auto lay = layer();
    host.log().clear();
    const ae::LayerTime time = ae::LayerTime::fromFrame(lay, ae::LayerFrame{utils::Frame{100}});
    EXPECT_EQ(time.timestamp().value, 100100);
    EXPECT_EQ(time.timestamp().scale, 30000u);
    EXPECT_EQ(time.mode(), AEGP_LTimeMode_LayerTime);
    EXPECT_EQ(time.toLayerFrame().value.frame, 100);
    EXPECT_EQ(time.toLayerFrame(OnNonIntegerFrame::CEIL).value.frame, 100);
    EXPECT_EQ(host.log().count("AEGP_GetCompFrameDuration"), 3);

    // 3 × 1001 + 500 = 3503 ticks is three frames plus 500/1001 of one, so flooring gives 3.
    const ae::LayerTime between(lay, A_Time{1001 * 3 + 500, 30000});
    EXPECT_EQ(between.toLayerFrame().value.frame, 3) << "rounds down by default";

    // At 2/60 per frame, the timestamps for frames int32Max and int32Min are expected to clamp to
    // the int32 limits.
    hostComp->frameDuration = {2, 60};
    EXPECT_EQ(ae::LayerTime::fromFrame(lay, ae::LayerFrame{utils::Frame{int32Max}}).timestamp().value, int32Max);
    EXPECT_EQ(ae::LayerTime::fromFrame(lay, ae::LayerFrame{utils::Frame{int32Min}}).timestamp().value, int32Min);
}

TEST_F(HostTimeTest, CompTimesComeFromTheHost)
{
    // With a layer offset of 15/30, layer time 30/30 converts to comp time value 45, through one
    // host conversion call.
    hostLayer->offset = {15, 30};
    auto lay = layer();
    const ae::CompTime comp = ae::LayerTime(lay, A_Time{30, 30}).toCompTime();
    EXPECT_EQ(comp.mode(), AEGP_LTimeMode_CompTime);
    EXPECT_EQ(comp.timestamp().value, 45);
    EXPECT_EQ(comp.comp(), lay->comp());
    EXPECT_EQ(comp.toCompFrame(OnNonIntegerFrame::FLOOR).value.frame, 45);
    EXPECT_EQ(host.log().count("AEGP_ConvertLayerToCompTime"), 1);

    // A host error in the conversion surfaces as AfterEffectsAEGPException.
    host.log().failOn("AEGP_ConvertLayerToCompTime", A_Err_GENERIC);
    EXPECT_THROW(ae::LayerTime(lay, A_Time{30, 30}).toCompTime(), ae::AfterEffectsAEGPException);
}

} // namespace
