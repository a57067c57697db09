// A test effect named by the test whose layout, events, overlay and failure handling run the test's
// code; subclasses may declare fixed controls in their own ecwLayout.
#pragma once

#include "framework/EcwPlugin.h"
#include "framework/effect/PFEffect.h"
#include "utils/Lifetime.h"

#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace plugintest {

class ScriptedEffect : public framework::EcwPlugin {
public:
    std::function<void(framework::EcwContainer&)> layout;
    std::function<void(framework::effect::PFEffect&)> onEvent;
    // Given the host's event record too; runs after onEvent.
    std::function<void(framework::effect::PFEffect&, PF_EventExtra&)> onEventRecord;
    std::function<PF_EffectWorld*(const utils::Lifetime&, framework::effect::PFEffect&)> overlay;
    std::function<std::exception_ptr(std::exception_ptr)> transform;
    ae::Version identityVersion{2023, 3, 0, ae::Stage::RELEASE, 0};

    explicit ScriptedEffect(std::string name) : name_(std::move(name)) {}

    std::string name() const override { return name_; }
    std::string description() const override { return "Corvane " + name_; }
    std::string matchName() const override { return name_; }
    ae::Version version() const override { return identityVersion; }
    std::string about() const override { return name_ + " about"; }
    void ecwLayout(framework::EcwContainer& root) override
    {
        if (layout) {
            layout(root);
        }
    }
    void event(framework::effect::PFEffect& effect, PF_EventExtra& extra) override
    {
        if (onEvent) {
            onEvent(effect);
        }
        if (onEventRecord) {
            onEventRecord(effect, extra);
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

private:
    std::string name_;
};

} // namespace plugintest
