// A rigid-tracker-like effect on the simulated host that declares the geometry source's controls
// (the two popups, every primitive slider, the head's mask checkboxes for the test's mask names and
// "Geo Path"), and a "Probe" button whose click runs the test's code with the command's effect view.
// Every test starts and ends with empty process-wide caches and the host's ledger at zero.
#pragma once

#include "solidwatch/components/geo/GeoManager.h"
#include "solidwatch/components/geo/HeadFaceData.h"
#include "solidwatch/components/geo/NullablePathArbitraryParamHandler.h"

#include "framework/AegpGlobals.h"
#include "framework/EcwPlugin.h"
#include "framework/EcwPluginDriver.h"
#include "framework/Main.h"
#include "framework/effect/AEGPEffect.h"
#include "framework/effect/PFEffect.h"
#include "hostsim/Host.h"
#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"
#include "utils/Lifetime.h"
#include "utils/StableReference.h"

#include <gtest/gtest.h>
#include <testsupport/HeldFailure.h>

#include <exception>
#include <functional>
#include <memory>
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

class GeoEffectPlugin final : public framework::EcwPlugin {
public:
    std::vector<std::string> maskNames;
    std::function<void(framework::effect::PFEffect&)> probe;

    std::string name() const override { return "GeoTest"; }
    std::string description() const override { return "Corvane GeoTest"; }
    std::string matchName() const override { return "GeoTest"; }
    ae::Version version() const override { return ae::Version{2023, 3, 0, ae::Stage::RELEASE, 0}; }
    std::string about() const override { return "GeoTest"; }
    void event(framework::effect::PFEffect&, PF_EventExtra&) override {}
    PF_EffectWorld* drawOverlay(const utils::Lifetime&, framework::effect::PFEffect& effect) override
    {
        if (overlay) {
            overlay(effect);
        }
        return nullptr;
    }
    std::function<void(framework::effect::PFEffect&)> overlay;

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

class GeoEffectFixture : public ::testing::Test {
protected:
    explicit GeoEffectFixture(std::vector<std::string> maskNames = {"Eyes", "Neck"})
    {
        solidwatch::components::geo::setHeadFaceData(testFaceData(maskNames));
        plugin->maskNames = std::move(maskNames);
        framework::setAegpPicaBasicP(host.basicSuite());
        framework::aegpPluginIdAtomic = 7;
        framework::setAeVersion(framework::AEVersion{23, 6, 0, false});
    }
    ~GeoEffectFixture() override
    {
        framework::setAeVersion(std::nullopt);
        framework::setAegpPicaBasicP(nullptr);
        solidwatch::components::geo::setHeadFaceData({});
        current = nullptr;
    }

    void SetUp() override
    {
        driver = std::make_shared<framework::EcwPluginDriver>(plugin);
        current = driver.get();
        type = &host.registerEffect("GeoTest", &entry);
        if (!applyOnSetUp) {
            return;
        }
        comp = &host.project().addComp("Comp", 640, 360, {1, 30});
        layer = &host.project().addLayer(*comp, "Clip");
        fx = &host.applyEffect(*layer, *type);
    }

    void TearDown() override
    {
        outsideLifetime.terminate();
        host.closeProject();
        // The refcons of arbitrary-data parameters live as long as the plug-in; this one ends here.
        for (const hostsim::ParamDefinition& param : type->params) {
            if (param.def.param_type == PF_Param_ARBITRARY_DATA) {
                utils::disposeStableReference(param.def.u.arb_d.refconPV);
            }
        }
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
        EXPECT_TRUE(host.ledger().faults().empty());
    }

    static PF_Err entry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output,
                        void* extra)
    {
        return framework::main(*current, cmd, in, out, params, output, extra);
    }

    std::int32_t indexOf(const params::ParamId& id) const { return driver->paramInfoStorage()->byParamId.at(id).index; }

    // Static values of the instance's streams, as the user leaves them.
    void setSlider(const params::ParamId& id, double value) { fx->params.at(indexOf(id)).value.one_d = value; }
    void setCheckbox(const params::ParamId& id, bool value)
    {
        fx->params.at(indexOf(id)).value.one_d = value ? 1.0 : 0.0;
    }
    // Options sit at raw indices 1, 2, ... (one group).
    void setSource(GeoManager::SourceOption option)
    {
        fx->params.at(indexOf(Ids::get().source)).value.one_d = static_cast<int>(option) + 1;
    }
    void setPrimitive(GeoManager::PrimitiveOption option)
    {
        fx->params.at(indexOf(Ids::Primitive::get().root)).value.one_d = static_cast<int>(option) + 1;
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

    inline static framework::EcwPluginDriver* current = nullptr;
    bool applyOnSetUp = true; // false: the test opens a saved project into the empty host
    hostsim::Host host;
    std::shared_ptr<GeoEffectPlugin> plugin = std::make_shared<GeoEffectPlugin>();
    std::shared_ptr<framework::EcwPluginDriver> driver;
    hostsim::Comp* comp = nullptr;
    hostsim::Layer* layer = nullptr;
    hostsim::EffectType* type = nullptr;
    hostsim::EffectInstance* fx = nullptr;
    utils::LifetimeDefinition outsideLifetime;
};

} // namespace solidwatchtest
