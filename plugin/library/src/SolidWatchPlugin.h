// The rigid-tracker effect object as far as the registry needs it: its identity, no controls of its
// own, no event handling, no overlay.
#pragma once

#include "framework/ComplexUIPluginDriver.h"

namespace solidwatch {

class SolidWatchPlugin final : public framework::ComplexUIPlugin {
public:
    SolidWatchPlugin();

    std::string name() const override { return name_; }
    std::string description() const override { return description_; }
    std::string matchName() const override { return matchName_; }
    ae::Version version() const override { return version_; }
    std::string about() const override { return description_; }

    void ecwLayout(framework::EcwContainer&) override {}
    void event(framework::effect::PFEffect&, PF_EventExtra&) override {}
    PF_EffectWorld* drawOverlay(const utils::Lifetime&, framework::effect::PFEffect&) override { return nullptr; }

private:
    const std::string name_;
    const std::string description_;
    const ae::Version version_;
    const std::string matchName_;
};

} // namespace solidwatch
