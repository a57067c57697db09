// A blocking byte-stream connection to one server, used for one exchange.
#pragma once

#include <cstddef>
#include <string>

namespace networking {

class Client {
public:
    virtual void writeBinary(const void* data, std::size_t size) = 0;
    // Receives exactly `size` bytes; an early end of the stream is an error.
    virtual void readBinary(void* data, std::size_t size) = 0;
    // Receives until the peer closes the connection.
    virtual std::string readUntilEof() = 0;
    virtual ~Client() = default;

    void write(const std::string& text) { writeBinary(text.data(), text.size()); }
};

// Connecting, sending and reading of one client together must finish within this time of the
// client's creation; name resolution and the TLS handshake count too.
inline constexpr int DEFAULT_TIMEOUT_MS = 5000;
// The most a reply may hold; more is a read failure (std::errc::message_size).
inline constexpr std::size_t MAX_REPLY_SIZE = 1024 * 1024;

} // namespace networking
