// The geometry file and scale of a tracking effect: the scale proposal, the "Scale" slider, the
// centred default pose and the "Select Geo" action in real host commands over real model files.
#include "ComponentsHost.h"
#include "ModelFiles.h"
#include "RecordingGeoManager.h"
#include "RecordingTracker.h"
#include "TrackerHost.h"

#include "components/CustomGeoManager.h"
#include "components/draw/DrawProperties.h"
#include "components/draw/RenderResourcesRemoval.h"
#include "components/geo/GeoManager.h"
#include "components/surfaceMaskPaint/SurfaceMaskPaintManager.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/PoseMath.h"
#include "corvane/wn/Values.h"
#include "framework/utils/ScriptDialogs.h"
#include "utils/StableReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using components::CustomGeoManager;
using Outline = CustomGeoManager::SizeOutline;

// Per the case comments, t is a third of width plus height (3000 ÷ 3 = 1000 for 1920 × 1080) and p
// is t ÷ extent in percent (1000 ÷ 99 × 100 = 1010.1). A model is TOO_SMALL below t × 0.1 and
// TOO_BIG beyond t × 5. The suggestion keeps one or two leading digits, such as 1010.1 to 1000 and
// 16.67 to 17.
TEST(ScaleProposal, ModelsFarFromAThirdOfTheLayerAreOfferedATwoOrOneDigitScale)
{
    struct Case {
        float extent;
        std::int32_t width;
        std::int32_t height;
        std::optional<Outline> outline;
        float suggestedPercent; // checked only when there is a question
    };
    // NaN, the infinities and the largest dimensions drive the degenerate and overflow cases.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    const Case cases[] = {
        {100, 1920, 1080, std::nullopt, 0}, // p 1000: 100 is not below t × 0.1
        {99, 1920, 1080, Outline::TOO_SMALL, 1000}, // p 1010.1
        {2.5f, 1920, 1080, Outline::TOO_SMALL, 40000}, // p 40000
        {123, 1920, 1080, std::nullopt, 0}, // the suggestion 810 is not offered
        {5000, 1920, 1080, std::nullopt, 0}, // 5000 is not beyond t × 5
        {6000, 1920, 1080, Outline::TOO_BIG, 17}, // p 16.67
        {100000, 1920, 1080, Outline::TOO_BIG, 1}, // p 1
        {250000, 1920, 1080, Outline::TOO_BIG, 0.4f}, // p 0.4
        {2.9e6f, 1920, 1080, Outline::TOO_BIG, 0.03f}, // p 0.0345
        // Degenerate models and layers ask nothing instead of offering a zero or infinite scale.
        {0, 1920, 1080, std::nullopt, 0},
        {-1, 1920, 1080, std::nullopt, 0},
        {-inf, 1920, 1080, std::nullopt, 0},
        {inf, 1920, 1080, std::nullopt, 0},
        {nan, 1920, 1080, std::nullopt, 0},
        {1, 1, 1, std::nullopt, 0},
        // Sums and products beyond 32 bits: t is 1431655764, t × 5 is 7158278820.
        {1, most, most, Outline::TOO_SMALL, 140000000000.0f},
        {1e9f, most, most, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const CustomGeoManager::ScaleProposal proposal = CustomGeoManager::proposeScale(c.extent, c.width, c.height);
        EXPECT_EQ(proposal.outline, c.outline) << c.extent << " on " << c.width << " x " << c.height;
        // suggestedPercent has meaning only when a question is asked, so degenerate and in-range
        // cases leave it unchecked.
        if (c.outline) {
            // EXPECT_FLOAT_EQ allows a few units in the last place, which covers values such as
            // 140000000000 and 0.03 in float.
            EXPECT_FLOAT_EQ(proposal.suggestedPercent, c.suggestedPercent) << c.extent;
        }
    }
}

