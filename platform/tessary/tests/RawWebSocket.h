// WebSocket bytes written by hand, for tests that send what no well-behaved client sends.
#pragma once

#include "panelclient/PanelClient.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessarytest {

// Frame opcodes and the first byte's flags.
namespace op {
enum : std::uint8_t {
    continuation = 0x0,
    text = 0x1,
    binary = 0x2,
    close = 0x8,
    ping = 0x9,
    pong = 0xA,
    fin = 0x80,
};
} // namespace op

// One frame: `first` is the first byte (FIN, RSV bits, opcode). A client frame is masked with a fixed
// key; `statedLength` claims another payload length than the payload's own.
inline std::string frame(std::uint8_t first, std::string_view payload, bool masked = true,
                         std::optional<std::uint64_t> statedLength = std::nullopt)
{
    const std::uint64_t length = statedLength.value_or(payload.size());
    std::string bytes(1, static_cast<char>(first));
    const char maskBit = masked ? '\x80' : '\0';
    if (length < 126) {
        bytes += static_cast<char>(maskBit | static_cast<char>(length));
    } else if (length <= 0xffff) {
        bytes += static_cast<char>(maskBit | 126);
        bytes += static_cast<char>(length >> 8);
        bytes += static_cast<char>(length & 0xff);
    } else {
        bytes += static_cast<char>(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((length >> shift) & 0xff);
        }
    }
    const char key[4] = {'\x12', '\x34', '\x56', '\x78'};
    if (masked) {
        bytes.append(key, 4);
    }
    for (std::size_t i = 0; i < payload.size(); ++i) {
        bytes += masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i];
    }
    return bytes;
}

// A close frame's payload: the code, then the reason.
inline std::string closePayload(std::uint16_t code, std::string_view reason = {})
{
    std::string payload{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
    payload += reason;
    return payload;
}

// The handshake request of a client that is not a browser.
inline std::string upgradeRequest()
{
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

// Sends the handshake and reads the answer's head; true when the server switched protocols.
inline bool upgrade(panelclient::RawConnection& connection)
{
    if (!connection.write(upgradeRequest())) {
        return false;
    }
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        const std::string more = connection.readAtLeast(1);
        if (more.empty()) {
            return false;
        }
        head += more;
    }
    return head.rfind("HTTP/1.1 101 ", 0) == 0;
}

// The close code of the first frame the server sent, when it is a close frame with a code.
inline std::optional<int> closeCodeOf(std::string_view serverBytes)
{
    if (serverBytes.size() < 4 || static_cast<std::uint8_t>(serverBytes[0]) != (op::fin | op::close) ||
        static_cast<std::uint8_t>(serverBytes[1]) < 2 || static_cast<std::uint8_t>(serverBytes[1]) > 125) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(serverBytes[2]) << 8 | static_cast<std::uint8_t>(serverBytes[3]);
}

} // namespace tessarytest
