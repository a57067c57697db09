// The panel link: at start-up it routes the WebSocket library's log lines into the plug-in log,
// starts a server on a random local port, publishes the port to the panel as the script global
// `wnPort`, and polls one received text per idle tick, read as a panel event and handed to the one
// registered handler. Panel states go the other way through `send`.
//
// Main thread only; the library's threads reach the plug-in through the log bridge alone.
#pragma once

#include "framework/IdleManager.h"
#include "framework/cep/Messages.h"
#include "framework/tessary/TessaryLibrary.h"

#include "utils/Exceptions.h"
#include "utils/Lifetime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessary {

// The one handler of received panel messages, called in idle time with the lifetime of the run.
using MessageHandler =
    std::function<void(framework::IdleRequired, const framework::EventMessage&, const utils::Lifetime&)>;

// `Tessary_new` gave no server. Final: starting recognises exactly this type.
class CantStartTessaryException final : public utils::Exception {
public:
    CantStartTessaryException() : utils::Exception("") {}
};

class Tessary {
public:
    virtual ~Tessary() = default;
    // Registers the handler of received panel messages, replacing an earlier one.
    virtual void onReceive(MessageHandler handler) = 0;
    // Sends one panel state to the panel.
    virtual void send(const framework::EffectStateMessage& state) = 0;

    class Companion;
    // The process-wide link, over `library()` and the process-wide idle manager.
    static Companion& companion();
};

// One running server.
class TessaryImpl final : public Tessary {
public:
    TessaryImpl(const Library& library, utils::Allocated<TessaryServer*> server)
        : library_(library), server_(std::move(server))
    {}

    void onReceive(MessageHandler handler) override { handler_ = std::move(handler); }
    // Fails with "Resource has been already released." once the server's lifetime has ended.
    void send(const framework::EffectStateMessage& state) override;

    const std::optional<MessageHandler>& handler() const { return handler_; }
    // The library's handle; fails like `send` once released.
    TessaryServer* server() const { return server_.resource(); }

private:
    const Library& library_;
    std::optional<MessageHandler> handler_;
    utils::Allocated<TessaryServer*> server_;
};

// Starts the server and forwards to it; without one, `onReceive` and `send` do nothing.
class Tessary::Companion final : public Tessary {
public:
    using LogSink = std::function<void(std::string_view line)>;
    static constexpr int tries = 5;

    Companion(const Library& library, framework::IdleManager& idleManager) : library_(library), idle_(idleManager) {}

    // Routes the library's lines to `logSink` (with its debug output when `debug`), starts the server
    // on `lifetime`, publishes its port and polls it on every idle tick until the lifetime ends.
    // Fails with "Can't start Tessary server after 5 tries." when no port could be served.
    void init(const utils::Lifetime& lifetime, LogSink logSink, bool debug);

    void onReceive(MessageHandler handler) override;
    void send(const framework::EffectStateMessage& state) override;

    // A server on a random port, released when `lifetime` ends, and its port; none after `tries`
    // ports that could not be served, each logged.
    std::optional<std::pair<std::shared_ptr<TessaryImpl>, std::uint16_t>> startServer(const utils::Lifetime& lifetime);
    // Publishes the port at the next idle tick; a failing publication is tried again two ticks on.
    void broadcastPort(std::uint16_t port);
    // One idle tick's poll: at most one received text, read and handed to the handler.
    void processMessages(const utils::Lifetime& lifetime);

    // The server `init` started; it stays set after its lifetime has ended.
    const std::shared_ptr<TessaryImpl>& tessaryServer() const { return tessaryServer_; }

private:
    void broadcast(std::uint16_t port, const utils::Lifetime& lifetime);

    const Library& library_;
    framework::IdleManager& idle_;
    std::shared_ptr<TessaryImpl> tessaryServer_;
};

// A port from 10000 up to 11999, uniformly drawn from the process-wide random source.
std::uint16_t drawPort();

// The script that sets the script global `wnPort` to `port` while it is undefined.
std::string broadcastScript(std::uint16_t port);

// The library's log callback: passes `line` to the log sink behind `userData` (the handle `init`
// made). A null line or user data is ignored; nothing leaves it.
void logBridge(void* userData, const char* line) noexcept;

} // namespace tessary
