// The custom camera exported as a host camera layer (its name, lens, film, pose, keys, host calls,
// undo and failures, and a camera that sees what the custom camera sees), and the warning before an
// export when the custom camera disagrees with the composition's active camera.
#include "CameraHost.h"
#include "HostFixture.h"

#include "framework/utils/ScriptDialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using camera_test::CameraHost;
using camera_test::cameraIds;
using camera_test::CameraManager;
using camera_test::CameraSource;
using camera_test::focal;
using camera_test::manager;
using camera_test::pose;
using camera_test::poseRows;
using EstimationMode = CameraManager::EstimationMode;

// The statement whose answers the script engine stubs. An answer gives the button number followed
// by the state of the don't-show box.
const std::string askStatement = "askWindow(uiStrings);";

// matrixDiff is checked in both argument orders. It must give the largest absolute element
// difference, and NaN whenever any element differs by NaN, even next to larger finite differences.
TEST(MatrixDifference, IsTheLargestElementDifferenceAndNaNOutranksEverything)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        // Elements of the second matrix that differ from the first (all zeros): index and value.
        std::vector<std::pair<std::size_t, float>> changes;
        float difference; // NaN: a NaN
    } cases[] = {
        {"equal", {}, 0.0f},
        {"one element by 0.0015", {{5, 0.0015f}}, 0.0015f},
        {"by exactly 0.001", {{0, -0.001f}}, 0.001f},
        {"by 0.0009", {{15, 0.0009f}}, 0.0009f},
        {"the largest of several", {{1, 0.25f}, {2, -3.0f}, {3, 2.0f}}, 3.0f},
        {"a NaN among larger differences", {{0, 100.0f}, {9, nan}, {12, -100.0f}}, nan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both matrices start as all zeros; only the second receives the case's changes.
        math::Mat4F first{};
        math::Mat4F second{};
        for (const auto& [index, value] : c.changes) {
            second.a[index] = value;
        }
        // Each pair is checked both ways round, so the difference must not depend on the order of
        // the arguments.
        for (const auto& [a, b] : {std::pair(first, second), std::pair(second, first)}) {
            const float difference = components::camera::matrixDiff(a, b);
            if (std::isnan(c.difference)) {
                EXPECT_TRUE(std::isnan(difference));
            } else {
                EXPECT_EQ(difference, c.difference);
            }
        }
    }
}

// The effect with its custom camera: the Fixed lens of 35 mm on 36 mm film, the pose rows static.
class CameraExport : public CameraHost {
protected:
    // A new instance in a composition of its own, whose layer time 0 lies at `layerStart`.
    hostsim::EffectInstance& customEffect(A_Time frameDuration = {1, 30}, A_Time layerStart = {0, 1})
    {
        // The driver is made only once, but each call adds a new composition, layer and effect
        // instance.
        if (!type) {
            makeDriver();
        }
        comp = &host.project().addComp("Comp", 1920, 1080, frameDuration);
        layer = &host.project().addLayer(*comp, "Clip");
        layer->offset = layerStart;
        auto& fx = host.applyEffect(*layer, *type);
        setSource(fx, CameraSource::custom());
        setCommittedLens(fx, EstimationMode::FIXED);
        // The values follow poseRows: rotations X, Y, Z of 10, −20 and 5, then positions X, Y, Z
        // of 700, 300 and −1800.
        const double statics[] = {10, -20, 5, 700, 300, -1800};
        for (std::size_t i = 0; i < poseRows().size(); ++i) {
            stream(fx, poseRows()[i]).value.one_d = statics[i];
        }
        return fx;
    }

    static std::vector<params::ParamId> poseRows()
    {
        return {pose().rotationX.enabled, pose().rotationY.enabled, pose().rotationZ.enabled,
                pose().positionX.enabled, pose().positionY.enabled, pose().positionZ.enabled};
    }

    // The "Export Camera" button; the command must succeed.
    void clickExport(hostsim::EffectInstance& fx, A_long frame = 0)
    {
        // Success means both a clean error code and no return message from the host.
        ASSERT_EQ(changeParam(fx, cameraIds().exportCustomCamera, frame), PF_Err_NONE);
        ASSERT_EQ(host.lastReturnMessage(), "");
    }

