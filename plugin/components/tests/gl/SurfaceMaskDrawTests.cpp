// The surface-mask tool's drawing on real GL: the model with the mask of the stroke in progress, the
// brush unless the host's move tool is active, and nothing when the host asks not to draw.
#include "RenderTest.h"
#include "SurfaceMaskFixture.h"

#include "corvane/wn_values.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace surface_mask_test;
using corvane::wn::MutableTracker;

class SurfaceMaskDraw : public SurfaceMaskFixture {
protected:
    void SetUp() override
    {
        rendertest::setUpSharedResources();
        SurfaceMaskFixture::SetUp();
        press(params::SurfaceMaskParameters::BrushButton::get().brush);
        onRecord([](const components::masks::SurfaceMaskProperties& r) { r.setMousePosition({{100, 60}}); return 0; });
    }
    void TearDown() override
    {
        SurfaceMaskFixture::TearDown();
        rendertest::tearDownSharedResources();
    }

    // A draw event whose window shows the whole layer at a quarter of its size.
    PF_EventExtra draw(A_long inFlags = 0)
    {
        hostsim::Host::EventSetup setup = hostsim::Host::EventSetup::ofType(PF_Event_DRAW);
        setup.layerToComp = {0.25, 0, 0, 0.25, 0, 0};
        setup.currentFrame = {0, 0, 480, 270};
        setup.inFlags = inFlags;
        PF_EventExtra extra = host.makeEventExtra(setup);
        lastErr = host.run(PF_Cmd_EVENT, fx, nullptr, nullptr, &extra, layerTime(0));
        EXPECT_FALSE(failed()) << host.lastReturnMessage();
        return extra;
    }
    std::vector<std::uint8_t> lastImage()
    {
        const std::vector<hostsim::Host::DrawnImage> drawn = host.drawnImages();
        EXPECT_FALSE(drawn.empty());
        return drawn.empty() ? std::vector<std::uint8_t>{} : drawn.back().image->pixels;
    }
    void clearSavedMask()
    {
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            provider->mutateTrackerNoBacksync(effect, [](MutableTracker& tracker) { tracker.clearSurfaceMask(); });
        });
    }
    // A stroke painted at the model's middle and kept stored.
    void paintWithoutMouseUp()
    {
        currentEvent(appkit::EventType::LeftMouseDown);
        PF_EventExtra extra = host.makeEventExtra([] {
            hostsim::Host::EventSetup setup = at(PF_Event_DO_CLICK, onModel);
            setup.layerToComp.tx = shiftX;
            setup.layerToComp.ty = shiftY;
            return setup;
        }());
        ASSERT_EQ(host.run(PF_Cmd_EVENT, fx, nullptr, nullptr, &extra, layerTime(0)), PF_Err_NONE);
        ASSERT_EQ(host.lastReturnMessage(), "");
    }
};

TEST_F(SurfaceMaskDraw, TheDontDrawBitDrawsNothing)
{
    draw(PF_EI_DONT_DRAW);
    EXPECT_TRUE(host.drawnImages().empty());
    EXPECT_EQ(host.log().count("StrokePath"), 0);
}

TEST_F(SurfaceMaskDraw, TheModelAndTheBrushAreDrawnAndTheMoveToolHidesOnlyTheBrush)
{
    draw();
    EXPECT_EQ(host.drawnImages().size(), 1u);
    EXPECT_EQ(host.log().count("StrokePath"), 1) << "the brush outline";

    currentEvent(appkit::EventType::OtherMouseDown); // the host's move tool
    draw();
    EXPECT_EQ(host.drawnImages().size(), 2u);
    EXPECT_EQ(host.log().count("StrokePath"), 1);
}

TEST_F(SurfaceMaskDraw, WhileAStrokeIsStoredItsTrackersMaskIsDrawn)
{
    paintWithoutMouseUp();
    const std::vector<std::uint8_t> painted = [&] {
        draw();
        return lastImage();
    }();
    // The saved state loses the mask; the stored stroke still shows it.
    clearSavedMask();
    currentEvent(appkit::EventType::MouseMoved);
    draw();
    EXPECT_EQ(lastImage(), painted);

    onRecord([](const components::masks::SurfaceMaskProperties& r) { r.setContext(nullptr); return 0; });
    draw();
    EXPECT_NE(lastImage(), painted) << "without the stroke, the saved state's empty mask";
}

} // namespace
