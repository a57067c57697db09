// The camera source as the user picks it: the Source popup's items and selection, the camera input and
// camera layer each stored source gives, and the switch to another source, which seeds the custom
// camera from the previous one.
#include "CameraHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using camera_test::CameraHost;
using camera_test::cameraIds;
using camera_test::CameraManager;
using camera_test::CameraSource;
using camera_test::focal;
using camera_test::manager;
using camera_test::poseRows;
using components::camera::ActiveCameraInput;
using components::camera::CustomCameraInput;
using components::camera::LayerCameraInput;
using corvane::wn::TrackerCameraInput;

// Every element within `relative` of the largest magnitude in its column (at least 1).
void expectSameCamera(const math::Mat4F& actual, const math::Mat4F& expected, double relative, const std::string& what)
{
    for (std::size_t column = 0; column < 4; ++column) {
        double scale = 1.0;
        for (std::size_t row = 0; row < 4; ++row) {
            scale = std::max(scale, std::abs(static_cast<double>(expected.a[4 * column + row])));
        }
        for (std::size_t row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual.a[4 * column + row], expected.a[4 * column + row], relative * scale)
                << what << ", row " << row << ", column " << column;
        }
    }
}

class SourceSelection : public CameraHost {
protected:
    std::int32_t sourceIndex() const { return indexOf(cameraIds().source); }

    // Update Params UI, which must succeed without a message.
    void updateUI(hostsim::EffectInstance& fx)
    {
        ASSERT_EQ(host.run(PF_Cmd_UPDATE_PARAMS_UI, &fx), PF_Err_NONE);
        ASSERT_EQ(host.lastReturnMessage(), "");
    }

    // The host's items of the Source popup as the last update left them ("(-" for a separator).
    std::vector<std::string> hostItems(hostsim::EffectInstance& fx) const
    {
        const PF_ParamDef& def = fx.paramUi.at(sourceIndex());
        std::vector<std::string> items;
        const char* text = def.u.pd.u.namesptr;
        for (A_short i = 0; i < def.u.pd.num_choices; ++i) {
            const char* end = std::strchr(text, '|');
            items.emplace_back(text, end);
            text = end + 1;
        }
        return items;
    }
    // The selection the last update showed.
    A_long selected(hostsim::EffectInstance& fx) const { return fx.paramUi.at(sourceIndex()).u.pd.value; }

    // The user picks the item at the host index, at the layer frame.
    PF_Err pick(hostsim::EffectInstance& fx, int hostIndex, A_long frame = 0)
    {
        stream(fx, cameraIds().source).value.one_d = hostIndex;
        return changeParam(fx, cameraIds().source, frame);
    }

    hostsim::Layer& addCamera(const std::string& name, double zoom = 1000.0)
    {
        return host.project().addCamera(*comp, name, zoom);
    }

    // Both are set up by the tests that use them.
    std::shared_ptr<TrackerCameraInput> inputOf(hostsim::EffectInstance& fx)
    {
        std::shared_ptr<TrackerCameraInput> input;
        inCommand(fx, [&](framework::effect::PFEffect& effect) { input = manager().getCameraInput(effect); });
        return input;
    }
    const hostsim::Layer* currentLayer(hostsim::EffectInstance& fx, A_long frame = 0)
    {
        const hostsim::Layer* found = nullptr;
        inCommand(
            fx,
            [&](framework::effect::PFEffect& effect) {
                const auto current = manager().getCurrentCameraSourceLayer(effect);
                found = current ? host.project().layerOf(current->toHandle()) : nullptr;
            },
            frame);
        return found;
    }
};

