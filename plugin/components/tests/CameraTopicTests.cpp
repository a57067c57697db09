// The "Camera Management" topic as the host sees it: every row's declaration and disk id, the ranges of
// the lens and pose rows, which rows each source and lens shows, what the greyed twins show of the
// camera in use, and the handlers of the estimation box and the film sizes.
#include "CameraHost.h"
#include "TestProviders.h"

#include <gtest/gtest.h>
#include <plugintest/DiskIds.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using camera_test::CameraHost;
using camera_test::cameraIds;
using camera_test::CameraManager;
using camera_test::CameraSource;
using camera_test::focal;
using camera_test::manager;
using camera_test::pose;
using plugintest::diskIdOf;
using components_test::RecordingProvider;
using EstimationMode = CameraManager::EstimationMode;

// Host angles are degrees in 16.16 fixed point.
double degreesOf(PF_Fixed fixed)
{
    // The whole degrees sit in the high 16 bits, so one division gives fractional degrees: the
    // 1877468 expected by the pose test comes back as about 28.6479.
    return fixed / 65536.0;
}

// Fixture for the camera topic on top of CameraHost. It adds helpers that read rows, set the
// picked lens and place camera layers, and it hands the plugin a recording provider whose calls
// count tracker edits.
class CameraTopic : public CameraHost {
protected:
    // The provider field is initialised before this body runs, so the plugin holds the same
    // recorder that the tests later clear and count.
    CameraTopic() { plugin->provider = provider; }

    // A new instance on the fixture's composition (made on first use).
    hostsim::EffectInstance& newEffect()
    {
        // The effect type is made once per fixture and shared by every instance applied
        // afterwards.
        if (!type) {
            makeEffect();
        }
        // Each call applies a fresh instance to the fixture's layer, so earlier instances keep
        // their own streams.
        return host.applyEffect(*layer, *type);
    }

    void updateUI(hostsim::EffectInstance& fx, A_long frame = 0)
    {
        // Runs the parameter UI update at the layer time of the given frame and insists on
        // success. The failing-camera test calls host.run directly instead, because it expects a
        // message.
        ASSERT_EQ(host.run(PF_Cmd_UPDATE_PARAMS_UI, &fx, nullptr, nullptr, nullptr, layerTime(frame)), PF_Err_NONE);
        // An empty return message means the update ended without an error; a failure while reading
        // the camera leaves a non-empty one.
        ASSERT_EQ(host.lastReturnMessage(), "");
    }

    // The hidden flag lives on the stream, so it persists between updates, whereas shown reads the
    // separate copy the host takes at each UI update.
    bool hidden(hostsim::EffectInstance& fx, const params::ParamId& id) { return stream(fx, id).hidden; }
    // What the host shows of a row since the last parameter UI update.
    const PF_ParamDef& shown(hostsim::EffectInstance& fx, const params::ParamId& id)
    {
        // paramUi is indexed by the row's host position, the same index the declarations use. It
        // holds the values and UI flags of the latest update, including the greyed twins' values.
        return fx.paramUi.at(indexOf(id));
    }

    void setLens(hostsim::EffectInstance& fx, EstimationMode mode)
    {
        // Only the picked Lens popup is written, not the committed mode. The mode is stored as its
        // numeric value, so ZOOM writes the 2 that is read back after the custom camera is left.
        stream(fx, cameraIds().estimateCamera).value.one_d = static_cast<double>(mode);
    }

    // A camera layer without a point of interest at a host position and rotation (degrees).
    hostsim::Layer& addCamera(double zoom, std::array<double, 3> position = {}, std::array<double, 3> rotation = {})
    {
        // The zoom is the host's camera zoom in pixels; the position stream takes the three
        // coordinates as given, with no axis conversion.
        hostsim::Layer& camera = host.project().addCamera(*comp, "Camera", zoom);
        camera.streams[AEGP_LayerStream_POSITION].value.three_d = {position[0], position[1], position[2]};
        camera.streams[AEGP_LayerStream_ROTATE_X].value.one_d = rotation[0];
        camera.streams[AEGP_LayerStream_ROTATE_Y].value.one_d = rotation[1];
        // The Z rotation is the layer's ROTATION stream, while X and Y use the ROTATE_X and
        // ROTATE_Y streams.
        camera.streams[AEGP_LayerStream_ROTATION].value.one_d = rotation[2];
        return camera;
    }

    // Tests clear calls before an action and then count what that action recorded.
    std::shared_ptr<RecordingProvider> provider = std::make_shared<RecordingProvider>();
};

