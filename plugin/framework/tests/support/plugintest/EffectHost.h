// A simulated host whose basic suite, plug-in id and version are stored as start-up stores them, and
// one test effect driven by the framework's command dispatch on a layer "Clip" of a composition of
// the fixture's size (1920 x 1080 unless a fixture names another). Tests run blocks inside host
// commands of the effect or on idle ticks, and every test ends with the host's ledger at zero.
#pragma once

#include "framework/AegpGlobals.h"
#include "framework/EcwPluginDriver.h"
#include "framework/Main.h"
#include "framework/effect/PFEffect.h"
#include "hostsim/Host.h"
#include "params/ParamId.h"
#include "utils/StableReference.h"

#include <testsupport/HeldFailure.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace plugintest {

// The size of the composition and of its layer that makeEffect adds.
struct ClipSize {
    A_long width = 1920;
    A_long height = 1080;
};

template <class Effect>
class EffectHost : public ::testing::Test {
protected:
    explicit EffectHost(ClipSize clipSize = {}) : clipSize_(clipSize)
    {
        framework::setAegpPicaBasicP(host.basicSuite());
        framework::aegpPluginIdAtomic = host.pluginId;
        framework::setAeVersion(framework::AEVersion{23, 6, 0, false});
    }
    ~EffectHost() override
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

    // Builds the driver over the test effect (its controls are read now) and registers the effect
    // type under the effect's match name, without adding anything to the project.
    void makeDriver()
    {
        driver = buildDriver(plugin);
        current = driver.get();
        type = &host.registerEffect(plugin->matchName(), &entry);
    }

    // makeDriver, then a composition of the fixture's size with that frame duration and its layer
    // "Clip" of that size, whose layer time 0 lies at `layerStart` in the composition.
    void makeEffect(A_Time frameDuration = {1, 30}, A_Time layerStart = {0, 1})
    {
        makeDriver();
        comp = &host.project().addComp("Comp", clipSize_.width, clipSize_.height, frameDuration);
        layer = &host.project().addLayer(*comp, "Clip"); // sized as its composition
        layer->offset = layerStart;
    }

    // makeEffect, then the effect applied to the layer.
    hostsim::EffectInstance& applyEffect(A_Time frameDuration = {1, 30}, A_Time layerStart = {0, 1})
    {
        makeEffect(frameDuration, layerStart);
        return host.applyEffect(*layer, *type);
    }

    // Runs `block` inside an event command of `fx` at the layer frame `frame` (without one, at the
    // layer's current time); its failure reaches the caller. The command must succeed without a
    // message for the user.
    void inCommand(hostsim::EffectInstance& fx, const std::function<void(framework::effect::PFEffect&)>& block,
                   std::optional<A_long> frame = 0)
    {
        testsupport::HeldFailure failure;
        plugin->onEvent = failure.holding(block);
        PF_EventExtra extra = host.makeEventExtra({});
        const std::optional<A_Time> time = frame ? std::optional<A_Time>(layerTime(*frame)) : std::nullopt;
        const PF_Err err = host.run(PF_Cmd_EVENT, &fx, nullptr, nullptr, &extra, time);
        plugin->onEvent = nullptr;
        failure.raise();
        ASSERT_EQ(err, PF_Err_NONE) << host.lastReturnMessage();
        ASSERT_EQ(host.lastReturnMessage(), "");
    }

    // Runs `body` on the host's next idle tick, outside any command.
    void onIdleTick(std::function<void()> body)
    {
        idleBody_ = std::move(body);
        if (!idleRegistered_) {
            ASSERT_EQ(host.suites().registerSuite.AEGP_RegisterIdleHook(host.pluginId, &idle, &idleBody_), A_Err_NONE);
            idleRegistered_ = true;
        }
        host.tick();
        idleBody_ = nullptr;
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

    // The host index of a control of the effect.
    A_long indexOf(const params::ParamId& id) const { return driver->paramInfoStorage()->byParamId.at(id).index; }
    hostsim::Stream& stream(hostsim::EffectInstance& fx, const params::ParamId& id)
    {
        return fx.params.at(indexOf(id));
    }

    hostsim::Host host;
    std::shared_ptr<Effect> plugin = std::make_shared<Effect>();
    // Makes the driver over the test effect; the plain driver unless a fixture sets another.
    std::function<std::shared_ptr<framework::EcwPluginDriver>(std::shared_ptr<Effect>)> buildDriver =
        [](std::shared_ptr<Effect> effect) { return std::make_shared<framework::EcwPluginDriver>(std::move(effect)); };
    std::shared_ptr<framework::EcwPluginDriver> driver;
    hostsim::Comp* comp = nullptr;
    hostsim::Layer* layer = nullptr;
    hostsim::EffectType* type = nullptr;

private:
    static PF_Err entry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output,
                        void* extra)
    {
        return framework::main(*current, cmd, in, out, params, output, extra);
    }

    static A_Err idle(AEGP_GlobalRefcon, AEGP_IdleRefcon refcon, A_long*)
    {
        auto& body = *static_cast<std::function<void()>*>(refcon);
        if (body) {
            body();
        }
        return A_Err_NONE;
    }

    inline static framework::EcwPluginDriver* current = nullptr;
    ClipSize clipSize_;
    std::function<void()> idleBody_;
    bool idleRegistered_ = false;
};

} // namespace plugintest
