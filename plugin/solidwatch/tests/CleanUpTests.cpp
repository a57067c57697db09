// The four clean-up removals on the real core, checked in the host's streams: keyframes {10, 20, 30}
// with pins, a result and hidden export keys on every frame 0..40. Ranges go to the host in one
// operation each, single frames one key at a time; the group's enabled flags follow the track.
#include "StateFixture.h"
#include "support/StreamWrites.h"

#include "solidwatch/components/clean/CleanManager.h"
#include "solidwatch/components/clean/FastRemovingResultsStorage.h"
#include "solidwatch/state/SolidWatchManager.h"

#include "components/ResultsManager.h"
#include "components/camera/CameraSource.h"
#include "components/exports/ExportTrack.h"
#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace solidwatchtest;
using framework::effect::PFEffect;
using solidwatch::components::clean::CleanManager;

using Click = void (CleanManager::*)(PFEffect&) const;

// Collects every frame from `from` to `to` with both ends included, so span(0, 10) holds 11
// frames. A `from` past `to` gives an empty set.
std::set<A_long> span(A_long from, A_long to)
{
    std::set<A_long> frames;
    for (A_long frame = from; frame <= to; ++frame) {
        frames.insert(frame);
    }
    return frames;
}

// Returns the union of two frame sets. `a` is taken by value, so the caller's set is untouched,
// and shared frames count once: span(0, 10) + span(10, 12) holds 13 frames.
std::set<A_long> operator+(std::set<A_long> a, const std::set<A_long>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// Builds a track on the real core, runs one clean-up click, then reads back the host's streams and
// the restored tracker state.
class CleanUp : public StateFixture {
protected:
    void SetUp() override
    {
        StateFixture::SetUp();
        // Runs after the base set-up so the layer exists. 41 frames at a time scale of 30 put
        // frames 0..40 all inside the layer.
        layer->duration = {lastFrame + 1, 30};
    }

    // Keyframes with four pins each, a result on every frame 0..last and a key on both hidden streams
    // of the track export on every frame.
    void track(const std::vector<int>& keyframes, A_long last)
    {
        // The tracker edits and the result writes share one command, so both are in the host
        // before the export keys below are added.
        inCommand(*fx, [&](PFEffect& effect) {
            provider().mutateTracker(effect, [&](corvane::wn::MutableTracker& tracker) {
                for (const int frame : keyframes) {
                    tracker.setKeyframe(utils::Frame{frame}, inFront);
                    dynamic_cast<corvane::wn::MutableSolidWatch&>(tracker).centerModelMat(utils::Frame{frame});
                    // Pins are added only while the tracker has none, which is at the first
                    // keyframe; later keyframes reuse the same four pins. A failed addPin ends the
                    // lambda at once.
                    if (tracker.pinsCount() == 0) {
                        for (const math::Vec2F point : {math::Vec2F{320, 180}, math::Vec2F{335, 170},
                                                        math::Vec2F{305, 192}, math::Vec2F{328, 195}}) {
                            ASSERT_TRUE(tracker.addPin(utils::Frame{frame}, point)) << point.toString();
                        }
                    }
                    // Pin 0 moves to x = 320 + frame / 10, giving 321 at frame 10, 322 at 20 and
                    // 323 at 30, so a surviving keyframe's pin can be told from its neighbours'.
                    tracker.movePin(utils::Frame{frame}, 0, math::Vec2F{320.0f + static_cast<float>(frame) / 10, 180});
                }
            });
            ::components::ResultsManager::ModelMats models;
            // Every frame from 0 to `last` gets the same pose, so each frame has a result a
            // removal can take away.
            for (A_long frame = 0; frame <= last; ++frame) {
                models.insertOrAssign(utils::Frame{frame}, inFront);
            }
            ::components::ResultsManager::get().setModelMats(effect, models);
        });
        for (const params::ParamId& id : ::components::exports::ExportTrack::streamsToRemove()) {
            for (A_long frame = 0; frame <= last; ++frame) {
                // Each export key's value is its own frame number; only which frames hold a key is
                // checked later.
                key(*fx, id, frame, frame);
            }
        }
    }

    void click(Click onClick, A_long frame)
    {
        // Calls the given const handler on the CleanManager singleton inside a command at `frame`.
        // That frame is the current time the handler measures its range from.
        inCommand(*fx, [&](PFEffect& effect) { (CleanManager::get().*onClick)(effect); }, frame);
    }

    std::set<A_long> framesKeyed(const params::ParamId& id)
    {
        std::set<A_long> frames;
        // Only the frames of the keys matter here; their values are dropped.
        for (const auto& [frame, value] : keys(*fx, id)) {
            frames.insert(frame);
        }
        return frames;
    }
    // The position of pin 0 at a keyframe, which each keyframe holds apart.
    math::Vec2F pinAt(int frame)
    {
        math::Vec2F position;
        inCommand(*fx, [&](PFEffect& effect) {
            provider().useTracker(effect, [&](corvane::wn::Tracker& tracker) {
                // Reads pin 0 through the read-only tracker. The callback has to return a value,
                // and the 0 is ignored.
                position = dynamic_cast<corvane::wn::SolidWatch&>(tracker).pin(utils::Frame{frame}, 0).imgPos;
                return 0;
            });
        });
        return position;
    }
    // The parameter indices of the keyframes one removal selected, each index once, in order.
    std::vector<A_long> selectedParameters()
    {
        std::vector<A_long> indices;
        // Walks every collection push the host logged, in call order. Pushes with fewer than six
        // arguments are not keyframe selections.
        for (const hostsim::Call& call : host.log().calls("AEGP_CollectionPushBack")) {
            if (call.args.size() < 6) {
                continue; // not a keyframe
            }
            // The fifth argument holds the parameter index; std::stoi throws if it is not a
            // number.
            const A_long index = std::stoi(call.args.at(4));
            // Only consecutive repeats collapse: pushes for 5, 5, 7, 7 give {5, 7}, but 5, 7, 5
            // stays three entries.
            if (indices.empty() || indices.back() != index) {
                indices.push_back(index);
            }
        }
        return indices;
    }
    void useZoomLens()
    {
        inCommand(*fx, [&](PFEffect& effect) {
            // Switches the camera source to the custom one and commits estimation mode 2. The zoom
            // test treats this pair as the zoom lens.
            effect.paramArray()
                .get(params::SolidWatchParams::CameraManager::get().sourceBackend)
                .toArbitrary<std::shared_ptr<::components::camera::CameraSource>>()
                ->setPrimitiveDisposableValue(::components::camera::CameraSource::custom());
        });
        stream(*fx, params::SolidWatchParams::CameraManager::get().committedEstimationMode).value.one_d = 2;
    }

    // The clean-up group as a panel built at `frame` declares it.
    std::vector<const framework::TextButton*> group(framework::Toolbar& toolbar, A_long frame)
    {
        inCommand(*fx, [&](PFEffect& effect) {
            // The SolidWatch from useSolidWatch lives only for the temporary lifetime, so layout
            // has to finish inside it.
            utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
                CleanManager::get().layout(toolbar, effect,
                                           solidwatch::state::SolidWatchManager::useSolidWatch(effect, lifetime));
            });
        }, frame);
        std::vector<const framework::TextButton*> buttons;
        // The panel must hold a single group. Each child of that group must be a TextButton,
        // because the reference dynamic_cast throws std::bad_cast otherwise.
        EXPECT_EQ(toolbar.children.size(), 1u);
        for (const auto& child : dynamic_cast<framework::Group&>(*toolbar.children.at(0)).children) {
            buttons.push_back(&dynamic_cast<const framework::TextButton&>(*child));
        }
        return buttons;
    }
    std::vector<bool> flags(A_long frame)
    {
        // Uses a fresh toolbar on each call, so the single-group check in `group` still holds when
        // flags is called repeatedly.
        framework::Toolbar toolbar;
        std::vector<bool> enabled;
        for (const framework::TextButton* button : group(toolbar, frame)) {
            enabled.push_back(button->enabled);
        }
        return enabled;
    }

    // The last frame of the fixture's layer and of the default track.
    static constexpr A_long lastFrame = 40;
};

