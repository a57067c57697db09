// The server behind one handle of the C functions: it listens on 127.0.0.1, serves the panel page
// over HTTP and takes panels over WebSocket on "/", all on one I/O thread of its own. Received texts
// wait, bounded, until they are polled; sent texts go to every panel. The limits are options, so
// tests can make them small; the C functions use the defaults.
#pragma once

#include "tessary/Logging.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace libtessary {

struct ServerOptions {
    // Bytes of a request's line and headers; a request carries no body.
    std::size_t maxRequestHead = 8 * 1024;
    // Bytes of one panel message; a longer one closes its connection with 1009.
    std::size_t maxMessageBytes = 64 * 1024;
    // Open connections, panels or not; a connection beyond them is answered 503.
    std::size_t maxConnections = 8;
    // Sockets held at once, refused connections included: the server lives in its host's process and
    // its descriptors are the host's. At this many it stops accepting until one ends.
    std::size_t maxOpenSockets = 16;
    // From accepting a connection to the end of its WebSocket handshake or of its HTTP answer.
    std::chrono::milliseconds handshakeTimeout{10'000};
    // From accepting a refused connection to its closing: time to send the 503 and read the rest of
    // the request.
    std::chrono::milliseconds refusalTimeout{1'000};
    // How long a panel may send nothing, pongs included; it is pinged halfway and dropped at the end.
    std::chrono::milliseconds idleTimeout{30'000};
    // Received texts waiting to be polled; more are dropped, with a log line.
    std::size_t maxWaitingTexts = 256;
    // Bytes queued for one panel and not sent yet; a panel beyond them is disconnected.
    std::size_t maxUnsentBytes = 8 * 1024 * 1024;
    // How long a panel has to answer the close handshake, on stopping too (the host waits on it as it
    // quits), before its connection is cut.
    std::chrono::milliseconds closeTimeout{200};
};

class Server {
public:
    // Listens on 127.0.0.1:`port` (0: a free port the system picks) before it returns; raises
    // std::system_error when it can't.
    Server(std::uint16_t port, const ServerOptions& options, const Logging& logging);
    // Stops the server.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const;

    // The next received text, or null; valid until the next call.
    const char* poll();
    // Sends `text` to every panel now connected, and to each panel that connects later until the
    // next text is sent.
    void send(std::string text);

    // Closes every connection (1001 for panels), waits for the close handshakes at most
    // `closeTimeout`, then cuts what is left and joins the I/O thread. Later calls do nothing.
    void stop();

    // What the I/O thread holds now.
    struct Statistics {
        std::size_t connections = 0;
        std::size_t waitingTexts = 0;
        // The most bytes any one connection has queued and not sent.
        std::size_t mostUnsentBytes = 0;
    };
    Statistics statistics() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace libtessary
