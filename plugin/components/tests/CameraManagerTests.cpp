// The camera manager: its lens rows, the source and lens answers for an effect inside a command and
// outside one, the millimetre-pixel rule, the zoom focal lengths, the estimation box, and the camera's
// extra data.
#include "CameraHost.h"

#include "framework/ecw/ParamsSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>

namespace {

using camera_test::CameraHost;
using camera_test::cameraIds;
using camera_test::CameraManager;
using camera_test::CameraSource;
using camera_test::focal;
using camera_test::manager;
using EstimationMode = CameraManager::EstimationMode;

TEST(CameraManagerObject, IsOneObjectWhoseLensRowsOfferFixedThenZoom)
{
    // get() must hand back the same object on every call. The two source rows' ids must equal the
    // hash codes of the custom and active sources, which are the lowest and second-lowest int32
    // values.
    EXPECT_EQ(&CameraManager::get(), &CameraManager::get());
    EXPECT_EQ(manager().customOptionID.id, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(manager().activeOptionID.id, std::numeric_limits<std::int32_t>::min() + 1);
    EXPECT_EQ(manager().customOptionID.id, CameraSource::custom()->hashCode());
    EXPECT_EQ(manager().activeOptionID.id, CameraSource::active()->hashCode());

    const framework::PopupLayout& lens = manager().estimationModeLayout;
    ASSERT_EQ(lens.groups.size(), 1u);
    ASSERT_EQ(lens.groups[0].options.size(), 2u);
    // Rows in layout order. The raw index is one above the position, so Fixed (position 0) sits at
    // raw index 1 and Zoom at raw index 2, and these match their option ids.
    const struct {
        EstimationMode mode;
        std::int32_t id;
        const char* text;
    } options[] = {{EstimationMode::FIXED, 1, "Fixed"}, {EstimationMode::ZOOM, 2, "Zoom"}};
    for (std::size_t i = 0; i < std::size(options); ++i) {
        const framework::PopupOption& option = lens.groups[0].options[i];
        EXPECT_EQ(option.id.id, options[i].id);
        EXPECT_EQ(option.repr, options[i].text);
        ASSERT_NE(option.obj.tryAs<EstimationMode>(), nullptr);
        EXPECT_EQ(*option.obj.tryAs<EstimationMode>(), options[i].mode);
        // The raw index, not the option id, is what a popup parameter stores. The host relies on
        // these positions, so moving a row would change how saved values read back.
        EXPECT_EQ(framework::requireRawIndexOf(lens, option.id), static_cast<std::int32_t>(i) + 1)
            << "the host keeps this position";
    }
    EXPECT_EQ(manager().fixedOptionID.id, 1);
    EXPECT_EQ(manager().zoomOptionID.id, 2);
}

// Adds helpers that read each answer both inside a command and on a kept view, and that write
// parameter values straight into the simulated streams without a command.
class CameraManagerHost : public CameraHost {
protected:
    // Runs `ask` on the instance inside a command and on a view of it outside commands.
    void onBothViews(hostsim::EffectInstance& fx, const std::function<void(framework::effect::Effect&)>& ask)
    {
        {
            // Each trace labels a failure with the view it came from. The second trace stays
            // active through the kept-view call below.
            SCOPED_TRACE("inside a command");
            inCommand(fx, [&](framework::effect::PFEffect& effect) { ask(effect); });
        }
        SCOPED_TRACE("outside commands");
        ask(*keptView(fx));
    }

    // Writes the stream's static value directly, so there is no keyframe and no command is
    // involved.
    void setSlider(hostsim::EffectInstance& fx, const params::ParamId& id, double v) { stream(fx, id).value.one_d = v; }

    hostsim::Layer& addCamera(const std::string& name) { return host.project().addCamera(*comp, name); }
};

// Only the custom source uses the committed lens, and it reports FIXED or ZOOM from that. The
// active camera and a camera layer always report CAMERA and no estimation, even with Zoom
// committed and the box ticked. The uncommitted lens row never decides the mode. The film size is
// read whatever the source.
TEST_F(CameraManagerHost, TheLensAnswersFollowTheSourceAndTheCommittedRow)
{
    const struct {
        const char* name;
        // The source: "custom", "active" or "layer" (a camera layer of the composition).
        std::string source;
        EstimationMode committed;
        EstimationMode lensRow; // what the user picked, not yet committed
        bool estimateBox;
        double filmSize;
        EstimationMode mode;
        bool estimate;
    } cases[] = {
        {"a new effect", "active", EstimationMode::FIXED, EstimationMode::FIXED, false, 36, EstimationMode::CAMERA,
         false},
        {"custom, Fixed committed, Zoom picked", "custom", EstimationMode::FIXED, EstimationMode::ZOOM, false, 36,
         EstimationMode::FIXED, false},
        {"custom, Zoom committed", "custom", EstimationMode::ZOOM, EstimationMode::ZOOM, true, 36, EstimationMode::ZOOM,
         true},
        {"the active camera with the box ticked", "active", EstimationMode::ZOOM, EstimationMode::ZOOM, true, 36,
         EstimationMode::CAMERA, false},
        {"a camera layer on 24 mm film", "layer", EstimationMode::ZOOM, EstimationMode::ZOOM, true, 24,
         EstimationMode::CAMERA, false},
    };
    makeEffect();
    const hostsim::Layer& cameraLayer = addCamera("Camera 1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fx = host.applyEffect(*layer, *type);
        // A fresh effect already reads as the active camera, so only the custom and layer cases
        // write a source.
        if (c.source != "active") {
            setSource(fx, c.source == "custom" ? CameraSource::custom() : cameraSourceOf(cameraLayer));
        }
        setCommittedLens(fx, c.committed);
        // The popup stores the raw index. For example, Zoom (id 2) is written as 2.0, which
        // differs from the committed Fixed value in the second case.
        stream(fx, cameraIds().estimateCamera).value.one_d =
            framework::requireRawIndexOf(manager().estimationModeLayout, {static_cast<std::int32_t>(c.lensRow)});
        stream(fx, cameraIds().estimateFocalLength).value.one_d = c.estimateBox ? 1 : 0;
        // The film size is a float answer, so 24.0 must come back as exactly 24.0f.
        setSlider(fx, cameraIds().horizontalFilmSize.enabled, c.filmSize);
        onBothViews(fx, [&](framework::effect::Effect& effect) {
            EXPECT_EQ(manager().useCustom(effect), c.source == "custom");
            EXPECT_EQ(manager().focalLengthEstimationMode(effect), c.mode);
            EXPECT_EQ(manager().isFixed(effect), c.mode == EstimationMode::FIXED);
            EXPECT_EQ(manager().isZoom(effect), c.mode == EstimationMode::ZOOM);
            EXPECT_EQ(manager().estimateFocalLength(effect), c.estimate);
            EXPECT_EQ(manager().horizontalFilmSize(effect), static_cast<float>(c.filmSize));
        });
    }
}

// Position 3 is past the two lens rows. Non-custom sources never read the committed value and
// still report CAMERA. The custom source does read it and throws, both from
// focalLengthEstimationMode and from isZoom, which depends on it.
TEST_F(CameraManagerHost, ACommittedPositionOffTheLensLayoutFailsOnlyForTheCustomCamera)
{
    auto& fx = applyEffect();
    stream(fx, cameraIds().committedEstimationMode).value.one_d = 3;
    onBothViews(fx, [](framework::effect::Effect& effect) {
        EXPECT_EQ(manager().focalLengthEstimationMode(effect), EstimationMode::CAMERA);
    });
    setSource(fx, CameraSource::custom());
    onBothViews(fx, [](framework::effect::Effect& effect) {
        EXPECT_ANY_THROW(manager().focalLengthEstimationMode(effect));
        EXPECT_ANY_THROW(manager().isZoom(effect));
    });
}

// With a 1920-pixel width and 36 mm film, 35 mm becomes (35 × 1920) / 36 = 1866.6666 in float. The
// product is taken before the division. The reverse divides first: (1000 / 1920) × 24.
TEST_F(CameraManagerHost, MillimetresBecomePixelsOverTheEffectsWidthAndFilmProductFirst)
{
    auto& fx = applyEffect();
    onBothViews(fx, [](framework::effect::Effect& effect) {
        EXPECT_EQ(manager().millimetresToPixels(effect, 35.0f), 1866.6666259765625f);
        EXPECT_EQ(manager().millimetresToPixels(effect, 50.0f), 2666.666748046875f);
        EXPECT_EQ(manager().pixelsToMillimetres(effect, 1866.6666259765625f), 35.0f);
        // 2666.6667 pixels does not come back as exactly 50 mm through float rounding, so this
        // check allows a few ulps of error, while 35 mm round-trips exactly.
        EXPECT_FLOAT_EQ(manager().pixelsToMillimetres(effect, 2666.666748046875f), 50.0f);
    });
    setSlider(fx, cameraIds().horizontalFilmSize.enabled, 24.0);
    onBothViews(fx, [](framework::effect::Effect& effect) {
        EXPECT_EQ(manager().millimetresToPixels(effect, 35.0f), (35.0f * 1920.0f) / 24.0f);
        EXPECT_EQ(manager().pixelsToMillimetres(effect, 1000.0f), (1000.0f / 1920.0f) * 24.0f);
    });
}

// Only the layer is narrowed to 1280. Inside a command, 35 mm gives (35 × 1280) / 36 ≈ 1244.4, and
// 1280 pixels gives exactly 36 mm. The kept view still uses the composition's 1920, so it gives
// 1866.67.
TEST_F(CameraManagerHost, TheWidthIsTheLayersInCommandsAndTheCompositionsOutside)
{
    auto& fx = applyEffect();
    layer->width = 1280;
    inCommand(fx, [](framework::effect::PFEffect& effect) {
        EXPECT_EQ(manager().millimetresToPixels(effect, 35.0f), (35.0f * 1280.0f) / 36.0f);
        EXPECT_EQ(manager().pixelsToMillimetres(effect, 1280.0f), 36.0f);
    });
    const auto kept = keptView(fx);
    EXPECT_EQ(manager().millimetresToPixels(*kept, 35.0f), 1866.6666259765625f);
}

// The stored layer source is replaced by the shared active source only while the composition has
// no layer with that id. The stored parameter value is never rewritten, so the choice comes back
// once a layer with the id exists again.
TEST_F(CameraManagerHost, ACameraLayerSourceReadsAsActiveWhileNoLayerOfTheCompositionHasItsId)
{
    auto& fx = applyEffect();
    hostsim::Layer& camera = addCamera("Camera 1");
    const A_long cameraId = camera.id;
    const auto chosen = cameraSourceOf(camera);
    setSource(fx, chosen);
    onBothViews(fx, [&](framework::effect::Effect& effect) {
        EXPECT_TRUE(manager().getCameraSource(effect)->equals(*chosen));
    });

    host.deleteLayer(camera);
    onBothViews(fx, [&](framework::effect::Effect& effect) {
        EXPECT_EQ(manager().getCameraSource(effect), CameraSource::active());
    });
    // The parameter still holds the camera layer even though every view reports the active camera.
    EXPECT_TRUE(storedSource(fx)->equals(*chosen)) << "the fallback leaves the stored value";

    // A layer with that id again, as when the deletion is undone.
    addCamera("Camera 1").id = cameraId;
    onBothViews(fx, [&](framework::effect::Effect& effect) {
        EXPECT_TRUE(manager().getCameraSource(effect)->equals(*chosen));
    });
}

// Lookup takes the stored layer id and searches only the effect's own composition. The stored
// composition item is ignored, and any layer matches, camera or not. A miss returns the shared
// active() object itself, not a copy.
TEST_F(CameraManagerHost, TheStoredLayerIsLookedUpByItsIdAloneInTheEffectsComposition)
{
    auto& fx = applyEffect();
    const hostsim::Layer& camera = addCamera("Camera 1");
    hostsim::Comp& other = host.project().addComp("Other", 640, 360, {1, 30});
    const hostsim::Layer& elsewhere = host.project().addCamera(other, "Elsewhere");
    // Adds filler layers to the other composition, so an id that only that composition has is
    // available for the miss case.
    for (int i = 0; i < 5; ++i) {
        host.project().addLayer(other, "Filler");
    }
    const struct {
        const char* name;
        A_long id;
        A_long item;
        bool found;
    } cases[] = {
        {"the camera", camera.id, comp->item->id, true},
        {"the camera under another composition item", camera.id, other.item->id, true},
        {"the effect's own layer, not a camera", layer->id, comp->item->id, true},
        {"an id only the other composition has", elsewhere.id + 5, other.item->id, false},
        {"an id no layer has", 99, comp->item->id, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stored = std::make_shared<CameraSource::Camera>(ae::aegp::Layer::ID{c.id, {c.item}});
        setSource(fx, stored);
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            const auto source = manager().getCameraSource(effect);
            EXPECT_EQ(source->equals(*stored), c.found) << source->toString();
            // Compares pointers: a miss must give back exactly the shared active source.
            EXPECT_EQ(source == CameraSource::active(), !c.found);
        });
    }
}

// The true parameter writes through a view kept from a command, run at the host's next idle tick.
// The false parameter writes inside a command.
class ZoomFocalLengths : public CameraManagerHost, public ::testing::WithParamInterface<bool> {
protected:
    // In a command, or on a view kept from one at the host's next idle tick.
    void write(hostsim::EffectInstance& fx, const std::map<utils::Frame, float>& focalLengths)
    {
        // The kept view is taken now but used only inside the idle callback.
        if (GetParam()) {
            const auto kept = keptView(fx);
            onIdleTick([&] { manager().setZoomFocalLengths(*kept, focalLengths); });
        } else {
            inCommand(
                fx, [&](framework::effect::PFEffect& effect) { manager().setZoomFocalLengths(effect, focalLengths); });
        }
    }
};

TEST_P(ZoomFocalLengths, AreKeyedUnchangedAtTheirFramesInOneBatchBesideTheOtherKeys)
{
    // One frame lasts 1001/30000 s, so frame 10 is keyed at time value 10010 on scale 30000.
    auto& fx = applyEffect({1001, 30000});
    key(fx, focal().zoom, 30, 40.0);
    host.log().clear();
    // All three keys go into one add-keyframes batch. 600 is kept as given, and the earlier key at
    // frame 30 survives, so the stream ends with four keys sorted by time.
    write(fx, {{utils::Frame{10}, 50.0f}, {utils::Frame{20}, 55.5f}, {utils::Frame{25}, 600.0f}});
    EXPECT_EQ(host.log().count("AEGP_StartAddKeyframes"), 1);
    EXPECT_EQ(host.log().count("AEGP_EndAddKeyframes"), 1);
    const std::vector<hostsim::Keyframe>& keys = stream(fx, focal().zoom).keys;
    ASSERT_EQ(keys.size(), 4u);
    const std::pair<A_long, double> expected[] = {{10, 50.0}, {20, 55.5}, {25, 600.0}, {30, 40.0}};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].time.value, expected[i].first * 1001) << "frame " << expected[i].first;
        EXPECT_EQ(keys[i].time.scale, 30000u);
        EXPECT_EQ(keys[i].value.one_d, expected[i].second) << "unclamped, unconverted";
    }

    host.log().clear();
    // An empty map opens no batch and leaves the existing keys alone.
    write(fx, {});
    EXPECT_EQ(stream(fx, focal().zoom).keys.size(), 4u);
    EXPECT_EQ(host.log().count("AEGP_StartAddKeyframes"), 0) << "an empty map writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Views, ZoomFocalLengths, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "KeptViewAtIdle" : "InACommand"; });

