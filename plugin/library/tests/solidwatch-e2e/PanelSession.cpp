/*
 * Talks JSON to the plug-in's panel over the port it publishes as a script global. nextState sends
 * an idle event, then reads messages until a current-state message arrives. enabled searches a
 * state's layout tree for an element by id. click sends a button event back. nextState and click
 * use the client the constructor opens, so they need a constructed session.
 */
#include "PanelSession.h"

#include <stdexcept>

namespace e2e {
namespace {

const nlohmann::json* findElement(const nlohmann::json& element, const std::string& id)
{
    // An element matches only when its "id" is an object whose own "id" equals the one asked for.
    if (element.contains("id") && element["id"].is_object() && element["id"].value("id", "") == id) {
        return &element;
    }
    if (element.contains("children")) {
        // The search is depth-first in child order, so the first match wins when ids repeat.
        for (const nlohmann::json& child : element["children"]) {
            if (const nlohmann::json* found = findElement(child, id)) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace

PanelSession::PanelSession(hostsim::Host& host) : host_(host)
{
    // The port global is read only after one host tick.
    host_.tick();
    const std::optional<std::string> published = host_.scripts().global("wnPort");
    if (!published) {
        throw std::runtime_error("the plug-in published no panel port");
    }
    panelclient::PanelClient::Options options;
    // std::stoi throws when the global is not a number; the page origin reuses the same text.
    options.port = static_cast<std::uint16_t>(std::stoi(*published));
    options.origin = "http://127.0.0.1:" + *published;
    client_.emplace(options);
}

nlohmann::json PanelSession::nextState(hostsim::EffectInstance& fx)
{
    if (host_.event(fx, hostsim::Host::EventSetup::ofType(PF_Event_IDLE)) != PF_Err_NONE) {
        throw std::runtime_error("the idle event failed");
    }
    // Any other message is skipped; the loop returns only once a state message arrives.
    for (;;) {
        nlohmann::json message = nlohmann::json::parse(client_->readText());
        // A message with no "type" reads as empty and is skipped; the test is a substring match.
        if (message.value("type", "").find("CurrentEffectStateMessage") != std::string::npos) {
            return message;
        }
    }
}

bool PanelSession::enabled(const nlohmann::json& state, const std::string& id)
{
    const nlohmann::json* element = findElement(state.at("layout"), id);
    if (!element) {
        throw std::runtime_error("the panel shows no " + id);
    }
    // An element with no "enabled" key counts as enabled.
    return element->value("enabled", true);
}

void PanelSession::click(const nlohmann::json& state, const std::string& id)
{
    // The event carries the state's effectId, so the click goes to the effect that state came
    // from.
    const nlohmann::json event{{"effectId", state.at("effectId")},
                               {"paramId", {{"id", id}}},
                               {"event", {{"type", "io.corvane.framework.CepButtonEvent"}}}};
    if (!client_->sendText(event.dump())) {
        throw std::runtime_error("the panel's click was not sent");
    }
}

} // namespace e2e
