// The hidden reset slider and the feedback button on a small effect that holds the results, the
// camera, the export track's hidden streams, "State", the user keyframes and the two controls.
#include <ComponentsHost.h>
#include <TestProviders.h>

#include "solidwatch/components/tools/Feedback.h"
#include "solidwatch/components/tools/ResetDetector.h"
#include "solidwatch/state/SolidWatchManager.h"

#include "appkit/AppKit.h"
#include "buildinfo/BuildInfo.h"
#include "components/KeyframeManager.h"
#include "framework/AegpGlobals.h"
#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using Ids = params::SolidWatchParams;

// The six result streams: rotation and position on X, Y and Z.
std::vector<params::ParamId> resultIds()
{
    const auto& r = params::ResultsParameters::get();
    return {r.rotationX, r.rotationY, r.rotationZ, r.positionX, r.positionY, r.positionZ};
}
// The X and Y streams of the export track's hidden 2D position.
std::vector<params::ParamId> hiddenExportIds()
{
    const auto& hidden = params::ExportParameters::Track::Hidden2D::get();
    return {hidden.positionX, hidden.positionY};
}

// Lays out only the reset slider, the state manager's streams, the keyframe manager and the
// feedback button, over a TestProvider.
class ResetAndFeedback : public components_test::ComponentsHost {
protected:
    ResetAndFeedback()
    {
        plugin->provider = std::make_shared<components_test::TestProvider>();
        plugin->layout = [](framework::EcwContainer& root) {
            framework::slider(root, Ids::get().resetDetector, &solidwatch::components::ResetDetector::layout);
            solidwatch::state::SolidWatchManager::layout(root);
            components::KeyframeManager::get().layout(root);
            framework::button(root, Ids::get().feedback, &solidwatch::components::Feedback::layout);
        };
    }
    void SetUp() override { fx = &applyEffect(); }
    // appkit is reset before the host is torn down, so any URLs opened in one test are not seen by
    // the next.
    void TearDown() override
    {
        appkit::reset();
        ComponentsHost::TearDown();
    }

    // Keys at frames far before, inside and far after the layer's span on every stream of `ids`.
    void keyEverywhere(const std::vector<params::ParamId>& ids)
    {
        for (const params::ParamId& id : ids) {
            for (const A_long frame : {-5000, 0, 10, 90000}) {
                // Value frame + 0.5 gives each key a distinct value. There are four keys per
                // stream, some far outside the layer's span.
                key(*fx, id, frame, frame + 0.5);
            }
        }
    }
    std::size_t keysOn(const std::vector<params::ParamId>& ids)
    {
        std::size_t count = 0;
        for (const params::ParamId& id : ids) {
            count += keys(*fx, id).size();
        }
        return count;
    }

    hostsim::EffectInstance* fx = nullptr;
};

// The zoom stream, the user keyframes and the "State" handle stand for everything a reset must
// leave alone.
TEST_F(ResetAndFeedback, AResetRemovesEveryResultAndExportKeyAndNothingElse)
{
    keyEverywhere(resultIds());
    keyEverywhere(hiddenExportIds());
    keyEverywhere({camera_test::focal().zoom});
    inCommand(*fx, [](framework::effect::PFEffect& effect) {
        components::KeyframeManager::get().setKeyframes(effect, {utils::Frame{0}, utils::Frame{10}});
    });
    // The handle is captured so the reset can be shown to leave "State" as the same value.
    const PF_ArbitraryH state = stream(*fx, Ids::get().state).value.arbH;

    // Changing the slider triggers the reset; the value passed is 3 here and 0 in the other tests.
    ASSERT_EQ(changeParam(*fx, Ids::get().resetDetector, 3), PF_Err_NONE) << host.lastReturnMessage();
    EXPECT_EQ(host.lastReturnMessage(), "");
    EXPECT_EQ(keysOn(resultIds()), 0u);
    EXPECT_EQ(keysOn(hiddenExportIds()), 0u);
    // All four zoom keys survive, one per frame used by keyEverywhere.
    EXPECT_EQ(keysOn({camera_test::focal().zoom}), 4u);
    EXPECT_EQ(stream(*fx, params::KeyframeParameters::get().keyframe).keys.size(), 2u);
    EXPECT_EQ(stream(*fx, Ids::get().state).value.arbH, state);
}

TEST_F(ResetAndFeedback, AResetWithoutResultsDoesNothingAndSucceeds)
{
    // The log is cleared after setup so that only the reset's own calls are counted.
    host.log().clear();
    ASSERT_EQ(changeParam(*fx, Ids::get().resetDetector, 0), PF_Err_NONE) << host.lastReturnMessage();
    EXPECT_EQ(host.lastReturnMessage(), "");
    EXPECT_TRUE(streamCalls({"AEGP_DeleteKeyframe"}).empty());
}

TEST_F(ResetAndFeedback, AHostFailureInTheExportRemovalKeepsTheResultsRemoved)
{
    for (const params::ParamId& id : resultIds()) {
        key(*fx, id, 4, 1.0);
    }
    key(*fx, hiddenExportIds()[0], 4, 1.0);
    // The six result keys go first; the seventh deletion is the export's.
    host.log().failOn("AEGP_DeleteKeyframe", A_Err_GENERIC, 7);

    // The return code is not checked here; the failure shows up in the return message.
    changeParam(*fx, Ids::get().resetDetector, 0);
    EXPECT_NE(host.lastReturnMessage(), "") << "the failure is reported";
    EXPECT_EQ(keysOn(resultIds()), 0u);
    EXPECT_EQ(keysOn(hiddenExportIds()), 1u);
}

TEST_F(ResetAndFeedback, FeedbackOpensTheFormForThisSystemAndBothVersions)
{
    // AE version 17.0.1 is set, and the plugin's release version is pinned by the assertions
    // below, because both go into the URL.
    framework::setAeVersion(framework::AEVersion{17, 0, 1, false});
    const buildinfo::PluginVersion& plugin = buildinfo::PluginVersion::release();
    ASSERT_EQ(plugin.major, 2023);
    ASSERT_EQ(plugin.minor, 3);
    ASSERT_EQ(plugin.patch, 0);
    host.log().clear();

    ASSERT_EQ(changeParam(*fx, Ids::get().feedback, 0), PF_Err_NONE) << host.lastReturnMessage();
    namespace texts = uiStrings::UIStrings::SolidWatch::Feedback;
    // Exactly one URL is opened, built from the running OS family, the AE version and the plugin
    // version.
    EXPECT_EQ(appkit::openedURLs(), std::vector<std::string>{texts::url(texts::runningOsFamily(), 17, 0, 1, 2023, 3, 0)});
    EXPECT_TRUE(streamCalls({"AEGP_SetStreamValue", "AEGP_InsertKeyframe", "AEGP_DeleteKeyframe"}).empty())
        << "the project is not touched";
}

} // namespace
