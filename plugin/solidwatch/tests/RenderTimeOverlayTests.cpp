// The effect's render model and its render-time overlay on the simulated host, without GL: the
// recipe handed to the off-screen drawing and the world handed to Smart Render.
#include "StateFixture.h"

#include "solidwatch/draw/RenderTimeOverlay.h"
#include "solidwatch/draw/SolidWatchGeoRenderModel.h"

#include "components/camera/CameraManager.h"
#include "components/utils/GeoRenderConfig.h"
#include "math/Vec.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace solidwatchtest;

const params::AppearanceParameters& appearance()
{
    return params::AppearanceParameters::get();
}

// Projects the point (x, y, 0, 1) through `m` and divides by w to get a 2D position. For the 4 x 2
// port below, viewportMat maps (0, 0) to (-1, -1) and (4, 2) to (1, 1).
math::Vec2F mapped(const math::Mat4F& m, float x, float y)
{
    const math::Vec4F p = m.times(math::Vec4F(x, y, 0, 1));
    return {p.x() / p.w(), p.y() / p.w()};
}

class RenderModel : public StateFixture {
protected:
    // Stores the file source in the geometry source popup without loading any file, so the tracker
    // has no geometry. The +1 is there because After Effects popup values count from 1; the
    // fixture's SetUp does the same for PRIMITIVE.
    void useFileSourceWithoutFile()
    {
        stream(*fx, params::SolidWatchParams::GeoManager::get().source).value.one_d =
            static_cast<int>(GeoManager::SourceOption::FILE) + 1;
    }
};

// With no geometry, shouldRender is false for frames 0 and 7 and for the negative frame -3. Each
// geometry accessor throws NullReferenceException instead of returning an empty list.
TEST_F(RenderModel, WithoutGeometryNothingRendersAndTheGeometryListsAreMissing)
{
    useFileSourceWithoutFile();
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        provider().useTracker(effect, [&](corvane::wn::Tracker& tracker) {
            // The provider's factory hands back the model through the base GeoRenderModel
            // interface, owned by the test.
            const std::unique_ptr<components::draw::GeoRenderModel> model = provider().geoRenderModel(tracker, effect);
            for (const int frame : {0, 7, -3}) {
                EXPECT_FALSE(model->shouldRender(utils::Frame{frame})) << frame;
            }
            EXPECT_THROW(model->geo(utils::Frame{0}), utils::NullReferenceException);
            EXPECT_THROW(model->geoVerticesAt(utils::Frame{0}), utils::NullReferenceException);
            EXPECT_THROW(model->geoNormalsAt(utils::Frame{0}), utils::NullReferenceException);
            return 0;
        });
    });
}

// Copies the geometry out of the model while the tracker is alive, then checks the copy after
// useTracker has returned. It also checks that the model's pose at frame 0 is the tracker's own.
TEST_F(RenderModel, TheGeometryOutlivesTheTrackerItCameFrom)
{
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        // A keyframe at frame 0 with the inFront pose, five units before the camera, is what the
        // model needs before shouldRender can be true.
        provider().mutateTracker(effect, [](corvane::wn::MutableTracker& tracker) { tracker.setKeyframe(utils::Frame{0}, inFront); });
        // Declared outside the callback so the geometry is still held once useTracker returns.
        std::optional<corvane::wn::Geo> geo;
        std::int32_t points = 0;
        provider().useTracker(effect, [&](corvane::wn::Tracker& tracker) {
            solidwatch::draw::SolidWatchGeoRenderModel model(tracker, effect);
            EXPECT_TRUE(model.shouldRender(utils::Frame{0}));
            EXPECT_EQ(model.modelMat(utils::Frame{0}), tracker.modelMat(utils::Frame{0}));
            geo = model.geo(utils::Frame{0});
            // The vertex count at frame 0 is kept so it can be compared with the copied mesh's
            // point count once the tracker is gone.
            points = model.geoVerticesAt(utils::Frame{0}).size();
            return 0;
        });
        // The tracker is gone; the geometry is the command's.
        ASSERT_TRUE(geo);
        EXPECT_GT(points, 0);
        // The fixture's plane primitive gives exactly one mesh.
        ASSERT_EQ(geo->meshesCount(), 1u);
        EXPECT_EQ(static_cast<std::int32_t>(geo->mesh(0, effect.lifetime()).pointsCount()), points);
    });
}

// A 4 x 2 layer keeps the pixel corners and the output buffer small enough to check by hand.
class OverlayRecipe : public StateFixture {
protected:
    OverlayRecipe() : StateFixture({4, 2}) {}
};