TEST(CenteredDefaultPose, ATrackerWithoutGeometryKeepsItsPose)
{
    components_test::RecordingTracker tracker;
    std::optional<utils::Lifetime> asked;
    // The answer records the lifetime the manager lent and reports no geometry.
    tracker.geoAnswer = [&](const utils::Lifetime& lifetime) {
        asked = lifetime;
        return std::optional<corvane::wn::Geo>();
    };
    components_test::RecordingGeoManager().trySetDefaultAsIfGeoCentered(tracker, utils::Frame{12});
    // With no geometry, the manager asks for it once, at the given frame, and queries neither the
    // projection nor the view.
    EXPECT_EQ(tracker.calls, (std::vector<std::string>{"geo(12)"}));
    ASSERT_TRUE(asked);
    // The lifetime lent for the geometry query has ended by the time the call returns.
    EXPECT_TRUE(asked->isTerminated());
}

TEST(CenteredDefaultPose, ACoreFailureOfTheCentringIsRaised)
{
    components_test::RecordingTracker tracker;
    tracker.geoAnswer = [](const utils::Lifetime& lifetime) {
        // A geometry whose core handle is gone behind the wrapper's back: the core refuses it.
        corvane::wn::Geo geo([] { return wn_Geo_new(); }, utils::Hash{1}, utils::Hash{1}, lifetime);
        // Deleting the core handle behind the wrapper makes the core refuse the geometry during
        // centring.
        wn_Geo_delete(geo.toImplPointer());
        return std::optional<corvane::wn::Geo>(geo);
    };
    // The core's failure surfaces as CorvaneCException instead of being swallowed.
    EXPECT_THROW(components_test::RecordingGeoManager().trySetDefaultAsIfGeoCentered(tracker, utils::Frame{3}),
                 corvane::wn::CorvaneCException);
    // The failure comes after the geometry and both matrices were read.
    EXPECT_EQ(tracker.calls, (std::vector<std::string>{"geo(3)", "projectionMat(3)", "viewMat(3)"}));
    wn_getLastError();
}

TEST(CenteredDefaultPose, TheScaledGeometryIsCentredInTheCamerasView)
{
    binding_test::TrackerHostInputs inputs;
    // An off-axis view, so centring must account for both rotation and translation.
    inputs.camera->viewMatrix =
        math::fromRotationAndTranslation(math::Vec3F{0.2f, -0.4f, 0.1f}, math::Vec3F{0.5f, -1.0f, 2.0f});
    utils::LifetimeDefinition lifetime;
    corvane::wn::SolidWatchImpl tracker(inputs.geo, inputs.camera, inputs.images, inputs.masks, inputs.storage,
                                        lifetime.lifetime());
    // Scale 2 makes the unit cube 2 wide, which the bounding box check below confirms.
    tracker.setScale(utils::Scale{2});

    // The manager writes the model matrix for frame 12 on a real tracker.
    components_test::RecordingGeoManager().trySetDefaultAsIfGeoCentered(tracker, utils::Frame{12});

    const math::Mat4F model = tracker.modelMat(utils::Frame{12});
    const math::Mat4F projection = tracker.projectionMat(utils::Frame{12});
    const math::Mat4F view = tracker.viewMat(utils::Frame{12});
    const std::optional<corvane::wn::Geo> scaled = tracker.geo(lifetime.lifetime(), utils::Frame{12});
    ASSERT_TRUE(scaled);
    // The model matrix must be exactly the core's centring of the scaled geometry under the same
    // projection and view.
    const wn_mat4x4 expected =
        wn_utils_centerGeo(scaled->toImplPointer(), corvane::wn::toWnMat4(projection), corvane::wn::toWnMat4(view));
    EXPECT_EQ(model, corvane::wn::toMat4F(expected));

    // The cube's centre lands on the image centre: the unit cube's extent is 2 at scale 2.
    const math::BBox box = math::calculateBBox(*scaled);
    EXPECT_FLOAT_EQ(box.max.a[0] - box.min.a[0], 2.0f);
    // Matrices are column-major: element (row, col) sits at a[4 × col + row] and the translation
    // column at a[12 + row], so the loop multiplies the box centre with w = 1.
    const math::Mat4F mvp = math::times(projection, math::times(view, model));
    float centre[3];
    for (int i = 0; i < 3; ++i) {
        centre[i] = (box.min.a[i] + box.max.a[i]) / 2;
    }
    float q[4];
    for (int row = 0; row < 4; ++row) {
        q[row] = mvp.a[12 + row];
        for (int col = 0; col < 3; ++col) {
            q[row] += mvp.a[4 * col + row] * centre[col];
        }
    }
    // Dividing by w gives pixel coordinates; 960 and 540 are half of 1920 and 1080, the image
    // centre.
    EXPECT_NEAR(q[0] / q[3], 960.0f, 1e-2f);
    EXPECT_NEAR(q[1] / q[3], 540.0f, 1e-2f);
    // A positive w places the centre in front of the camera, not mirrored behind it.
    EXPECT_GT(q[3], 0.0f) << "in front of the camera";
    // Ends the lifetime lent to the tracker and to the geometry it returned.
    lifetime.terminate();
}