// Every row of the topic, in host order. Host flags: invisible 0x208, greyed 0x20 and standard control
// 0x4 in the UI flags; not keyable 0x2, twirly 0x20 (sliders and angles) and supervised 0x40 in the
// parameter flags; a group's 0x20 starts it collapsed.
TEST_F(CameraTopic, DeclaresEveryRowInOrderWithItsIdLabelFlagsAndDefault)
{
    // One expected declaration per host row, compared position by position from the topic's root.
    struct Row {
        const params::ParamId* id; // null: the end of the innermost open group
        std::string text; // the id's text; for a group end, the group's
        PF_ParamType kind;
        std::string label;
        A_long uiFlags;
        A_long flags;
        double value; // the new instance's value: popup positions, box states, millimetres, degrees
    };
    const auto& p = pose();
    // Order matters: row i must sit at host index first + i, so a row inserted in the plugin
    // without being added here shifts every later comparison.
    const Row rows[] = {
        {&cameraIds().root, "Camera Management", PF_Param_GROUP_START, "Camera", 0, 0x20, 0},
        {&cameraIds().sourceBackend, "Camera Management / Source Backend", PF_Param_ARBITRARY_DATA, "", 0x208, 0x2, 0},
        {&cameraIds().source, "Camera Management / Source", PF_Param_POPUP, "Source", 0x4, 0x42, 3},
        {&cameraIds().estimateCamera, "Estimate Camera", PF_Param_POPUP, "Lens", 0, 0x42, 1},
        {&cameraIds().committedEstimationMode, "Committed Estimation Mode", PF_Param_POPUP, "", 0x208, 0x2, 1},
        {&cameraIds().estimateFocalLength, "Estimate Focal Length", PF_Param_CHECKBOX, "Estimate Focal Length", 0x4,
         0x42, 0},
        {&cameraIds().trackFocalLength, "Track Focal Length", PF_Param_CHECKBOX, "Track Focal Length", 0, 0x42, 0},
        {&focal().disabled, "Focal Length / Disabled", PF_Param_FLOAT_SLIDER, "Focal Length", 0x24, 0x62, 35},
        {&focal().fixed, "Focal Length / Fixed", PF_Param_FLOAT_SLIDER, "Focal Length", 0, 0x62, 35},
        {&focal().zoom, "Focal Length / Zoom", PF_Param_FLOAT_SLIDER, "Focal Length", 0, 0x20, 35},
        {&cameraIds().horizontalFilmSize.disabled, "Horizontal Film Size / Disabled", PF_Param_FLOAT_SLIDER,
         "Horizontal Film Size", 0x24, 0x62, 36},
        {&cameraIds().horizontalFilmSize.enabled, "Horizontal Film Size", PF_Param_FLOAT_SLIDER,
         "Horizontal Film Size", 0, 0x62, 36},
        {&cameraIds().verticalFilmSize.disabled, "Vertical Film Size / Disabled", PF_Param_FLOAT_SLIDER,
         "Vertical Film Size", 0x24, 0x62, 24},
        {&cameraIds().verticalFilmSize.enabled, "Vertical Film Size", PF_Param_FLOAT_SLIDER, "Vertical Film Size", 0,
         0x62, 24},
        {&p.root, "Camera Management / Position Group", PF_Param_GROUP_START, "Position", 0, 0x20, 0},
        {&p.positionX.disabled, "Camera Management / Position Group / Position X / Disabled", PF_Param_FLOAT_SLIDER,
         "Position X", 0x24, 0x62, 0},
        {&p.positionX.enabled, "Camera Management / Position Group / Position X", PF_Param_FLOAT_SLIDER, "Position X",
         0, 0x20, 0},
        {&p.positionY.disabled, "Camera Management / Position Group / Position Y / Disabled", PF_Param_FLOAT_SLIDER,
         "Position Y", 0x24, 0x62, 0},
        {&p.positionY.enabled, "Camera Management / Position Group / Position Y", PF_Param_FLOAT_SLIDER, "Position Y",
         0, 0x20, 0},
        {&p.positionZ.disabled, "Camera Management / Position Group / Position Z / Disabled", PF_Param_FLOAT_SLIDER,
         "Position Z", 0x24, 0x62, 0},
        {&p.positionZ.enabled, "Camera Management / Position Group / Position Z", PF_Param_FLOAT_SLIDER, "Position Z",
         0, 0x20, 0},
        {&p.rotationX.disabled, "Camera Management / Position Group / Rotation X / Disabled", PF_Param_ANGLE,
         "Rotation X", 0x24, 0x62, 0},
        {&p.rotationX.enabled, "Camera Management / Position Group / Rotation X", PF_Param_ANGLE, "Rotation X", 0, 0x20,
         0},
        {&p.rotationY.disabled, "Camera Management / Position Group / Rotation Y / Disabled", PF_Param_ANGLE,
         "Rotation Y", 0x24, 0x62, 0},
        {&p.rotationY.enabled, "Camera Management / Position Group / Rotation Y", PF_Param_ANGLE, "Rotation Y", 0, 0x20,
         0},
        {&p.rotationZ.disabled, "Camera Management / Position Group / Rotation Z / Disabled", PF_Param_ANGLE,
         "Rotation Z", 0x24, 0x62, 0},
        {&p.rotationZ.enabled, "Camera Management / Position Group / Rotation Z", PF_Param_ANGLE, "Rotation Z", 0, 0x20,
         0},
        {nullptr, "Camera Management / Position Group", PF_Param_GROUP_END, "", 0, 0, 0},
        {&cameraIds().exportCustomCamera, "Export Custom Camera", PF_Param_BUTTON, "", 0, 0x40, 0},
        {nullptr, "Camera Management", PF_Param_GROUP_END, "", 0, 0, 0},
    };
    auto& fx = newEffect();
    // The topic's rows are contiguous from the root group, so its index anchors every expected
    // position.
    const std::size_t first = static_cast<std::size_t>(indexOf(cameraIds().root));
    // Guards the indexing below: without it, a shorter declaration list would be read past its
    // end.
    ASSERT_LE(first + std::size(rows), type->params.size());
    std::set<A_long> diskIds;
    std::set<A_long> groupEndIds;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.text);
        const hostsim::ParamDefinition& recorded = type->params[first + i];
        EXPECT_EQ(recorded.def.param_type, row.kind);
        // Group ends carry no ParamId, so only their disk ids are gathered, for the single check
        // after the loop.
        if (row.kind == PF_Param_GROUP_END) {
            groupEndIds.insert(recorded.def.uu.id);
            continue;
        }
        // The disk id must be the one diskIdOf derives from the id text, and the next line pins
        // that text, so renaming an id changes what saved projects look up.
        EXPECT_EQ(recorded.def.uu.id, diskIdOf(row.text)) << "the disk id of the id text";
        EXPECT_EQ(row.id->id(), row.text);
        EXPECT_EQ(indexOf(*row.id), static_cast<A_long>(first + i));
        // set::insert returns false in second for a duplicate, which flags two rows sharing a disk
        // id.
        EXPECT_TRUE(diskIds.insert(recorded.def.uu.id).second) << "every disk id once";
        EXPECT_EQ(recorded.name, row.label);
        EXPECT_EQ(recorded.def.ui_flags, row.uiFlags);
        EXPECT_EQ(recorded.def.flags, row.flags);
        // Rows are hidden only by a UI update; a new instance shows every row until then.
        EXPECT_FALSE(stream(fx, *row.id).hidden) << "nothing is hidden before the first update";
        // Angle defaults live in the definition as fixed point and are all 0, while the stream
        // holds degrees, so both are checked.
        if (row.kind == PF_Param_ANGLE) {
            EXPECT_EQ(recorded.def.u.ad.dephault, 0);
            EXPECT_EQ(stream(fx, *row.id).value.one_d, row.value);
        } else if (row.kind != PF_Param_GROUP_START && row.kind != PF_Param_ARBITRARY_DATA &&
                   row.kind != PF_Param_BUTTON) {
            // Groups, arbitrary data and buttons hold no one-dimensional value, so only popups,
            // checkboxes and sliders reach this comparison.
            EXPECT_EQ(stream(fx, *row.id).value.one_d, row.value);
        }
    }
    // Both group ends, the pose group's and the topic's, went into the set; a size of 1 means they
    // share one disk id.
    EXPECT_EQ(groupEndIds.size(), 1u) << "every group end has the same disk id";
    // Saved projects find their values by these.
    const std::map<std::int32_t, const params::ParamId*> literal = {
        {-988530846, &cameraIds().sourceBackend},
        {-1513248812, &cameraIds().committedEstimationMode},
        {515116317, &cameraIds().estimateCamera},
        {-1259881404, &focal().fixed},
        {-26195903, &cameraIds().horizontalFilmSize.enabled},
        {278276086, &p.positionX.disabled},
        {1405229928, &cameraIds().exportCustomCamera},
    };
    // These literals pin disk ids that saved projects already contain, independently of diskIdOf,
    // so a change to how ids are derived fails here too.
    for (const auto& [diskId, id] : literal) {
        EXPECT_EQ(type->params.at(indexOf(*id)).def.uu.id, diskId) << id->toString();
    }
    // The button's text holds its caption; the assertion stops the dereference below when there is
    // none.
    ASSERT_TRUE(type->params.at(indexOf(cameraIds().exportCustomCamera)).text);
    EXPECT_NE(type->params.at(indexOf(cameraIds().exportCustomCamera)).text->find("Export Camera"), std::string::npos);
    // A new value of the source is the active camera.
    EXPECT_EQ(storedSource(fx), CameraSource::active());
}

