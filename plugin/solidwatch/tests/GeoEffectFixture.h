// A rigid-tracker-like effect on the simulated host that declares the geometry source's controls
// (the two popups, every primitive slider, the head's mask checkboxes for the test's mask names and
// "Geo Path"), and a "Probe" button whose click runs the test's code with the command's effect view.
// Every test starts and ends with empty process-wide caches and the host's ledger at zero.
#pragma once

#include "solidwatch/components/geo/GeoManager.h"
#include "solidwatch/components/geo/HeadFaceData.h"
#include "solidwatch/components/geo/NullablePathArbitraryParamHandler.h"

#include "framework/effect/AEGPEffect.h"
#include "framework/effect/PFEffect.h"
#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"
#include "utils/Lifetime.h"

#include <plugintest/EffectHost.h>
#include <plugintest/ScriptedEffect.h>
#include <testsupport/HeldFailure.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace solidwatchtest {

using solidwatch::components::geo::GeoManager;
using Ids = params::SolidWatchParams::GeoManager;

// The test's mask names and head proportions in place of the core's face data.
inline solidwatch::components::geo::HeadFaceData testFaceData(std::vector<std::string> names)
{
    return {[names] { return names; }, [] { return corvane::wn::DefaultSizes{0.75, 1.0, 0.9}; }};
}

class GeoEffectPlugin final : public plugintest::ScriptedEffect {
public:
    std::vector<std::string> maskNames;
    std::function<void(framework::effect::PFEffect&)> probe;

    GeoEffectPlugin() : ScriptedEffect("GeoTest") {}

    void ecwLayout(framework::EcwContainer& root) override
    {
        const GeoManager& manager = GeoManager::get();
        framework::popup(root, Ids::get().source, [&](framework::EcwPopup& p) {
            p.setup([&](framework::EcwPopupSetupProps& props) { props.layout = manager.sourceLayout(); });
        });
        framework::popup(root, Ids::Primitive::get().root, [&](framework::EcwPopup& p) {
            p.setup([&](framework::EcwPopupSetupProps& props) { props.layout = manager.primitiveLayout(); });
        });
        for (const params::ParamId& id : sliderIds()) {
            framework::slider(root, id);
        }
        framework::slider(root, params::GeoManagerParameters::get().scale);
        for (const std::string& name : maskNames) {
            framework::checkbox(root, solidwatch::components::geo::headMaskId(name));
        }
        framework::arbitrary(root, params::GeoManagerParameters::get().geoPath,
                             std::make_shared<solidwatch::components::geo::NullablePathArbitraryParamHandler>());
        framework::button(root, params::ParamId("Probe"), [this](framework::EcwButton& b) {
            b.setup([this](framework::EcwButtonSetupProps& props) {
                props.onChange = [this](framework::effect::PFEffect& effect) { probe(effect); };
            });
        });
    }

    static std::vector<params::ParamId> sliderIds()
    {
        using P = Ids::Primitive;
        const auto& plane = P::Plane::get();
        const auto& cube = P::Cube::get();
        const auto& sphere = P::Sphere::get();
        const auto& cylinder = P::Cylinder::get();
        const auto& head = P::Head::get();
        return {plane.sizeX,
                plane.sizeY,
                plane.segmentsX,
                plane.segmentsY,
                cube.sizeX,
                cube.sizeY,
                cube.sizeZ,
                cube.segmentsX,
                cube.segmentsY,
                cube.segmentsZ,
                sphere.radius,
                sphere.verticalSegments,
                sphere.radialSegments,
                cylinder.height,
                cylinder.radius,
                cylinder.verticalSegments,
                cylinder.radialSegments,
                head.sizeWidth,
                head.sizeHeight,
                head.sizeDepth};
    }
};

class GeoEffectFixture : public plugintest::EffectHost<GeoEffectPlugin> {
protected:
    explicit GeoEffectFixture(std::vector<std::string> maskNames = {"Eyes", "Neck"}) : EffectHost({640, 360})
    {
        solidwatch::components::geo::setHeadFaceData(testFaceData(maskNames));
        plugin->maskNames = std::move(maskNames);
    }
    ~GeoEffectFixture() override { solidwatch::components::geo::setHeadFaceData({}); }

    void SetUp() override
    {
        if (applyOnSetUp) {
            fx = &applyEffect();
        } else {
            makeDriver();
        }
    }

    void TearDown() override
    {
        outsideLifetime.terminate();
        EffectHost::TearDown();
    }

    // Static values of the instance's streams, as the user leaves them.
    void setSlider(const params::ParamId& id, double value) { stream(*fx, id).value.one_d = value; }
    void setCheckbox(const params::ParamId& id, bool value) { stream(*fx, id).value.one_d = value ? 1.0 : 0.0; }
    // Options sit at raw indices 1, 2, ... (one group).
    void setSource(GeoManager::SourceOption option)
    {
        stream(*fx, Ids::get().source).value.one_d = static_cast<int>(option) + 1;
    }
    void setPrimitive(GeoManager::PrimitiveOption option)
    {
        stream(*fx, Ids::Primitive::get().root).value.one_d = static_cast<int>(option) + 1;
    }

    // The host parameter indices of the streams opened since call `mark` of the host's log, in order:
    // the parameters a view outside commands read, each once.
    std::vector<std::int32_t> streamsReadSince(std::size_t mark)
    {
        std::vector<std::int32_t> indices;
        const auto calls = host.log().calls();
        for (std::size_t i = mark; i < calls.size(); ++i) {
            if (calls[i].name == "AEGP_GetNewEffectStreamByIndex") {
                indices.push_back(std::stoi(calls[i].args.at(2)));
            }
        }
        return indices;
    }

    // Runs `body` inside a User Changed Param command with the command's effect view; a failure of the
    // body is raised here.
    void inside(const std::function<void(framework::effect::PFEffect&)>& body)
    {
        testsupport::HeldFailure failure;
        plugin->probe = failure.holding(body);
        PF_UserChangedParamExtra extra{indexOf(params::ParamId("Probe"))};
        EXPECT_EQ(host.run(PF_Cmd_USER_CHANGED_PARAM, fx, nullptr, nullptr, &extra), PF_Err_NONE);
        plugin->probe = nullptr;
        failure.raise();
    }

    // The instance outside commands, on a lifetime that ends with the test.
    std::shared_ptr<framework::effect::AEGPEffect> outside()
    {
        std::optional<framework::effect::AEGPEffectConstructorArgs> args;
        inside([&](framework::effect::PFEffect& effect) { args.emplace(framework::effect::sublimate(effect)); });
        auto effect = framework::effect::getEffect(*args, outsideLifetime.lifetime());
        if (!effect) {
            throw std::runtime_error("The test effect is gone.");
        }
        return *effect;
    }

    bool applyOnSetUp = true; // false: the test opens a saved project into the empty host
    hostsim::EffectInstance* fx = nullptr;
    utils::LifetimeDefinition outsideLifetime;
};

} // namespace solidwatchtest