// The test effect with the geometry-file controls over a recording manager, and a button that sets
// the scale to one half.
class GeoFileTest : public components_test::ComponentsHost {
protected:
    // The layout declares the geometry path as arbitrary data, Select Geo wired to the manager's
    // click handler, and the Scale slider in percent up to 1000 with a default of 100. It also
    // declares the half-scale button, which calls setScale with 0.5.
    GeoFileTest()
    {
        plugin->layout = [this](framework::EcwContainer& root) {
            framework::arbitrary(root, ids.geoPath, std::make_shared<components_test::OptionalPathHandler>());
            framework::button(root, ids.selectGeo, [this](framework::EcwButton& button) {
                button.setup([this](framework::EcwButtonSetupProps& props) {
                    props.onChange = [this](framework::effect::PFEffect& effect) { manager.onSelectGeoClick(effect); };
                });
            });
            framework::slider(root, ids.scale, [](framework::EcwSlider& slider) {
                slider.setup([](framework::EcwSliderSetupProps& props) {
                    props.sliderMax = 1000;
                    props.defaultValue = 100;
                });
            });
            framework::button(root, halfScale, [this](framework::EcwButton& button) {
                button.setup([this](framework::EcwButtonSetupProps& props) {
                    props.onChange = [this](framework::effect::PFEffect& effect) {
                        manager.setScale(effect, utils::Scale{0.5f});
                    };
                });
            });
        };
        // The removal hook is global. The test records removed hashes here, and the destructor
        // puts back a no-op so the lambda never outlives the fixture it captures.
        components::draw::renderResourcesRemoval() = [this](utils::Hash hash) { removals.push_back(hash); };
    }
    ~GeoFileTest() override
    {
        components::draw::renderResourcesRemoval() = [](utils::Hash) {};
    }

    void TearDown() override
    {
        // The geometry and painter caches are emptied before the base teardown.
        components_test::EmptiedCaches::clear();
        ComponentsHost::TearDown();
    }

    // A model file loaded into the cache, a painter cached and a drawn geometry hash stored, as after
    // earlier work on the instance.
    void earlierWork(hostsim::EffectInstance& fx)
    {
        // Writing a triangle and loading it puts the path in the geometry cache; earlier keeps
        // that first load so later checks can see whether it was released.
        components_test::writeTriangle(modelFile);
        earlier = geo::geoManager().get(path);
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            // Stores drawn geometry hash 77, the marker the tests expect to survive or be cleared.
            components::draw::DrawProperties(effect.inData()).setDrawGeoHash(utils::Hash{77});
        });
        // Loads a painter for the geometry, so the painter cache holds one entry.
        surfaceMaskPaint::surfaceMaskPaintManager().getOrLoadSurfaceMaskPaint(*earlier);
    }

    hostsim::EffectInstance& effectWithEarlierWork()
    {
        hostsim::EffectInstance& fx = applyEffect();
        earlierWork(fx);
        return fx;
    }

    std::optional<path::Path> storedPath(hostsim::EffectInstance& fx)
    {
        std::optional<path::Path> stored;
        inCommand(fx, [&](framework::effect::PFEffect& effect) { stored = manager.getPath(effect); });
        return stored;
    }

    std::optional<utils::Hash> drawnHash(hostsim::EffectInstance& fx)
    {
        std::optional<utils::Hash> hash;
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            hash = components::draw::DrawProperties(effect.inData()).drawGeoHash();
        });
        return hash;
    }

    const std::string& scriptWith(const std::string& finalStatement)
    {
        // Returns the first recorded script whose last statement matches.
        for (const std::string& script : host.scripts().scripts()) {
            if (hostsim::ScriptEngine::finalStatement(script) == finalStatement) {
                return script;
            }
        }
        // When nothing matches, the failure is recorded and a reference to a static empty string
        // is returned, which lives past the call.
        static const std::string none;
        ADD_FAILURE() << "no script ends in " << finalStatement;
        return none;
    }

    components_test::EmptiedCaches caches;
    const params::GeoManagerParameters& ids = params::GeoManagerParameters::get();
    // A test-only button row, declared by the layout above.
    const params::ParamId halfScale{"Test / Half Scale"};
    components_test::RecordingGeoManager manager;
    std::vector<utils::Hash> removals;
    std::filesystem::path folder = components_test::testFolder();
    std::filesystem::path modelFile = folder / "model.obj";
    // The same file as a path value, used for cache lookups and as the dialog's answer.
    path::Path path = path::toPath(modelFile.string());
    std::optional<corvane::wn::Geo> earlier;
};

