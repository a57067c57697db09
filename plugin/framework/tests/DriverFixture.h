// A simulated host whose effect entry hands every command to framework::main with a driver over a
// scripted effect object: the tests choose its layout, events, overlay and failure handling.
#pragma once

#include "FrameworkFixture.h"

#include "framework/EcwPluginDriver.h"
#include "framework/Main.h"

#include <functional>
#include <memory>

namespace frameworktest {

class ScriptedPlugin final : public framework::EcwPlugin {
public:
    std::function<void(framework::EcwContainer&)> layout;
    std::function<void(framework::effect::PFEffect&)> onEvent;
    std::function<PF_EffectWorld*(const utils::Lifetime&, framework::effect::PFEffect&)> overlay;
    std::function<std::exception_ptr(std::exception_ptr)> transform;
    ae::Version identityVersion{2023, 3, 0, ae::Stage::RELEASE, 0};

    std::string name() const override { return "Scripted"; }
    std::string description() const override { return "Corvane Scripted"; }
    std::string matchName() const override { return "Scripted"; }
    ae::Version version() const override { return identityVersion; }
    std::string about() const override { return "Scripted about"; }
    void ecwLayout(framework::EcwContainer& root) override
    {
        if (layout) {
            layout(root);
        }
    }
    void event(framework::effect::PFEffect& effect, PF_EventExtra&) override
    {
        if (onEvent) {
            onEvent(effect);
        }
    }
    PF_EffectWorld* drawOverlay(const utils::Lifetime& scratch, framework::effect::PFEffect& effect) override
    {
        return overlay ? overlay(scratch, effect) : nullptr;
    }
    std::exception_ptr processException(std::exception_ptr failure) override
    {
        return transform ? transform(failure) : failure;
    }
};

class DriverFixture : public FrameworkFixture {
protected:
    DriverFixture() { framework::setAeVersion(framework::AEVersion{23, 6, 0, false}); }
    ~DriverFixture() override
    {
        framework::setAeVersion(std::nullopt);
        current = nullptr;
    }

    // Builds the driver over `plugin` (its layout is read now) and registers the effect type.
    void makeDriver()
    {
        driver = std::make_shared<framework::EcwPluginDriver>(plugin);
        current = driver.get();
        comp = &host.project().addComp("Comp", 640, 360, {1, 30});
        layer = &host.project().addLayer(*comp, "Clip");
        type = &host.registerEffect("Scripted", &entry);
    }

    void TearDown() override
    {
        host.closeProject();
        FrameworkFixture::TearDown();
    }

    static PF_Err entry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output,
                        void* extra)
    {
        return framework::main(*current, cmd, in, out, params, output, extra);
    }

    inline static framework::EcwPluginDriver* current = nullptr;
    std::shared_ptr<ScriptedPlugin> plugin = std::make_shared<ScriptedPlugin>();
    std::shared_ptr<framework::EcwPluginDriver> driver;
    hostsim::Comp* comp = nullptr;
    hostsim::Layer* layer = nullptr;
    hostsim::EffectType* type = nullptr;
};

} // namespace frameworktest
