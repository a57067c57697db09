// The custom camera's lens changes: Fixed and Zoom, the question before the zoom animation is erased,
// a new fixed focal length carried into the stored tracker, and focal-length estimation while tracking.
#include "CameraHost.h"
#include "ComponentsHost.h"
#include "TestProviders.h"

#include "framework/utils/ScriptDialogs.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using camera_test::CameraHost;
using camera_test::cameraIds;
using camera_test::CameraManager;
using camera_test::CameraSource;
using camera_test::focal;
using camera_test::manager;
using components_test::RecordingProvider;
using EstimationMode = CameraManager::EstimationMode;

// The statement the host's script engine is scripted to answer; each answer string holds the
// dialog's button, then its "don't show" box, as in "1 false".
const std::string askStatement = "askWindow(uiStrings);";

// The camera topic over a recording tracker; the effect uses its custom camera with the Fixed lens.
class LensChanges : public CameraHost {
protected:
    // Routes the plugin's provider to the recording provider so every call the camera code makes
    // is logged in provider->calls and provider->tracker.calls.
    LensChanges() { plugin->provider = provider; }

    // A new instance on the fixture's layer.
    hostsim::EffectInstance& customEffect(EstimationMode committed)
    {
        // The effect type is made once per fixture, on first use, so several instances in one test
        // share it.
        if (!type) {
            makeEffect();
        }
        auto& fx = host.applyEffect(*layer, *type);
        setSource(fx, CameraSource::custom());
        // Committed mode and Lens row start equal, so no change is pending until pickLens sets the
        // row to something else.
        setCommittedLens(fx, committed);
        setLens(fx, committed);
        return fx;
    }

    void setLens(hostsim::EffectInstance& fx, EstimationMode mode)
    {
        // The mode is stored as a double; the tests read Fixed back as 1 and Zoom as 2.
        stream(fx, cameraIds().estimateCamera).value.one_d = static_cast<double>(mode);
    }
    double lens(hostsim::EffectInstance& fx) { return stream(fx, cameraIds().estimateCamera).value.one_d; }
    double committed(hostsim::EffectInstance& fx)
    {
        return stream(fx, cameraIds().committedEstimationMode).value.one_d;
    }

    // The user picks the mode in the Lens row at the layer frame; the command must succeed.
    void pickLens(hostsim::EffectInstance& fx, EstimationMode mode, A_long frame = 0)
    {
        setLens(fx, mode);
        // ASSERT_ in a helper returns only from the helper, so a failed pick still lets the test
        // body go on and report its own expectations.
        ASSERT_EQ(changeParam(fx, cameraIds().estimateCamera, frame), PF_Err_NONE);
        ASSERT_EQ(host.lastReturnMessage(), "");
    }

    // Empty means no flag is stored for the instance, as after a question that failed.
    std::optional<bool> dontShowFlModeChange(hostsim::EffectInstance& fx)
    {
        std::optional<bool> flag;
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            flag = manager().exportWarnings(effect).dontShowFlModeChange();
        });
        return flag;
    }

    std::shared_ptr<RecordingProvider> provider = std::make_shared<RecordingProvider>();
};