TEST_F(CameraTopic, LensRowsDragWithinTheirRangesAndPoseRowsTakeAnyPositionWithTwoDecimals)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const auto& p = pose();
    const struct {
        const params::ParamId* id;
        float sliderMin, sliderMax, validMin, validMax, dephault;
    } rows[] = {
        // The largest double narrows to infinity: a typed 1000 mm is accepted.
        {&focal().disabled, 0.1f, 500, 0.1f, infinity, 35},
        {&focal().fixed, 0.1f, 500, 0.1f, infinity, 35},
        {&focal().zoom, 0.1f, 500, 0.1f, infinity, 35},
        // Each film row its own default; the midpoint would be 50.05.
        {&cameraIds().horizontalFilmSize.disabled, 0.1f, 100, 0.1f, 100, 36},
        {&cameraIds().horizontalFilmSize.enabled, 0.1f, 100, 0.1f, 100, 36},
        {&cameraIds().verticalFilmSize.disabled, 0.1f, 100, 0.1f, 100, 24},
        {&cameraIds().verticalFilmSize.enabled, 0.1f, 100, 0.1f, 100, 24},
        // 250000 is accepted.
        {&p.positionX.disabled, -100000, 100000, -infinity, infinity, 0},
        {&p.positionX.enabled, -100000, 100000, -infinity, infinity, 0},
        {&p.positionY.enabled, -100000, 100000, -infinity, infinity, 0},
        {&p.positionZ.disabled, -100000, 100000, -infinity, infinity, 0},
    };
    newEffect();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id->toString());
        // Every row here is a float slider, so the definition's fs_d member is the one to read.
        const PF_FloatSliderDef& slider = type->params.at(indexOf(*row.id)).def.u.fs_d;
        EXPECT_EQ(slider.slider_min, row.sliderMin);
        EXPECT_EQ(slider.slider_max, row.sliderMax);
        // The valid bounds limit typed values and the slider bounds only the drag range, so the
        // position rows drag over ±100000 but accept any typed number.
        EXPECT_EQ(slider.valid_min, row.validMin);
        EXPECT_EQ(slider.valid_max, row.validMax);
        EXPECT_EQ(slider.dephault, row.dephault);
        // Two decimals for every row, lens and pose alike.
        EXPECT_EQ(slider.precision, 2);
    }
}

