// A 2-D mask layer that starts elsewhere in the composition than the tracked footage: a track running on
// idle ticks masks every frame it tracks with the mask frame that the composition shows beside it.
#include "BoxClipFixture.h"

#include "solidwatch/components/tracking/TrackingManager.h"

#include "appkit/AppKit.h"
#include "framework/EffectScheduler.h"
#include "framework/IdleManager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace solidwatchtest;
using corvane::wn::Direction;

// Composition frames where the footage's and the mask's frame 0 lie: the mask starts 7 frames earlier.
constexpr A_long footageStart = 10;
constexpr A_long maskStart = 3;

class MaskLayerTime : public BoxClipFixture {
protected:
    MaskLayerTime() : BoxClipFixture(1.0f) {}

    void SetUp() override
    {
        BoxClipFixture::SetUp();
        appkit::reset();
        framework::idleManager().start(idleCalls.lifetime());
        layer->offset = {footageStart, 30};
        mask = &host.project().addLayer(*comp, "Mask");
        mask->width = 640;
        mask->height = 360;
        mask->offset = {maskStart, 30};
        // The tracker drops features where the mask is not 0: only the mask frames beside the clip's frames
        // let features through, any other masks everything out.
        mask->frames = [this](A_long frame, hostsim::World& world) {
            maskFrames.push_back(frame);
            const A_u_char alpha = besideTheClip(frame) ? 0 : 255;
            for (A_long y = 0; y < world.height(); ++y) {
                for (A_long x = 0; x < world.width(); ++x) {
                    world.pixel8(x, y) = {alpha, 255, 255, 255};
                }
            }
        };
        stream(*fx, params::SolidWatchParams::Masks::get().layer).value.one_d = mask->id;
    }
    void TearDown() override
    {
        idleCalls.terminate();
        appkit::reset();
        BoxClipFixture::TearDown();
    }

    static bool besideTheClip(A_long maskFrame)
    {
        const A_long compositionFrame = maskStart + maskFrame;
        return compositionFrame >= footageStart && compositionFrame < footageStart + frameCount;
    }

    hostsim::Layer* mask = nullptr;
    std::vector<A_long> maskFrames; // in the order the host rendered them
    utils::LifetimeDefinition idleCalls;
};

TEST_F(MaskLayerTime, EachTrackedFrameIsMaskedWithTheMaskFrameTheCompositionShowsBesideIt)
{
    keyWithPins(4);
    keyWithPins(8);
    inCommand(
        *fx,
        [](framework::effect::PFEffect& effect) {
            solidwatch::components::tracking::TrackingManager::get().trackInDirection(effect, Direction::FORWARD);
        },
        4);
    for (int ticks = 0; !framework::jobsStorage().empty() && ticks < 200; ++ticks) {
        host.tick();
    }
    ASSERT_TRUE(framework::jobsStorage().empty()) << "the track ended";

    // Each checkout of the mask control names a footage frame (its time over the frame duration); the
    // mask frame rendered for it is the one at the same composition frame.
    const std::string maskIndex = std::to_string(indexOf(params::SolidWatchParams::Masks::get().layer));
    std::vector<A_long> footageFrames;
    for (const auto& call : host.log().calls("checkout_param")) {
        if (call.args.at(1) == maskIndex) {
            EXPECT_EQ(call.args.at(4), "30");
            footageFrames.push_back(std::stoi(call.args.at(2)));
        }
    }
    ASSERT_EQ(footageFrames.size(), maskFrames.size());
    for (std::size_t i = 0; i < footageFrames.size(); ++i) {
        EXPECT_EQ(maskStart + maskFrames[i], footageStart + footageFrames[i]) << "footage frame " << footageFrames[i];
    }
    const std::set<A_long> masked(footageFrames.begin(), footageFrames.end());
    for (const A_long frame : {5, 6, 7}) {
        EXPECT_TRUE(masked.count(frame)) << "frame " << frame << " was tracked with a mask";
        EXPECT_LT(cornerErrors({frame}).front().mean, 1.0f) << "frame " << frame << " kept its features";
    }
}

} // namespace
