// The user keyframes as keyframe times of the hidden "Keyframe" parameter, over the simulated host.
#include "ComponentsHost.h"
#include "TestProviders.h"

#include "components/KeyframeManager.h"

#include "ae/HostErrors.h"
#include "ae/aegp/Script.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using components::KeyframeManager;

// Shorthand for the id of the hidden "Keyframe" parameter.
const params::ParamId& keyframeId()
{
    return params::KeyframeParameters::get().keyframe;
}

// The layer starts 1 s into its composition, so layer and composition times differ.
constexpr A_Time frameDuration{1001, 30000};
// One second, so a layer frame and its composition frame differ by about 30 frames at 1001/30000 s
// per frame.
constexpr A_Time layerStart{1, 1};

// The recording provider is installed and the layout holds only the keyframe controls.
class Keyframes : public components_test::ComponentsHost {
protected:
    Keyframes()
    {
        plugin->provider = std::make_shared<components_test::RecordingProvider>();
        plugin->layout = [](framework::EcwContainer& root) { KeyframeManager::get().layout(root); };
    }

    // Keys on the "Keyframe" stream at these frames, which may lie between two frames (10.5), added as
    // the host adds any key; then the call log starts afresh.
    void seed(hostsim::EffectInstance& fx, const std::vector<double>& frames)
    {
        // Keys are added inside a command through one keyframer batch, the same way the host adds
        // keys.
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            effect.paramArray().get(keyframeId()).toStream()->withKeyframer([&](auto& batch) {
                for (const double frame : frames) {
                    // Times are built in half frames. Frame 10.5 is 21 halves, giving 21 × 1001 /
                    // 60000 s of layer time.
                    const auto halves = static_cast<A_long>(frame * 2);
                    batch.addKeyframe(
                        ae::LayerTime(effect.layer(), A_Time{halves * frameDuration.value, 2 * frameDuration.scale}));
                }
            });
        });
        // The log is cleared, so `keyframeEvents` sees only the calls made by the code under test.
        host.log().clear();
    }

    // The frames of the stream's keys in index order (10.5 for a key halfway through frame 10).
    std::vector<double> keyedFrames(hostsim::EffectInstance& fx)
    {
        std::vector<double> frames;
        for (const hostsim::Keyframe& key : stream(fx, keyframeId()).keys) {
            // This inverts the time built in `seed`. A key at 21021/60000 s gives 1,261,260,000 /
            // 60,060,000 = 21 halves, which is 10.5. The math is done in 64 bits because these
            // products leave the 32-bit range for larger frames.
            const std::int64_t scaled = std::int64_t{key.time.value} * 2 * frameDuration.scale;
            const std::int64_t step = std::int64_t{key.time.scale} * frameDuration.value;
            EXPECT_EQ(scaled % step, 0) << "a key off the half-frame grid";
            frames.push_back(static_cast<double>(scaled / step) / 2);
        }
        return frames;
    }

    // What the host saw of the keyframes, in order: "delete <index>", "select", "start", "add <frame>"
    // (a layer time in time mode 0 at the start of that frame), "end <commit flag>", and any read or
    // write of a value.
    std::vector<std::string> keyframeEvents()
    {
        // Any value read or write shows up by name, so a test also fails if the code touches key
        // values.
        static const std::set<std::string> valueCalls = {"AEGP_SetAddKeyframe", "AEGP_SetKeyframeValue",
                                                         "AEGP_GetNewKeyframeValue", "AEGP_GetNewStreamValue",
                                                         "AEGP_SetStreamValue"};
        std::vector<std::string> events;
        for (const hostsim::Call& call : host.log().calls()) {
            if (call.name == "AEGP_DeleteKeyframe") {
                // Argument 1 is the index of the deleted key.
                events.push_back("delete " + call.args.at(1));
            } else if (call.name == "AEGP_SetSelection") {
                events.push_back("select");
            } else if (call.name == "AEGP_StartAddKeyframes") {
                events.push_back("start");
            } else if (call.name == "AEGP_AddKeyframes") {
                // Arguments 1 and 2 are the time mode and the time, turned into a frame number by
                // `frameAt`.
                events.push_back("add " + frameAt(call.args.at(1), call.args.at(2)));
            } else if (call.name == "AEGP_EndAddKeyframes") {
                // Argument 0 is the commit flag.
                events.push_back("end " + call.args.at(0));
            } else if (valueCalls.count(call.name)) {
                events.push_back(call.name);
            }
        }
        return events;
    }

    // Of the selection: whether it is exactly the instance.
    bool selectionIs(hostsim::EffectInstance& fx)
    {
        // Finds the instance's position among the layer's effects. `at` throws if the instance is
        // not there.
        const auto& effects = layer->effects;
        A_long index = 0;
        while (effects.at(index).get() != &fx) {
            ++index;
        }
        // True only for a selection of exactly one item, and that item is the effect at this
        // index.
        return comp->selection.size() == 1 && comp->selection[0].type == AEGP_CollectionItemType_EFFECT &&
            comp->selection[0].u.effect.index == index;
    }

private:
    // Searches frames -100 to 100 for one whose start time text equals `time`. Frame 9 is
    // "9009/30000". Anything else comes back as raw text, so a failure shows it.
    static std::string frameAt(const std::string& mode, const std::string& time)
    {
        for (A_long frame = -100; frame <= 100; ++frame) {
            const std::string start =
                std::to_string(frame * frameDuration.value) + "/" + std::to_string(frameDuration.scale);
            if (mode == "0" && time == start) {
                return std::to_string(frame);
            }
        }
        return "mode " + mode + " at " + time;
    }
};

