// The keyframe group of the panel toolbar: its buttons' states and what their clicks do.
#include "ComponentsHost.h"
#include "TestProviders.h"

#include "components/KeyframeManager.h"

#include "corvane/wn/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using components::KeyframeManager;
using components_test::RecordingProvider;
using Mode = corvane::wn::FocalLengthEstimationMode;

// Shorthand for the toolbar parameter ids.
const params::KeyframeParameters::Toolbar& toolbarIds()
{
    return params::KeyframeParameters::Toolbar::get();
}

// Turns plain integers into frames for the cases below.
std::vector<utils::Frame> frames(std::initializer_list<std::int32_t> numbers)
{
    std::vector<utils::Frame> out;
    for (const std::int32_t n : numbers) {
        out.push_back(utils::Frame{n});
    }
    return out;
}

// The toolbar holding the group alone.
struct KeyframeGroup {
    // The three pointers point into `toolbar`'s children, so they are valid only while this struct
    // lives. They stay null if the layout has a different shape.
    framework::Toolbar toolbar;
    const framework::IconButton* previous = nullptr;
    const framework::ToggleIconButton* toggle = nullptr;
    const framework::IconButton* next = nullptr;

    KeyframeGroup(const std::vector<utils::Frame>& keyframes, std::int32_t current,
                  std::shared_ptr<components::TrackerProvider> provider)
    {
        // This overload fills a toolbar from the given keyframes and current frame, not from an
        // effect.
        KeyframeManager::get().layout(toolbar, keyframes, utils::Frame{current}, std::move(provider));
        EXPECT_EQ(toolbar.children.size(), 1u) << "one group";
        const auto* group = dynamic_cast<const framework::Group*>(toolbar.children.at(0).get());
        EXPECT_NE(group, nullptr);
        // Returning early leaves the pointers null. Each test asserts them before use.
        if (group == nullptr || group->children.size() != 3) {
            ADD_FAILURE() << "a group of three elements";
            return;
        }
        previous = dynamic_cast<const framework::IconButton*>(group->children[0].get());
        toggle = dynamic_cast<const framework::ToggleIconButton*>(group->children[1].get());
        next = dynamic_cast<const framework::IconButton*>(group->children[2].get());
        EXPECT_TRUE(previous && toggle && next) << "icon, toggle, icon";
    }
};