// Which rows the user sees, after each parameter UI update, through the streams' hidden flags.
TEST_F(CameraTopic, EachSourceAndCommittedLensShowsItsOwnRows)
{
    const auto& p = pose();
    // The greyed twins of the lens and pose rows; they show whenever the camera in use is not the
    // custom one.
    const std::vector<const params::ParamId*> twins = {
        &focal().disabled,    &cameraIds().horizontalFilmSize.disabled, &cameraIds().verticalFilmSize.disabled,
        &p.positionX.disabled, &p.positionY.disabled, &p.positionZ.disabled, &p.rotationX.disabled,
        &p.rotationY.disabled, &p.rotationZ.disabled};
    // The editable pose rows, shown only for the custom camera, whatever its lens.
    const std::vector<const params::ParamId*> poseRows = {&p.positionX.enabled, &p.positionY.enabled,
                                                          &p.positionZ.enabled, &p.rotationX.enabled,
                                                          &p.rotationY.enabled, &p.rotationZ.enabled};
    const params::ParamId& lens = cameraIds().estimateCamera;
    const params::ParamId& estimate = cameraIds().estimateFocalLength;
    const params::ParamId& track = cameraIds().trackFocalLength;
    const params::ParamId& horizontal = cameraIds().horizontalFilmSize.enabled;
    const params::ParamId& vertical = cameraIds().verticalFilmSize.enabled;

    // Rows the custom camera shows with either lens. The Fixed lens adds the fixed focal row; the
    // Zoom lens adds the zoom focal row and Track Focal Length.
    std::vector<const params::ParamId*> custom = {&lens, &estimate, &horizontal, &vertical};
    custom.insert(custom.end(), poseRows.begin(), poseRows.end());
    std::vector<const params::ParamId*> customFixed = custom;
    customFixed.push_back(&focal().fixed);
    std::vector<const params::ParamId*> customZoom = custom;
    customZoom.push_back(&focal().zoom);
    customZoom.push_back(&track);

    // The type is made once; each case below applies its own instance to the same layer.
    makeEffect();
    // One camera layer of zoom 1000 serves as the layer source.
    const hostsim::Layer& camera = addCamera(1000);
    // The last case shows that the rows follow the committed mode, not the mode picked in the Lens
    // popup.
    const struct {
        const char* name;
        std::shared_ptr<CameraSource> source;
        EstimationMode committed;
        EstimationMode lensRow;
        std::vector<const params::ParamId*> shown; // besides the source popup, always shown
    } cases[] = {
        {"a new effect: the active camera", CameraSource::active(), EstimationMode::FIXED, EstimationMode::FIXED,
         twins},
        {"a camera layer with Zoom committed", cameraSourceOf(camera), EstimationMode::ZOOM, EstimationMode::ZOOM,
         twins},
        {"custom, Fixed committed", CameraSource::custom(), EstimationMode::FIXED, EstimationMode::FIXED, customFixed},
        {"custom, Zoom committed", CameraSource::custom(), EstimationMode::ZOOM, EstimationMode::ZOOM, customZoom},
        {"custom, Zoom picked but Fixed still committed", CameraSource::custom(), EstimationMode::FIXED,
         EstimationMode::ZOOM, customFixed},
    };
    // Every row whose visibility depends on the case. The source popup and the pose group are
    // checked apart, since they always show.
    std::vector<const params::ParamId*> everyRow = twins;
    everyRow.insert(everyRow.end(), poseRows.begin(), poseRows.end());
    for (const params::ParamId* id : {&lens, &estimate, &track, &focal().fixed, &focal().zoom, &horizontal, &vertical}) {
        everyRow.push_back(id);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fx = host.applyEffect(*layer, *type);
        // A new instance already holds the active camera, as the declaration test shows, so only
        // other sources are written.
        if (c.source != CameraSource::active()) {
            setSource(fx, c.source);
        }
        setCommittedLens(fx, c.committed);
        setLens(fx, c.lensRow);
        updateUI(fx);
        const std::set<const params::ParamId*> shownRows(c.shown.begin(), c.shown.end());
        for (const params::ParamId* id : everyRow) {
            // A row is hidden exactly when the case does not list it, which also catches rows
            // shown where they should not be.
            EXPECT_EQ(hidden(fx, *id), shownRows.count(id) == 0) << id->toString();
        }
        EXPECT_FALSE(hidden(fx, cameraIds().source));
        EXPECT_FALSE(hidden(fx, p.root)) << "the group always shows";
        // The twins are greyed in every case, even where they are hidden.
        for (const params::ParamId* twin : twins) {
            EXPECT_NE(shown(fx, *twin).ui_flags & PF_PUI_DISABLED, 0) << "greyed: " << twin->toString();
        }
        // Export Custom Camera is greyed for every source but the custom camera.
        EXPECT_EQ((shown(fx, cameraIds().exportCustomCamera).ui_flags & PF_PUI_DISABLED) != 0,
                  c.source != CameraSource::custom());
    }
}

