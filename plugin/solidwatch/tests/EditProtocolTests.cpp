// The edit protocol on the real core: what each operation reads and writes in the host project, and
// that the core tracker it builds is gone afterwards.
#include "StateFixture.h"
#include "support/CoreGeometry.h"
#include "support/StreamWrites.h"

#include <RecordingTracker.h>

#include "solidwatch/state/SolidWatchManager.h"

#include "components/Proxies.h"
#include "components/inputs/ImageInput.h"
#include "components/inputs/Mask2DInputs.h"
#include "components/inputs/PFResultsStorage.h"
#include "corvane/wn/PoseMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <string>

namespace solidwatchtest {
namespace {

using corvane::wn::MutableTracker;
using corvane::wn::SolidWatchImpl;

// A type of its own, so the catch below takes only the change's throw and no other failure.
struct ChangeFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Counts what edits write to the host's mirrored streams and checks that each core tracker an edit
// builds is deleted.
class EditProtocol : public StateFixture {
protected:
    void keyframeAtScale(MutableTracker& tracker, int frame, float scale)
    {
        // The scale is set before the keyframe is placed at `frame` with the inFront pose.
        tracker.setScale(utils::Scale{scale});
        tracker.setKeyframe(utils::Frame{frame}, inFront);
    }

    // Host writes to the streams of "State" and "Keyframe" since call `mark` of the log; the results
    // the core stores through its results storage are the change's own.
    std::size_t writesSince(std::size_t mark)
    {
        // Holds the indices of "State" and of the keyframe parameter. Writes to any other stream,
        // results included, are not counted.
        const std::set<A_long> mirrored{stateIndex(), indexOf(params::KeyframeParameters::get().keyframe)};
        const std::vector<A_long> written = solidwatchtest::streamWritesSince(host.log(), mark);
        // Counts every write, so two writes to "State" count twice.
        return static_cast<std::size_t>(
            std::count_if(written.begin(), written.end(), [&](A_long index) { return mirrored.count(index) > 0; }));
    }
};

TEST_F(EditProtocol, AChangeWritesTheStateTheUserKeyframesAndTheScale)
{
    const std::size_t mark = host.log().calls().size();
    wn_SolidWatch* handle = nullptr;
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        provider().mutateTracker(effect, [&](MutableTracker& tracker) {
            // The core handle is taken while the tracker lives, so liveTracker can later check
            // that it was deleted.
            handle = dynamic_cast<SolidWatchImpl&>(tracker).handle().resource();
            keyframeAtScale(tracker, 5, 1.5f);
        });
    });
    // The tracker built for the change is deleted once the command ends.
    EXPECT_FALSE(liveTracker(handle));
    // The counter the other tests expect to stay at zero sees these writes.
    EXPECT_GE(writesSince(mark), 2u);
    EXPECT_EQ(userKeyframes().size(), 1u);
    EXPECT_EQ(userKeyframes().count(5), 1u);
    // Scale 1.5 shows on the host stream as 150.0, a factor of 100.
    EXPECT_DOUBLE_EQ(scaleValue(), 150.0);
    const Restored state = restored();
    EXPECT_EQ(state.keyframes, std::vector<int>{5});
    EXPECT_FLOAT_EQ(state.scale, 1.5f);

    // The stored text is exactly what the tracker wrote: restoring and writing again gives it back.
    const std::string text = stateText();
    EXPECT_FALSE(text.empty());
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        // An empty change restores the tracker from the text and writes it back unchanged.
        provider().mutateTracker(effect, [](MutableTracker&) {});
    });
    EXPECT_EQ(stateText(), text);
}

TEST_F(EditProtocol, AChangeThatThrowsWritesNothingAndTheCoreTrackerIsDeleted)
{
    // A committed change comes first; the failing change must leave its state as it is.
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        provider().mutateTracker(effect, [&](MutableTracker& tracker) { keyframeAtScale(tracker, 5, 1.5f); });
    });
    const std::string text = stateText();
    const auto keyframes = userKeyframes();
    const std::size_t mark = host.log().calls().size();

    wn_SolidWatch* handle = nullptr;
    const ChangeFailure* seen = nullptr;
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        try {
            provider().mutateTracker(effect, [&](MutableTracker& tracker) {
                handle = dynamic_cast<SolidWatchImpl&>(tracker).handle().resource();
                keyframeAtScale(tracker, 9, 3.0f);
                // Throws after the keyframe and scale have changed, so the core tracker holds
                // unsaved edits.
                throw ChangeFailure("the change failed");
            });
        } catch (const ChangeFailure& failure) {
            // Only whether this is set is checked after the command; it is not dereferenced there.
            seen = &failure;
            EXPECT_STREQ(failure.what(), "the change failed");
        }
    });
    EXPECT_NE(seen, nullptr) << "the change's own exception did not arrive";
    EXPECT_FALSE(liveTracker(handle));
    EXPECT_EQ(writesSince(mark), 0u);
    // Everything is still the committed keyframe 5 at scale 1.5, not the failed keyframe 9 at 3.0.
    EXPECT_EQ(stateText(), text);
    EXPECT_EQ(userKeyframes(), keyframes);
    EXPECT_DOUBLE_EQ(scaleValue(), 150.0);
}