// At frame 7 among 3, 10 and 20, both moves are possible and the toggle is off. At 3 there is no
// earlier key, and at 20 no later one, while the toggle is on. With no keys, only the toggle stays
// enabled.
TEST(KeyframeToolbar, TheGroupShowsWhereTheCurrentFrameLiesAmongTheKeyframes)
{
    const struct {
        std::int32_t current;
        std::vector<utils::Frame> keyframes;
        bool previous, on, next;
    } cases[] = {
        {7, frames({3, 10, 20}), true, false, true},
        {20, frames({3, 10, 20}), true, true, false},
        {3, frames({3, 10, 20}), false, true, true},
        {7, {}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        const KeyframeGroup group(c.keyframes, c.current, std::make_shared<RecordingProvider>());
        ASSERT_TRUE(group.previous && group.toggle && group.next);
        EXPECT_EQ(group.previous->enabled, c.previous);
        EXPECT_EQ(group.toggle->on, c.on);
        EXPECT_TRUE(group.toggle->enabled) << "always";
        EXPECT_EQ(group.next->enabled, c.next);
    }
}

TEST(KeyframeToolbar, EachButtonHasItsIdIconsTooltipAndHandler)
{
    const KeyframeGroup group(frames({3}), 7, std::make_shared<RecordingProvider>());
    ASSERT_TRUE(group.previous && group.toggle && group.next);
    EXPECT_EQ(group.previous->paramId, toolbarIds().gotoPrevKey);
    EXPECT_EQ(group.previous->icon, framework::Icon::JumpToKeyframeLeft2);
    EXPECT_EQ(group.previous->tooltip, "Go to previous keyframe");
    EXPECT_TRUE(group.previous->onClick);

    EXPECT_EQ(group.toggle->paramId, toolbarIds().toggleKey);
    EXPECT_EQ(group.toggle->icon, framework::Icon::ToggleKeyframeCreate);
    EXPECT_EQ(group.toggle->onIcon, framework::Icon::ToggleKeyframeRemove);
    EXPECT_EQ(group.toggle->tooltip, "Set or delete key on the current frame");
    EXPECT_TRUE(group.toggle->onClick);

    EXPECT_EQ(group.next->paramId, toolbarIds().gotoNextKey);
    EXPECT_EQ(group.next->icon, framework::Icon::JumpToKeyframeRight2);
    EXPECT_EQ(group.next->tooltip, "Go to next keyframe");
    EXPECT_TRUE(group.next->onClick);
}

// `provider` is initialised before the constructor body runs, so the plugin gets that same
// recording provider.
class KeyframeClicks : public components_test::ComponentsHost {
protected:
    KeyframeClicks()
    {
        plugin->provider = provider;
        plugin->layout = [](framework::EcwContainer& root) { KeyframeManager::get().layout(root); };
    }

    // The composition frame of the host's current time.
    A_long compFrame() const
    {
        // The current time divided by the frame duration, rounded down. 40/30 s at 1/30 s per
        // frame gives 40 × 30 / 30 = 40. The math is done in 64 bits so the products cannot
        // overflow.
        const A_Time t = comp->item->currentTime;
        return static_cast<A_long>(std::int64_t{t.value} * comp->frameDuration.scale /
                                   (std::int64_t{t.scale} * comp->frameDuration.value));
    }

    std::shared_ptr<RecordingProvider> provider = std::make_shared<RecordingProvider>();
};

TEST_F(KeyframeClicks, PreviousAndNextMoveTheCompositionToTheTrackersKeyframes)
{
    // Layer frame f is composition frame f + 30.
    auto& fx = applyEffect({1, 30}, {1, 1});
    // The tracker's keyframe list matches the one the group was built from.
    provider->tracker.keyframeList = frames({3, 10, 20});
    const KeyframeGroup group(frames({3, 10, 20}), 7, provider);
    ASSERT_TRUE(group.previous && group.next);
    const struct {
        const char* name;
        const framework::ClickFunction& click;
        A_long compFrame;
    } clicks[] = {{"previous", group.previous->onClick, 33}, {"next", group.next->onClick, 40}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.name);
        provider->calls.clear();
        // The time is reset before each click, so the result reflects only that click.
        comp->item->currentTime = A_Time{0, 1};
        inCommand(
            fx, [&](framework::effect::PFEffect& effect) { c.click(effect); }, 7);
        EXPECT_EQ(compFrame(), c.compFrame);
        // One `useTracker` call per click shows the keyframes come from the tracker, not from the
        // group's own list.
        EXPECT_EQ(provider->calls, std::vector<std::string>{"useTracker"}) << "the keyframes are read anew";
    }
}

TEST_F(KeyframeClicks, WithoutKeyframesAMoveLeavesTheTimeAlone)
{
    auto& fx = applyEffect();
    comp->item->currentTime = A_Time{5, 30};
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        KeyframeManager::get().onGotoNextKeyClick(*provider, effect);
        KeyframeManager::get().onGotoPrevKeyClick(*provider, effect);
    });
    // `compareTimes` returning 0 means the current time is unchanged.
    EXPECT_EQ(hostsim::compareTimes(comp->item->currentTime, A_Time{5, 30}), 0);
    EXPECT_EQ(provider->calls, (std::vector<std::string>{"useTracker", "useTracker"}));
}

