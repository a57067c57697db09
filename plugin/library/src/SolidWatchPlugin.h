// The rigid-tracker effect object as far as the registry needs it: its identity, no controls of its
// own, no event handling, no overlay.
#pragma once

#include "framework/ComplexUIPluginDriver.h"
#include "framework/PluginIdentity.h"

namespace solidwatch {

class SolidWatchPlugin final : public framework::WithIdentity<framework::ComplexUIPlugin> {
public:
    SolidWatchPlugin();

    std::string about() const override { return description(); }
    void ecwLayout(framework::EcwContainer&) override {}
    void event(framework::effect::PFEffect&, PF_EventExtra&) override {}
    PF_EffectWorld* drawOverlay(const utils::Lifetime&, framework::effect::PFEffect&) override { return nullptr; }
};

} // namespace solidwatch
