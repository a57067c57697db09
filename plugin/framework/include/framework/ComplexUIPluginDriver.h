// The driver of an effect that also has the HTML panel. Its driver part works over a wrapper of the
// effect object that puts "Open Toolbar" before the effect's controls and serves the panel on the
// effect's custom-UI events; panel events run inside the effect they are addressed to, as one undo
// step "Command". Global Setup and Setdown also post the shared GL resources' set-up and tear-down.
#pragma once

#include "framework/EcwPluginDriver.h"
#include "framework/IdleManager.h"
#include "framework/cep/CepElements.h"
#include "framework/cep/Messages.h"

#include "ae/InData.h"
#include "ae/OutData.h"
#include "ae/Params.h"
#include "hostsdk/Effect.h"
#include "log/Logger.h"
#include "params/ParamId.h"
#include "utils/Lifetime.h"

#include <memory>

namespace ae::aegp {
class Effect;
}

namespace framework {

// An effect with the HTML panel.
class ComplexUIPlugin : public EcwPlugin {
public:
    // Appends the panel's elements to `root` for the effect of the current command.
    virtual void cepPanel(CepElement& root, effect::PFEffect& effect) = 0;
};

class ComplexUIPluginDriver final : public EcwPluginDriver {
public:
    // What the base driver sees: the effect object, with the panel's button and updates added.
    class PluginWrapper final : public EcwPlugin {
    public:
        explicit PluginWrapper(std::shared_ptr<ComplexUIPlugin> plugin) : plugin_(std::move(plugin)) {}
        std::string about() const override { return plugin_->about(); }
        std::string description() const override { return plugin_->description(); }
        std::string matchName() const override { return plugin_->matchName(); }
        std::string name() const override { return plugin_->name(); }
        ae::Version version() const override { return plugin_->version(); }
        PF_EffectWorld* drawOverlay(const utils::Lifetime& scratch, effect::PFEffect& effect) override
        {
            return plugin_->drawOverlay(scratch, effect);
        }
        // "Open Toolbar", then the effect's own controls.
        void ecwLayout(EcwContainer& root) override;
        // The effect's handling, then on idle the panel state and on close the no-effect state, each
        // event of those two marked handled.
        void event(effect::PFEffect& effect, PF_EventExtra& extra) override;
        std::exception_ptr processException(std::exception_ptr failure) override
        {
            return plugin_->processException(std::move(failure));
        }

    private:
        std::shared_ptr<ComplexUIPlugin> plugin_;
    };

    // What the driver does for every panel-driven effect; made on first use.
    class Companion {
    public:
        const logging::Logger logger = logging::Logger::withTag("io.corvane.framework.ComplexUIPlugin");
        // The id of the "Open Toolbar" button.
        const params::ParamId openControlPanelId{"Open Control Panel"};

        // Sends the effect's panel: its element tree and the host's interface colours. The instance
        // is noted under the state's id text (PanelEffects.h).
        void updatePanel(effect::PFEffect& effect, ComplexUIPlugin& plugin) const;
        // The host's interface colour `id` on the 0 to 255 scale; a host error raises it.
        RGB getColor(const PFAppSuite6& appSuite, std::int32_t id) const;
        // Asks the host's script engine to open the panel; a failing script is raised after the
        // script's lifetime has ended.
        void openControlPanel() const;
        // The handler of the panel message found in the tree built for this command, then the new
        // panel state. An unknown element, a kind without handler or an event of the wrong kind fails.
        void onCompletelyGeneral(const ae::InData& inData, const ae::OutData& outData, ae::Params& params,
                                 const utils::Lifetime& lifetime, const EventMessage& message) const;
        // Runs the message inside the effect's completely-general command, in the undo group "Command".
        void onReceivePanelMessage(const ae::aegp::Effect& effect, const EventMessage& message) const;
        // Hands the message to the instance of the active composition whose state the panel was sent
        // under the message's id text, wherever it has moved since (none once it is gone); for a text
        // never sent, to every effect of the active composition whose id text it is.
        void onPanelMessage(const EventMessage& message, const utils::Lifetime& lifetime) const;
    };
    static const Companion& companion();

    explicit ComplexUIPluginDriver(std::shared_ptr<ComplexUIPlugin> plugin)
        : EcwPluginDriver(std::make_shared<PluginWrapper>(plugin)), complexPlugin_(std::move(plugin))
    {}

    // The effect object itself (the base driver holds its wrapper).
    const std::shared_ptr<ComplexUIPlugin>& complexPlugin() const { return complexPlugin_; }

    // The base's set-up; then, on the main thread only, the shared GL resources' set-up is posted.
    void globalSetup(const ae::InData& inData, const ae::OutData& outData, const utils::Lifetime& lifetime) override;
    // Posts the shared GL resources' tear-down (which does nothing when none are held), runs the
    // base's set-down, and returns once the tear-down has run.
    void globalSetdown(const ae::InData& inData, const ae::OutData& outData,
                       const utils::Lifetime& lifetime) override;

    // The panel-message handler that start-up registers with the panel link.
    static void subscribe(IdleRequired, const EventMessage& message, const utils::Lifetime& lifetime);

    // The driver kept in the global data of the command's effect, found with one lock and one unlock
    // of the handle. No handle, a failed lock or a driver of another kind is a failure.
    static std::shared_ptr<ComplexUIPluginDriver> find(const ae::InData& inData, const utils::Lifetime& lifetime);

private:
    std::shared_ptr<ComplexUIPlugin> complexPlugin_;
};

} // namespace framework
