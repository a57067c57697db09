// The render-time overlay end to end on the simulated host's Smart Render: a test effect draws the cube
// off screen with the render-time matrices, turns the buffer into a world, and the framework lays the
// input behind it.
#include "OverlayHost.h"

#include "ae/NativeScope.h"
#include "components/masks/SurfaceMaskManager.h"
#include "components/draw/OffscreenDrawing.h"
#include "components/utils/GeoRenderConfig.h"
#include "framework/effect/PFEffect.h"
#include "framework/render/OverlayWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace drawtest;

// The clip is W x H pixels, the same size the predictions below use for the layer and the
// off-screen buffer.
constexpr std::int32_t W = 320;
constexpr std::int32_t H = 240;

// The ids of the appearance controls, which the overlay reads and the tests set.
const params::AppearanceParameters& ids()
{
    return params::AppearanceParameters::get();
}

class RenderTimeOverlay : public OverlayHost {
protected:
    RenderTimeOverlay() : OverlayHost({W, H})
    {
        // The brush radius of the render settings comes from the surface-mask controls.
        plugin->layout = [](framework::EcwContainer& root) {
            framework::topic(root, params::SurfaceMaskParameters::get().root, [](framework::EcwTopic& topic) {
                components::masks::SurfaceMaskManager::get().layout(topic, nullptr);
            });
        };
    }

    // The effect's overlay: with "Render wireframe as effect" on, the model into a W x H buffer whose row
    // 0 is the layer's top row, then into a world.
    void installOverlay(CubeModel& model)
    {
        // The lambda holds `model` by reference, so the CubeModel has to stay alive until the
        // render that calls this overlay has finished. A null return means the effect supplies no
        // world, and the input is left alone.
        plugin->overlay = [this, &model](const utils::Lifetime&, framework::effect::PFEffect& effect) -> PF_EffectWorld* {
            if (!effect.paramArray().get(ids().renderWireframeAsEffect).toCheckbox()->value()) {
                return nullptr;
            }
            const components::draw::GeoRenderConfig config = components::utils::getGeoRenderConfig(effect);
            const std::int32_t width = effect.width(), height = effect.height();
            // Four bytes per pixel, zeroed first; for a 320 x 240 layer that is 307200 bytes.
            buffer_.assign(static_cast<std::size_t>(width) * height * 4, 0);
            const utils::Frame frame{0};
            // aeMat maps y to height - y, so the image's y-up rows become layer rows with row 0 on
            // top. viewportMat maps pixels to -1..1 as 2x/width - 1, so x = 160 of 320 lands on 0.
            const components::draw::DrawMeshRecipe recipe{
                .geo = model.geo(frame),
                .updateBuffersRequired = true,
                .projectionMat = model.projectionMat(frame),
                .viewMat = model.viewMat(frame),
                .modelMat = model.modelMat(frame),
                .aeMat = math::Mat4F::fromRowMajorArgs(1, 0, 0, 0, 0, -1, 0, static_cast<float>(height), 0, 0, 1, 0,
                                                       0, 0, 0, 1),
                .viewportMat = math::Mat4F::fromRowMajorArgs(2.0f / static_cast<float>(width), 0, 0, -1, 0,
                                                             2.0f / static_cast<float>(height), 0, -1, 0, 0, 1, 0, 0,
                                                             0, 0, 1),
                .wireframeColor = {config.wireframeColor.r, config.wireframeColor.g, config.wireframeColor.b,
                                   static_cast<float>(config.wireframeOpacity)},
                .lineWidth = static_cast<float>(config.lineWidth),
                .litWireframe = config.litWireframe,
                .backfaceCulling = config.backfaceCulling,
                .portWidth = width,
                .portHeight = height,
                .output = buffer_.data(),
            };
            components::draw::drawMeshOverlayToBuffer(recipe);
            // buffer_ and scope_ belong to the fixture, so they remain alive after the lambda
            // returns the world.
            return framework::convertBGRAToWorld(effect.suites(), effect.inData(), scope_, effect.lifetime(),
                                                 buffer_.data(), width, height);
        };
    }

