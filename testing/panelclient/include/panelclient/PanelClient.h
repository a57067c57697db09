// Clients of the panel server for tests: a WebSocket client as a panel is one, one HTTP request, and
// a raw TCP connection. Every wait has a deadline; a wait that reaches it raises WaitExpired, so a
// test never hangs on a server that does not answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace panelclient {

// How long a wait lasts unless a caller says otherwise.
inline constexpr std::chrono::milliseconds defaultWait{10'000};

class WaitExpired : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server answered a WebSocket handshake with another status than 101.
class HandshakeRefused : public std::runtime_error {
public:
    explicit HandshakeRefused(int status)
        : std::runtime_error("handshake refused with " + std::to_string(status)), status(status)
    {}
    int status;
};

// How a WebSocket connection ended: the close code the server sent (1006 when it sent none).
struct Closed {
    int code = 0;
    friend bool operator==(const Closed&, const Closed&) = default;
};

// A message the server sent.
struct Message {
    std::string data;
    bool binary = false;
};

class PanelClient {
public:
    struct Options {
        std::uint16_t port = 0;
        // Where to connect.
        std::string address = "127.0.0.1";
        // The Origin header; none: no header.
        std::optional<std::string> origin{};
        // The Host header; none: address:port.
        std::optional<std::string> host{};
        std::string target = "/";
        std::chrono::milliseconds wait = defaultWait;
    };

    // Connects and completes the handshake; raises HandshakeRefused, WaitExpired or std::system_error.
    explicit PanelClient(const Options& options);
    ~PanelClient();
    PanelClient(const PanelClient&) = delete;
    PanelClient& operator=(const PanelClient&) = delete;

    // False when the connection failed before the message was sent.
    bool sendText(std::string_view text);
    bool sendBinary(std::string_view bytes);

    // The next message, or how the connection ended.
    std::variant<Message, Closed> read();
    // The next text; raises std::runtime_error for anything else.
    std::string readText();

    // Starts the close handshake with `code` and waits for the server's answer.
    void close(int code = 1000);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// An HTTP answer; header names in lower case.
struct HttpAnswer {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of a header (the first of that name), or none.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpRequest {
    std::string method = "GET";
    std::string target = "/";
    // Sent as given; a Host header is added (127.0.0.1:port) unless one is given.
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
};

// Sends one request on a new connection to 127.0.0.1:port and reads the answer.
HttpAnswer request(std::uint16_t port, const HttpRequest& request, std::chrono::milliseconds wait = defaultWait);

// A TCP connection that carries whatever bytes a test writes.
class RawConnection {
public:
    // Raises std::system_error when the connection is refused.
    explicit RawConnection(std::uint16_t port, const std::string& address = "127.0.0.1");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False when the connection failed (closed or reset by the server).
    bool write(std::string_view bytes, std::chrono::milliseconds wait = defaultWait);
    // Reads until the server ends the connection and returns what it sent, at most `limit` bytes
    // (the rest is read and dropped).
    std::string readUntilClosed(std::chrono::milliseconds wait = defaultWait, std::size_t limit = 1 << 20);
    // Reads until at least `count` bytes came, or the server ended the connection.
    std::string readAtLeast(std::size_t count, std::chrono::milliseconds wait = defaultWait);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Whether a TCP connection to address:port is refused.
bool isRefused(std::uint16_t port, const std::string& address = "127.0.0.1");

} // namespace panelclient