// Each tracker keyframe gets a Zoom key holding the fixed value, and the existing key at 20 stays.
// With keyframes 0, 12 and 30 and a fixed 40 mm, keys land at 0, 12 and 30 at 40, beside 20 at 55.
// With no keyframe, only 20 remains. The pick at frame 5 adds no key of its own there.
TEST_F(LensChanges, ZoomKeysTheFixedFocalLengthAtEveryUserKeyframeWithoutAsking)
{
    const struct {
        const char* name;
        std::vector<utils::Frame> keyframes;
        std::map<A_long, double> zoomKeys;
    } cases[] = {
        {"keyframes 0, 12 and 30",
         {utils::Frame{0}, utils::Frame{12}, utils::Frame{30}},
         {{0, 40.0}, {12, 40.0}, {20, 55.0}, {30, 40.0}}},
        {"no keyframe", {}, {{20, 55.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fx = customEffect(EstimationMode::FIXED);
        stream(fx, focal().fixed).value.one_d = 40.0;
        key(fx, focal().zoom, 20, 55.0);
        provider->tracker.keyframeList = c.keyframes;
        // The provider lives as long as the fixture, so the logs are cleared after setup to
        // compare only the calls the pick makes.
        provider->calls.clear();
        provider->tracker.calls.clear();

        pickLens(fx, EstimationMode::ZOOM, 5);
        EXPECT_EQ(keys(fx, focal().zoom), c.zoomKeys);
        EXPECT_EQ(committed(fx), 2) << "Zoom";
        EXPECT_EQ(lens(fx), 2);
        EXPECT_TRUE(host.scripts().scripts().empty()) << "no question";
        EXPECT_EQ(provider->calls, std::vector<std::string>{"useTracker"}) << "the tracker is only read";
        EXPECT_EQ(provider->tracker.calls, std::vector<std::string>{"keyframes()"});
    }
}

// In the answers, button 1 switches and erases, while 2 and 0 keep Zoom. The stored flag never
// skips the question: the last case still asks, and its "false" box overwrites the earlier true.
TEST_F(LensChanges, FixedErasesTheZoomAnimationOnlyWhenTheUserAgrees)
{
    const struct {
        const char* answer; // the dialog's button and box
        bool alreadySpared; // "don't show" stored true by an earlier answer
        bool switched;
        bool dontShow;
    } cases[] = {
        {"1 false", false, true, false},  {"1 true", false, true, true},  {"2 true", false, false, true},
        {"0 false", false, false, false}, {"1 false", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.alreadySpared ? ", asked before" : ""));
        auto& fx = customEffect(EstimationMode::ZOOM);
        stream(fx, focal().fixed).value.one_d = 35.0;
        key(fx, focal().zoom, 0, 50.0);
        key(fx, focal().zoom, 20, 54.6);
        if (c.alreadySpared) {
            inCommand(fx, [](framework::effect::PFEffect& effect) {
                manager().exportWarnings(effect).dontShowFlModeChange(true);
            });
        }
        // Scripts pile up over the loop's cases, so the count is compared against its value before
        // this pick.
        const std::size_t scriptsBefore = host.scripts().scripts().size();
        host.scripts().answer(askStatement, c.answer);

        pickLens(fx, EstimationMode::FIXED, 10);
        EXPECT_EQ(host.scripts().scripts().size(), scriptsBefore + 1) << "asked every time";
        if (c.switched) {
            // The zoom keys are 50 at 0 and 54.6 at 20, so at frame 10 the interpolated zoom is
            // (50 + 54.6) / 2 = 52.3.
            EXPECT_NEAR(stream(fx, focal().fixed).value.one_d, 52.3, 1e-9) << "the zoom at frame 10";
            EXPECT_TRUE(stream(fx, focal().zoom).keys.empty());
            EXPECT_EQ(committed(fx), 1) << "Fixed";
            EXPECT_EQ(lens(fx), 1);
        } else {
            EXPECT_EQ(stream(fx, focal().fixed).value.one_d, 35.0);
            EXPECT_EQ(keys(fx, focal().zoom), (std::map<A_long, double>{{0, 50.0}, {20, 54.6}}));
            EXPECT_EQ(committed(fx), 2) << "Zoom";
            // A refused switch also puts the Lens row back to the committed Zoom, not only the
            // committed mode.
            EXPECT_EQ(lens(fx), 2) << "the Lens row is back at Zoom";
        }
        EXPECT_EQ(dontShowFlModeChange(fx), c.dontShow);
        EXPECT_TRUE(provider->calls.empty()) << "a lens change edits no tracker";
    }
}

TEST_F(LensChanges, TheQuestionNamesTheErasedAnimation)
{
    auto& fx = customEffect(EstimationMode::ZOOM);
    // Button 2 keeps Zoom; only the text of the asked script is checked.
    host.scripts().answer(askStatement, "2 false");
    pickLens(fx, EstimationMode::FIXED);
    const std::string& script = host.scripts().scripts().back();
    const std::string fields[] = {
        "windowTitle: " + utils::makeJSLiteral("SolidWatch Camera Settings Warning"),
        "question: " + utils::makeJSLiteral("Switching to the Fixed Lens mode will erase animation of the Zoom Lens!"),
        "dontShow: " + utils::makeJSLiteral("Don't show again."),
        "ok: " + utils::makeJSLiteral("Switch and erase animation"),
        "cancel: " + utils::makeJSLiteral("Cancel"),
    };
    for (const std::string& field : fields) {
        // Each field must appear as a JS literal in the asked script.
        EXPECT_NE(script.find(field), std::string::npos) << field;
    }
}

TEST_F(LensChanges, AFailingQuestionEndsTheCommandBeforeAnythingChanges)
{
    auto& fx = customEffect(EstimationMode::ZOOM);
    key(fx, focal().zoom, 0, 50.0);
    // The script answers with an error rather than buttons.
    host.scripts().answer(askStatement, hostsim::ScriptEngine::Answer{"", "Error: no dialogs"});
    // pickLens would assert an empty message, so the row is set and changed by hand here.
    setLens(fx, EstimationMode::FIXED);
    // The command itself still returns no error; the failure shows only in the return message.
    EXPECT_EQ(changeParam(fx, cameraIds().estimateCamera, 0), PF_Err_NONE);
    EXPECT_NE(host.lastReturnMessage(), "");
    // Nothing was applied: Zoom stays committed, its key survives, and no "don't show" flag is
    // stored.
    EXPECT_EQ(committed(fx), 2);
    EXPECT_EQ(stream(fx, focal().zoom).keys.size(), 1u);
    EXPECT_EQ(dontShowFlModeChange(fx), std::nullopt);
}

TEST_F(LensChanges, WithAnotherSourceTheLensRowsEditNothing)
{
    makeEffect();
    const hostsim::Layer& camera = host.project().addCamera(*comp, "Camera");
    // One source is the active camera and one a camera layer of the comp; neither is the custom
    // camera.
    for (const auto& source : {CameraSource::active(), cameraSourceOf(camera)}) {
        SCOPED_TRACE(source->toString());
        auto& fx = host.applyEffect(*layer, *type);
        setSource(fx, source);
        setCommittedLens(fx, EstimationMode::ZOOM);
        key(fx, focal().zoom, 3, 50.0);
        provider->tracker.keyframeList = {utils::Frame{0}};

        pickLens(fx, EstimationMode::FIXED);
        pickLens(fx, EstimationMode::ZOOM);
        // Also the track-focal-length box and a fixed focal length change, all of which must leave
        // the Zoom key, the committed mode and the tracker untouched.
        stream(fx, cameraIds().trackFocalLength).value.one_d = 1;
        ASSERT_EQ(changeParam(fx, cameraIds().trackFocalLength, 0), PF_Err_NONE);
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            manager().tryOnFixedFocalLengthChanged(effect, *provider);
        });
        EXPECT_EQ(keys(fx, focal().zoom), (std::map<A_long, double>{{3, 50.0}}));
        EXPECT_EQ(committed(fx), 2);
        EXPECT_TRUE(host.scripts().scripts().empty());
        EXPECT_TRUE(provider->calls.empty());
    }
}