TEST_F(OverlayRecipe, PlacesTheTrackedModelInTheLayersPixelsWithTheAppearance)
{
    // Values other than the defaults, so the appearance fields of the recipe are seen to follow
    // the parameters through getGeoRenderConfig.
    stream(*fx, appearance().wireframeOpacity).value = value(0.3);
    stream(*fx, appearance().lineWidth).value = value(2.7);
    // 4 x 2 pixels at 4 bytes each, 32 bytes, which is the output the recipe must point at.
    std::vector<std::uint8_t> buffer(4 * 2 * 4);
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        provider().mutateTracker(effect, [](corvane::wn::MutableTracker& tracker) { tracker.setKeyframe(utils::Frame{0}, inFront); });
    });
    // The keyframe is written in its own command, before the command that builds the recipe.
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        const components::draw::DrawMeshRecipe recipe =
            solidwatch::draw::buildOverlayDrawRecipe(effect, buffer.data(), 4, 2);
        EXPECT_EQ(mapped(recipe.viewportMat, 0, 0), math::Vec2F(-1, -1));
        EXPECT_EQ(mapped(recipe.viewportMat, 4, 2), math::Vec2F(1, 1));
        // aeMat flips y on the 2-pixel-high port: row 0 goes to y = 2 and row 2 goes to y = 0,
        // while x = 1 stays 1.
        EXPECT_EQ(mapped(recipe.aeMat, 1, 0), math::Vec2F(1, 2));
        EXPECT_EQ(mapped(recipe.aeMat, 1, 2), math::Vec2F(1, 0));
        EXPECT_TRUE(recipe.updateBuffersRequired);
        EXPECT_EQ(recipe.portWidth, 4);
        EXPECT_EQ(recipe.portHeight, 2);
        EXPECT_EQ(recipe.output, buffer.data());

        // Every per-frame matrix is compared at the layer's current frame.
        const utils::Frame frame = effect.currentLayerFrame().value;
        EXPECT_EQ(recipe.viewMat, components::camera::CameraManager::get().getCameraInput(effect)->view(frame));
        provider().useTracker(effect, [&](corvane::wn::Tracker& tracker) {
            EXPECT_EQ(recipe.modelMat, tracker.modelMat(frame));
            EXPECT_EQ(recipe.projectionMat, tracker.projectionMat(frame));
            EXPECT_EQ(recipe.ignoredFaces, tracker.ignoredFaces());
            EXPECT_EQ(recipe.ignoreSurfaceMask, tracker.ignoreSurfaceMask());
            // Read after the recipe's own tracker was deleted.
            EXPECT_EQ(recipe.geo.geometryHash(), tracker.geo(effect.lifetime(), frame)->geometryHash());
            EXPECT_GT(recipe.geo.meshesCount(), 0u);
            return 0;
        });

        const components::draw::GeoRenderConfig config = components::utils::getGeoRenderConfig(effect);
        // Each recipe color is the config's RGB with its opacity as alpha, narrowed from double to
        // float.
        EXPECT_EQ(recipe.wireframeColor, (utils::RGBA{config.wireframeColor.r, config.wireframeColor.g,
                                                      config.wireframeColor.b, static_cast<float>(config.wireframeOpacity)}));
        EXPECT_EQ(recipe.surfaceMaskColor,
                  (utils::RGBA{config.surfaceMaskColor.r, config.surfaceMaskColor.g, config.surfaceMaskColor.b,
                               static_cast<float>(config.surfaceMaskOpacity)}));
        EXPECT_EQ(recipe.lineWidth, static_cast<float>(config.lineWidth));
        // Shows that the 0.3 opacity set above reached the config and was not dropped to zero.
        EXPECT_NE(config.wireframeOpacity, 0.0);
        EXPECT_EQ(recipe.litWireframe, config.litWireframe);
        EXPECT_EQ(recipe.backfaceCulling, config.backfaceCulling);
    });
}

// With no geometry, buildOverlayDrawRecipe throws rather than returning a recipe.
TEST_F(OverlayRecipe, AFailureWhileReadingPropagates)
{
    stream(*fx, params::SolidWatchParams::GeoManager::get().source).value.one_d =
        static_cast<int>(GeoManager::SourceOption::FILE) + 1;
    std::vector<std::uint8_t> buffer(4 * 2 * 4);
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        EXPECT_THROW(solidwatch::draw::buildOverlayDrawRecipe(effect, buffer.data(), 4, 2),
                     utils::NullReferenceException);
    });
}

