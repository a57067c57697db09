// A test effect with the HTML panel: a toolbar of a text button, an icon button, a toggle, a disabled
// button and a button without handler, then a checkbox beside it. Clicks and changes are recorded
// with the undo group open while they ran; a test may add elements or make a handler fail.
#pragma once

#include "framework/ComplexUIPluginDriver.h"
#include "framework/cep/CepElements.h"
#include "framework/cep/Toolbar.h"
#include "framework/effect/PFEffect.h"
#include "hostsim/Host.h"

#include <functional>
#include <string>
#include <vector>

namespace plugintest {

class PanelEffect : public framework::ComplexUIPlugin {
public:
    // A handler's run: the element, the checkbox state (false for a click), the undo group open then
    // ("" outside any) and the effect's id text.
    struct Handled {
        std::string element;
        bool checked = false;
        std::string undoGroup;
        std::string effectId;
        friend bool operator==(const Handled&, const Handled&) = default;
    };

    std::vector<Handled> handled;
    bool toggleOn = false; // the toggle's state; a click on "Track" turns it on
    bool lit = true; // the checkbox's state, set by its change
    std::function<void()> failingClick; // run by "Track" when set (it may raise)
    std::function<void(framework::CepElement&)> extraElements; // added after the checkbox
    bool bare = false; // no elements at all
    int panelsBuilt = 0;

    std::string name() const override { return "Panel Test"; }
    std::string description() const override { return "Corvane Panel Test"; }
    std::string matchName() const override { return "Panel Test"; }
    ae::Version version() const override { return {2023, 3, 0, ae::Stage::RELEASE, 0}; }
    std::string about() const override { return "Panel Test about"; }
    void ecwLayout(framework::EcwContainer& root) override
    {
        framework::button(root, params::ParamId("Own Button"), [](framework::EcwButton& button) {
            button.setup([](framework::EcwButtonSetupProps& props) { props.label = "Own"; });
        });
    }
    void event(framework::effect::PFEffect&, PF_EventExtra& extra) override { extra.evt_out_flags |= eventFlags; }
    PF_EffectWorld* drawOverlay(const utils::Lifetime&, framework::effect::PFEffect&) override { return nullptr; }

    // What the effect's own event handling sets in the event's output flags.
    A_long eventFlags = 0;

    void cepPanel(framework::CepElement& root, framework::effect::PFEffect& effect) override
    {
        ++panelsBuilt;
        (void)effect;
        if (bare) {
            return;
        }
        framework::Toolbar toolbar;
        framework::group(toolbar, [&](framework::Group& tracking) {
            framework::textButton(tracking, params::ParamId("Track"), [&](framework::TextButton& b) {
                b.text = "Track";
                b.tooltip = "Track forward";
                b.onClick = [this](framework::effect::PFEffect& fx) {
                    record("Track", false, fx);
                    if (failingClick) {
                        failingClick();
                    }
                    toggleOn = true;
                };
            });
            framework::iconButton(tracking, params::ParamId("Stop"), [&](framework::IconButton& b) {
                b.icon = framework::Icon::Stop;
                b.tooltip = "Stop tracking";
                b.onClick = [this](framework::effect::PFEffect& fx) { record("Stop", false, fx); };
            });
            auto toggle = std::make_unique<framework::ToggleIconButton>(params::ParamId("Keys"));
            toggle->icon = framework::Icon::ToggleKeyframeCreate;
            toggle->onIcon = framework::Icon::ToggleKeyframeRemove;
            toggle->tooltip = "Keyframes";
            toggle->on = toggleOn;
            toggle->onClick = [this](framework::effect::PFEffect& fx) { record("Keys", false, fx); };
            tracking.children.push_back(std::move(toggle));
        });
        framework::group(toolbar, [&](framework::Group& other) {
            framework::textButton(other, params::ParamId("Refine"), [&](framework::TextButton& b) {
                b.text = "Refine";
                b.tooltip = "Refine all";
                b.enabled = false;
                b.onClick = [this](framework::effect::PFEffect& fx) { record("Refine", false, fx); };
            });
            framework::textButton(other, params::ParamId("Idle"), [](framework::TextButton& b) {
                b.text = "Idle";
                b.tooltip = "Does nothing";
            });
        });
        framework::render(root, toolbar);
        auto checkbox = std::make_unique<framework::CepCheckbox>();
        checkbox->id = params::ParamId("Lit");
        checkbox->label = "Lit wireframe";
        checkbox->checked = lit;
        checkbox->onChange = [this](const framework::CepCheckboxEvent& change, framework::effect::PFEffect& fx) {
            record("Lit", change.checked, fx);
            lit = change.checked;
        };
        root.children.push_back(std::move(checkbox));
        if (extraElements) {
            extraElements(root);
        }
    }

private:
    void record(std::string element, bool checked, framework::effect::PFEffect& effect)
    {
        hostsim::Host& host = hostsim::Host::current();
        const std::string group = host.openUndoGroups > 0 && !host.undoGroups.empty() ? host.undoGroups.back() : "";
        handled.push_back({std::move(element), checked, group, effect.id().toString()});
    }
};

} // namespace plugintest