TEST_F(KeyframeClicks, ToggleRemovesAKeyframeOrSetsOneWithWhatTheFrameShows)
{
    // Setting a key reads the keyframes, takes the frame's model matrix, sets the key, fixes the
    // pins and asks for the lens mode. A zoom lens then also stores the frame's focal length.
    std::vector<std::string> setting = {"keyframes()", "modelMat(7)", "setKeyframe(7)", "fixatePins(7)",
                                        "focaLengthEstimationMode()"};
    std::vector<std::string> zoomSetting = setting;
    zoomSetting.insert(zoomSetting.end(), {"focalLength(7)", "setZoomFocalLength(7)"});
    // Then the exports follow the frame's pose.
    for (std::vector<std::string>* calls : {&setting, &zoomSetting}) {
        calls->insert(calls->end(), {"hasGeo()", "modelMat(7)", "projectionMat(7)", "viewMat(7)"});
    }
    const struct {
        const char* name;
        std::vector<utils::Frame> keyframes;
        Mode mode;
        std::vector<std::string> trackerCalls;
    } cases[] = {
        {"on a keyframe", frames({3, 7}), Mode::ZOOM, {"keyframes()", "removeKeyframe(7)"}},
        {"elsewhere, camera lens", frames({3}), Mode::CAMERA, setting},
        {"elsewhere, fixed lens", frames({3}), Mode::STATIC, setting},
        {"elsewhere, zoom lens", frames({3}), Mode::ZOOM, zoomSetting},
    };
    auto& fx = applyEffect();
    // A pose with translation 4, 5, 6 differs from the identity that `keyedPose` is reset to, so a
    // match afterwards shows that the key took this pose.
    provider->tracker.pose = math::Mat4F::fromRowMajorArgs(1, 0, 0, 4, 0, 1, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider->calls.clear();
        provider->tracker.calls.clear();
        provider->tracker.keyframeList = c.keyframes;
        provider->tracker.mode = c.mode;
        // Reset for each case, so the checks after the loop see only the last, zoom, case.
        provider->tracker.keyedPose = math::Mat4F::IDENTITY;
        const KeyframeGroup group(c.keyframes, 7, provider);
        ASSERT_TRUE(group.toggle);
        inCommand(
            fx, [&](framework::effect::PFEffect& effect) { group.toggle->onClick(effect); }, 7);
        // All work on the tracker goes through a single `mutateTracker` call.
        EXPECT_EQ(provider->calls, std::vector<std::string>{"mutateTracker"}) << "one edit with the write-back";
        EXPECT_EQ(provider->tracker.calls, c.trackerCalls);
    }
    EXPECT_EQ(provider->tracker.keyedPose, provider->tracker.pose) << "the pose the frame showed";
    EXPECT_EQ(provider->tracker.keyedFocalLength, 1000.0f) << "the focal length the frame had";
}

TEST_F(KeyframeClicks, ACoreErrorInTheToggleIsTheCommandsError)
{
    auto& fx = applyEffect();
    // The model matrix read throws a core error. In the setting order that read comes before
    // `setKeyframe`.
    provider->tracker.modelMatFailure = [] { throw corvane::wn::UknownExcpetion("Error: no model matrix"); };
    // The event command is routed straight to the toggle.
    plugin->onEvent = [this](framework::effect::PFEffect& effect) {
        KeyframeManager::get().toggleKeyframe(*provider, effect);
    };
    PF_EventExtra extra = host.makeEventExtra({});
    // The command still returns no error code. The failure reaches the user through the return
    // message and the display-error flag.
    EXPECT_EQ(host.run(PF_Cmd_EVENT, &fx, nullptr, nullptr, &extra, layerTime(7)), PF_Err_NONE);
    plugin->onEvent = nullptr;
    EXPECT_EQ(host.lastReturnMessage(), "Error: no model matrix");
    EXPECT_NE(host.lastOutData().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    // The failing model matrix read stops the toggle before any key is set.
    EXPECT_EQ(std::count(provider->tracker.calls.begin(), provider->tracker.calls.end(), "setKeyframe(7)"), 0);
}

TEST_F(KeyframeClicks, OnTheCoreTheToggleAddsAndRemovesTheFramesKey)
{
    auto testProvider = std::make_shared<components_test::TestProvider>();
    // After each mutation the tracker's keyframes are written back to the hidden parameter.
    // `backsyncs` counts these write-backs.
    testProvider->backsync = [](framework::effect::PFEffect& effect, corvane::wn::MutableTracker& tracker) {
        KeyframeManager::get().setKeyframes(effect, tracker.keyframes());
    };
    plugin->provider = testProvider;
    auto& fx = applyEffect();
    const params::ParamId& keyframe = params::KeyframeParameters::get().keyframe;
    const auto toggle = [&] {
        inCommand(
            fx,
            [&](framework::effect::PFEffect& effect) { KeyframeManager::get().toggleKeyframe(*testProvider, effect); },
            7);
    };

    // The first toggle at frame 7 adds a key there, both in the tracker and on the stream.
    toggle();
    ASSERT_EQ(stream(fx, keyframe).keys.size(), 1u);
    EXPECT_EQ(hostsim::compareTimes(stream(fx, keyframe).keys[0].time, layerTime(7)), 0);
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        EXPECT_EQ(testProvider->useTracker(effect, [](corvane::wn::Tracker& t) { return t.keyframes(); }), frames({7}));
    });

    // The second toggle at the same frame removes that key. Each toggle caused one write-back.
    toggle();
    EXPECT_TRUE(stream(fx, keyframe).keys.empty());
    EXPECT_EQ(testProvider->backsyncs, 2);
}

} // namespace
