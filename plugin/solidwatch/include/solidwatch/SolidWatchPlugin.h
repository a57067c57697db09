// The rigid tracker effect as the effect framework sees it: its identity, its controls (the parameter
// layout), the translation of its failures into user texts. It keeps no per-instance state: an
// instance lives in the host project. One object per process.
#pragma once

#include "framework/ComplexUIPluginDriver.h"
#include "framework/EcwElements.h"
#include "framework/PluginIdentity.h"

#include <memory>

namespace components {
class TrackerProvider;
}

namespace solidwatch {

class SolidWatchPlugin final : public framework::WithIdentity<framework::ComplexUIPlugin> {
public:
    SolidWatchPlugin();

    // "Corvane SolidWatch version: " with the release version and the build time; made on every call.
    std::string about() const override;
    // The effect's parameters, in their host order (which, with their ids, is the project format).
    void ecwLayout(framework::EcwContainer& root) override;
    // The composition-window events, routed to the tool the instance's event context names.
    void event(framework::effect::PFEffect& effect, PF_EventExtra& extra) override;
    // The model drawn into the rendered frame when "Render wireframe as effect" is on; else none.
    PF_EffectWorld* drawOverlay(const utils::Lifetime& scratch, framework::effect::PFEffect& effect) override;
    // The side panel's toolbar, built anew from the project on every send: tracking and refinement,
    // keyframes, centring, pins, clean-up.
    void cepPanel(framework::CepElement& root, framework::effect::PFEffect& effect) override;
    // A missing geometry (exactly corvane::wn::AbsentGeoException) becomes a plain failure with the
    // user's text; any other failure is handed back as it is.
    std::exception_ptr processException(std::exception_ptr failure) override;
};

// The "Masks common group" topic's settings and contents: the surface mask, then the 2-D mask.
void masksLayout(framework::EcwTopic& topic, const std::shared_ptr<::components::TrackerProvider>& provider);

} // namespace solidwatch