TEST_F(GeoFileTest, SetScaleLeavesTheSliderInPercentForTheHost)
{
    hostsim::EffectInstance& fx = applyEffect();
    // The half-scale button calls setScale with 0.5; the slider holds percent, so it reads 50.
    ASSERT_EQ(changeParam(fx, halfScale, 0), PF_Err_NONE);
    EXPECT_EQ(stream(fx, ids.scale).value.one_d, 50.0);
}

TEST_F(GeoFileTest, ABlankDialogAnswerChangesNothing)
{
    hostsim::EffectInstance& fx = effectWithEarlierWork();
    // A whitespace-only answer to the open-file dialog counts as no choice.
    host.scripts().answer("wnOpenGeoDialog();", "  ");

    ASSERT_EQ(changeParam(fx, ids.selectGeo, 12), PF_Err_NONE);

    const std::string& dialog = scriptWith("wnOpenGeoDialog();");
    // The dialog script offers only obj, fbx and dae files, both in its filter and in its
    // extension check.
    for (const std::string fragment : {"Geometry:*.obj;*.fbx;*.dae", "ext === 'obj' || ext === 'fbx' || ext === 'dae'",
                                       "\"Select geometry file\"", "File.openDialog("}) {
        EXPECT_NE(dialog.find(fragment), std::string::npos) << fragment << "\n" << dialog;
    }
    // The cache still returns the very first load.
    EXPECT_EQ(geo::geoManager().get(path).toImplPointer(), earlier->toImplPointer());
    EXPECT_TRUE(manager.calls.empty());
    EXPECT_TRUE(removals.empty());
    EXPECT_FALSE(storedPath(fx));
    EXPECT_EQ(drawnHash(fx), utils::Hash{77});
    EXPECT_EQ(surfaceMaskPaint::surfaceMaskPaintManager().cache.size(), 1u);
}

