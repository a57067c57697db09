// A simulated host whose basic suite, plug-in id and version are stored as start-up stores them, and
// one test effect driven by the framework's command dispatch on a layer "Clip" of a composition of
// the fixture's size (1920 x 1080 unless a fixture names another). Tests run blocks inside host
// commands of the effect or on idle ticks, and every test ends with the host's ledger at zero.
//
// All but the effect's type lives in EffectHostBase, compiled once in EffectHost.cpp: every test source
// instantiating the whole fixture cost it more than a second.
#pragma once

#include "hostsim/Host.h"
#include "params/ParamId.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace framework {
class EcwPlugin;
class EcwPluginDriver;
namespace effect {
class PFEffect;
} // namespace effect
} // namespace framework

namespace plugintest {

// The size of the composition and of its layer that makeEffect adds.
struct ClipSize {
    A_long width = 1920;
    A_long height = 1080;
};

class EffectHostBase : public ::testing::Test {
protected:
    explicit EffectHostBase(ClipSize clipSize);
    ~EffectHostBase() override;

    void TearDown() override;

    // Builds the driver over the test effect (its controls are read now) and registers the effect
    // type under the effect's match name, without adding anything to the project.
    void makeDriver();

    // makeDriver, then a composition of the fixture's size with that frame duration and its layer
    // "Clip" of that size, whose layer time 0 lies at `layerStart` in the composition.
    void makeEffect(A_Time frameDuration = {1, 30}, A_Time layerStart = {0, 1});

    // makeEffect, then the effect applied to the layer.
    hostsim::EffectInstance& applyEffect(A_Time frameDuration = {1, 30}, A_Time layerStart = {0, 1});

    // The block an event command of the test effect runs, set for one command by inCommand.
    using EventBlock = std::function<void(framework::effect::PFEffect&)>;

    // Runs `block` from `slot` (the test effect's event block) inside an event command of `fx` at the
    // layer frame `frame` (without one, at the layer's current time); its failure reaches the caller.
    // The command must succeed without a message for the user.
    void inEventCommand(hostsim::EffectInstance& fx, EventBlock& slot, const EventBlock& block,
                        std::optional<A_long> frame);

    // Runs `body` on the host's next idle tick, outside any command.
    void onIdleTick(std::function<void()> body);

    // The User Changed Param command for the parameter of `id`, at the layer frame `frame`.
    PF_Err changeParam(hostsim::EffectInstance& fx, const params::ParamId& id, A_long frame);

    static AEGP_StreamVal2 value(double v);
    // Puts a key of `v` at the layer frame on the stream of `id`.
    void key(hostsim::EffectInstance& fx, const params::ParamId& id, A_long frame, double v);
    std::map<A_long, double> keys(hostsim::EffectInstance& fx, const params::ParamId& id);

    // The calls named in `names`, in log order, with the parameter index of the stream that their first
    // argument names (-1 for another argument).
    std::vector<std::pair<std::string, A_long>> streamCalls(const std::set<std::string>& names);

    A_Time layerTime(A_long frame) const;

    // The host index of a control of the effect.
    A_long indexOf(const params::ParamId& id) const;
    hostsim::Stream& stream(hostsim::EffectInstance& fx, const params::ParamId& id);

    // The framework's plain driver over `effect`.
    static std::shared_ptr<framework::EcwPluginDriver> plainDriver(std::shared_ptr<framework::EcwPlugin> effect);

    hostsim::Host host;
    std::shared_ptr<framework::EcwPluginDriver> driver;
    hostsim::Comp* comp = nullptr;
    hostsim::Layer* layer = nullptr;
    hostsim::EffectType* type = nullptr;

private:
    // The test effect and a new driver over it, from the fixture that knows the effect's type.
    virtual framework::EcwPlugin& testEffect() = 0;
    virtual std::shared_ptr<framework::EcwPluginDriver> newDriver() = 0;

    static PF_Err entry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output,
                        void* extra);
    static A_Err idle(AEGP_GlobalRefcon, AEGP_IdleRefcon refcon, A_long*);

    ClipSize clipSize_;
    std::function<void()> idleBody_;
    bool idleRegistered_ = false;
};

template <class Effect>
class EffectHost : public EffectHostBase {
protected:
    explicit EffectHost(ClipSize clipSize = {}) : EffectHostBase(clipSize) {}

    // inEventCommand through the test effect's own event block.
    void inCommand(hostsim::EffectInstance& fx, const EventBlock& block, std::optional<A_long> frame = 0)
    {
        inEventCommand(fx, plugin->onEvent, block, frame);
    }

    std::shared_ptr<Effect> plugin = std::make_shared<Effect>();
    // Makes the driver over the test effect; the plain driver unless a fixture sets another.
    std::function<std::shared_ptr<framework::EcwPluginDriver>(std::shared_ptr<Effect>)> buildDriver =
        [](std::shared_ptr<Effect> effect) { return plainDriver(std::move(effect)); };

private:
    framework::EcwPlugin& testEffect() final { return *plugin; }
    std::shared_ptr<framework::EcwPluginDriver> newDriver() final { return buildDriver(plugin); }
};

} // namespace plugintest