// Smart Render through the real effect object; no GL context here, so the drawing leaves the buffer
// as it was allocated.
class RenderTimeOverlay : public StateFixture {
protected:
    // An 8 x 6 layer; the overlay world created at render time must have this size.
    RenderTimeOverlay() : StateFixture({8, 6}) {}

    void SetUp() override
    {
        StateFixture::SetUp();
        // Render calls go to the real plugin's drawOverlay, with the scratch lifetime the host
        // supplies.
        plugin->overlay = [this](const utils::Lifetime& scratch, framework::effect::PFEffect& effect) {
            return plugin->real.drawOverlay(scratch, effect);
        };
        // Fills each input pixel as {alpha 255, red 10x, green 20y, blue 7} in PF_Pixel8 order, so
        // each pixel is distinct. For example, (3, 2) becomes {255, 30, 40, 7}; the largest
        // values, 70 and 100, still fit in a byte.
        layer->frames = [](A_long, hostsim::World& world) {
            for (A_long y = 0; y < world.height(); ++y) {
                for (A_long x = 0; x < world.width(); ++x) {
                    world.pixel8(x, y) = PF_Pixel8{255, static_cast<A_u_char>(10 * x), static_cast<A_u_char>(20 * y), 7};
                }
            }
        };
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            provider().mutateTracker(effect, [](corvane::wn::MutableTracker& tracker) { tracker.setKeyframe(utils::Frame{0}, inFront); });
        });
    }

    // Compares each output pixel byte for byte with the pattern the layer frames were filled with.
    void expectOutputIsTheInput(hostsim::World& output)
    {
        for (A_long y = 0; y < output.height(); ++y) {
            for (A_long x = 0; x < output.width(); ++x) {
                const PF_Pixel8 want{255, static_cast<A_u_char>(10 * x), static_cast<A_u_char>(20 * y), 7};
                EXPECT_EQ(std::memcmp(&output.pixel8(x, y), &want, sizeof want), 0) << x << ", " << y;
            }
        }
    }
};

// With the wireframe off, the render neither creates a world nor iterates, and the output is a
// copy of the input.
TEST_F(RenderTimeOverlay, OffTheInputIsCopiedAndNoWorldIsMade)
{
    stream(*fx, appearance().renderWireframeAsEffect).value = value(0);
    const auto rendered = host.smartRender(*fx);
    ASSERT_EQ(rendered.renderErr, PF_Err_NONE) << host.lastReturnMessage();
    EXPECT_EQ(host.log().count("new_world"), 0);
    EXPECT_EQ(host.log().count("iterate8"), 0);
    expectOutputIsTheInput(*rendered.output);
}

// With the wireframe on, exactly one 8 x 6 world is created and disposed of. Because no drawing
// happens, the overlay composited over the input leaves the input unchanged, and the host reports
// no pf world still outstanding.
TEST_F(RenderTimeOverlay, OnWithoutAContextTheTransparentOverlayShowsTheInput)
{
    stream(*fx, appearance().renderWireframeAsEffect).value = value(1);
    const auto rendered = host.smartRender(*fx);
    ASSERT_EQ(rendered.renderErr, PF_Err_NONE) << host.lastReturnMessage();
    ASSERT_EQ(host.log().count("new_world"), 1);
    const auto world = host.log().calls("new_world").at(0);
    EXPECT_EQ(world.args[1], "8");
    EXPECT_EQ(world.args[2], "6");
    EXPECT_EQ(host.log().count("dispose_world"), 1);
    expectOutputIsTheInput(*rendered.output);
    EXPECT_EQ(host.ledger().outstanding("pf world"), 0u);
}

// A failing new_world returns its error and nothing is disposed of. In the second render new_world
// gets through, iterate8 fails, and the one world that was made is disposed of before the error
// comes back.
TEST_F(RenderTimeOverlay, HostFailuresRaiseAndLeaveNoWorldBehind)
{
    stream(*fx, appearance().renderWireframeAsEffect).value = value(1);
    host.log().failOn("new_world", PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host.smartRender(*fx).renderErr, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host.log().count("dispose_world"), 0) << "nothing was made to dispose of";

    host.log().failOn("iterate8", PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host.smartRender(*fx).renderErr, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host.log().count("dispose_world"), 1);
    EXPECT_EQ(host.ledger().outstanding("pf world"), 0u);
}

} // namespace
