// The driver of an effect that also drives the HTML panel. Its driver part works over a wrapper of
// the effect object; it keeps the effect object itself for the panel.
#pragma once

#include "framework/EcwPluginDriver.h"

namespace framework {

// An effect with the HTML panel.
class ComplexUIPlugin : public EcwPlugin {};

class ComplexUIPluginDriver final : public EcwPluginDriver {
public:
    // Forwards identity, layout, events, drawing and failure handling to the effect object.
    class PluginWrapper final : public EcwPlugin {
    public:
        explicit PluginWrapper(std::shared_ptr<ComplexUIPlugin> plugin) : plugin_(std::move(plugin)) {}
        std::string name() const override { return plugin_->name(); }
        std::string description() const override { return plugin_->description(); }
        std::string matchName() const override { return plugin_->matchName(); }
        ae::Version version() const override { return plugin_->version(); }
        std::string about() const override { return plugin_->about(); }
        void ecwLayout(EcwContainer& root) override { plugin_->ecwLayout(root); }
        void event(effect::PFEffect& effect, PF_EventExtra& extra) override { plugin_->event(effect, extra); }
        PF_EffectWorld* drawOverlay(const utils::Lifetime& scratch, effect::PFEffect& effect) override
        {
            return plugin_->drawOverlay(scratch, effect);
        }
        std::exception_ptr processException(std::exception_ptr failure) override
        {
            return plugin_->processException(std::move(failure));
        }

    private:
        std::shared_ptr<ComplexUIPlugin> plugin_;
    };

    explicit ComplexUIPluginDriver(std::shared_ptr<ComplexUIPlugin> plugin)
        : EcwPluginDriver(std::make_shared<PluginWrapper>(plugin)), complexPlugin_(std::move(plugin))
    {}

    const std::shared_ptr<ComplexUIPlugin>& complexPlugin() const { return complexPlugin_; }

private:
    std::shared_ptr<ComplexUIPlugin> complexPlugin_;
};

} // namespace framework