// The box reaches the tracker only for the custom source with Zoom committed. A Zoom only picked
// in the row does not count. One provider call means one tracker edit.
TEST_F(LensChanges, TrackFocalLengthIsPassedOnOnlyWithTheZoomLensCommitted)
{
    const struct {
        const char* name;
        std::shared_ptr<CameraSource> source;
        EstimationMode committed;
        EstimationMode lensRow;
        bool box;
        std::vector<std::string> trackerCalls; // empty: no edit
    } cases[] = {
        {"Zoom, on",
         CameraSource::custom(),
         EstimationMode::ZOOM,
         EstimationMode::ZOOM,
         true,
         {"setTrackWithFocalLength(1)"}},
        {"Zoom, off",
         CameraSource::custom(),
         EstimationMode::ZOOM,
         EstimationMode::ZOOM,
         false,
         {"setTrackWithFocalLength(0)"}},
        {"Zoom picked, Fixed committed", CameraSource::custom(), EstimationMode::FIXED, EstimationMode::ZOOM, true, {}},
        {"Fixed", CameraSource::custom(), EstimationMode::FIXED, EstimationMode::FIXED, true, {}},
        {"the active camera", CameraSource::active(), EstimationMode::ZOOM, EstimationMode::ZOOM, true, {}},
    };
    makeEffect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fx = host.applyEffect(*layer, *type);
        setSource(fx, c.source);
        setCommittedLens(fx, c.committed);
        setLens(fx, c.lensRow);
        stream(fx, cameraIds().trackFocalLength).value.one_d = c.box ? 1 : 0;
        provider->calls.clear();
        provider->tracker.calls.clear();
        ASSERT_EQ(changeParam(fx, cameraIds().trackFocalLength, 0), PF_Err_NONE);
        ASSERT_EQ(host.lastReturnMessage(), "");
        EXPECT_EQ(provider->calls.size(), c.trackerCalls.empty() ? 0u : 1u);
        EXPECT_EQ(provider->tracker.calls, c.trackerCalls);
    }
}

class FixedFocalLength : public LensChanges {
protected:
    // The fixed row's change at the layer frame, after the last UI update saw `previous` millimetres
    // (none: a new run of the host).
    void change(hostsim::EffectInstance& fx, std::optional<float> previous, double millimetres, A_long frame)
    {
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            if (previous) {
                manager().cameraManagementProperties(effect).prevFocalLength(*previous);
            }
        });
        stream(fx, focal().fixed).value.one_d = millimetres;
        inCommand(
            fx, [&](framework::effect::PFEffect& effect) { manager().tryOnFixedFocalLengthChanged(effect, *provider); },
            frame);
    }
};