TEST_F(CameraTopic, LeavingTheCustomCameraHidesItsRowsAndKeepsTheirValuesAndKeys)
{
    auto& fx = newEffect();
    setSource(fx, CameraSource::custom());
    setCommittedLens(fx, EstimationMode::ZOOM);
    setLens(fx, EstimationMode::ZOOM);
    // Non-default values and two keys give the switch something it could lose.
    stream(fx, cameraIds().estimateFocalLength).value.one_d = 1;
    stream(fx, cameraIds().trackFocalLength).value.one_d = 1;
    stream(fx, cameraIds().horizontalFilmSize.enabled).value.one_d = 30;
    key(fx, pose().positionX.enabled, 0, 5);
    key(fx, pose().positionX.enabled, 10, 15);
    updateUI(fx);
    // Confirms the Zoom rows were shown before the source changes, so the hiding below comes from
    // the switch.
    ASSERT_FALSE(hidden(fx, cameraIds().trackFocalLength));

    setSource(fx, CameraSource::active());
    updateUI(fx);
    for (const params::ParamId* id : {&cameraIds().estimateCamera, &cameraIds().estimateFocalLength,
                                      &cameraIds().trackFocalLength, &focal().zoom,
                                      &cameraIds().horizontalFilmSize.enabled, &pose().positionX.enabled}) {
        EXPECT_TRUE(hidden(fx, *id)) << id->toString();
    }
    // 2 is ZOOM as setLens wrote it; the hidden popup keeps its pick.
    EXPECT_EQ(stream(fx, cameraIds().estimateCamera).value.one_d, 2);
    EXPECT_EQ(stream(fx, cameraIds().estimateFocalLength).value.one_d, 1);
    EXPECT_EQ(stream(fx, cameraIds().trackFocalLength).value.one_d, 1);
    EXPECT_EQ(stream(fx, cameraIds().horizontalFilmSize.enabled).value.one_d, 30);
    // Both keys survive with their frames and values.
    EXPECT_EQ(keys(fx, pose().positionX.enabled), (std::map<A_long, double>{{0, 5}, {10, 15}}));
}