    // Leaves "Render wireframe as effect" at its default; the plain-input test relies on that
    // default keeping the overlay off.
    hostsim::EffectInstance& effectOverGrey()
    {
        hostsim::EffectInstance& fx = applyEffect();
        layer->frames = [this](A_long, hostsim::World& world) {
            for (A_long y = 0; y < world.height(); ++y) {
                for (A_long x = 0; x < world.width(); ++x) {
                    world.pixel8(x, y) = grey;
                }
            }
        };
        // Full opacity with unlit lines gives every edge pixel one exact colour, and a width of 3
        // keeps edge midpoints covered after flooring.
        stream(fx, ids().wireframeOpacity).value = value(1);
        stream(fx, ids().litWireframe).value = value(0);
        stream(fx, ids().lineWidth).value = value(3);
        return fx;
    }

    // Compares all four bytes; in PF_Pixel8 alpha comes first, so grey is opaque and {255, 0, 255,
    // 0} is opaque pure green.
    static bool same(const PF_Pixel8& a, const PF_Pixel8& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    const PF_Pixel8 grey{255, 90, 100, 110};

private:
    std::vector<std::uint8_t> buffer_;
    ae::NativeScope scope_;
};

TEST_F(RenderTimeOverlay, TheCubeLandsOnItsPredictedLayerPixelsOverTheInput)
{
    hostsim::EffectInstance& fx = effectOverGrey();
    stream(fx, ids().renderWireframeAsEffect).value = value(1);
    CubeModel model(cube());
    model.projection = imageProjection(300, 160, 130); // the cube's centre 10 rows above the layer's middle
    installOverlay(model);
    const auto rendered = host.smartRender(fx);
    ASSERT_EQ(rendered.renderErr, PF_Err_NONE) << host.lastReturnMessage();

    // Model → camera → image (y up) → layer pixel, row 0 on top.
    const auto toLayer = [&](const math::Vec3F& p) {
        // This follows the same chain as the recipe. For the model origin, the camera point is (0,
        // 0, -6) and the projection gives (960, 780, w = 6). That is image (160, 130), which
        // becomes layer (160, 240 - 130 = 110).
        const math::Vec4F q = model.projection.times(model.view.times(model.model.times(math::Vec4F(p, 1))));
        return Point2{q.x() / q.w(), H - q.y() / q.w()};
    };
    const auto output = [&](Point2 p) {
        // Flooring picks the pixel that contains the point. An out-of-bounds point records a
        // failure and returns a zeroed pixel, so the test keeps running.
        const auto x = static_cast<A_long>(std::floor(p.x)), y = static_cast<A_long>(std::floor(p.y));
        if (x < 0 || y < 0 || x >= W || y >= H) {
            ADD_FAILURE() << "outside the layer: " << x << ", " << y;
            return PF_Pixel8{};
        }
        return rendered.output->pixel8(x, y);
    };
    const Camera camera{model.model, model.view, model.projection, identity(), identity(), W, H};
    int checked = 0;
    for (const Edge& edge : edgesOf(camera, facesOf(model.cube), {0, 0, 0})) {
        // An edge counts when at least one of its adjacent faces faces the camera.
        if (edge.facingFaces > 0) {
            EXPECT_TRUE(same(output(toLayer(midpoint(edge))), PF_Pixel8{255, 0, 255, 0})) << "a visible edge";
            ++checked;
        }
    }
    // The cube turned 35° about Y and 25° about X shows three faces, and those faces share nine
    // edges.
    EXPECT_EQ(checked, 9);
    EXPECT_LT(toLayer({0, 0, 0}).y, H / 2.0f) << "above the middle";
    // These points are two pixels in from each corner, (2, 2) to (317, 237), well away from a cube
    // centred near (160, 110).
    for (const Point2 corner : {Point2{2, 2}, Point2{W - 3, 2}, Point2{2, H - 3}, Point2{W - 3, H - 3}}) {
        EXPECT_TRUE(same(output(corner), grey)) << "the input shows through";
    }
}

// The checkbox is never set here, so the overlay returns null on every frame.
TEST_F(RenderTimeOverlay, WithTheControlOffTheOutputIsThePlainInput)
{
    hostsim::EffectInstance& fx = effectOverGrey();
    CubeModel model(cube());
    installOverlay(model);
    const auto rendered = host.smartRender(fx);
    ASSERT_EQ(rendered.renderErr, PF_Err_NONE);
    for (A_long y = 0; y < H; ++y) {
        for (A_long x = 0; x < W; ++x) {
            ASSERT_TRUE(same(rendered.output->pixel8(x, y), grey)) << x << ", " << y;
        }
    }
    // No "new_world" entry shows that the effect created no world at all.
    EXPECT_EQ(host.log().count("new_world"), 0);
}

} // namespace
