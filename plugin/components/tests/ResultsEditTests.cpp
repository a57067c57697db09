// The user's edits of a result and the results storage under a real core tracker.
#include "ComponentsHost.h"
#include "TestProviders.h"

#include "components/ResultsManager.h"
#include "components/inputs/PFResultsStorage.h"

#include "ae/aegp/Script.h"
#include "corvane/wn/Errors.h"
#include "log/SinkWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

using components::ResultsManager;
using components_test::ComponentsHost;

// Shorthand for the result parameter ids used by every test below.
const params::ResultsParameters& ids()
{
    return params::ResultsParameters::get();
}

class ResultEdits : public ComponentsHost {
protected:
    ResultEdits()
    {
        plugin->provider = provider;
        // Warnings of the results manager join the tracker's calls, so their order shows.
        logging::setSink(
            [this](logging::LogLevel level, std::string_view tag, std::string_view message, const std::exception_ptr&) {
                // Only warnings tagged with the results manager go into the tracker's call list,
                // interleaved with its other calls.
                if (level == logging::LogLevel::Warning && tag == "io.corvane.components.ResultsManager") {
                    provider->tracker.calls.push_back("warn: " + std::string(message));
                }
            });
    }
    // Puts the default writer back, since the constructor replaced the sink.
    ~ResultEdits() override { logging::setWriters({logging::defaultWriter()}); }

    std::shared_ptr<components_test::RecordingProvider> provider =
        std::make_shared<components_test::RecordingProvider>();
};