// Twelve keys at frames 0 to 33 are removed by the reset. The static value set before keying, 42,
// is what remains.
TEST_F(CameraManagerHost, ResettingTheZoomDeletesEveryKeyAndKeepsTheStaticValue)
{
    auto& fx = applyEffect();
    setSlider(fx, focal().zoom, 42.0);
    for (A_long frame = 0; frame < 12; ++frame) {
        key(fx, focal().zoom, frame * 3, 30.0 + frame);
    }
    inCommand(fx, [](framework::effect::PFEffect& effect) { manager().resetZoomFl(effect); });
    EXPECT_TRUE(stream(fx, focal().zoom).keys.empty());
    EXPECT_EQ(stream(fx, focal().zoom).value.one_d, 42.0);
}

class EstimateBox : public CameraManagerHost {
protected:
    // Parameter index of the estimate-focal-length checkbox.
    std::int32_t box() const { return indexOf(cameraIds().estimateFocalLength); }
};

// The reset copies the command's record for the box, sets the copy's value to 0 and its change
// flags to 0, and sends it in exactly one PF_UpdateParamUI call naming the box's index. The
// command's own record stays byte-for-byte unchanged.
TEST_F(EstimateBox, IsTurnedOffInTheControlsByOneUpdateOfACopyOfTheCommandsRecord)
{
    auto& fx = applyEffect();
    stream(fx, cameraIds().estimateFocalLength).value.one_d = 1;
    host.log().clear();
    PF_ParamDef record{};
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        // The record is saved before the reset so that both the unchanged record and the expected
        // copy can be compared against it.
        record = effect.params().get(box());
        ASSERT_EQ(record.u.bd.value, 1);
        manager().resetEstimateFocalLengthCheckbox(effect);
        const PF_ParamDef& after = effect.params().get(box());
        EXPECT_EQ(std::memcmp(&after, &record, sizeof record), 0) << "the command's record stays as it was";
    });
    const auto updates = host.log().calls("PF_UpdateParamUI");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].args.at(1), std::to_string(box()));
    PF_ParamDef expected = record;
    expected.u.bd.value = 0;
    expected.uu.change_flags = 0;
    EXPECT_EQ(std::memcmp(&fx.paramUi.at(box()), &expected, sizeof expected), 0)
        << "the copy differs only by its value";
    EXPECT_EQ(stream(fx, cameraIds().estimateFocalLength).value.one_d, 0.0) << "the box is off";
}

