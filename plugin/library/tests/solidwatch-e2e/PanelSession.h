// The effect's side panel as the browser page would be: a WebSocket client on the port the plug-in
// published, reading the panel states the plug-in sends and clicking its buttons.
#pragma once

#include "hostsim/Host.h"
#include "panelclient/PanelClient.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace e2e {

class PanelSession {
public:
    explicit PanelSession(hostsim::Host& host);

    // The next state the plug-in sends for the effect, after an idle event of the composition window
    // asked for it.
    nlohmann::json nextState(hostsim::EffectInstance& fx);
    // Whether the element of that id is enabled in a state; throws when the state has none.
    static bool enabled(const nlohmann::json& state, const std::string& id);
    // A click on a button of the panel, as the page sends it.
    void click(const nlohmann::json& state, const std::string& id);

private:
    hostsim::Host& host_;
    std::optional<panelclient::PanelClient> client_;
};

} // namespace e2e