TEST_F(CleanUp, TheGroupsButtonsInPanelOrder)
{
    framework::Toolbar toolbar;
    // Built at frame 0 with no track; the labels, tooltips and ids do not depend on either.
    const std::vector<const framework::TextButton*> buttons = group(toolbar, 0);
    const auto& ids = params::SolidWatchParams::Toolbar::get();
    const struct {
        params::ParamId id;
        std::string label;
        std::string tooltip;
    } expected[] = {
        {ids.clearAll, "Clear all", "Remove all tracking data and keyframes"},
        {ids.clearBetweenKeyframes, "Clear between", "Remove tracking data between closest keyframes"},
        {ids.clearOnLeft, "\u2190 Clear", "Remove tracking data and keyframes before the current frame"},
        {ids.clearOnRight, "Clear \u2192", "Remove tracking data and keyframes after the current frame"},
    };
    ASSERT_EQ(buttons.size(), std::size(expected));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // std::tie compares id, label and tooltip together, so one message reports any mismatch
        // among the three.
        EXPECT_EQ(std::tie(buttons[i]->paramId, buttons[i]->text, buttons[i]->tooltip),
                  std::tie(expected[i].id, expected[i].label, expected[i].tooltip));
        // Every button must carry a click handler.
        EXPECT_TRUE(buttons[i]->onClick);
    }
}