TEST_F(SourceSelection, TheChoicesAreCustomActiveAndEveryCameraLayerByItsOwnName)
{
    makeDriver();
    const struct {
        const char* name;
        // Layers from the top: own name, source name, kind.
        std::vector<std::tuple<std::string, std::string, AEGP_ObjectType>> layers;
        std::vector<std::string> items;
    } cases[] = {
        {"no camera layer", {}, {"Custom", "(-", "Active Camera", "(-"}},
        {"a text layer, a camera, a light and a camera of the same name",
         {{"Title", "Title", hostsim::avLayer},
          {"Camera", "Camera", AEGP_ObjectType_CAMERA},
          {"Key Light", "Key Light", hostsim::lightLayer},
          {"Camera", "Camera", AEGP_ObjectType_CAMERA}},
         {"Custom", "(-", "Active Camera", "(-", "Camera", "Camera"}},
        {"a camera by its own name, not its source's",
         {{"Shot", "Camera 1", AEGP_ObjectType_CAMERA}},
         {"Custom", "(-", "Active Camera", "(-", "Shot"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        comp = &host.project().addComp(c.name, 1920, 1080, {1, 30});
        layer = &host.project().addLayer(*comp, "Clip");
        for (auto it = c.layers.rbegin(); it != c.layers.rend(); ++it) {
            hostsim::Layer& added = std::get<2>(*it) == AEGP_ObjectType_CAMERA
                ? host.project().addCamera(*comp, std::get<0>(*it))
                : host.project().addLayer(*comp, std::get<0>(*it), std::get<2>(*it));
            added.sourceName = std::get<1>(*it);
        }
        auto& fx = host.applyEffect(*layer, *type);
        const PF_ParamDef& declared = type->params.at(sourceIndex()).def;
        EXPECT_EQ(declared.u.pd.num_choices, 3) << "declared with the two fixed choices";
        EXPECT_EQ(declared.u.pd.dephault, 3) << "Active Camera";
        EXPECT_EQ(std::string(declared.u.pd.u.namesptr).substr(0, 25), "Custom|(-|Active Camera||");
        updateUI(fx);
        EXPECT_EQ(hostItems(fx), c.items);
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            const framework::PopupLayout layout = manager().getCameraSourceLayout(effect);
            ASSERT_EQ(layout.groups.size(), 3u);
            EXPECT_EQ(layout.groups[0].options.at(0).id, manager().customOptionID);
            EXPECT_EQ(layout.groups[1].options.at(0).id, manager().activeOptionID);
            std::set<std::int32_t> ids;
            for (const framework::PopupOption& camera : layout.groups[2].options) {
                ids.insert(camera.id.id);
            }
            EXPECT_EQ(ids.size(), layout.groups[2].options.size()) << "cameras of one name stay apart";
        });
    }
}

TEST_F(SourceSelection, ACameraOptionsIdIsItsLayerIdsHash)
{
    makeEffect();
    comp->item->id = 7;
    hostsim::Layer& camera = addCamera("Camera");
    camera.id = 5;
    auto& fx = host.applyEffect(*layer, *type);
    inCommand(fx, [](framework::effect::PFEffect& effect) {
        EXPECT_EQ(manager().getCameraSourceLayout(effect).groups.at(2).options.at(0).id.id, 162);
    });
}