// The pixel focal length scales with millimetres over film width. 50 over 36 gives 2666.6667, and
// 35 over 36 gives 1866.6666 (the same 50:35 ratio). 50 over 24 gives 1.5 times 2666.6667, which
// is 4000.
TEST_F(FixedFocalLength, MovesTheTrackerToTheNewPixelFocalLengthAndSpringsEveryKeyframesPins)
{
    const struct {
        const char* name;
        std::optional<float> previous;
        double millimetres;
        double film;
        std::string recalculation;
        std::string staticFocalLength;
    } cases[] = {
        {"35 to 50 mm", 35.0f, 50.0, 36.0, "recalculateModelForNewFocalLength(1866.6666, 2666.6667, 1, 7)",
         "setStaticFocalLength(2666.6667)"},
        {"a new run: from 50 mm", std::nullopt, 35.0, 36.0,
         "recalculateModelForNewFocalLength(2666.6667, 1866.6666, 1, 7)", "setStaticFocalLength(1866.6666)"},
        {"another film, the same millimetres", 50.0f, 50.0, 24.0,
         "recalculateModelForNewFocalLength(4000.0, 4000.0, 1, 7)", "setStaticFocalLength(4000.0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fx = customEffect(EstimationMode::FIXED);
        stream(fx, cameraIds().horizontalFilmSize.enabled).value.one_d = c.film;
        // Keyframes are sprung in the tracker's own order, 12 then 3, not sorted.
        provider->tracker.keyframeList = {utils::Frame{12}, utils::Frame{3}};
        provider->calls.clear();
        provider->tracker.calls.clear();
        // 7 is the layer frame, passed on as the last recalculation argument.
        change(fx, c.previous, c.millimetres, 7);
        EXPECT_EQ(provider->calls, std::vector<std::string>{"mutateTracker"});
        EXPECT_EQ(provider->tracker.calls,
                  (std::vector<std::string>{c.recalculation, c.staticFocalLength, "keyframes()", "springPinsBack(12)",
                                            "springPinsBack(3)", "hasGeo()", "hasTrackframes()", "hasGeo()"}))
            << "the linked exports follow last, once: the track's streams over the tracked range, then the points'";
    }
}

TEST_F(FixedFocalLength, TheZoomLensEditsNothingAndATrackerFailurePropagates)
{
    auto& fx = customEffect(EstimationMode::ZOOM);
    // Only the committed mode counts, so a Fixed merely picked edits nothing.
    setLens(fx, EstimationMode::FIXED); // picked, not committed
    change(fx, 35.0f, 50.0, 0);
    EXPECT_TRUE(provider->calls.empty());

    setCommittedLens(fx, EstimationMode::FIXED);
    // The provider's failure is raised inside the change and must reach the caller unchanged.
    provider->failure = [] { throw utils::IllegalStateException("the state can't be read"); };
    EXPECT_THROW(change(fx, 35.0f, 50.0, 0), utils::IllegalStateException);
}

// The same change over a real core tracker and the effect's own results.
class FixedFocalLengthInTheCore : public components_test::ComponentsHost {
protected:
    // Here the provider is the test provider over a real core tracker, not a recorder.
    FixedFocalLengthInTheCore() { plugin->provider = provider; }

    std::shared_ptr<components_test::TestProvider> provider = std::make_shared<components_test::TestProvider>();
};

TEST_F(FixedFocalLengthInTheCore, TheTrackerTakesTheNewFocalLengthAndMovesTheModelAway)
{
    auto& fx = applyEffect();
    setSource(fx, CameraSource::custom());
    setCommittedLens(fx, EstimationMode::FIXED);
    const math::Mat4F pose =
        math::fromRotationAndTranslation(math::Vec3F(0.2f, -0.3f, 0.1f), math::Vec3F(0.1f, -0.2f, 6.0f));
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        // A single keyframe at 5 with a pose 6 units off, recorded while the fixed lens was 35 mm.
        manager().cameraManagementProperties(effect).prevFocalLength(35.0f);
        provider->mutateTracker(
            effect, [&](corvane::wn::MutableTracker& tracker) { tracker.setKeyframe(utils::Frame{5}, pose); });
    });
    stream(fx, focal().fixed).value.one_d = 50.0;
    inCommand(
        fx, [&](framework::effect::PFEffect& effect) { manager().tryOnFixedFocalLengthChanged(effect, *provider); }, 5);

    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        provider->useTracker(effect, [&](corvane::wn::Tracker& tracker) {
            // 50 mm converts to the same 2666.6667 px as in the recording tests.
            EXPECT_FLOAT_EQ(tracker.focalLength(utils::Frame{5}).value, 2666.6667f) << "through the fixed row in mm";
            // A longer lens shows the model as large from farther away: its distance grows with the
            // focal length.
            const float distance = tracker.modelMat(utils::Frame{5}).a[14];
            // The same matrix element is compared in the pose and the result. The expected ratio
            // is 50/35, about 1.43, within 0.05.
            EXPECT_NEAR(distance / pose.a[14], 50.0f / 35.0f, 0.05f);
            return 0;
        });
    });
}

} // namespace
