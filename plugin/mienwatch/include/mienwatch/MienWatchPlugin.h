// The face-tracker effect object: it declares its identity and about text; it has no controls of its
// own, handles no event and draws nothing.
#pragma once

#include "framework/EcwPlugin.h"

namespace mienwatch {

class MienWatchPlugin final : public framework::EcwPlugin {
public:
    MienWatchPlugin();

    std::string name() const override { return name_; }
    std::string description() const override { return description_; }
    std::string matchName() const override { return matchName_; }
    ae::Version version() const override { return version_; }
    // Built anew on every call from the development-stage build version and the build time.
    std::string about() const override;

    void ecwLayout(framework::EcwContainer&) override {}
    void event(framework::effect::PFEffect&, PF_EventExtra&) override {}
    PF_EffectWorld* drawOverlay(const utils::Lifetime&, framework::effect::PFEffect&) override { return nullptr; }

private:
    const std::string name_;
    const std::string description_;
    const ae::Version version_;
    const std::string matchName_;
};

} // namespace mienwatch