// Every stored source: what the popup shows, the input the tracker gets and the camera layer in use.
TEST_F(SourceSelection, EachStoredSourceShowsItselfAndGivesItsCamera)
{
    enum class Input { Custom, Active, Layer };
    auto& fx = applyEffect();
    hostsim::Layer& second = addCamera("Second");
    hostsim::Layer& first = addCamera("First"); // on top: the active camera
    hostsim::Layer& gone = addCamera("Gone");
    hostsim::Layer& solid = host.project().addLayer(*comp, "Solid");
    const auto goneSource = cameraSourceOf(gone);
    host.deleteLayer(gone);
    const struct {
        const char* name;
        std::shared_ptr<CameraSource> stored;
        A_long hostIndex;
        Input input;
        const hostsim::Layer* inUse;
    } cases[] = {
        {"a new effect", CameraSource::active(), 3, Input::Active, &first},
        {"the custom camera", CameraSource::custom(), 1, Input::Custom, nullptr},
        {"the second camera", cameraSourceOf(second), 6, Input::Layer, &second},
        {"a deleted camera", goneSource, 3, Input::Active, &first},
        // After a move into another composition: the stored id names a layer there that is no camera,
        // which the popup shows, and the tracker gets, as the active camera.
        {"a layer that is no camera", cameraSourceOf(solid), 3, Input::Active, &first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setSource(fx, c.stored);
        updateUI(fx);
        EXPECT_EQ(hostItems(fx), (std::vector<std::string>{"Custom", "(-", "Active Camera", "(-", "First", "Second"}));
        EXPECT_EQ(selected(fx), c.hostIndex);
        EXPECT_TRUE(storedSource(fx)->equals(*c.stored)) << "the stored value stays";
        const auto input = inputOf(fx);
        const TrackerCameraInput* raw = input.get();
        EXPECT_EQ(dynamic_cast<const CustomCameraInput*>(raw) != nullptr, c.input == Input::Custom);
        EXPECT_EQ(dynamic_cast<const ActiveCameraInput*>(raw) != nullptr, c.input == Input::Active);
        EXPECT_EQ(dynamic_cast<const LayerCameraInput*>(raw) != nullptr, c.input == Input::Layer);
        EXPECT_EQ(currentLayer(fx), c.inUse);
    }
}

TEST_F(SourceSelection, TheInputOfAKeptViewOutlivesItsCommand)
{
    auto& fx = applyEffect();
    setSource(fx, CameraSource::custom());
    stream(fx, focal().fixed).value.one_d = 50.0;
    const auto kept = keptView(fx);
    const std::shared_ptr<TrackerCameraInput> input = manager().getCameraInput(*kept);
    ASSERT_NE(dynamic_cast<const CustomCameraInput*>(input.get()), nullptr);
    EXPECT_EQ(input->projection(utils::Frame{0}).a[0], 1920.0f * (50.0f / 36.0f));
}

TEST_F(SourceSelection, TheActiveCameraInUseIsTheOneAtTheCommandsFrame)
{
    auto& fx = applyEffect();
    EXPECT_EQ(currentLayer(fx), nullptr) << "no camera at all";
    hostsim::Layer& later = addCamera("Later");
    later.inPoint = {1, 1};
    EXPECT_EQ(currentLayer(fx, 0), nullptr);
    EXPECT_EQ(currentLayer(fx, 45), &later);
}

// The previous camera: a camera layer turned by its orientation and keyed rotations, in a composition
// of non-square pixels.
class SwitchToCustom : public SourceSelection {
protected:
    hostsim::Layer& shotCamera()
    {
        comp->item->pixelAspect = {10, 11};
        hostsim::Layer& camera = addCamera("Shot", 2100.0);
        const auto set3 = [&](AEGP_LayerStream stream, double x, double y, double z) {
            camera.streams[stream].value.three_d = {x, y, z};
        };
        set3(AEGP_LayerStream_POSITION, 700, 300, -1800);
        set3(AEGP_LayerStream_ORIENTATION, 10, 20, 0);
        camera.streams[AEGP_LayerStream_ROTATE_X].insertKey(layerTime(0), value(-10));
        camera.streams[AEGP_LayerStream_ROTATE_X].insertKey(layerTime(30), value(20));
        camera.streams[AEGP_LayerStream_ROTATE_Y].value.one_d = 15;
        camera.streams[AEGP_LayerStream_ROTATION].value.one_d = -5;
        return camera;
    }

    // Keys on every pose row, a ticked estimation box and zoom keys: what the switch must clear or keep.
    void fillCustomRows(hostsim::EffectInstance& fx)
    {
        for (const params::ParamId& row : poseRows()) {
            key(fx, row, 0, 1.0);
            key(fx, row, 30, 2.0);
        }
        stream(fx, cameraIds().estimateFocalLength).value.one_d = 1;
        key(fx, focal().zoom, 10, 40.0);
        key(fx, focal().zoom, 20, 60.0);
    }
};

TEST_F(SwitchToCustom, TheCustomCameraStartsAsThePreviousCameraAtTheCurrentFrameOn36mmFilm)
{
    auto& fx = applyEffect();
    const hostsim::Layer& shot = shotCamera();
    fillCustomRows(fx);
    stream(fx, cameraIds().estimateCamera).value.one_d = 2;
    stream(fx, cameraIds().committedEstimationMode).value.one_d = 2;

    ASSERT_EQ(pick(fx, 1, 15), PF_Err_NONE);
    ASSERT_EQ(host.lastReturnMessage(), "");
    EXPECT_EQ(storedSource(fx), CameraSource::custom());
    EXPECT_EQ(stream(fx, focal().fixed).value.one_d, 39.375) << "2100 px of 1920 on 36 mm";
    EXPECT_EQ(stream(fx, cameraIds().horizontalFilmSize.enabled).value.one_d, 36.0);
    EXPECT_EQ(stream(fx, cameraIds().verticalFilmSize.enabled).value.one_d, 20.25);
    EXPECT_EQ(stream(fx, cameraIds().estimateCamera).value.one_d, 1) << "Fixed";
    EXPECT_EQ(stream(fx, cameraIds().committedEstimationMode).value.one_d, 1) << "Fixed";
    EXPECT_EQ(stream(fx, cameraIds().estimateFocalLength).value.one_d, 0) << "the box is reset";
    for (const params::ParamId& row : poseRows()) {
        EXPECT_TRUE(stream(fx, row).keys.empty()) << row.toString();
    }
    EXPECT_EQ(keys(fx, focal().zoom), (std::map<A_long, double>{{10, 40.0}, {20, 60.0}})) << "zoom keys untouched";

    // The custom camera now sees what the shot camera saw at frame 15, at every frame.
    const auto custom = customInput(fx);
    const auto previous = layerInput(shot);
    for (const utils::Frame frame : {utils::Frame{15}, utils::Frame{0}}) {
        expectSameCamera(custom->view(frame), previous->view(utils::Frame{15}), 1e-5, "view");
        expectSameCamera(custom->projection(frame), previous->projection(utils::Frame{15}), 1e-5, "projection");
    }
}

TEST_F(SwitchToCustom, FromTheCustomCameraItselfItsViewIsReadAfterItsKeysAreGone)
{
    auto& fx = applyEffect();
    setSource(fx, CameraSource::custom());
    fillCustomRows(fx);
    // Static values under the keys: the pose the rows report once their keys are deleted.
    const double statics[] = {12, -7, 3, 640, 200, -900};
    for (std::size_t i = 0; i < poseRows().size(); ++i) {
        stream(fx, poseRows()[i]).value.one_d = statics[i];
    }
    stream(fx, focal().fixed).value.one_d = 50.0;
    stream(fx, cameraIds().horizontalFilmSize.enabled).value.one_d = 24.0;

    ASSERT_EQ(pick(fx, 1, 15), PF_Err_NONE);
    ASSERT_EQ(host.lastReturnMessage(), "");
    for (std::size_t i = 0; i < poseRows().size(); ++i) {
        EXPECT_TRUE(stream(fx, poseRows()[i]).keys.empty());
        EXPECT_NEAR(stream(fx, poseRows()[i]).value.one_d, statics[i], 1e-3) << poseRows()[i].toString();
    }
    EXPECT_EQ(stream(fx, focal().fixed).value.one_d, 75.0) << "the same field of view on 36 mm film";
    EXPECT_EQ(stream(fx, cameraIds().horizontalFilmSize.enabled).value.one_d, 36.0);
}

TEST_F(SwitchToCustom, TheActiveCameraOrACameraLayerIsStoredAndDropsOnlyTheZoomKeys)
{
    auto& fx = applyEffect();
    hostsim::Layer& camera = addCamera("Camera");
    const struct {
        const char* name;
        int hostIndex;
        std::shared_ptr<CameraSource> stored;
    } cases[] = {
        {"the active camera", 3, CameraSource::active()},
        {"a camera layer", 5, cameraSourceOf(camera)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setSource(fx, CameraSource::custom());
        fillCustomRows(fx);
        stream(fx, focal().fixed).value.one_d = 50.0;
        stream(fx, cameraIds().estimateCamera).value.one_d = 2;
        ASSERT_EQ(pick(fx, c.hostIndex), PF_Err_NONE);
        ASSERT_EQ(host.lastReturnMessage(), "");
        EXPECT_TRUE(storedSource(fx)->equals(*c.stored));
        EXPECT_TRUE(stream(fx, focal().zoom).keys.empty());
        EXPECT_EQ(stream(fx, focal().fixed).value.one_d, 50.0);
        EXPECT_EQ(stream(fx, cameraIds().estimateCamera).value.one_d, 2);
        EXPECT_EQ(stream(fx, cameraIds().estimateFocalLength).value.one_d, 1);
        for (const params::ParamId& row : poseRows()) {
            EXPECT_EQ(stream(fx, row).keys.size(), 2u) << row.toString();
        }
    }
}

TEST_F(SwitchToCustom, AnIndexOffTheChoicesFailsBeforeAnythingIsWritten)
{
    auto& fx = applyEffect();
    fillCustomRows(fx);
    for (const int hostIndex : {2, 4, 5}) {
        SCOPED_TRACE(hostIndex);
        EXPECT_EQ(pick(fx, hostIndex), PF_Err_NONE);
        EXPECT_NE(host.lastReturnMessage(), "") << "the command reports the failure";
        EXPECT_EQ(storedSource(fx), CameraSource::active());
        EXPECT_EQ(stream(fx, focal().zoom).keys.size(), 2u);
    }
}

TEST_F(SwitchToCustom, AFailingPreviousCameraKeepsTheStepsDoneAndEndsTheCommandWithItsMessage)
{
    auto& fx = applyEffect();
    hostsim::Layer& camera = addCamera("Camera");
    setSource(fx, cameraSourceOf(camera));
    fillCustomRows(fx);
    // The camera layer's transform is read only by the previous camera.
    host.log().failOn("AEGP_GetNewLayerStream", A_Err_GENERIC);
    EXPECT_EQ(pick(fx, 1), PF_Err_NONE);
    EXPECT_NE(host.lastReturnMessage(), "");
    EXPECT_EQ(storedSource(fx), CameraSource::custom());
    for (const params::ParamId& row : poseRows()) {
        EXPECT_TRUE(stream(fx, row).keys.empty()) << row.toString();
    }
    EXPECT_EQ(stream(fx, focal().fixed).value.one_d, 35.0);
    EXPECT_EQ(stream(fx, cameraIds().estimateFocalLength).value.one_d, 1);
}

} // namespace