TEST_F(ResultEdits, AnEditAtAKeyframeReleasesItsPinsThenWarns)
{
    const struct {
        A_long frame;
        std::vector<std::string> trackerCalls;
    } cases[] = {
        {5,
         {"keyframes()", "springPinsBack(5)", "warn: Results were changed. Syncing with exported results.", "hasGeo()",
          "modelMat(5)", "projectionMat(5)", "viewMat(5)"}},
        {6,
         {"keyframes()", "warn: Results were changed. Syncing with exported results.", "hasGeo()", "modelMat(6)",
          "projectionMat(6)", "viewMat(6)"}},
    };
    auto& fx = applyEffect();
    provider->tracker.keyframeList = {utils::Frame{2}, utils::Frame{5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        // Both logs are cleared per case, so each list holds only this edit's calls.
        provider->calls.clear();
        provider->tracker.calls.clear();
        key(fx, ids().positionX, c.frame, 42.0);
        EXPECT_EQ(changeParam(fx, ids().positionX, c.frame), PF_Err_NONE);
        EXPECT_EQ(host.lastReturnMessage(), "");
        // Each edit goes through the no-backsync mutation exactly once.
        EXPECT_EQ(provider->calls, std::vector<std::string>{"mutateTrackerNoBacksync"});
        EXPECT_EQ(provider->tracker.calls, c.trackerCalls);
    }
    // After the last case left one provider call, a second result stream edited at frame 5 adds
    // another, making two.
    EXPECT_EQ(changeParam(fx, ids().rotationZ, 5), PF_Err_NONE);
    EXPECT_EQ(provider->calls.size(), 2u) << "every visible result reports its edits";
}

TEST_F(ResultEdits, AFailingTrackerEditKeepsTheUsersValueAndReportsTheError)
{
    auto& fx = applyEffect();
    // Every tracker mutation now throws, so the edit never reaches the tracker.
    provider->failure = [] { throw corvane::wn::UknownExcpetion("Error: the core refused"); };
    key(fx, ids().positionX, 5, 42.0);
    EXPECT_EQ(changeParam(fx, ids().positionX, 5), PF_Err_NONE);
    // The core's message is shown to the user, the display flag is set, and the key the user set
    // stays at 42.
    EXPECT_EQ(host.lastReturnMessage(), "Error: the core refused");
    EXPECT_NE(host.lastOutData().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    EXPECT_EQ(keys(fx, ids().positionX), (std::map<A_long, double>{{5, 42.0}}));
    EXPECT_TRUE(provider->tracker.calls.empty());
}

// Every call the core makes to the storage passes through; range removals are noted.
class NotingStorage final : public corvane::wn::ResultsStorage {
public:
    explicit NotingStorage(std::shared_ptr<corvane::wn::ResultsStorage> target) : target_(std::move(target)) {}

    // Each range removal as a (from, to) pair of frame numbers, in call order.
    std::vector<std::pair<int, int>> removedRanges;

    std::vector<utils::Frame> trackframes() override { return target_->trackframes(); }
    bool hasTrackframes() override { return target_->hasTrackframes(); }
    corvane::wn::TrackframesRange trackframesRange() override { return target_->trackframesRange(); }
    void setDefaultModelMat(const math::Mat4F& m) override { target_->setDefaultModelMat(m); }
    math::Mat4F getDefaultModelMat() override { return target_->getDefaultModelMat(); }
    void setModelMatAt(utils::Frame f, const math::Mat4F& m) override { target_->setModelMatAt(f, m); }
    math::Mat4F modelMatAt(utils::Frame f) override { return target_->modelMatAt(f); }
    corvane::wn::FocalLengthEstimationMode focalLengthMode() override { return target_->focalLengthMode(); }
    void setCameraFocalLengthMode() override { target_->setCameraFocalLengthMode(); }
    void setStaticFocalLengthMode(corvane::wn::PixelFocalLength v) override { target_->setStaticFocalLengthMode(v); }
    void setZoomFocalLengthMode(corvane::wn::PixelFocalLength v) override { target_->setZoomFocalLengthMode(v); }
    void setDefaultZoomFocalLength(corvane::wn::PixelFocalLength v) override { target_->setDefaultZoomFocalLength(v); }
    corvane::wn::PixelFocalLength getDefaultZoomFocalLength() override { return target_->getDefaultZoomFocalLength(); }
    void setZoomFocalLengthAt(utils::Frame f, corvane::wn::PixelFocalLength v) override
    {
        target_->setZoomFocalLengthAt(f, v);
    }
    corvane::wn::PixelFocalLength zoomFocalLengthAt(utils::Frame f) override { return target_->zoomFocalLengthAt(f); }
    void setStaticFocalLength(corvane::wn::PixelFocalLength v) override { target_->setStaticFocalLength(v); }
    corvane::wn::PixelFocalLength staticFocalLength() override { return target_->staticFocalLength(); }
    void removeTrackData(utils::Frame f) override { target_->removeTrackData(f); }
    void removeTrackData(utils::Frame from, utils::Frame to) override
    {
        // Noted before forwarding, so the range is recorded even if the target throws.
        removedRanges.emplace_back(from.frame, to.frame);
        target_->removeTrackData(from, to);
    }

private:
    std::shared_ptr<corvane::wn::ResultsStorage> target_;
};

class CoreOverStorage : public ComponentsHost {
protected:
    CoreOverStorage() { plugin->provider = provider; }

    // Rx(0.2) · Ry(-0.3) · Rz(0.1), T(0.1, -0.2, 6): the model in front of the camera.
    static math::Mat4F pose()
    {
        // Rotation (0.2, -0.3, 0.1) with translation (0.1, -0.2, 6).
        return math::fromRotationAndTranslation(math::Vec3F(0.2f, -0.3f, 0.1f), math::Vec3F(0.1f, -0.2f, 6.0f));
    }

    std::shared_ptr<components_test::TestProvider> provider = std::make_shared<components_test::TestProvider>();
};

TEST_F(CoreOverStorage, AKeyframeSetByTheCoreBecomesHostKeysAndReadsBack)
{
    // A frame lasts 1001/30000 time units here, which the key-time check below relies on.
    auto& fx = applyEffect({1001, 30000}, {2, 1});
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        // Sets a keyframe at frame 12 through the tracker; the mutation backsyncs once into host
        // keys.
        provider->mutateTracker(
            effect, [](corvane::wn::MutableTracker& tracker) { tracker.setKeyframe(utils::Frame{12}, pose()); });
    });
    EXPECT_EQ(provider->backsyncs, 1);
    // The expected host values are the pose converted to Euler angles and translation, then to
    // host space.
    const math::RotationAndTranslation host = math::toAESpace(math::toEulerAndTranslation(pose()));
    const struct {
        params::ParamId id;
        float value;
    } expected[] = {{ids().rotationX, host.rot.x()}, {ids().rotationY, host.rot.y()}, {ids().rotationZ, host.rot.z()},
                    {ids().positionX, host.tr.x()},  {ids().positionY, host.tr.y()},  {ids().positionZ, host.tr.z()}};
    for (const auto& e : expected) {
        const auto& k = stream(fx, e.id).keys;
        ASSERT_EQ(k.size(), 1u) << e.id.toString();
        // Frame 12 is expected at time 12·1001 over 30000.
        EXPECT_EQ(hostsim::compareTimes(k[0].time, A_Time{12 * 1001, 30000}), 0) << e.id.toString();
        // Compared exactly: the stored double must be the float value widened, with no further
        // rounding.
        EXPECT_EQ(k[0].value.one_d, static_cast<double>(e.value)) << e.id.toString();
    }
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        const math::Mat4F read = provider->useTracker(
            effect, [](corvane::wn::Tracker& tracker) { return tracker.modelMat(utils::Frame{12}); });
        for (std::size_t i = 0; i < 16; ++i) {
            // Reading the model matrix back must match the pose within 1e-6 per entry.
            EXPECT_NEAR(read.a[i], pose().a[i], 1e-6) << i;
        }
    });
}

