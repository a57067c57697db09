// A simulated host with one small effect whose controls hold what the components need: the Results
// topic over the test's tracker provider, the camera group's lens popup, film size and focal lengths,
// and the export track's hidden streams. Tests run blocks inside host commands of the effect and end
// with the host's ledger at zero.
#pragma once

#include "components/PositionSlider.h"
#include "components/ResultsManager.h"
#include "components/TrackerProvider.h"
#include "components/camera/CameraManager.h"

#include "framework/AegpGlobals.h"
#include "framework/EcwPluginDriver.h"
#include "framework/Main.h"
#include "framework/effect/PFEffect.h"
#include "hostsim/Host.h"
#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"
#include "utils/StableReference.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <memory>
#include <optional>

namespace components_test {

class TestEffect final : public framework::EcwPlugin {
public:
    std::shared_ptr<components::TrackerProvider> provider;
    // Controls a later test adds after the fixed ones.
    std::function<void(framework::EcwContainer&)> extraLayout;
    std::function<void(framework::effect::PFEffect&)> onEvent;

    std::string name() const override { return "ComponentsTest"; }
    std::string description() const override { return "Corvane ComponentsTest"; }
    std::string matchName() const override { return "ComponentsTest"; }
    ae::Version version() const override { return {2023, 3, 0, ae::Stage::RELEASE, 0}; }
    std::string about() const override { return "ComponentsTest"; }
    void ecwLayout(framework::EcwContainer& root) override
    {
        framework::topic(root, params::ResultsParameters::get().root,
                         components::ResultsManager::get().layout(provider));
        const auto& camera = params::SolidWatchParams::CameraManager::get();
        const auto& focal = params::SolidWatchParams::CameraManager::FocalLength::get();
        framework::popup(root, camera.committedEstimationMode, [](framework::EcwPopup& popup) {
            popup.setup([](framework::EcwPopupSetupProps& props) {
                props.name = "Committed Estimation Mode";
                props.layout = components::camera::CameraManager::estimationModeLayout();
            });
        });
        framework::slider(root, camera.horizontalFilmSize.enabled, [](framework::EcwSlider& slider) {
            slider.setup([](framework::EcwSliderSetupProps& props) { props.defaultValue = 36.0; });
        });
        for (const params::ParamId& id : {focal.fixed, focal.zoom}) {
            framework::slider(root, id, [](framework::EcwSlider& slider) {
                slider.setup([](framework::EcwSliderSetupProps& props) {
                    props.sliderMax = 1000.0;
                    props.defaultValue = 35.0;
                });
            });
        }
        const auto& hidden = params::ExportParameters::Track::Hidden2D::get();
        components::positionSlider(root, hidden.positionX);
        components::positionSlider(root, hidden.positionY);
        if (extraLayout) {
            extraLayout(root);
        }
    }
    void event(framework::effect::PFEffect& effect, PF_EventExtra&) override
    {
        if (onEvent) {
            onEvent(effect);
        }
    }
    PF_EffectWorld* drawOverlay(const utils::Lifetime&, framework::effect::PFEffect&) override { return nullptr; }
};

class ComponentsHost : public ::testing::Test {
protected:
    ComponentsHost()
    {
        framework::setAegpPicaBasicP(host.basicSuite());
        framework::aegpPluginIdAtomic = 7;
        framework::setAeVersion(framework::AEVersion{23, 6, 0, false});
    }
    ~ComponentsHost() override
    {
        framework::setAeVersion(std::nullopt);
        framework::setAegpPicaBasicP(nullptr);
        current = nullptr;
    }

    void TearDown() override
    {
        host.closeProject();
        // The refcons of arbitrary-data parameters live as long as the plug-in; this test's end here.
        for (const hostsim::ParamDefinition& param : type ? type->params : std::vector<hostsim::ParamDefinition>{}) {
            if (param.def.param_type == PF_Param_ARBITRARY_DATA) {
                utils::disposeStableReference(param.def.u.arb_d.refconPV);
            }
        }
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
        EXPECT_TRUE(host.ledger().faults().empty());
    }