// The greyed lens rows show the lens of the camera in use, also while hidden, and never touch the live
// rows.
TEST_F(CameraTopic, LensTwinsShowTheCameraLayersLensOrTheFallbacks)
{
    // A 36 mm film in host units: 36 × 72 ÷ 25.4 pixels, in single precision.
    const double film36 = 102.04724884033203;
    // The vertical film of that camera in 1920 × 1080, in single precision as the horizontal one.
    const float vertical = (static_cast<float>(film36) * (1080.0f / 1920.0f)) * 25.4f / 72.0f;
    // Pins that the single-precision round trip lands exactly on 20.25, which is 36 × 1080 ÷ 1920.
    ASSERT_EQ(vertical, 20.25f);
    // Without a camera layer that has film units, the twins show 50 mm and a 36 × 20.25 mm film. A
    // zoom of 1600 px across 1920 px on 36 mm film matches 1600 × 36 ÷ 1920 = 30 mm, also when the
    // film units are none.
    const struct {
        const char* name;
        std::string source; // "active", "custom", "layer" or "none" (a layer without film units)
        double focalLength, horizontal, vertical;
    } cases[] = {
        {"the active camera in a composition without one", "active", 50, 36, 20.25},
        {"the custom camera, hidden twins", "custom", 50, 36, 20.25},
        {"a camera layer of zoom 1600 on 36 mm film", "layer", 30, 36, static_cast<double>(vertical)},
        {"a camera without film units", "none", 30, 36, 20.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own 1920 × 1080 composition and clip layer, replacing the fixture's.
        comp = &host.project().addComp(c.name, 1920, 1080, {1, 30});
        layer = &host.project().addLayer(*comp, "Clip");
        // The effect type is made only on the first pass and reused on the later compositions.
        if (!type) {
            makeDriver();
        }
        auto& fx = host.applyEffect(*layer, *type);
        if (c.source == "layer" || c.source == "none") {
            hostsim::Layer& camera = addCamera(1600);
            // The film size is given in host units, the 36 mm value computed above.
            camera.filmSize = film36;
            camera.filmUnits = c.source == "none" ? AEGP_FilmSizeUnits_NONE : AEGP_FilmSizeUnits_HORIZONTAL;
            setSource(fx, cameraSourceOf(camera));
        } else if (c.source == "custom") {
            setSource(fx, CameraSource::custom());
        }
        // The live rows get values that differ from every expected twin value, so a twin copying a
        // live row would fail. The checks after the update show the live rows are left alone.
        stream(fx, focal().fixed).value.one_d = 40;
        stream(fx, cameraIds().horizontalFilmSize.enabled).value.one_d = 30;
        stream(fx, cameraIds().verticalFilmSize.enabled).value.one_d = 20;
        updateUI(fx);
        EXPECT_EQ(shown(fx, focal().disabled).u.fs_d.value, c.focalLength);
        EXPECT_EQ(shown(fx, cameraIds().horizontalFilmSize.disabled).u.fs_d.value, c.horizontal);
        EXPECT_EQ(shown(fx, cameraIds().verticalFilmSize.disabled).u.fs_d.value, c.vertical);
        EXPECT_EQ(stream(fx, focal().fixed).value.one_d, 40);
        EXPECT_EQ(stream(fx, cameraIds().horizontalFilmSize.enabled).value.one_d, 30);
        EXPECT_EQ(stream(fx, cameraIds().verticalFilmSize.enabled).value.one_d, 20);
    }
}

// The clip starts a second into the composition, which stands at that second: the greyed focal length
// is the camera's lens at that moment, where the camera's zoom is keyed to 3200 px (60 mm on 36 mm film),
// not at the camera's own time 0 (1600 px, 30 mm).
TEST_F(CameraTopic, TheFocalLengthTwinReadsTheCameraWhereTheCompositionShowsTheClip)
{
    auto& fx = applyEffect({1, 30}, {1, 1});
    // The composition's current time is one second, where the clip starts.
    comp->item->currentTime = {1, 1};
    hostsim::Layer& camera = addCamera(1600);
    camera.filmSize = 102.04724884033203; // 36 mm in host units
    // With keys at 0 s and 1 s, the zoom reads 3200 at the composition's second; a reading at the
    // camera's time 0 would give 30 mm instead of 60.
    camera.streams[AEGP_LayerStream_ZOOM].insertKey({0, 1}, value(1600));
    camera.streams[AEGP_LayerStream_ZOOM].insertKey({1, 1}, value(3200));
    setSource(fx, cameraSourceOf(camera));
    updateUI(fx);
    // The tolerance absorbs single-precision arithmetic in the conversion.
    EXPECT_NEAR(shown(fx, focal().disabled).u.fs_d.value, 60.0, 1e-4);
}

TEST_F(CameraTopic, AHostErrorWhileReadingTheCameraEndsTheUpdateWithItsMessage)
{
    makeEffect();
    // Two ways to break the camera read: an injected failure of the film size query, and a camera
    // with no orientation stream.
    for (const bool lens : {true, false}) {
        SCOPED_TRACE(lens ? "the lens twins' film size" : "the pose twins' orientation");
        auto& fx = host.applyEffect(*layer, *type);
        hostsim::Layer& camera = addCamera(1600);
        setSource(fx, cameraSourceOf(camera));
        if (lens) {
            // Makes the host answer AEGP_GetCameraFilmSize with a generic error for the rest of
            // this pass.
            host.log().failOn("AEGP_GetCameraFilmSize", A_Err_GENERIC);
        } else {
            // Without an orientation stream, the pose twins cannot read the camera's rotation.
            camera.streams.erase(AEGP_LayerStream_ORIENTATION);
        }
        // The return code is not checked here; the message is what carries the error to the user.
        host.run(PF_Cmd_UPDATE_PARAMS_UI, &fx);
        EXPECT_NE(host.lastReturnMessage(), "");
        // Clears the injection so the next pass fails only by its own cause.
        host.log().clearInjections();
    }
}

// The pose twins show the camera-to-world pose of the camera in use on the host's axes.
TEST_F(CameraTopic, PoseTwinsShowTheCameraInUseOnTheHostsAxes)
{
    // World Euler angles of 0.5 rad each are host angles (0.5, −0.5, −0.5) × 180 ÷ π in single
    // precision; a world translation (10, 20, 30) is the host position (10, −20, −30).
    const auto degrees = static_cast<double>(0.5f * (180.0f / 3.1415927f));
    // 0.5 × 180 ÷ π in single precision, checked so that the expected fixed value below stays in
    // step.
    ASSERT_NEAR(degrees, 28.647888, 1e-6);
    auto& fx = newEffect();
    // The camera's host values are the ones the twins must show back, since the twins display host
    // axes.
    setSource(fx, cameraSourceOf(addCamera(1000, {10, -20, -30}, {degrees, -degrees, -degrees})));
    updateUI(fx);
    const auto& p = pose();
    EXPECT_NEAR(shown(fx, p.positionX.disabled).u.fs_d.value, 10, 1e-4);
    EXPECT_NEAR(shown(fx, p.positionY.disabled).u.fs_d.value, -20, 1e-4);
    EXPECT_NEAR(shown(fx, p.positionZ.disabled).u.fs_d.value, -30, 1e-4);
    // 28.647888 × 65536 is 1877468.06, which rounds to 1877468.
    const PF_Fixed fixed = 1877468; // 28.647888 degrees, rounded half away from zero
    // A tolerance of 1 allows one unit of 1/65536 degree.
    EXPECT_NEAR(shown(fx, p.rotationX.disabled).u.ad.value, fixed, 1);
    EXPECT_NEAR(shown(fx, p.rotationY.disabled).u.ad.value, -fixed, 1);
    EXPECT_NEAR(shown(fx, p.rotationZ.disabled).u.ad.value, -fixed, 1);
    EXPECT_NEAR(degreesOf(shown(fx, p.rotationY.disabled).u.ad.value), -degrees, 1e-4);
    // The twins received the camera's pose, but the editable rows stayed at a new instance's 0.
    for (const params::ParamId& id : camera_test::poseRows()) {
        EXPECT_EQ(stream(fx, id).value.one_d, 0) << "a new instance's editable rows hold 0";
    }
}

TEST_F(CameraTopic, KeyedPoseRowsMoveTheCustomCameraWhoseTwinsFollowWithoutKeys)
{
    auto& fx = newEffect();
    setSource(fx, CameraSource::custom());
    // Linear keys from frame 0 to 10: position X climbs 10 a frame and rotation Z 2 degrees a
    // frame, so frame 5 shows 50 and 10 degrees.
    key(fx, pose().positionX.enabled, 0, 0);
    key(fx, pose().positionX.enabled, 10, 100);
    key(fx, pose().rotationZ.enabled, 0, 0);
    key(fx, pose().rotationZ.enabled, 10, 20);
    for (const A_long frame : {0, 5, 10}) {
        SCOPED_TRACE(frame);
        // Each update runs at its frame, so the twins follow the keyed custom pose over time.
        updateUI(fx, frame);
        EXPECT_NEAR(shown(fx, pose().positionX.disabled).u.fs_d.value, 10.0 * frame, 1e-3);
        EXPECT_NEAR(degreesOf(shown(fx, pose().rotationZ.disabled).u.ad.value), 2.0 * frame, 1e-3);
    }
    for (const params::ParamId* twin : {&pose().positionX.disabled, &pose().rotationZ.disabled}) {
        // The twins are set as plain values at each update and gain no keys.
        EXPECT_TRUE(stream(fx, *twin).keys.empty());
    }
}

// The film-size link keeps the composition's aspect, written unclamped, and then the fixed focal length
// follows in the tracker with the Fixed lens only.
TEST_F(CameraTopic, AChangedFilmSizeSetsItsPartnerToTheCompositionsAspect)
{
    // The partner is the value scaled by height over width when the horizontal size changes, and
    // by width over height when the vertical one does. For example, 24 × 1080 ÷ 1920 = 13.5. In
    // portrait, 100 × 1920 ÷ 1080 ≈ 177.78 lies above the 100 mm valid maximum and is still
    // written.
    const struct {
        const char* name;
        A_long width, height;
        bool horizontalChanged;
        double value;
        double partner;
        EstimationMode committed;
    } cases[] = {
        {"horizontal in landscape", 1920, 1080, true, 24, 24.0 * 1080 / 1920, EstimationMode::FIXED},
        {"vertical in landscape", 1920, 1080, false, 24, 24.0 * 1920 / 1080, EstimationMode::ZOOM},
        {"horizontal in portrait, beyond the valid range", 1080, 1920, true, 100, 100.0 * 1920 / 1080,
         EstimationMode::FIXED},
    };
    // One effect type serves all the compositions made below.
    makeDriver();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        comp = &host.project().addComp(c.name, c.width, c.height, {1, 30});
        layer = &host.project().addLayer(*comp, "Clip");
        auto& fx = host.applyEffect(*layer, *type);
        setSource(fx, CameraSource::custom());
        setCommittedLens(fx, c.committed);
        const params::ParamId& changed =
            (c.horizontalChanged ? cameraIds().horizontalFilmSize : cameraIds().verticalFilmSize).enabled;
        const params::ParamId& partner =
            (c.horizontalChanged ? cameraIds().verticalFilmSize : cameraIds().horizontalFilmSize).enabled;
        stream(fx, changed).value.one_d = c.value;
        // Forgets earlier calls so that only this change's tracker edits are counted.
        provider->calls.clear();
        ASSERT_EQ(changeParam(fx, changed, 0), PF_Err_NONE);
        ASSERT_EQ(host.lastReturnMessage(), "");
        EXPECT_DOUBLE_EQ(stream(fx, partner).value.one_d, c.partner);
        // The changed row itself keeps the typed value.
        EXPECT_EQ(stream(fx, changed).value.one_d, c.value);
        // Only the Fixed lens passes the new film to the tracker, as one recorded call; with Zoom
        // nothing is sent.
        EXPECT_EQ(provider->calls.size(), c.committed == EstimationMode::FIXED ? 1u : 0u) << "a tracker edit";
    }
}