TEST_F(EditProtocol, WithoutBacksyncOnlyTheCommandsStateValueChanges)
{
    const std::size_t mark = host.log().calls().size();
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        // The same edit as the first test, but without backsync.
        provider().mutateTrackerNoBacksync(effect, [&](MutableTracker& tracker) { keyframeAtScale(tracker, 5, 1.5f); });
    });
    EXPECT_EQ(writesSince(mark), 0u);
    // No user keyframe and the default 100 on the scale stream, yet restoring still shows keyframe
    // 5 at 1.5.
    EXPECT_TRUE(userKeyframes().empty());
    EXPECT_DOUBLE_EQ(scaleValue(), 100.0);
    // The host took the command's value as changed.
    const Restored state = restored();
    EXPECT_EQ(state.keyframes, std::vector<int>{5});
    EXPECT_FLOAT_EQ(state.scale, 1.5f);
}

TEST_F(EditProtocol, ReadingWritesNothingAndAForeignTextGivesTheInitialTracker)
{
    // Stores text that is not a tracker state.
    setStateText("not a tracker state");
    const std::size_t mark = host.log().calls().size();
    const Restored state = restored();
    EXPECT_TRUE(state.keyframes.empty());
    EXPECT_EQ(state.pins, 0u);
    // The initial tracker has scale 1.0, no keyframes and no pins.
    EXPECT_FLOAT_EQ(state.scale, 1.0f);
    EXPECT_EQ(writesSince(mark), 0u);
    // Reading leaves the foreign text as it is and does not replace it with the initial state.
    EXPECT_EQ(stateText(), "not a tracker state");
}

TEST_F(EditProtocol, ATrackerForReadingLivesAsLongAsTheCallersLifetime)
{
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        provider().mutateTracker(effect, [&](MutableTracker& tracker) { keyframeAtScale(tracker, 3, 1.0f); });
    });
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        // The caller's lifetime decides when the tracker from useSolidWatch goes. Terminating it
        // deletes the core tracker while the command is still running.
        utils::LifetimeDefinition caller;
        SolidWatchImpl& tracker = solidwatch::state::SolidWatchManager::useSolidWatch(effect, caller.lifetime());
        wn_SolidWatch* handle = tracker.handle().resource();
        EXPECT_EQ(tracker.keyframes(), std::vector<utils::Frame>{utils::Frame{3}});
        EXPECT_TRUE(liveTracker(handle));
        caller.terminate();
        EXPECT_FALSE(liveTracker(handle));
    });
}

// A camera of its own for the container's spans.
class SpanCamera final : public corvane::wn::TrackerCameraInput {
public:
    // A fixed 640 x 360 image with an identity view, independent of the effect's own camera.
    utils::Dimensions imageSize() override { return {640, 360}; }
    math::Mat4F projection(utils::Frame) override { return math::projectMat(1.0f, 640, 360, 1.0f); }
    math::Mat4F view(utils::Frame) override { return math::Mat4F::IDENTITY; }
};

MutableTracker& bind(::components::TrackerContainer& container, const utils::Lifetime& span,
                     framework::effect::PFEffect& effect)
{
    // Binds the container for one span, with fresh inputs from the effect and a new SpanCamera;
    // each span needs its own bind.
    return container.get(span, GeoManager::get().getGeoInput(effect), std::make_shared<SpanCamera>(),
                         std::make_shared<::components::inputs::ImageInput>(effect),
                         std::make_shared<::components::inputs::PFMask2DInput>(effect),
                         std::make_shared<::components::inputs::PFResultsStorage>(effect));
}