// A failing update call is not reported: no exception is thrown, and the box simply stays on. If
// the Param Utils suite cannot be acquired at all, the reset throws.
TEST_F(EstimateBox, AnErrorCodeOfTheUpdateIsIgnoredButAMissingSuiteFails)
{
    auto& fx = applyEffect();
    stream(fx, cameraIds().estimateFocalLength).value.one_d = 1;
    host.log().failOn("PF_UpdateParamUI", PF_Err_BAD_CALLBACK_PARAM);
    inCommand(fx, [](framework::effect::PFEffect& effect) { manager().resetEstimateFocalLengthCheckbox(effect); });
    EXPECT_EQ(stream(fx, cameraIds().estimateFocalLength).value.one_d, 1.0);

    host.broker().failAcquire("PF Param Utils Suite", kSPSuiteNotFoundError);
    EXPECT_ANY_THROW(
        inCommand(fx, [](framework::effect::PFEffect& effect) { manager().resetEstimateFocalLengthCheckbox(effect); }));
}

// Properties live in the resetable extra map and warnings in the persistent extra map. Keys are
// string primitives. Frames are stored as ints, focal lengths as floats, and flags as bools.
// Writing nullopt keeps the key with no value, and that reads back as nullopt.
TEST_F(CameraManagerHost, PropertiesAndExportWarningsKeepOnePrimitivePerKey)
{
    auto& fx = applyEffect();
    const auto key = [](const char* text) { return utils::Dynamic::Primitive::ofString(text); };
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        const CameraManager::Properties properties = manager().cameraManagementProperties(effect);
        // The map is fetched before the writes and still sees them, and a second Properties view
        // over the same map reads the same data.
        const utils::Dynamic::Map resetable = effect.resetableExtra();
        EXPECT_EQ(properties.flEstimationFrame(), std::nullopt) << "no entry";
        EXPECT_EQ(properties.prevFocalLength(), std::nullopt);
        properties.flEstimationFrame(utils::Frame{60});
        EXPECT_EQ(resetable.get(key("fl estimation frame")), utils::Dynamic(utils::Dynamic::Primitive::ofInt(60)));
        EXPECT_EQ(properties.flEstimationFrame(), utils::Frame{60});
        properties.flEstimationFrame(std::nullopt);
        EXPECT_TRUE(resetable.containsKey(key("fl estimation frame")));
        EXPECT_EQ(resetable.get(key("fl estimation frame")), std::nullopt) << "the key without a value";
        EXPECT_EQ(properties.flEstimationFrame(), std::nullopt);
        properties.prevFocalLength(35.5f);
        EXPECT_EQ(resetable.get(key("prev focal length")), utils::Dynamic(utils::Dynamic::Primitive::ofFloat(35.5f)));
        EXPECT_EQ(manager().cameraManagementProperties(effect).prevFocalLength(), 35.5f) << "a new view, same map";

        const CameraManager::ExportWarnings warnings = manager().exportWarnings(effect);
        const utils::Dynamic::Map persistent = effect.extra();
        EXPECT_EQ(warnings.dontShowFlModeChange(), std::nullopt);
        warnings.dontShowFlModeChange(true);
        warnings.dontShowInternalDoesntMatchActive(false);
        EXPECT_EQ(persistent.get(key("don't show fl mode change")),
                  utils::Dynamic(utils::Dynamic::Primitive::ofBool(true)));
        EXPECT_EQ(persistent.get(key("don't show internal doesn't match active")),
                  utils::Dynamic(utils::Dynamic::Primitive::ofBool(false)));
        EXPECT_EQ(warnings.dontShowFlModeChange(), true);
        EXPECT_EQ(warnings.dontShowInternalDoesntMatchActive(), false);
        // Warnings never land in the resetable map.
        EXPECT_FALSE(resetable.containsKey(key("don't show fl mode change")));
    });
}

