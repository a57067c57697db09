// The update notice: the "Updater" row of the Effect Controls, visible while an answer of the core's
// update check is stored for the instance, and the dialog its button shows. The core checks in the
// background (one request per plug-in name per check period); every poll here is non-blocking. The
// answer lives in the instance's resettable data under "Updater". Main thread.
#pragma once

#include "corvane/wn/UpdatesChecker.h"
#include "framework/EcwElements.h"
#include "framework/effect/PFEffect.h"
#include "utils/Dynamic.h"

#include <optional>
#include <string>

namespace solidwatch::components::updater {

class Updater {
public:
    // The name under which the update service and the core's skip and pause memory know the plug-in.
    const std::string pluginName = "SolidWatch";

    // A view over one instance's "Updater" map.
    class Properties {
    public:
        explicit Properties(utils::Dynamic::Map map) : map_(std::move(map)) {}
        // The stored answer; none while "response" is absent or null. A stored map with a missing key
        // fails with a null reference, one with a value of the wrong kind with the cast's failure.
        std::optional<corvane::wn::UpdatesChecker::Response> response() const;
        // Stores the answer as a new map, or null for none (the key stays).
        void response(const std::optional<corvane::wn::UpdatesChecker::Response>& answer) const;

    private:
        utils::Dynamic::Map map_;
    };

    // Made on first use; lives until the process ends.
    static Updater& get();

    // The core's checker for this host: platform AfterEffects and the host version's three numbers.
    corvane::wn::UpdatesChecker getUpdater() const;
    // Polls the core once, stores a new answer, and gives the stored one.
    std::optional<corvane::wn::UpdatesChecker::Response> checkForUpdates(framework::effect::PFEffect& effect) const;
    // The instance's view; the empty "Updater" map is made when absent.
    Properties properties(framework::effect::PFEffect& effect) const;

    // The row: "New version available" with "See Update", hidden at every Update Params UI while
    // nothing is stored, showing the dialog on a click.
    void layout(framework::EcwButton& button) const;
    // The update dialog, run modally in the host's script engine; afterwards the row's visibility is
    // set again from a fresh poll.
    void showInfo(framework::effect::PFEffect& effect) const;

    // The dialog's buttons, as the script-callable functions reach them for the instance.
    void download(framework::effect::PFEffect& effect) const;
    void pause(framework::effect::PFEffect& effect) const;
    void skip(framework::effect::PFEffect& effect) const;

private:
    Updater() = default;
    corvane::wn::UpdatesChecker::Response storedAnswer(framework::effect::PFEffect& effect) const;
    void hideRowWithoutAnswer(framework::effect::PFEffect& effect) const;
};

} // namespace solidwatch::components::updater
