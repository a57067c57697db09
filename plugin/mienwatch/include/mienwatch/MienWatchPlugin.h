// The face-tracker effect object: it declares its identity and about text; it has no controls of its
// own, handles no event and draws nothing.
#pragma once

#include "framework/PluginIdentity.h"

namespace mienwatch {

class MienWatchPlugin final : public framework::WithIdentity<framework::EcwPlugin> {
public:
    MienWatchPlugin();

    // Built anew on every call from the development-stage build version and the build time.
    std::string about() const override;

    void ecwLayout(framework::EcwContainer&) override {}
    void event(framework::effect::PFEffect&, PF_EventExtra&) override {}
    PF_EffectWorld* drawOverlay(const utils::Lifetime&, framework::effect::PFEffect&) override { return nullptr; }
};

} // namespace mienwatch