TEST_F(EditProtocol, AContainerKeepsItsTrackerAcrossSpansAndRefusesInputCallsBetweenThem)
{
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        // Puts a keyframe at 0 first, so the container starts from a state that has one.
        provider().mutateTracker(effect, [&](MutableTracker& tracker) { keyframeAtScale(tracker, 0, 1.0f); });
    });
    std::shared_ptr<::components::TrackerContainer> container;
    MutableTracker* tracker = nullptr;
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        // The container outlives both commands and keeps a single tracker.
        container = provider().getSelfContainedTracker(effect);
        utils::withTemporaryLifetime([&](const utils::Lifetime& span) {
            tracker = &bind(*container, span, effect);
            EXPECT_TRUE(tracker->hasGeo());
            EXPECT_TRUE(tracker->addPin(utils::Frame{0}, math::Vec2F(320, 180)));
        });
    });
    // Between spans: a call answered from an input fails with the stub's failure.
    try {
        // Called outside any span, so the geometry input is the invalid stub.
        tracker->hasGeo();
        // Reached only if hasGeo returned instead of throwing.
        ADD_FAILURE() << "the geometry stub was not called";
    } catch (const ::components::CantCallMethodFromInvalidStub& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  std::string("Can't call  method from class ") + ::components::InvalidGeoInput::className);
    }
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        utils::withTemporaryLifetime([&](const utils::Lifetime& span) {
            MutableTracker& again = bind(*container, span, effect);
            // The second span gets the same tracker object, still holding the first span's pin,
            // with geometry back through the new inputs.
            EXPECT_EQ(&again, tracker);
            EXPECT_EQ(again.pinsCount(), 1u);
            EXPECT_TRUE(again.hasGeo());
        });
    });
    wn_SolidWatch* handle = dynamic_cast<SolidWatchImpl&>(*tracker).handle().resource();
    // Terminating the container deletes its core tracker.
    container->terminate();
    EXPECT_FALSE(liveTracker(handle));
}

TEST_F(EditProtocol, AForcedContainerTrackerBecomesTheStateWithItsKeyframesButNotItsScale)
{
    std::shared_ptr<::components::TrackerContainer> container;
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        container = provider().getSelfContainedTracker(effect);
        utils::withTemporaryLifetime([&](const utils::Lifetime& span) {
            MutableTracker& tracker = bind(*container, span, effect);
            keyframeAtScale(tracker, 4, 2.0f);
            EXPECT_TRUE(tracker.addPin(utils::Frame{4}, math::Vec2F(320, 180)));
            // Forcing inside the span writes the container's tracker as the state.
            provider().setTrackerForced(effect, tracker);
        });
    });
    container->terminate();
    EXPECT_EQ(userKeyframes().size(), 1u);
    EXPECT_EQ(userKeyframes().count(4), 1u);
    // The state takes keyframe 4 and the pin, but the scale stream stays at the default 100
    // despite scale 2.0.
    EXPECT_DOUBLE_EQ(scaleValue(), 100.0);
    const Restored state = restored();
    EXPECT_EQ(state.keyframes, std::vector<int>{4});
    EXPECT_EQ(state.pins, 1u);
}

TEST_F(EditProtocol, ForcingATrackerOfAnotherKindFailsBeforeAnythingIsWritten)
{
    const std::string text = stateText();
    const std::size_t mark = host.log().calls().size();
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        components_test::RecordingTracker other;
        // A tracker of another kind makes the forcing call fail with std::bad_cast.
        EXPECT_THROW(provider().setTrackerForced(effect, other), std::bad_cast);
    });
    EXPECT_EQ(writesSince(mark), 0u);
    EXPECT_EQ(stateText(), text);
}

TEST_F(EditProtocol, RendersOnTwoThreadsOnlyRead)
{
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        provider().mutateTracker(effect, [&](MutableTracker& tracker) { keyframeAtScale(tracker, 2, 1.0f); });
    });
    std::atomic<int> reads{0};
    // Runs on the render threads and counts each render that reads a state with one keyframe. It
    // is atomic because both threads increment it.
    plugin->overlay = [&reads](const utils::Lifetime& scratch, framework::effect::PFEffect& effect) -> PF_EffectWorld* {
        if (solidwatch::state::SolidWatchManager::useSolidWatch(effect, scratch).keyframes().size() == 1) {
            ++reads;
        }
        return nullptr;
    };
    const std::size_t mark = host.log().calls().size();
    auto first = host.startSmartRender(*fx);
    auto second = host.startSmartRender(*fx);
    // Both renders are under way when the main thread reads the state.
    first.waitUntilRendering();
    second.waitUntilRendering();
    const Restored state = restored(); // a command on the main thread meanwhile
    first.wait();
    second.wait();
    plugin->overlay = nullptr;
    // Each render read the state once, and nothing was written.
    EXPECT_EQ(reads.load(), 2);
    EXPECT_EQ(state.keyframes, std::vector<int>{2});
    EXPECT_EQ(writesSince(mark), 0u);
}

} // namespace
} // namespace solidwatchtest
