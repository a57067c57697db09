// Random bytes over TCP, seeded and bounded in count and time: mutated handshakes, broken frames,
// slow senders and panels that never read. Afterwards the server still serves a well-formed panel,
// its queues are within their bounds, and nothing has crashed.
#include "RawWebSocket.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tessarytest;
using Random = std::mt19937;

// Cases per kind, and the time each kind may take (reached first under a sanitizer).
constexpr int casesPerKind = 400;
constexpr std::chrono::seconds timePerKind{6};
// How long a case that waits for the server to end its connection waits before it ends it itself.
constexpr std::chrono::milliseconds caseWait{150};

std::string randomBytes(Random& random, std::size_t count)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(count, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(byte(random));
    }
    return bytes;
}

std::size_t below(Random& random, std::size_t bound)
{
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
}

template <class T>
const T& oneOf(Random& random, const std::vector<T>& choices)
{
    return choices[below(random, choices.size())];
}

// A handshake with a few random edits: bytes replaced, inserted or removed, a line repeated, the end cut.
std::string mutatedHandshake(Random& random)
{
    std::string request = upgradeRequest();
    const std::size_t edits = 1 + below(random, 6);
    for (std::size_t i = 0; i < edits && !request.empty(); ++i) {
        const std::size_t at = below(random, request.size());
        switch (below(random, 5)) {
        case 0:
            request[at] = randomBytes(random, 1)[0];
            break;
        case 1:
            request.insert(at, randomBytes(random, 1 + below(random, 16)));
            break;
        case 2:
            request.erase(at, 1 + below(random, 8));
            break;
        case 3: {
            const std::size_t start = request.rfind('\n', at) == std::string::npos ? 0 : request.rfind('\n', at) + 1;
            const std::size_t end = request.find('\n', at);
            request.insert(start, request.substr(start, end == std::string::npos ? std::string::npos : end - start + 1));
            break;
        }
        default:
            request.resize(at);
        }
    }
    return request;
}

// One frame with random flags, opcode, masking, length field and payload, possibly cut short.
std::string brokenFrame(Random& random)
{
    const std::uint8_t first = static_cast<std::uint8_t>(below(random, 256));
    const std::string payload = randomBytes(random, below(random, 200));
    const bool masked = below(random, 4) != 0;
    std::optional<std::uint64_t> stated;
    if (below(random, 3) == 0) {
        stated = std::uniform_int_distribution<std::uint64_t>(0, (std::uint64_t{1} << 63) - 1)(random);
    }
    std::string bytes = frame(first, payload, masked, stated);
    if (below(random, 4) == 0) {
        bytes.resize(below(random, bytes.size()));
    }
    return bytes;
}

// Frames from the protocol's edges: control frames, continuations and close frames with any code.
std::string edgeFrames(Random& random)
{
    static const std::vector<std::uint16_t> codes{0, 999, 1000, 1001, 1004, 1005, 1006, 1012, 1015, 1016, 2999, 3000, 4999, 5000, 65535};
    std::string bytes;
    const std::size_t count = 1 + below(random, 4);
    for (std::size_t i = 0; i < count; ++i) {
        switch (below(random, 5)) {
        case 0:
            bytes += frame(oneOf<std::uint8_t>(random, {op::ping, op::fin | op::ping, op::pong, op::fin | op::pong}), randomBytes(random, below(random, 140)));
            break;
        case 1:
            bytes += frame(oneOf<std::uint8_t>(random, {op::continuation, op::fin | op::continuation}), randomBytes(random, below(random, 20)));
            break;
        case 2:
            bytes += frame(op::fin | op::close, closePayload(oneOf(random, codes), randomBytes(random, below(random, 8))));
            break;
        case 3:
            bytes += frame(op::text, "part") + frame(oneOf<std::uint8_t>(random, {op::text, op::binary, op::fin | op::text}), "more");
            break;
        default:
            bytes += frame(op::fin | op::text, randomBytes(random, below(random, 64)));
        }
    }
    return bytes;
}

struct Kind {
    const char* name;
    bool handshakeFirst;
    std::function<std::string(Random&)> bytes;
    // Whether the bytes are sent one at a time.
    bool byteByByte = false;
};

TEST(TessaryFuzz, RawBytesLeaveTheServerServingWithinItsBounds)
{
    const libtessary::ServerOptions options{.maxMessageBytes = 4096,
                                            .handshakeTimeout = std::chrono::milliseconds(100),
                                            .maxWaitingTexts = 16,
                                            .maxUnsentBytes = 64 * 1024,
                                            .closeTimeout = std::chrono::milliseconds(300)};
    TestServer test(options, false);
    const std::vector<Kind> kinds{
        {"mutated handshakes", false, mutatedHandshake},
        {"random bytes instead of a request", false, [](Random& r) { return randomBytes(r, 1 + below(r, 512)); }},
        {"broken frames", true, brokenFrame},
        {"frames at the protocol's edges", true, edgeFrames},
        {"broken frames a byte at a time", true, brokenFrame, true},
    };
    // A panel that reads nothing while texts are sent throughout.
    panelclient::RawConnection notReading(test.port());
    ASSERT_TRUE(upgrade(notReading));
    const std::string state(8 * 1024, 's');

    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const Kind& kind = kinds[k];
        const auto end = std::chrono::steady_clock::now() + timePerKind;
        for (int i = 0; i < casesPerKind && std::chrono::steady_clock::now() < end; ++i) {
            const unsigned seed = static_cast<unsigned>(k * 1000 + i);
            SCOPED_TRACE(std::string(kind.name) + ", seed " + std::to_string(seed));
            Random random(seed);
            test.server.send(state);
            const std::string bytes = kind.bytes(random);
            try {
                panelclient::RawConnection connection(test.port());
                if (kind.handshakeFirst && !upgrade(connection)) {
                    continue; // the server is full for a moment: answered 503
                }
                if (kind.byteByByte) {
                    for (const char byte : bytes) {
                        connection.write(std::string(1, byte));
                    }
                } else {
                    connection.write(bytes);
                }
                // Either the server ends the connection or the case ends it; the answer does not matter.
                if (below(random, 4) == 0) {
                    connection.readUntilClosed(caseWait);
                }
            } catch (const panelclient::WaitExpired&) {
                // The server waits for more bytes than the case sent: it must still be fine.
            }
            while (const char* text = test.server.poll()) {
                EXPECT_LE(std::string(text).size(), options.maxMessageBytes);
            }
        }
    }

    ASSERT_TRUE(waitUntil([&] { return test.server.statistics().connections <= 1; }))
        << "every case connection ended";
    const libtessary::Server::Statistics statistics = test.server.statistics();
    EXPECT_LE(statistics.waitingTexts, options.maxWaitingTexts);
    EXPECT_LE(statistics.mostUnsentBytes, options.maxUnsentBytes);
    panelclient::PanelClient panel(test.client());
    ASSERT_TRUE(panel.sendText("{\"after\":\"fuzz\"}"));
    std::optional<std::string> received;
    ASSERT_TRUE(waitUntil([&] {
        const char* text = test.server.poll();
        if (text && std::string(text) == "{\"after\":\"fuzz\"}") {
            received = text;
        }
        return received.has_value();
    }));
    EXPECT_EQ(panel.readText(), state) << "the last text sent";
    test.server.send("round trip");
    EXPECT_EQ(panel.readText(), "round trip");
}

} // namespace