TEST_F(CameraTopic, TheFixedRowsValueIsRememberedAtEveryUpdateWhateverTheLensOrSource)
{
    makeEffect();
    const hostsim::Layer& camera = addCamera(1000);
    const struct {
        const char* name;
        std::shared_ptr<CameraSource> source;
        EstimationMode committed;
        double millimetres;
    } cases[] = {
        {"the active camera", CameraSource::active(), EstimationMode::FIXED, 40},
        {"a camera layer", cameraSourceOf(camera), EstimationMode::FIXED, 45},
        {"custom with the Zoom lens", CameraSource::custom(), EstimationMode::ZOOM, 28.5},
        {"custom with the Fixed lens", CameraSource::custom(), EstimationMode::FIXED, 85},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fx = host.applyEffect(*layer, *type);
        setSource(fx, c.source);
        setCommittedLens(fx, c.committed);
        stream(fx, focal().fixed).value.one_d = c.millimetres;
        updateUI(fx);
        // The remembered value lives in the instance's stored properties, which are reached only
        // inside a host command.
        std::optional<float> previous;
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            previous = manager().cameraManagementProperties(effect).prevFocalLength();
        });
        // The value is kept in single precision, so each case's millimetres are compared after the
        // same narrowing.
        EXPECT_EQ(previous, static_cast<float>(c.millimetres));
    }
}