TEST_F(GeoFileTest, AChosenFileIsReloadedAndTheAnsweredScaleGoesToTheTrackerChange)
{
    struct Case {
        float extent;
        const char* answer; // none: no question expected
        const char* question;
        const char* call;
    };
    // In the first case, answer 1 takes the offered 1000 %, a scale of 10. In the second, answer 2
    // keeps scale 1 despite the offered 17 %. An extent of 100 asks nothing and keeps 1.
    const Case cases[] = {
        {99, "1 false", "The 3D-model looks very small in the frame. Do you want it to be automatically scaled?",
         "onSelectGeoClickTrackerChange(10, 12)"},
        {6000, "2 false", "The 3D-model looks too big for the frame. Do you want it to be automatically scaled?",
         "onSelectGeoClickTrackerChange(1, 12)"},
        {100, nullptr, nullptr, "onSelectGeoClickTrackerChange(1, 12)"},
    };
    hostsim::EffectInstance& fx = applyEffect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extent);
        // Each pass starts again from a loaded triangle, a drawn hash and a painter.
        earlierWork(fx);
        // Rewrites the file as a box with the case's extent, so the reload must read the disk
        // again.
        components_test::writeBox(modelFile, c.extent, 1, 1);
        host.scripts().answer("wnOpenGeoDialog();", path.text());
        // Without a question the answer is never used; the script count below proves that no
        // question was asked.
        host.scripts().answer("askWindow(uiStrings);", c.answer ? c.answer : "error");
        // Only the scripts run by this pass are examined.
        const std::size_t scriptsBefore = host.scripts().scripts().size();
        removals.clear();
        manager.calls.clear();

        ASSERT_EQ(changeParam(fx, ids.selectGeo, 12), PF_Err_NONE) << host.lastReturnMessage();

        EXPECT_EQ(manager.calls, (std::vector<std::string>{c.call}));
        const std::vector<std::string> scripts(host.scripts().scripts().begin() + scriptsBefore,
                                               host.scripts().scripts().end());
        // The open-file dialog runs each time; the scale question follows it only when the model
        // is out of range.
        ASSERT_EQ(scripts.size(), c.answer ? 2u : 1u);
        if (c.answer) {
            const std::string& ask = scripts[1];
            for (const std::string& fragment :
                 {std::string("windowTitle: \"SolidWatch Geometry Scale\""),
                  "question: " + utils::makeJSLiteral(c.question), std::string("dontShow: null"),
                  std::string("ok: \"Yes\""), std::string("cancel: \"No\"")}) {
                EXPECT_NE(ask.find(fragment), std::string::npos) << fragment << "\n" << ask;
            }
        }
        const corvane::wn::Geo reloaded = geo::geoManager().get(path);
        // The first load's wrapper throws once the reload has released it.
        EXPECT_THROW(earlier->toImplPointer(), utils::IllegalStateException) << "the first load is released";
        // A box has 8 points, unlike the triangle written earlier.
        EXPECT_EQ(components_test::pointsOf(reloaded.toImplPointer()), 8u) << "the rewritten file's box";
        // Both hashes derive from the path text, not from the contents.
        EXPECT_EQ(reloaded.geometryHash(), (utils::Hash{components_test::pathHash(path.text())}));
        EXPECT_EQ(reloaded.topologyHash(), reloaded.geometryHash());
        // Render resources are removed once, under the reloaded topology hash.
        EXPECT_EQ(removals, (std::vector<utils::Hash>{reloaded.topologyHash()}));
        EXPECT_EQ(storedPath(fx), path);
        // The drawn hash is cleared and the painter cache emptied, so drawing starts afresh.
        EXPECT_FALSE(drawnHash(fx));
        EXPECT_EQ(surfaceMaskPaint::surfaceMaskPaintManager().cache.size(), 0u);
    }
}

TEST_F(GeoFileTest, AFileThatFailsToLoadFailsTheCommandAndDropsOnlyItsEntry)
{
    hostsim::EffectInstance& fx = effectWithEarlierWork();
    // Overwrites the model with text no loader accepts.
    std::ofstream(modelFile) << "this is not a model\n";
    host.scripts().answer("wnOpenGeoDialog();", path.text());

    // The result is not checked here; the failure shows in the return message.
    changeParam(fx, ids.selectGeo, 12);

    // The core's error, as the command reports it to the user.
    EXPECT_EQ(host.lastReturnMessage().rfind("Absent Geo: ", 0), 0u) << host.lastReturnMessage();
    // The failed path has no cache entry left.
    EXPECT_FALSE(geo::geoManager().modelFileCache().contains(path));
    EXPECT_THROW(earlier->toImplPointer(), utils::IllegalStateException) << "the first load is released";
    // The rest of the instance is untouched: no tracker change, no removals and no stored path,
    // with the drawn hash and the painter kept.
    EXPECT_TRUE(manager.calls.empty());
    EXPECT_TRUE(removals.empty());
    EXPECT_FALSE(storedPath(fx));
    EXPECT_EQ(drawnHash(fx), utils::Hash{77});
    EXPECT_EQ(surfaceMaskPaint::surfaceMaskPaintManager().cache.size(), 1u);
}

} // namespace