TEST_F(CoreOverStorage, RemovingTheTrackBackwardsReachesTheStorageAsAnOpenRange)
{
    auto& fx = applyEffect();
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        // Results keyed at frames 5 and 12 give the backward removal one key on each side of frame
        // 10.
        ResultsManager::ModelMats mats;
        mats.insertOrAssign(utils::Frame{5}, pose());
        mats.insertOrAssign(utils::Frame{12}, pose());
        ResultsManager::get().setModelMats(effect, mats);
        // The noting storage wraps the host-backed storage and is used while provider->storage
        // points at it; it is reset afterwards.
        auto noting = std::make_shared<NotingStorage>(std::make_shared<components::inputs::PFResultsStorage>(effect));
        provider->storage = noting;
        utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
            provider->build(effect, lifetime).removeTrack(utils::Frame{10}, corvane::wn::Direction::BACKWARD);
        });
        provider->storage = nullptr;
        // Removing backward from frame 10 reaches the storage as one range from INT_MIN to 9,
        // leaving frame 10 and later alone.
        EXPECT_EQ(noting->removedRanges, (std::vector<std::pair<int, int>>{{INT_MIN, 9}}));
    });
    // Every removable stream keeps only its key at frame 12.
    for (const params::ParamId& id : ResultsManager::streamsToRemove()) {
        const auto k = keys(fx, id);
        ASSERT_EQ(k.size(), 1u) << id.toString();
        EXPECT_EQ(k.begin()->first, 12) << id.toString();
    }
}

TEST_F(CoreOverStorage, WritesInsideAnUndoGroupAreUndoneTogether)
{
    auto& fx = applyEffect();
    // A key set before the undo group, which reverting must leave as it was.
    key(fx, ids().positionX, 1, 7.0);
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        // Both frames are written inside one undo group named "Track". positionX ends with two
        // keys because frame 1 is overwritten and frame 2 is added.
        ae::aegp::undo(effect.suites(), "Track", [&] {
            ResultsManager::ModelMats mats;
            mats.insertOrAssign(utils::Frame{1}, pose());
            mats.insertOrAssign(utils::Frame{2}, pose());
            ResultsManager::get().setModelMats(effect, mats);
        });
    });
    EXPECT_EQ(keys(fx, ids().positionX).size(), 2u);
    // One revert undoes both writes: positionX has its original 7.0 at frame 1 again, and the
    // rotation and position streams that were empty before become empty again.
    ASSERT_TRUE(host.revertLastUndoGroup());
    EXPECT_EQ(keys(fx, ids().positionX), (std::map<A_long, double>{{1, 7.0}}));
    for (const params::ParamId& id : {ids().rotationX, ids().positionZ}) {
        EXPECT_TRUE(stream(fx, id).keys.empty()) << id.toString();
    }
}

} // namespace