// Writes every property and warning, then starts a new process that runs ChildRun against the
// saved project.
TEST_F(CameraManagerHost, AfterReopeningInANewRunThePropertiesAreGoneAndTheWarningsKept)
{
    auto& fx = applyEffect();
    inCommand(fx, [](framework::effect::PFEffect& effect) {
        manager().cameraManagementProperties(effect).flEstimationFrame(utils::Frame{12});
        manager().cameraManagementProperties(effect).prevFocalLength(40.0f);
        manager().exportWarnings(effect).dontShowFlModeChange(true);
        manager().exportWarnings(effect).dontShowInternalDoesntMatchActive(true);
    });
    reopenInNewRun("CameraExtraReopened.ChildRun");
}

class CameraExtraReopened : public CameraHost {};

// Runs only as the child of the test above.
TEST_F(CameraExtraReopened, ChildRun)
{
    // openSavedProject fails outside the child process, so a normal run skips this test instead of
    // failing it.
    if (!openSavedProject()) {
        GTEST_SKIP() << "runs in the child process of the reopening test";
    }
    // The first effect of the first layer is the one the parent test wrote to.
    inCommand(*comp->layers.at(0)->effects.at(0), [](framework::effect::PFEffect& effect) {
        // In the new run the resetable properties have no entries, while both warnings keep their
        // saved true values.
        EXPECT_EQ(manager().cameraManagementProperties(effect).flEstimationFrame(), std::nullopt);
        EXPECT_EQ(manager().cameraManagementProperties(effect).prevFocalLength(), std::nullopt);
        EXPECT_EQ(manager().exportWarnings(effect).dontShowFlModeChange(), true);
        EXPECT_EQ(manager().exportWarnings(effect).dontShowInternalDoesntMatchActive(), true);
    });
}

} // namespace
