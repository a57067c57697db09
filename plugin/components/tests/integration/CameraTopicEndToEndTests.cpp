// The camera topic as a user works through it on the test effect: a camera layer picked, then the
// custom camera seeded from it, its lens switched to Zoom and keyed, the camera exported, and the
// project saved and reopened in a new run of the host with every value of the topic intact.
#include "CameraHost.h"
#include "TestProviders.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using camera_test::CameraHost;
using camera_test::cameraIds;
using camera_test::CameraSource;
using camera_test::focal;
using camera_test::manager;
using camera_test::pose;

// Source popup items: Custom, separator, Active Camera, separator, then the camera layers.
constexpr double customItem = 1;
constexpr double firstCameraItem = 5;
// Host film of 36 mm: 36 × 72 ÷ 25.4 pixels, in single precision.
constexpr double film36mm = 102.04724884033203;

class CameraTopicEndToEnd : public CameraHost {
protected:
    CameraTopicEndToEnd() { plugin->provider = std::make_shared<components_test::RecordingProvider>(); }

    // The user sets a row and the host tells the effect, then updates the controls.
    void userSets(hostsim::EffectInstance& fx, const params::ParamId& id, double value, A_long frame = 0)
    {
        stream(fx, id).value.one_d = value;
        ASSERT_EQ(changeParam(fx, id, frame), PF_Err_NONE);
        ASSERT_EQ(host.lastReturnMessage(), "");
        updateUI(fx, frame);
    }
    void updateUI(hostsim::EffectInstance& fx, A_long frame = 0)
    {
        ASSERT_EQ(host.run(PF_Cmd_UPDATE_PARAMS_UI, &fx, nullptr, nullptr, nullptr, layerTime(frame)), PF_Err_NONE);
        ASSERT_EQ(host.lastReturnMessage(), "");
    }
    double shownSlider(hostsim::EffectInstance& fx, const params::ParamId& id)
    {
        return fx.paramUi.at(indexOf(id)).u.fs_d.value;
    }
    hostsim::Layer* layerNamed(const std::string& name)
    {
        for (const auto& candidate : comp->layers) {
            if (candidate->name == name) {
                return candidate.get();
            }
        }
        return nullptr;
    }
};

TEST_F(CameraTopicEndToEnd, AUserSetsUpExportsAndReopensTheCustomCamera)
{
    auto& fx = applyEffect();
    hostsim::Layer& camera = host.project().addCamera(*comp, "Shot Camera", 1600);
    camera.filmSize = film36mm;
    camera.streams[AEGP_LayerStream_POSITION].value.three_d = {100, -50, -2000};
    camera.streams[AEGP_LayerStream_ROTATE_Y].value.one_d = 10;
    updateUI(fx);

    // A camera layer: its lens and pose in the greyed twins, the custom rows hidden.
    userSets(fx, cameraIds().source, firstCameraItem);
    EXPECT_EQ(storedSource(fx)->asCamera()->layerID.id, camera.id);
    EXPECT_EQ(shownSlider(fx, focal().disabled), 30);
    EXPECT_EQ(shownSlider(fx, cameraIds().horizontalFilmSize.disabled), 36);
    EXPECT_NEAR(shownSlider(fx, pose().positionX.disabled), 100, 1e-3);
    EXPECT_NEAR(shownSlider(fx, pose().positionZ.disabled), -2000, 1e-2);
    EXPECT_NEAR(fx.paramUi.at(indexOf(pose().rotationY.disabled)).u.ad.value / 65536.0, 10, 1e-3);
    EXPECT_FALSE(stream(fx, focal().disabled).hidden);
    EXPECT_TRUE(stream(fx, pose().positionX.enabled).hidden);

    // Custom: seeded from that camera; the editable rows show, the twins hide.
    userSets(fx, cameraIds().source, customItem);
    EXPECT_EQ(storedSource(fx), CameraSource::custom());
    EXPECT_NEAR(stream(fx, pose().positionX.enabled).value.one_d, 100, 1e-3);
    EXPECT_NEAR(stream(fx, pose().rotationY.enabled).value.one_d, 10, 1e-3);
    EXPECT_NEAR(stream(fx, focal().fixed).value.one_d, 30, 1e-4);
    EXPECT_TRUE(stream(fx, focal().disabled).hidden);
    EXPECT_TRUE(stream(fx, pose().positionX.disabled).hidden);
    EXPECT_FALSE(stream(fx, pose().positionX.enabled).hidden);
    EXPECT_FALSE(stream(fx, focal().fixed).hidden);

    // The Zoom lens, keyed by the user.
    userSets(fx, cameraIds().estimateCamera, 2);
    EXPECT_EQ(stream(fx, cameraIds().committedEstimationMode).value.one_d, 2);
    EXPECT_FALSE(stream(fx, focal().zoom).hidden);
    EXPECT_FALSE(stream(fx, cameraIds().trackFocalLength).hidden);
    EXPECT_TRUE(stream(fx, focal().fixed).hidden);
    key(fx, focal().zoom, 0, 30);
    key(fx, focal().zoom, 10, 45);

    // The export, and the consistency warning the user asked not to see again.
    ASSERT_EQ(changeParam(fx, cameraIds().exportCustomCamera, 0), PF_Err_NONE);
    ASSERT_EQ(host.lastReturnMessage(), "");
    hostsim::Layer* exported = layerNamed("Exported Camera SW 1");
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(exported->streams.at(AEGP_LayerStream_ZOOM).keys.size(), 2u);
    inCommand(fx, [](framework::effect::PFEffect& effect) {
        manager().exportWarnings(effect).dontShowInternalDoesntMatchActive(true);
    });

    reopenInNewRun("CameraTopicReopened.ChildRun");
}

class CameraTopicReopened : public CameraTopicEndToEnd {};

// Runs only as the child of the test above.
TEST_F(CameraTopicReopened, ChildRun)
{
    if (!openSavedProject()) {
        GTEST_SKIP() << "runs in the child process of the end-to-end test";
    }
    layer = layerNamed("Clip");
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layerNamed("Exported Camera SW 1"), nullptr);
    auto& fx = *layer->effects.at(0);
    EXPECT_EQ(storedSource(fx), CameraSource::custom());
    EXPECT_EQ(stream(fx, cameraIds().estimateCamera).value.one_d, 2);
    EXPECT_EQ(stream(fx, cameraIds().committedEstimationMode).value.one_d, 2);
    EXPECT_EQ(keys(fx, focal().zoom), (std::map<A_long, double>{{0, 30}, {10, 45}}));
    EXPECT_NEAR(stream(fx, pose().positionX.enabled).value.one_d, 100, 1e-3);
    EXPECT_NEAR(stream(fx, focal().fixed).value.one_d, 30, 1e-4);
    inCommand(fx, [](framework::effect::PFEffect& effect) {
        EXPECT_EQ(manager().exportWarnings(effect).dontShowInternalDoesntMatchActive(), true);
        EXPECT_TRUE(manager().useCustom(effect));
        EXPECT_TRUE(manager().isZoom(effect));
    });
    updateUI(fx);
    EXPECT_FALSE(stream(fx, focal().zoom).hidden);
    EXPECT_TRUE(stream(fx, focal().disabled).hidden);
}

} // namespace
