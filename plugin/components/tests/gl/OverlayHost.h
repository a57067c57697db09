// The simulated host with an effect that declares the appearance controls and hands every custom-UI
// event to the test, with the shared GL resources set up around each test; and a model of a core cube
// whose pixels the tests predict.
#pragma once

#include "CubeScene.h"
#include "RenderTest.h"

#include "components/AppearanceManager.h"
#include "components/draw/GeoRenderModel.h"
#include "corvane/wn/GeoCreation.h"
#include "framework/EcwElements.h"
#include "params/EffectParameters.h"
#include "utils/Exceptions.h"
#include "utils/Lifetime.h"

#include <plugintest/EffectHost.h>
#include <plugintest/ScriptedEffect.h>

#include <functional>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace drawtest {

class OverlayEffect final : public plugintest::ScriptedEffect {
public:
    std::function<void(framework::effect::PFEffect&, PF_EventExtra&)> onEventRecord;

    OverlayEffect() : ScriptedEffect("OverlayTest") {}

    void ecwLayout(framework::EcwContainer& root) override
    {
        framework::topic(root, params::AppearanceParameters::get().appearance,
                         [](framework::EcwTopic& topic) { components::AppearanceManager::get().layout(topic); });
        ScriptedEffect::ecwLayout(root);
    }
    void event(framework::effect::PFEffect& effect, PF_EventExtra& extra) override
    {
        if (onEventRecord) {
            onEventRecord(effect, extra);
        } else {
            ScriptedEffect::event(effect, extra); // the fixture's inCommand
        }
    }
};

// A pinhole camera onto a layer image of `height` rows, y up: image pixel (cx, cy) on the optical
// axis, depth between 0.1 and 100 kept for the depth test.
inline math::Mat4F imageProjection(float focal, float cx, float cy)
{
    const float n = 0.1f, f = 100.0f;
    return math::Mat4F::fromRowMajorArgs(focal, 0, -cx, 0, 0, focal, -cy, 0, 0, 0, -(f + n) / (f - n),
                                         -2 * f * n / (f - n), 0, 0, -1, 0);
}

class CubeModel : public components::draw::GeoRenderModel {
public:
    explicit CubeModel(corvane::wn::Geo cube) : cube(std::move(cube)) {}

    corvane::wn::Geo cube;
    math::Mat4F model = multiply(translation(0, 0, -6), multiply(rotationY(35), rotationX(25)));
    math::Mat4F view = identity();
    math::Mat4F projection = imageProjection(2000, 640, 600);
    std::vector<corvane::wn::ProjectedPin> pinList;
    std::unordered_set<std::int32_t> mask;
    bool render = true;

    corvane::wn::Geo geo(utils::Frame) override { return cube; }
    corvane::wn::Vec3List geoNormalsAt(utils::Frame) override { throw std::logic_error("not drawn"); }
    corvane::wn::Vec3List geoVerticesAt(utils::Frame) override { throw std::logic_error("not drawn"); }
    bool ignoreSurfaceMask() override { return false; }
    std::unordered_set<std::int32_t> ignoredFaces() override { return mask; }
    math::Mat4F modelMat(utils::Frame) override { return model; }
    std::vector<corvane::wn::ProjectedPin> pins(utils::Frame) override { return pinList; }
    math::Mat4F projectionMat(utils::Frame) override { return projection; }
    bool shouldRender(utils::Frame) override { return render; }
    math::Mat4F viewMat(utils::Frame) override { return view; }
};

class OverlayHost : public plugintest::EffectHost<OverlayEffect> {
protected:
    explicit OverlayHost(plugintest::ClipSize clipSize = {}) : EffectHost(clipSize) {}

    void SetUp() override { rendertest::setUpSharedResources(); }
    void TearDown() override
    {
        plugintest::EffectHost<OverlayEffect>::TearDown();
        rendertest::tearDownSharedResources();
        geometries.terminate();
    }

    corvane::wn::Geo cube(float size = 2, std::uint64_t geometryHash = 1)
    {
        return corvane::wn::createCube(1, 1, 1, size, size, size, utils::Hash{1}, utils::Hash{geometryHash},
                                       geometries.lifetime());
    }

    // Layer to composition: a quarter, moved by (5, 7); composition to window: moved by (35, 20). The
    // window area is 320 x 240 at (40, 30).
    static hostsim::Host::EventSetup drawEvent()
    {
        hostsim::Host::EventSetup setup;
        setup.type = PF_Event_DRAW;
        setup.layerToComp = {0.25, 0, 0, 0.25, 5, 7};
        setup.sourceToFrame = {1, 0, 0, 1, 35, 20};
        setup.currentFrame = {40, 30, 360, 270};
        return setup;
    }
    static Point2 layerToWindow(Point2 layer) { return {0.25f * layer.x + 40, 0.25f * layer.y + 27}; }

    // Sends one draw event whose handling runs `block`; returns the host's answer.
    PF_Err sendEvent(hostsim::EffectInstance& fx, const hostsim::Host::EventSetup& setup,
                     std::function<void(framework::effect::PFEffect&, PF_EventExtra&)> block)
    {
        plugin->onEventRecord = std::move(block);
        const PF_Err err = host.event(fx, setup);
        plugin->onEventRecord = nullptr;
        return err;
    }

    utils::LifetimeDefinition geometries;
};

} // namespace drawtest