TEST_F(Keyframes, TheParameterIsAHiddenDisabledTimeVaryingBoolean)
{
    auto& fx = applyEffect();
    const A_long index = indexOf(keyframeId());
    const hostsim::ParamDefinition& param = type->params.at(index);
    // The stored value is arbitrary data, yet its handler flattens it as the text "false"
    // including the terminating NUL, which makes 6 bytes.
    EXPECT_EQ(param.def.param_type, PF_Param_ARBITRARY_DATA);
    EXPECT_EQ(param.name, "Keyframe");
    EXPECT_EQ(param.def.uu.id, keyframeId().hashCode()) << "the disk id";
    EXPECT_EQ(param.def.ui_flags, 0x28) << "no Effect Controls row, disabled";
    // Neither flag is set, so the parameter can vary over time and is not supervised.
    EXPECT_EQ(param.def.flags & (PF_ParamFlag_CANNOT_TIME_VARY | PF_ParamFlag_SUPERVISE), 0);
    PF_ArbitraryH value = host.arbNew(fx, index);
    EXPECT_EQ(host.arbFlatten(fx, index, value), std::string("false", 6)) << "the boolean handler's text";
    host.arbDispose(fx, index, value);
}

TEST_F(Keyframes, TheStreamIsBroughtToTheWantedFrames)
{
    // Take the last case: keys at 2, 5, 5.5 and 8 have indices 0 to 3. Deleting indices 3, 2 and
    // then 0 removes frames 8, the second key on 5, and 2, leaving 5. Going from the highest index
    // down keeps the lower indices unchanged.
    const struct {
        const char* name;
        std::vector<double> existing;
        std::vector<utils::Frame> wanted;
        std::vector<std::string> events;
        std::vector<double> after;
    } cases[] = {
        {"one deleted by index, one added",
         {3, 7},
         {{7}, {9}},
         {"delete 0", "select", "start", "add 9", "end 1"},
         {7, 9}},
        {"nothing to change", {3, 7}, {{7}, {3}}, {"select"}, {3, 7}},
        {"a repeated frame counts once", {}, {{5}, {5}, {9}}, {"select", "start", "add 5", "add 9", "end 1"}, {5, 9}},
        {"added in the order of first occurrence",
         {7},
         {{9}, {3}, {7}, {3}},
         {"select", "start", "add 9", "add 3", "end 1"},
         {3, 7, 9}},
        {"a key between frames counts as the earlier one", {10.5}, {{10}}, {"select"}, {10.5}},
        {"of two keys on an unwanted frame only the higher index goes",
         {4, 4.5, 6},
         {{6}},
         {"delete 1", "select"},
         {4, 6}},
        {"none wanted: one deletion per frame, highest index first",
         {2, 5, 5.5, 8},
         {},
         {"delete 3", "delete 2", "delete 0", "select"},
         {5}},
    };
    // The timing is set once. Each case applies and later removes its own effect instance.
    applyEffect(frameDuration, layerStart);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fx = host.applyEffect(*layer, *type);
        seed(fx, c.existing);
        // The selection is cleared first, so `selectionIs` proves that `setKeyframes` selected the
        // effect.
        comp->selection.clear();
        inCommand(fx,
                  [&](framework::effect::PFEffect& effect) { KeyframeManager::get().setKeyframes(effect, c.wanted); });
        EXPECT_EQ(keyframeEvents(), c.events);
        EXPECT_EQ(keyedFrames(fx), c.after);
        EXPECT_TRUE(selectionIs(fx));
        host.removeEffect(fx);
    }
}

TEST_F(Keyframes, AHostFailureWhileAddingCommitsTheKeysAddedBeforeItAndIsRaised)
{
    auto& fx = applyEffect(frameDuration, layerStart);
    seed(fx, {2});
    // The expected events show the add of frame 6 logged and failing. Only frame 4 is kept, yet
    // the batch still ends with commit flag 1.
    host.log().failOn("AEGP_AddKeyframes", A_Err_PARAMETER, 2);
    EXPECT_THROW(inCommand(fx,
                           [&](framework::effect::PFEffect& effect) {
                               KeyframeManager::get().setKeyframes(effect, {{4}, {6}, {8}});
                           }),
                 ae::AfterEffectsAEGPException);
    EXPECT_EQ(keyframeEvents(), (std::vector<std::string>{"delete 0", "select", "start", "add 4", "add 6", "end 1"}));
    EXPECT_EQ(keyedFrames(fx), std::vector<double>{4});
}

TEST_F(Keyframes, RevertingTheUndoGroupGivesBackTheEarlierKeys)
{
    auto& fx = applyEffect(frameDuration, layerStart);
    seed(fx, {3, 7});
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        // The whole change runs in one undo group, so reverting that group brings back keys 3 and
        // 7.
        ae::aegp::undo(effect.suites(), "Keys", [&] { KeyframeManager::get().setKeyframes(effect, {{9}}); });
    });
    ASSERT_EQ(keyedFrames(fx), std::vector<double>{9});
    ASSERT_TRUE(host.revertLastUndoGroup());
    EXPECT_EQ(keyedFrames(fx), (std::vector<double>{3, 7}));
}

} // namespace