TEST_F(CameraTopic, TickingEstimateFocalLengthStoresTheCurrentFrameWhateverTheSource)
{
    // 2.5 s at 1/24 s a frame.
    makeEffect({1, 24});
    const struct {
        const char* name;
        std::shared_ptr<CameraSource> source;
        std::optional<utils::Frame> stored; // before the change
        bool ticked;
        std::optional<utils::Frame> expected;
    } cases[] = {
        {"on, the custom camera", CameraSource::custom(), std::nullopt, true, utils::Frame{60}},
        {"on, the active camera", CameraSource::active(), utils::Frame{3}, true, utils::Frame{60}},
        {"off", CameraSource::custom(), utils::Frame{12}, false, std::nullopt},
        {"off with none stored", CameraSource::custom(), std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fx = host.applyEffect(*layer, *type);
        setSource(fx, c.source);
        // Seeds a stored estimation frame before the change, to show what ticking overwrites and
        // what unticking clears.
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            manager().cameraManagementProperties(effect).flEstimationFrame(c.stored);
        });
        // The box's new state is written first; changeParam then reports the change at frame 60,
        // which is 2.5 s at 24 frames a second.
        stream(fx, cameraIds().estimateFocalLength).value.one_d = c.ticked ? 1 : 0;
        ASSERT_EQ(changeParam(fx, cameraIds().estimateFocalLength, 60), PF_Err_NONE);
        ASSERT_EQ(host.lastReturnMessage(), "");
        std::optional<utils::Frame> frame;
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            frame = manager().cameraManagementProperties(effect).flEstimationFrame();
        });
        // Ticking stores frame 60 for any source, replacing a stored 3; unticking leaves no frame,
        // whether or not one was stored.
        EXPECT_EQ(frame, c.expected);
    }
}

} // namespace