    // The composition's camera layer of that name; it must exist.
    hostsim::Layer& cameraNamed(const std::string& name)
    {
        for (const auto& candidate : comp->layers) {
            if (candidate->name == name) {
                return *candidate;
            }
        }
        // Throwing here fails the test that asked for the missing camera.
        throw std::runtime_error("no layer " + name);
    }

    static std::vector<double> three(const hostsim::Stream& stream)
    {
        return {stream.value.three_d.x, stream.value.three_d.y, stream.value.three_d.z};
    }
    // Keys of a stream by their layer time, as (value, scale) of the time.
    static std::map<std::pair<A_long, A_u_long>, std::vector<double>> keysOf(const hostsim::Stream& stream, bool threeD)
    {
        // The map key is the raw (value, scale) pair, so expected times must use the same scale as
        // the keys: 2/1 and 60000/30000 are different keys.
        std::map<std::pair<A_long, A_u_long>, std::vector<double>> out;
        for (const hostsim::Keyframe& k : stream.keys) {
            out[{k.time.value, k.time.scale}] = threeD
                ? std::vector<double>{k.value.three_d.x, k.value.three_d.y, k.value.three_d.z}
                : std::vector<double>{k.value.one_d};
        }
        return out;
    }

    // The export's host calls on the new camera and its streams, with each stream's number (-1 for
    // none), in log order.
    std::vector<std::pair<std::string, int>> exportCalls()
    {
        const std::set<std::string> named = {"AEGP_SetLayerFlag", "AEGP_SetStreamValue", "AEGP_SetCameraFilmSize",
                                             "AEGP_StartAddKeyframes", "AEGP_DisposeStream"};
        std::map<std::string, int> streamNumbers;
        std::vector<std::pair<std::string, int>> out;
        for (const hostsim::Call& call : host.log().calls()) {
            // Records which stream number each new stream handle stands for (the third argument)
            // so that later calls on that handle can be labelled.
            if (call.name == "AEGP_GetNewLayerStream") {
                streamNumbers[call.result] = std::stoi(call.args.at(2));
            } else if (call.name == "AEGP_SetLayerFlag" || call.name == "AEGP_SetCameraFilmSize") {
                out.emplace_back(call.name, -1);
            } else if (named.count(call.name)) {
                // AEGP_SetStreamValue takes the stream handle as its second argument; the other
                // named calls take it as their first.
                const std::string& handle = call.args.at(call.name == "AEGP_SetStreamValue" ? 1 : 0);
                // Calls on handles that did not come from AEGP_GetNewLayerStream are left out of
                // the result.
                if (const auto found = streamNumbers.find(handle); found != streamNumbers.end()) {
                    out.emplace_back(call.name, found->second);
                }
            }
        }
        return out;
    }
};