    // Builds the driver over the test effect (its provider and extra layout are read now) and applies
    // the effect to a 1920 x 1080 layer of a composition with that frame duration, whose layer time 0
    // lies at `layerStart` in the composition.
    hostsim::EffectInstance& applyEffect(A_Time frameDuration = {1, 30}, A_Time layerStart = {0, 1})
    {
        driver = std::make_shared<framework::EcwPluginDriver>(plugin);
        current = driver.get();
        comp = &host.project().addComp("Comp", 1920, 1080, frameDuration);
        layer = &host.project().addLayer(*comp, "Clip");
        layer->width = 1920;
        layer->height = 1080;
        layer->offset = layerStart;
        type = &host.registerEffect("ComponentsTest", &entry);
        return host.applyEffect(*layer, *type);
    }

    // Runs `block` inside an event command of `fx` at the layer frame `frame`; its failure reaches the
    // caller.
    void inCommand(hostsim::EffectInstance& fx, const std::function<void(framework::effect::PFEffect&)>& block,
                   A_long frame = 0)
    {
        std::exception_ptr failure;
        plugin->onEvent = [&](framework::effect::PFEffect& effect) {
            try {
                block(effect);
            } catch (...) {
                failure = std::current_exception();
            }
        };
        PF_EventExtra extra = host.makeEventExtra({});
        const PF_Err err = host.run(PF_Cmd_EVENT, &fx, nullptr, nullptr, &extra, layerTime(frame));
        plugin->onEvent = nullptr;
        if (failure) {
            std::rethrow_exception(failure);
        }
        ASSERT_EQ(err, PF_Err_NONE) << host.lastReturnMessage();
    }

    // The User Changed Param command for the parameter of `id`, at the layer frame `frame`.
    PF_Err changeParam(hostsim::EffectInstance& fx, const params::ParamId& id, A_long frame)
    {
        PF_UserChangedParamExtra extra{indexOf(id)};
        return host.run(PF_Cmd_USER_CHANGED_PARAM, &fx, nullptr, nullptr, &extra, layerTime(frame));
    }

    static AEGP_StreamVal2 value(double v)
    {
        AEGP_StreamVal2 out{};
        out.one_d = v;
        return out;
    }
    // Puts a key of `v` at the layer frame on the stream of `id`.
    void key(hostsim::EffectInstance& fx, const params::ParamId& id, A_long frame, double v)
    {
        stream(fx, id).insertKey(layerTime(frame), value(v));
    }
    std::map<A_long, double> keys(hostsim::EffectInstance& fx, const params::ParamId& id)
    {
        std::map<A_long, double> out;
        for (const hostsim::Keyframe& k : stream(fx, id).keys) {
            out[static_cast<A_long>(k.time.value / comp->frameDuration.value)] = k.value.one_d;
        }
        return out;
    }

    // The calls named in `names`, in log order, with the parameter index of the stream that their first
    // argument names (-1 for another argument).
    std::vector<std::pair<std::string, A_long>> streamCalls(const std::set<std::string>& names)
    {
        std::map<std::string, A_long> indexOfStream;
        std::vector<std::pair<std::string, A_long>> out;
        for (const hostsim::Call& call : host.log().calls()) {
            if (call.name == "AEGP_GetNewEffectStreamByIndex") {
                indexOfStream[call.result] = std::stoi(call.args[2]);
            } else if (names.count(call.name)) {
                const auto found = call.args.empty() ? indexOfStream.end() : indexOfStream.find(call.args[0]);
                out.emplace_back(call.name, found == indexOfStream.end() ? -1 : found->second);
            }
        }
        return out;
    }

    A_Time layerTime(A_long frame) const { return {frame * comp->frameDuration.value, comp->frameDuration.scale}; }

    A_long indexOf(const params::ParamId& id) const { return driver->paramInfoStorage()->byParamId.at(id).index; }
    hostsim::Stream& stream(hostsim::EffectInstance& fx, const params::ParamId& id)
    {
        return fx.params.at(indexOf(id));
    }

    static PF_Err entry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output,
                        void* extra)
    {
        return framework::main(*current, cmd, in, out, params, output, extra);
    }

    inline static framework::EcwPluginDriver* current = nullptr;
    hostsim::Host host;
    std::shared_ptr<TestEffect> plugin = std::make_shared<TestEffect>();
    std::shared_ptr<framework::EcwPluginDriver> driver;
    hostsim::Comp* comp = nullptr;
    hostsim::Layer* layer = nullptr;
    hostsim::EffectType* type = nullptr;
};

} // namespace components_test
