/*
 * Drives utils::switchToNextKeyframe against a simulated host and reads back where the host's
 * current time was moved. The fixture builds a 30 fps composition with one layer offset by five
 * frames and wraps that layer. movedTo plants a sentinel time and runs the navigation through a
 * LayerEffect that reports the chosen layer frame. It then turns the host's new composition time
 * back into a layer frame. The last test checks that an empty key list throws before any time is
 * set.
 */
#include "framework/utils/KeyframeNavigation.h"

#include "FakeEffect.h"
#include "FrameworkFixture.h"
#include "ae/aegp/Comp.h"

#include <gtest/gtest.h>

namespace {

// The effect view over a real layer of the simulated host, at a chosen current frame.
class LayerEffect : public frameworktest::FakeEffect {
public:
    LayerEffect(std::shared_ptr<ae::aegp::Layer> layer, std::int32_t current)
        : layer_(std::move(layer)), current_(current)
    {}
    std::shared_ptr<ae::aegp::Layer> layer() override { return layer_; }
    ae::LayerFrame currentLayerFrame() override { return ae::LayerFrame{utils::Frame{current_}}; }

private:
    std::shared_ptr<ae::aegp::Layer> layer_;
    std::int32_t current_;
};

class KeyframeNavigationTest : public frameworktest::FrameworkFixture {
protected:
    void SetUp() override
    {
        hostsim::Comp& comp = host.project().addComp("Comp", 640, 360, {1, 30});
        hostsim::Layer& layer = host.project().addLayer(comp, "Clip");
        layer.offset = A_Time{5, 30}; // layer frame f is composition frame f + 5
        item = comp.item;
        suites = std::make_unique<ae::SuitesProvider>(*host.basicSuite(), lifetime.lifetime());
        layerWrapper = ae::aegp::Layer::getByID({layer.id, {comp.item->id}}, 7, *suites, lifetime.lifetime());
        ASSERT_NE(layerWrapper, nullptr);
    }
    void TearDown() override
    {
        // The lifetime is terminated before the wrapper and suites used with it are released, and
        // the base fixture's teardown runs last.
        lifetime.terminate();
        layerWrapper.reset();
        suites.reset();
        FrameworkFixture::TearDown();
    }

    // The composition frame the host's current time was moved to.
    A_long movedTo(bool forward, std::int32_t current, const std::vector<utils::Frame>& keys)
    {
        // Sentinel: if the time is never set, the result reads -1 - 5 = -6, which matches no
        // expected frame.
        item->currentTime = A_Time{-1, 30};
        LayerEffect effect(layerWrapper, current);
        utils::switchToNextKeyframe(effect, forward, keys);
        // Converts to 30 fps frames and removes the layer offset; for example a time of 35/30
        // gives 35 - 5 = layer frame 30.
        return item->currentTime.value * 30 / static_cast<A_long>(item->currentTime.scale) - 5;
    }

    hostsim::Item* item = nullptr;
    std::unique_ptr<ae::SuitesProvider> suites;
    std::shared_ptr<ae::aegp::Layer> layerWrapper;
};

TEST_F(KeyframeNavigationTest, MovesToTheNextOrPreviousKeyframe)
{
    const std::vector<utils::Frame> keys{{10}, {20}, {30}};
    struct Case {
        std::int32_t current;
        bool forward;
        A_long expected;
    };
    // Shown by the cases: the key at the current frame is skipped (10 forward gives 20), and with
    // no key ahead the nearest one behind is taken (35 forward gives 30, 5 back gives 10).
    for (const Case c : {Case{20, true, 30}, Case{20, false, 10}, Case{35, true, 30}, Case{35, false, 30},
                         Case{5, true, 10}, Case{5, false, 10}, Case{10, true, 20}, Case{30, false, 20}}) {
        EXPECT_EQ(movedTo(c.forward, c.current, keys), c.expected) << c.current << (c.forward ? " forward" : " back");
    }
    EXPECT_EQ(movedTo(true, 7, {{7}}), 7);
    EXPECT_EQ(movedTo(false, 7, {{7}}), 7);
    // The list's order decides, not the frames' order.
    EXPECT_EQ(movedTo(true, 15, {{30}, {20}, {10}}), 30);
    EXPECT_EQ(movedTo(false, 15, {{30}, {20}, {10}}), 10);
}

TEST_F(KeyframeNavigationTest, EmptyListFailsBeforeTheTimeChanges)
{
    LayerEffect effect(layerWrapper, 3);
    try {
        utils::switchToNextKeyframe(effect, true, {});
        FAIL() << "no exception";
    } catch (const utils::NoSuchElementException& e) {
        EXPECT_STREQ(e.what(), "List is empty.");
    }
    // No logged AEGP_SetItemCurrentTime call shows the empty list was refused before the host's
    // time was touched.
    EXPECT_EQ(host.log().count("AEGP_SetItemCurrentTime"), 0);
}

} // namespace
