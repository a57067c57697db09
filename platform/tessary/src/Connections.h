// The connections of one server and what they share: the options, the log, the texts waiting to be
// polled and the last text sent. Everything but the waiting texts belongs to the I/O thread.
#pragma once

#include "WaitingTexts.h"

#include "tessary/Logging.h"
#include "tessary/Server.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace libtessary::detail {

// One accepted connection, as its server reaches it.
class Connection {
public:
    virtual ~Connection() = default;
    // Queues a text to send; only panels (connections past their WebSocket handshake) send it.
    virtual void sendText(const std::shared_ptr<const std::string>& text) = 0;
    // Ends the connection: a panel with the close code 1001, any other at once.
    virtual void goAway() = 0;
    // Cuts a connection whose close handshake did not end in time.
    virtual void cutUnanswered() = 0;
    // Bytes queued and not sent yet.
    virtual std::size_t unsentBytes() const = 0;
};

class Connections {
public:
    Connections(const ServerOptions& options, const Logging& logging)
        : options_(options), logging_(logging), waiting_(options.maxWaitingTexts)
    {}

    const ServerOptions& options() const { return options_; }
    const Logging& logging() const { return logging_; }
    WaitingTexts& waiting() { return waiting_; }

    // Whether one more connection may be served; when not, it is answered 503.
    bool hasRoom() const { return counted_ < options_.maxConnections; }
    // Whether one more socket may be accepted at all.
    bool hasSocketRoom() const { return entries_.size() < options_.maxOpenSockets; }
    // Called on the I/O thread each time a connection has ended and its socket is closed.
    void onEnded(std::function<void()> ended) { ended_ = std::move(ended); }
    // `counted`: the connection is served and counts against the limit (a refused one does not).
    void add(std::shared_ptr<Connection> connection, bool counted);
    // Forgets a connection that has ended; a second call does nothing.
    void remove(const Connection& connection);

    // A connection that finished its WebSocket handshake: it is sent the last text, if any, and every
    // text from now on.
    void panelOpened(const Connection& panel);
    void broadcast(const std::shared_ptr<const std::string>& text);
    // A text a panel sent: it waits to be polled, or is dropped (with a log line) when too many wait.
    void received(std::string text, std::string_view peer);

    // Ends every connection (goAway).
    void goAwayAll();
    // Cuts every connection still open (cutUnanswered).
    void cutAll();

    std::size_t countedConnections() const { return counted_; }
    std::size_t openSockets() const { return entries_.size(); }
    std::size_t mostUnsentBytes() const;

private:
    struct Entry {
        std::shared_ptr<Connection> connection;
        bool counted = false;
        bool panel = false;
    };

    std::vector<std::shared_ptr<Connection>> all() const;

    const ServerOptions options_;
    const Logging& logging_;
    WaitingTexts waiting_;
    std::map<const Connection*, Entry> entries_;
    std::size_t counted_ = 0;
    std::function<void()> ended_;
    std::shared_ptr<const std::string> lastText_;
    // Texts dropped since the waiting texts last had room.
    std::size_t droppedInARow_ = 0;
};

} // namespace libtessary::detail