TEST_F(CameraExport, TheNewCameraTakesTheNextNumberAfterTheExportedOnes)
{
    const struct {
        std::vector<std::string> existing;
        std::string made;
    } cases[] = {
        {{"Exported Camera SW 1", "Exported Camera SW 7"}, "Exported Camera SW 8"},
        {{}, "Exported Camera SW 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        auto& fx = customEffect();
        for (const std::string& name : c.existing) {
            host.project().addCamera(*comp, name);
        }
        clickExport(fx);
        // The new camera becomes the first layer of the composition.
        EXPECT_EQ(comp->layers.front()->name, c.made);
        EXPECT_EQ(comp->layers.front()->objectType, AEGP_ObjectType_CAMERA);
    }
}

TEST_F(CameraExport, AFixedLensGivesAStaticZoomAndTheFilmInHostUnitsOnAOneNodeCamera)
{
    auto& fx = customEffect();
    clickExport(fx);
    hostsim::Layer& camera = cameraNamed("Exported Camera SW 1");
    const hostsim::Stream& zoom = camera.streams.at(AEGP_LayerStream_ZOOM);
    EXPECT_EQ(zoom.value.one_d, 1866.6666259765625) << "1920 x 35 / 36 in single precision";
    EXPECT_TRUE(zoom.keys.empty());
    EXPECT_EQ(camera.filmUnits, AEGP_FilmSizeUnits_HORIZONTAL);
    EXPECT_EQ(camera.filmSize, 102.04724884033203) << "36 mm at 72 per inch, in single precision";
    EXPECT_EQ(camera.flags & AEGP_LayerFlag_LOOK_AT_POI, 0) << "a one-node camera";
    // The orientation stays at zero; the custom camera's angles go into the separate rotation
    // streams.
    EXPECT_EQ(three(camera.streams.at(AEGP_LayerStream_ORIENTATION)), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(three(camera.streams.at(AEGP_LayerStream_ANCHORPOINT)), (std::vector<double>{960, 540, 0}))
        << "the point of interest as the host made it";
    EXPECT_EQ(three(camera.streams.at(AEGP_LayerStream_POSITION)), (std::vector<double>{700, 300, -1800}));
    EXPECT_EQ(camera.streams.at(AEGP_LayerStream_ROTATE_X).value.one_d, 10.0);
    EXPECT_EQ(camera.streams.at(AEGP_LayerStream_ROTATE_Y).value.one_d, -20.0);
    EXPECT_EQ(camera.streams.at(AEGP_LayerStream_ROTATION).value.one_d, 5.0);
}

TEST_F(CameraExport, AZoomLensKeysTheZoomWhereTheCompositionShowsItsKeysAndLeavesTheFilm)
{
    const struct {
        const char* name;
        std::vector<std::pair<A_long, double>> zoomKeys; // frame, millimetres
        std::vector<double> cameraKeys; // pixels, at the same frames
        double staticZoom; // as the host made it
    } cases[] = {
        {"keyed 35, 40 and 50 mm",
         {{0, 35.0}, {10, 40.0}, {20, 50.0}},
         {1866.6666259765625, 2133.333251953125, 2666.666748046875},
         1920.0 * 50.0 / 36.0},
        {"no zoom key", {}, {}, 1920.0 * 50.0 / 36.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Layer time 0 lies at 2 s in the composition: the camera, which starts at 0, is keyed where
        // the composition shows the effect layer's keys.
        auto& fx = customEffect({1001, 30000}, {2, 1});
        // The zoom lens turns the keyed focal length into zoom keys.
        setCommittedLens(fx, EstimationMode::ZOOM);
        for (const auto& [frame, millimetres] : c.zoomKeys) {
            key(fx, focal().zoom, frame, millimetres);
        }
        // Clearing the log makes the film-size count below cover only this export.
        host.log().clear();
        clickExport(fx);
        const hostsim::Layer& camera = cameraNamed("Exported Camera SW 1");
        const hostsim::Stream& zoom = camera.streams.at(AEGP_LayerStream_ZOOM);
        ASSERT_EQ(zoom.keys.size(), c.cameraKeys.size());
        for (std::size_t i = 0; i < zoom.keys.size(); ++i) {
            // The layer starts at 2 s (60000/30000), and each frame lasts 1001/30000, so frame 10
            // is shown at 70010/30000.
            const A_Time shown{60000 + c.zoomKeys[i].first * 1001, 30000};
            EXPECT_EQ(hostsim::compareTimes(zoom.keys[i].time, shown), 0) << i;
            // Each key is 1920 × mm / 36 in single precision: 35 mm gives 1866.67, 40 mm gives
            // 2133.33 and 50 mm gives 2666.67.
            EXPECT_EQ(zoom.keys[i].value.one_d, c.cameraKeys[i]) << i;
        }
        // The static zoom keeps the value the new camera was made with, with keys and without.
        EXPECT_EQ(zoom.value.one_d, c.staticZoom);
        EXPECT_EQ(host.log().count("AEGP_SetCameraFilmSize"), 0);
        // A zoom lens leaves the film size as the host made it: it is never set and stays 36.
        EXPECT_EQ(camera.filmSize, 36.0);
    }
}

// Keys of the pose rows, by frame (fractions for times between frames), and what the camera gets. The
// effect's layer starts a second into the composition, the exported camera at 0: the camera's keys
// lie a second after the rows' own.
TEST_F(CameraExport, ThePositionIsKeyedAtTheUnionOfItsRowsKeysAndEachRotationByItsOwn)
{
    using Keys = std::vector<std::pair<double, double>>; // frame, value
    const struct {
        const char* name;
        Keys x, y, z, rotationY;
        // Position keys: frame and value; none: the static value below.
        std::vector<std::pair<double, std::vector<double>>> position;
        std::vector<double> staticPosition;
    } cases[] = {
        {"X keyed at 0 and 5, Y at 5, Z not",
         {{0, 10}, {5, 20}},
         {{5, 30}},
         {},
         {},
         {{0, {10, 30, -1800}}, {5, {20, 30, -1800}}},
         {}},
        {"two keys in one frame: the first wins",
         {{0, 10}, {3.5, 17}},
         {{3, 40}},
         {{3.25, 50}},
         {{1, 4}, {2, 8}},
         {{0, {10, 40, 50}}, {3.5, {17, 40, 50}}},
         {}},
        {"no key", {}, {}, {}, {}, {}, {700, 300, -1800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fx = customEffect({1, 30}, {1, 1});
        // A time of a frame or between two frames, in the composition's frame duration.
        const auto timeAt = [&](double frame) {
            // Times are in quarter frames: frame 3.25 at 1/30 s per frame becomes 13/120.
            return A_Time{static_cast<A_long>(frame * 4) * comp->frameDuration.value, 4 * comp->frameDuration.scale};
        };
        // Where the composition shows that time of the effect's layer.
        const auto shownAt = [&](double frame) {
            const A_Time t = timeAt(frame);
            // Adding one scale's worth moves the time one second later, where the composition
            // shows it: 13/120 becomes 133/120.
            return A_Time{t.value + static_cast<A_long>(t.scale), t.scale};
        };
        const std::pair<params::ParamId, const Keys*> rows[] = {{pose().positionX.enabled, &c.x},
                                                                {pose().positionY.enabled, &c.y},
                                                                {pose().positionZ.enabled, &c.z},
                                                                {pose().rotationY.enabled, &c.rotationY}};
        for (const auto& [id, keys] : rows) {
            for (const auto& [frame, v] : *keys) {
                stream(fx, id).insertKey(timeAt(frame), value(v));
            }
        }
        clickExport(fx);
        const hostsim::Layer& camera = cameraNamed("Exported Camera SW 1");
        const hostsim::Stream& position = camera.streams.at(AEGP_LayerStream_POSITION);
        // Expected position keys are given in composition-shown times, because the exported camera
        // starts at 0.
        std::map<std::pair<A_long, A_u_long>, std::vector<double>> expected;
        for (const auto& [frame, v] : c.position) {
            const A_Time t = shownAt(frame);
            expected[{t.value, t.scale}] = v;
        }
        EXPECT_EQ(keysOf(position, true), expected);
        if (c.position.empty()) {
            EXPECT_EQ(three(position), c.staticPosition);
        }

        std::map<std::pair<A_long, A_u_long>, std::vector<double>> rotationKeys;
        for (const auto& [frame, v] : c.rotationY) {
            const A_Time t = shownAt(frame);
            rotationKeys[{t.value, t.scale}] = {v};
        }
        EXPECT_EQ(keysOf(camera.streams.at(AEGP_LayerStream_ROTATE_Y), false), rotationKeys);
        // The unkeyed rotations X and Z get no keys and keep their static values of 10 and 5.
        EXPECT_TRUE(camera.streams.at(AEGP_LayerStream_ROTATE_X).keys.empty());
        EXPECT_TRUE(camera.streams.at(AEGP_LayerStream_ROTATION).keys.empty());
        EXPECT_EQ(camera.streams.at(AEGP_LayerStream_ROTATE_X).value.one_d, 10.0);
        EXPECT_EQ(camera.streams.at(AEGP_LayerStream_ROTATION).value.one_d, 5.0);
    }
}

TEST_F(CameraExport, WritesInOrderReleasesItsStreamsAndThenOffersTheNewCamera)
{
    auto& fx = customEffect();
    // One key on rotation Z makes its stream the only one written through AEGP_StartAddKeyframes.
    key(fx, pose().rotationZ.enabled, 4, 8.0);
    host.log().clear();
    clickExport(fx);
    // Streams are written zoom first, then position and rotations, with the film size set after
    // the zoom; they are released in the reverse order of their creation.
    const std::vector<std::pair<std::string, int>> expected = {
        {"AEGP_SetLayerFlag", -1},
        {"AEGP_SetStreamValue", AEGP_LayerStream_ZOOM},
        {"AEGP_SetCameraFilmSize", -1},
        {"AEGP_SetStreamValue", AEGP_LayerStream_POSITION},
        {"AEGP_SetStreamValue", AEGP_LayerStream_ROTATE_X},
        {"AEGP_SetStreamValue", AEGP_LayerStream_ROTATE_Y},
        {"AEGP_StartAddKeyframes", AEGP_LayerStream_ROTATION},
        {"AEGP_DisposeStream", AEGP_LayerStream_ROTATION},
        {"AEGP_DisposeStream", AEGP_LayerStream_ROTATE_Y},
        {"AEGP_DisposeStream", AEGP_LayerStream_ROTATE_X},
        {"AEGP_DisposeStream", AEGP_LayerStream_POSITION},
        {"AEGP_DisposeStream", AEGP_LayerStream_ZOOM},
    };
    EXPECT_EQ(exportCalls(), expected);
    const PF_ParamDef& source = fx.paramUi.at(indexOf(cameraIds().source));
    // The source popup now lists the new camera after Custom and Active Camera, with a separator
    // between each group.
    EXPECT_EQ(std::string(source.u.pd.u.namesptr).substr(0, 48), "Custom|(-|Active Camera|(-|Exported Camera SW 1|");
}

TEST_F(CameraExport, TheButtonIsGreyedOutUnlessTheCustomCameraIsTheSource)
{
    auto& fx = customEffect();
    const hostsim::Layer& camera = host.project().addCamera(*comp, "Camera");
    const struct {
        std::shared_ptr<CameraSource> source;
        bool greyed;
    } cases[] = {{CameraSource::active(), true}, {cameraSourceOf(camera), true}, {CameraSource::custom(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source->toString());
        setSource(fx, c.source);
        // Running PF_Cmd_UPDATE_PARAMS_UI makes the effect refresh the button's enabled state.
        ASSERT_EQ(host.run(PF_Cmd_UPDATE_PARAMS_UI, &fx), PF_Err_NONE);
        ASSERT_EQ(host.lastReturnMessage(), "");
        EXPECT_EQ((fx.paramUi.at(indexOf(cameraIds().exportCustomCamera)).ui_flags & PF_PUI_DISABLED) != 0, c.greyed);
    }
}

TEST_F(CameraExport, RevertingTheButtonsUndoStepRemovesTheCameraAndNothingElse)
{
    auto& fx = customEffect();
    // With user changes counted as undo steps, the button's command forms one group that can be
    // reverted.
    host.userChangesAreUndoSteps = true;
    const std::size_t layers = comp->layers.size();
    clickExport(fx);
    ASSERT_EQ(comp->layers.size(), layers + 1);
    ASSERT_TRUE(host.revertLastUndoGroup());
    EXPECT_EQ(comp->layers.size(), layers);
    // After the revert the effect's layer is again the composition's last layer, and no extra
    // layer is left behind.
    EXPECT_EQ(comp->layers.back().get(), layer);
    // The effect's source, lens and pose values survive the revert unchanged.
    EXPECT_EQ(storedSource(fx), CameraSource::custom());
    EXPECT_EQ(stream(fx, focal().fixed).value.one_d, 35.0);
    EXPECT_EQ(stream(fx, pose().positionZ.enabled).value.one_d, -1800.0);
}

TEST_F(CameraExport, AHostFailureAtTheFilmSizeKeepsWhatWasWrittenAndReleasesTheStreams)
{
    auto& fx = customEffect();
    host.log().clear();
    // The host fails the film-size call, which comes right after the zoom has been written.
    host.log().failOn("AEGP_SetCameraFilmSize", A_Err_GENERIC);
    changeParam(fx, cameraIds().exportCustomCamera, 0);
    // Either the error-message flag or a return message counts as reporting the failure.
    EXPECT_TRUE(host.lastOutData().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE || host.lastReturnMessage() != "")
        << "the command reports the failure";
    hostsim::Layer& camera = cameraNamed("Exported Camera SW 1");
    EXPECT_EQ(camera.flags & AEGP_LayerFlag_LOOK_AT_POI, 0);
    EXPECT_EQ(camera.streams.at(AEGP_LayerStream_ZOOM).value.one_d, 1866.6666259765625);
    // The film size stays at the host's 36 because the failing call never changed it.
    EXPECT_EQ(camera.filmSize, 36.0);
    // The position keeps the host's default of (960, 540, −1920 × 50 / 36) because the writes that
    // follow the film size never happen.
    EXPECT_EQ(three(camera.streams.at(AEGP_LayerStream_POSITION)), (std::vector<double>{960, 540, -1920.0 * 50 / 36}))
        << "nothing after the failure";
    // Only the zoom stream had been created before the failure, and it is still disposed.
    EXPECT_EQ(exportCalls(),
              (std::vector<std::pair<std::string, int>>{{"AEGP_SetLayerFlag", -1},
                                                        {"AEGP_SetStreamValue", AEGP_LayerStream_ZOOM},
                                                        {"AEGP_SetCameraFilmSize", -1},
                                                        {"AEGP_DisposeStream", AEGP_LayerStream_ZOOM}}));
}

// The custom camera in motion: a zoom lens and keyed position and rotation rows, on a layer at 0 and on
// one that starts a second into the composition.
TEST_F(CameraExport, TheExportedCameraSeesWhatTheCustomCameraSeesAtAndBetweenKeys)
{
    for (const A_Time layerStart : {A_Time{0, 1}, A_Time{1, 1}}) {
        SCOPED_TRACE(layerStart.value);
        auto& fx = customEffect({1, 30}, layerStart);
        setCommittedLens(fx, EstimationMode::ZOOM);
        key(fx, focal().zoom, 0, 35.0);
        key(fx, focal().zoom, 20, 50.0);
        key(fx, pose().positionX.enabled, 0, 500.0);
        key(fx, pose().positionX.enabled, 20, 900.0);
        key(fx, pose().rotationY.enabled, 5, -30.0);
        key(fx, pose().rotationY.enabled, 15, 25.0);
        clickExport(fx);

        const auto exported = layerInput(cameraNamed("Exported Camera SW 1"));
        const auto custom = customInput(fx);
        // Frames 0 and 20 carry keys; 7 and 15 lie between keys.
        for (const utils::Frame frame : {utils::Frame{0}, utils::Frame{7}, utils::Frame{15}, utils::Frame{20}}) {
            SCOPED_TRACE(frame.frame);
            const math::Mat4F view = exported->view(frame);
            const math::Mat4F expectedView = custom->view(frame);
            const math::Mat4F projection = exported->projection(frame);
            const math::Mat4F expectedProjection = custom->projection(frame);
            for (std::size_t i = 0; i < 16; ++i) {
                EXPECT_EQ(view.a[i], expectedView.a[i]) << "view element " << i;
                // The view must match exactly, while the projection may differ by a relative 1e-5.
                EXPECT_NEAR(projection.a[i], expectedProjection.a[i], 1e-5 * std::abs(expectedProjection.a[i]))
                    << "projection element " << i;
            }
        }
        // The exported camera is now the active one: the check finds nothing to warn about.
        inCommand(
            fx, [](framework::effect::PFEffect& effect) { manager().exportIfInconsistent(effect); }, 7);
        EXPECT_TRUE(host.scripts().scripts().empty());
    }
}

class ConsistencyWarning : public CameraExport {
protected:
    void check(hostsim::EffectInstance& fx)
    {
        // Runs the consistency check inside a command at the default frame.
        inCommand(fx, [](framework::effect::PFEffect& effect) { manager().exportIfInconsistent(effect); });
    }
    std::size_t exportedCameras() const
    {
        std::size_t count = 0;
        for (const auto& candidate : comp->layers) {
            // Counts the layers whose names begin with the export prefix, whatever number follows.
            count += candidate->name.rfind("Exported Camera SW", 0) == 0 ? 1 : 0;
        }
        return count;
    }
    // The saved don't-show choice, which is empty when none has been saved, as after a failing
    // dialog.
    std::optional<bool> dontShow(hostsim::EffectInstance& fx)
    {
        std::optional<bool> flag;
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            flag = manager().exportWarnings(effect).dontShowInternalDoesntMatchActive();
        });
        return flag;
    }
};

TEST_F(ConsistencyWarning, StaysSilentForAnotherSourceAndForACustomCameraSeededFromTheActiveOne)
{
    auto& fx = applyEffect();
    const hostsim::Layer& active = host.project().createCamera(*comp, "Camera 1");
    for (const auto& source : {CameraSource::active(), cameraSourceOf(active)}) {
        SCOPED_TRACE(source->toString());
        setSource(fx, source);
        check(fx);
    }
    // Custom, seeded from the unrotated active camera by picking it.
    stream(fx, cameraIds().source).value.one_d = 1;
    ASSERT_EQ(changeParam(fx, cameraIds().source, 0), PF_Err_NONE);
    ASSERT_EQ(storedSource(fx), CameraSource::custom());
    check(fx);
    // No question was asked and nothing was exported, for any of the three sources.
    EXPECT_TRUE(host.scripts().scripts().empty());
    EXPECT_EQ(exportedCameras(), 0u);
}

// The active camera stands where the custom camera does, with the same lens, but for a sliver of
// position X: the view differs in that one element by the sliver.
TEST_F(ConsistencyWarning, AsksFromADifferenceOfExactlyOneThousandthOn)
{
    const struct {
        double sliver;
        bool asks;
    } cases[] = {{0.0015, true}, {0.001, true}, {0.0009, false}, {0.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sliver);
        auto& fx = customEffect();
        // All pose rows are zeroed so that position X is the only row that differs from the active
        // camera.
        for (const params::ParamId& row : poseRows()) {
            stream(fx, row).value.one_d = 0.0;
        }
        stream(fx, pose().positionX.enabled).value.one_d = c.sliver;
        stream(fx, pose().positionZ.enabled).value.one_d = -1000.0;
        // A 36 mm lens on 36 mm film gives 1920 × 36 / 36 = 1920 px, the same zoom as the active
        // camera.
        stream(fx, focal().fixed).value.one_d = 36.0; // 1920 px on 36 mm film
        hostsim::Layer& active = host.project().addCamera(*comp, "Camera", 1920.0);
        active.streams[AEGP_LayerStream_POSITION].value.three_d = {0.0, 0.0, -1000.0};
        const std::size_t before = host.scripts().scripts().size();
        // Answering Cancel with the box unticked lets every case count a question without
        // exporting or saving a choice.
        host.scripts().answer(askStatement, "2 false");
        check(fx);
        EXPECT_EQ(host.scripts().scripts().size() - before, c.asks ? 1u : 0u);
    }
}

TEST_F(ConsistencyWarning, AnotherFocalLengthAsksWithTheWarningsTexts)
{
    auto& fx = customEffect();
    // A camera created this way disagrees with the custom camera's 35 mm lens, so the check asks.
    host.project().createCamera(*comp, "Camera 1");
    host.scripts().answer(askStatement, "2 false");
    check(fx);
    ASSERT_EQ(host.scripts().scripts().size(), 1u);
    const std::string question =
        "SolidWatch camera settings don't match Active Camera settings. This can lead to confusing results. \n"
        "Please check the settings or consider exporting the SolidWatch camera.";
    // Guards the expected text itself, including the space before its line break.
    ASSERT_EQ(question.size(), 170u);
    const std::string& script = host.scripts().scripts().back();
    // Each dialog field must appear in the script as a JS literal with its label.
    const std::string fields[] = {
        "windowTitle: " + utils::makeJSLiteral("SolidWatch Camera Settings Warning"),
        "question: " + utils::makeJSLiteral(question),
        "dontShow: " + utils::makeJSLiteral("Don't show again."),
        "ok: " + utils::makeJSLiteral("Export Camera"),
        "cancel: " + utils::makeJSLiteral("Cancel"),
    };
    for (const std::string& field : fields) {
        EXPECT_NE(script.find(field), std::string::npos) << field;
    }
}

TEST_F(ConsistencyWarning, TheAnswerDecidesTheExportAndTheBoxWhetherToAskAgain)
{
    const struct {
        const char* answer;
        std::size_t exported;
        bool dontShow;
        std::size_t questionsAfterTwoMoreChecks;
    } cases[] = {
        {"2 true", 0, true, 1}, // Cancel, spared from now on
        {"1 false", 1, false, 3}, // Export Camera, asked again
        {"0 true", 0, true, 1}, // the dialog closed otherwise: a Cancel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        auto& fx = customEffect();
        host.project().createCamera(*comp, "Camera 1");
        const std::size_t before = host.scripts().scripts().size();
        host.scripts().answer(askStatement, c.answer);
        check(fx);
        EXPECT_EQ(exportedCameras(), c.exported);
        // The box's state is saved whichever button was pressed.
        EXPECT_EQ(dontShow(fx), c.dontShow);
        // The exported camera now leads the composition; keep the custom camera apart from it.
        if (c.exported) {
            stream(fx, focal().fixed).value.one_d = 70.0;
        }
        // Two more checks answered with Cancel and an unticked box: a saved don't-show stops both
        // questions, giving 1 in all, while the export case is asked both times, giving 3.
        host.scripts().answer(askStatement, "2 false");
        check(fx);
        host.scripts().answer(askStatement, "2 false");
        check(fx);
        EXPECT_EQ(host.scripts().scripts().size() - before, c.questionsAfterTwoMoreChecks);
    }
}

TEST_F(ConsistencyWarning, AFailingDialogPropagates)
{
    auto& fx = customEffect();
    host.project().createCamera(*comp, "Camera 1");
    // The engine reports a script error instead of an answer.
    host.scripts().answer(askStatement, hostsim::ScriptEngine::Answer{"", "Error: no dialogs"});
    EXPECT_ANY_THROW(check(fx));
    EXPECT_EQ(exportedCameras(), 0u);
    // A dialog that failed saves no choice.
    EXPECT_EQ(dontShow(fx), std::nullopt);
}

// A project damaged under the key of the saved choice: not a primitive there. The choice reads as not
// saved (with a warning in the log), so the check asks, and the export it guards goes on.
TEST_F(ConsistencyWarning, ADamagedSavedChoiceReadsAsNotSavedWithAWarning)
{
    componentstest::LogCapture log;
    auto& fx = customEffect();
    host.project().createCamera(*comp, "Camera 1");
    // A map is stored under the choice's key, where a primitive is expected.
    const auto key = utils::Dynamic::Primitive::ofString("don't show internal doesn't match active");
    inCommand(fx, [&](framework::effect::PFEffect& effect) { effect.extra().put(key, utils::Dynamic::Map()); });
    host.scripts().answer(askStatement, "2 true");
    EXPECT_NO_THROW(check(fx));
    EXPECT_EQ(host.scripts().scripts().size(), 1u) << "asked, as with no saved choice";
    EXPECT_EQ(log.linesAt("Warning").size(), 1u);
    // The answer's ticked box is saved over the damaged entry.
    EXPECT_EQ(dontShow(fx), true) << "the answer replaces the damaged entry";
}

} // namespace