// The flags a panel only shows: a click runs whatever they were.
TEST_F(CleanUp, EnabledFlagsFollowTheTrackedRange)
{
    // The flags come in the order clear all, clear between, clear on left, clear on right.
    EXPECT_EQ(flags(20), std::vector<bool>(4, false)) << "no results";
    inCommand(*fx, [&](PFEffect& effect) {
        ::components::ResultsManager::ModelMats models;
        // Results on frames 5..30 only, with no keyframes, so the flags depend on the results
        // alone.
        for (A_long frame = 5; frame <= 30; ++frame) {
            models.insertOrAssign(utils::Frame{frame}, inFront);
        }
        ::components::ResultsManager::get().setModelMats(effect, models);
    });
    // Left is off up to frame 5, the first result, because nothing lies before it. Right is off
    // from frame 30, the last result, onward. Frames 6 and 29 have results on both sides and
    // enable all four. Clear all and clear between stay on at every frame listed.
    const struct {
        A_long frame;
        std::vector<bool> flags;
    } cases[] = {
        {0, {true, true, false, true}},  {5, {true, true, false, true}},  {6, {true, true, true, true}},
        {29, {true, true, true, true}}, {30, {true, true, true, false}}, {40, {true, true, true, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flags(c.frame), c.flags) << "frame " << c.frame;
    }
}

TEST_F(CleanUp, EachRemovalTakesItsFramesAndKeepsTheRest)
{
    // Worked ranges for clear between: at 20, which is a keyframe, it removes keyframe 20 and
    // results 11..29, keeping 0..10 and 30..40. At 25 or 21 it keeps keyframe 20 and clears
    // 21..29. At 5, with no keyframe before, it clears 0..9. Left at 20 keeps 20..40, and right at
    // 20 keeps 0..20. The between cases expect two host operations; the others expect one.
    const struct {
        const char* name;
        Click onClick;
        A_long frame;
        std::vector<int> keyframes; // after
        std::set<A_long> results; // frames keeping their result and export keys
        int ranges; // host operations
    } cases[] = {
        {"between, on a keyframe", &CleanManager::onClearBetweenKeyframesClick, 20, {10, 30},
         span(0, 10) + span(30, 40), 2},
        {"between, off keyframes", &CleanManager::onClearBetweenKeyframesClick, 25, {10, 20, 30},
         span(0, 20) + span(30, 40), 2},
        {"between, no keyframe before", &CleanManager::onClearBetweenKeyframesClick, 5, {10, 20, 30}, span(10, 40), 2},
        {"between, right after a keyframe", &CleanManager::onClearBetweenKeyframesClick, 21, {10, 20, 30},
         span(0, 20) + span(30, 40), 2},
        {"left", &CleanManager::onClearOnLeftClick, 20, {20, 30}, span(20, 40), 1},
        {"right", &CleanManager::onClearOnRightClick, 20, {10, 20}, span(0, 20), 1},
        {"all", &CleanManager::onClearAllClick, 20, {}, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new track on each pass, because every case ends with clear all.
        track({10, 20, 30}, lastFrame);
        // Pin positions are taken before the click, so each surviving keyframe can be compared
        // with its own earlier data.
        const std::map<int, math::Vec2F> pins{{10, pinAt(10)}, {20, pinAt(20)}, {30, pinAt(30)}};
        // Cleared so the counts below cover only the click.
        host.log().clear();
        click(c.onClick, c.frame);
        // Each host operation is one script execution plus one command, so both counts equal
        // `ranges`.
        EXPECT_EQ(host.log().count("AEGP_ExecuteScript"), c.ranges);
        EXPECT_EQ(host.log().count("AEGP_DoCommand"), c.ranges);

        EXPECT_EQ(restored().keyframes, c.keyframes);
        // The four pins stay while any keyframe is left and go with the last one.
        EXPECT_EQ(restored().pins, c.keyframes.empty() ? 0u : 4u);
        for (const int kept : c.keyframes) {
            EXPECT_EQ(pinAt(kept).toString(), pins.at(kept).toString()) << "pin data at " << kept;
        }
        EXPECT_EQ(userKeyframes().size(), c.keyframes.size());
        // Two of the result streams and every hidden export stream must keep keys on exactly the
        // `results` frames.
        EXPECT_EQ(framesKeyed(params::ResultsParameters::get().rotationX), c.results);
        EXPECT_EQ(framesKeyed(params::ResultsParameters::get().positionZ), c.results);
        for (const params::ParamId& id : ::components::exports::ExportTrack::streamsToRemove()) {
            EXPECT_EQ(framesKeyed(id), c.results) << id.toString();
        }
        // Back to the starting point for the next case.
        click(&CleanManager::onClearAllClick, 0);
    }
}

TEST_F(CleanUp, ARangeIsOneHostOperationOverEveryParameterInOrder)
{
    const A_long last = 999;
    // Widens the layer to 1000 frames so that frames 0..999 exist for the keyframes at 0, 500 and
    // 999.
    layer->duration = {last + 1, 30};
    track({0, 500, 999}, last);
    host.log().clear();
    // The mark is taken after the clear, so streamWritesSince sees only the click's writes.
    const std::size_t mark = host.log().calls().size();
    // Clearing on the left at the last keyframe must leave results only at frame 999.
    click(&CleanManager::onClearOnLeftClick, 999);

    EXPECT_EQ(framesKeyed(params::ResultsParameters::get().rotationY), std::set<A_long>{999});
    EXPECT_EQ(host.log().count("AEGP_ExecuteScript"), 1);
    EXPECT_EQ(host.log().count("AEGP_DoCommand"), 1);
    std::vector<A_long> expected;
    // The selection must list the results streams first and then the export streams, each in its
    // own order.
    for (const params::ParamId& id : ::components::ResultsManager::streamsToRemove()) {
        expected.push_back(indexOf(id));
    }
    for (const params::ParamId& id : ::components::exports::ExportTrack::streamsToRemove()) {
        expected.push_back(indexOf(id));
    }
    EXPECT_EQ(selectedParameters(), expected);
    // The two keyframes before go one key at a time on those streams; nothing else is deleted there.
    int deleted = 0;
    for (const A_long index : streamWritesSince(host.log(), mark)) {
        // Counts each write whose index is one of the selected streams. 16 are expected: the
        // earlier keyframes 0 and 500, times eight.
        deleted += std::count(expected.begin(), expected.end(), index) > 0;
    }
    EXPECT_EQ(deleted, 2 * 8);
}

TEST_F(CleanUp, ClearAllTakesTheZoomKeysOnlyWithTheZoomLens)
{
    const params::ParamId& zoom = params::SolidWatchParams::CameraManager::FocalLength::get().zoom;
    // The camera's-lens pass runs first. useZoomLens is never undone, so the second pass keeps the
    // zoom lens.
    for (const bool zoomLens : {false, true}) {
        SCOPED_TRACE(zoomLens ? "zoom lens" : "camera's lens");
        if (zoomLens) {
            useZoomLens();
        }
        // The first pass ended with clear all, so each pass starts from a fresh track.
        track({10, 20}, lastFrame);
        for (A_long frame = 0; frame <= lastFrame; ++frame) {
            // Keys the zoom with values 35..75 on frames 0..40.
            key(*fx, zoom, frame, 35.0 + frame);
        }
        click(&CleanManager::onClearAllClick, 15);
        EXPECT_TRUE(framesKeyed(params::ResultsParameters::get().rotationX).empty());
        // Without the zoom lens all 41 zoom keys stay; with it, none do.
        EXPECT_EQ(framesKeyed(zoom).size(), zoomLens ? 0u : static_cast<std::size_t>(lastFrame + 1));
    }
}

// The host fails the range deletion after keyframe 20 was deleted one key at a time: the edit ends,
// "State" stays as it was, the failure reaches the command and what the host deleted stays deleted.
TEST_F(CleanUp, AFailureAfterTheStorageIsBuiltWritesNoState)
{
    track({10, 20, 30}, lastFrame);
    const std::string stateBefore = stateText();
    // ExecuteScript fails with A_Err_GENERIC from here until the injections are cleared.
    host.log().failOn("AEGP_ExecuteScript", A_Err_GENERIC);
    // The mark is taken before the click, so every write the event makes is counted.
    const std::size_t mark = host.log().calls().size();
    std::string message;
    // The handler records the message and rethrows, so the failure still reaches the host's
    // command.
    plugin->onEvent = [&](PFEffect& effect) {
        try {
            CleanManager::get().onClearBetweenKeyframesClick(effect);
        } catch (const std::exception& failure) {
            message = failure.what();
            throw;
        }
    };
    PF_EventExtra extra = host.makeEventExtra({});
    // Clicks at frame 20, a keyframe. Without the failure, clear between would take frames 11..29.
    host.run(PF_Cmd_EVENT, fx, nullptr, nullptr, &extra, layerTime(20));
    // Reset so later commands of the fixture do not run the click again.
    plugin->onEvent = nullptr;
    host.log().clearInjections();

    EXPECT_FALSE(message.empty());
    const std::vector<A_long> writes = streamWritesSince(host.log(), mark);
    // No write reached the "State" stream during the event.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), stateIndex()), 0);
    EXPECT_EQ(stateText(), stateBefore);
    EXPECT_EQ(restored().keyframes, (std::vector<int>{10, 20, 30}));
    // Only frame 20 lost its result, the one key deleted on its own before the range failed.
    EXPECT_EQ(framesKeyed(params::ResultsParameters::get().rotationX), span(0, 19) + span(21, 40));
}

} // namespace
