// What the server holds on to: it lives in its host's process, so every socket it keeps is one of the
// host's descriptors. Refused connections count, idle ones are let go, and stopping does not wait on
// panels that never answer.
#include "RawWebSocket.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace std::chrono_literals;
using panelclient::RawConnection;
using tessarytest::handshakeStatus;
using tessarytest::TestServer;
using tessarytest::waitUntil;
namespace op = tessarytest::op;

// Descriptors this process has open.
std::size_t openDescriptors()
{
    const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// Connections that send nothing, one descriptor each, so this process's count of descriptors tells
// how many the server holds.
class IdleClients {
public:
    IdleClients() = default;
    IdleClients(const IdleClients&) = delete;
    IdleClients& operator=(const IdleClients&) = delete;
    ~IdleClients()
    {
        for (const int socket : sockets_) {
            ::close(socket);
        }
    }

    // Connects `count` more; the system completes a connection before the server accepts it.
    void connect(std::uint16_t port, std::size_t count)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (std::size_t i = 0; i < count; ++i) {
            const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (socket < 0) {
                throw std::system_error(errno, std::generic_category(), "socket");
            }
            sockets_.push_back(socket);
            if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                throw std::system_error(errno, std::generic_category(), "connect");
            }
        }
    }

    std::size_t size() const { return sockets_.size(); }

private:
    std::vector<int> sockets_;
};

panelclient::PanelClient::Options page(const TestServer& test)
{
    panelclient::PanelClient::Options options = test.client();
    options.origin = "http://127.0.0.1:" + std::to_string(test.port());
    return options;
}

// Sockets the server holds: what this process has open beyond what it had before and the clients'.
// Signed, so a count that falls short shows as such.
std::ptrdiff_t heldBeyond(std::size_t before, const IdleClients& idle)
{
    return static_cast<std::ptrdiff_t>(openDescriptors()) - static_cast<std::ptrdiff_t>(before) -
        static_cast<std::ptrdiff_t>(idle.size());
}

// A few hundred idle connections, most of them refused: the server never holds more sockets than
// its cap, gives every descriptor back once they are gone, and a panel connects afterwards.
TEST(TessaryHeldSockets, StayWithinTheirCapRefusedConnectionsIncluded)
{
    constexpr std::ptrdiff_t cap = 4;
    constexpr std::size_t admitted = 2;
    TestServer test({.maxConnections = admitted, .maxOpenSockets = cap, .refusalTimeout = 5ms});
    const std::size_t before = openDescriptors();
    std::ptrdiff_t mostHeld = 0;
    {
        IdleClients idle;
        for (int batch = 0; batch < 10; ++batch) {
            idle.connect(test.port(), 30);
            // The admitted ones hold their sockets, so the server has taken the whole batch once it
            // refused all the others; the refused ones pass through the room left under the cap.
            std::ptrdiff_t mostInBatch = 0;
            const bool taken = waitUntil([&] {
                mostInBatch = std::max(mostInBatch, heldBeyond(before, idle));
                return test.log.countContaining("refusing ") >= idle.size() - admitted;
            });
            ASSERT_LE(mostInBatch, cap) << "after " << idle.size() << " connections";
            ASSERT_TRUE(taken) << test.log.countContaining("refusing ") << " of " << idle.size() - admitted
                               << " refused";
            mostHeld = std::max(mostHeld, mostInBatch);
        }
    }
    EXPECT_EQ(mostHeld, cap) << "the cap was never reached";
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() == before; }))
        << static_cast<std::ptrdiff_t>(openDescriptors()) - static_cast<std::ptrdiff_t>(before)
        << " descriptors still held";
    EXPECT_EQ(handshakeStatus(page(test)), 101);
}

// A refused connection that sends nothing more is closed once its answer is out and the refusal
// timeout has passed, long before the handshake timeout of an admitted one.
TEST(TessaryHeldSockets, ARefusedConnectionIsClosedAfterItsAnswerWithinTheRefusalTimeout)
{
    TestServer test({.maxConnections = 1, .handshakeTimeout = 10min, .refusalTimeout = 50ms});
    const std::size_t before = openDescriptors();
    IdleClients idle;
    idle.connect(test.port(), 3);
    EXPECT_TRUE(test.log.waitFor("refusing ", 2));
    EXPECT_TRUE(test.log.waitFor(" ended: answered", 2));
    EXPECT_EQ(heldBeyond(before, idle), 1) << "only the admitted connection is held";
}

// After the handshake a panel is pinged once half the idle time passed without a word from it: one
// that answers is pinged again later, one that does not is dropped and makes room for the page.
TEST(TessaryHeldSockets, APanelThatAnswersNoPingIsDroppedAndMakesRoom)
{
    TestServer test({.maxConnections = 2, .idleTimeout = 2s});
    RawConnection answering(test.port()), silent(test.port());
    ASSERT_TRUE(tessarytest::upgrade(answering));
    ASSERT_TRUE(tessarytest::upgrade(silent));

    const std::string ping = tessarytest::frame(op::fin | op::ping, "", false);
    ASSERT_EQ(answering.readAtLeast(ping.size()), ping);
    ASSERT_TRUE(answering.write(tessarytest::frame(op::fin | op::pong, "")));
    EXPECT_EQ(silent.readUntilClosed(), ping) << "pinged once, then dropped";
    EXPECT_EQ(answering.readAtLeast(ping.size()), ping) << "pinged again, still connected";

    ASSERT_TRUE(waitUntil([&] { return test.server.statistics().connections == 1; }));
    EXPECT_EQ(handshakeStatus(page(test)), 101);
    EXPECT_EQ(test.log.countContaining(": it answered no ping for 2000 ms"), 1u);
}

// Stopping sends the close; a panel that never answers it is cut once the close timeout is over, and
// the log says which timeout that was.
TEST(TessaryHeldSockets, StoppingCutsAPanelThatDoesNotAnswerTheCloseAfterTheCloseTimeout)
{
    TestServer test({.closeTimeout = 50ms});
    RawConnection silent(test.port());
    ASSERT_TRUE(tessarytest::upgrade(silent));
    ASSERT_TRUE(test.log.waitFor(" connected"));

    test.server.stop();

    EXPECT_EQ(tessarytest::closeCodeOf(silent.readUntilClosed()), 1001);
    EXPECT_EQ(test.log.countContaining(": no answer to the close within 50 ms"), 1u);
}

} // namespace
