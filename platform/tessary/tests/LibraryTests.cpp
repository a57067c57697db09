// The five C functions as the plug-in reaches them in the shared library.
#include "tessary/tessary.h"

#include "RawWebSocket.h"
#include "TestServer.h"
#include "testsupport/BuildTree.h"
#include "testsupport/DynamicSymbols.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>

namespace {

using panelclient::Closed;
using panelclient::PanelClient;
using tessarytest::RecordedLines;

// A port no server listens on at the moment: one the system handed out and took back.
std::uint16_t freePort()
{
    // Binding port 0 lets the system choose a port, and the probe releases it when it is destroyed
    // on return, so another socket may take the port before it is used.
    libtessary::Logging quiet;
    const libtessary::Server probe(0, {}, quiet);
    return probe.port();
}

// A server made by the library on a free port, and that port.
std::pair<TessaryServer*, std::uint16_t> newServer()
{
    // Five attempts cover the case where the port is taken between freePort and Tessary_new; after
    // that the test fails with an exception.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::uint16_t port = freePort();
        if (TessaryServer* server = Tessary_new(port)) {
            return {server, port};
        }
    }
    throw std::runtime_error("no free port");
}

class TessaryLibrary : public ::testing::Test {
protected:
    // Each test routes library lines to its own log with the debug flag set, and TearDown removes
    // the callback so that no later call reaches a RecordedLines that has been destroyed.
    void SetUp() override { Tessary_init_logging(&RecordedLines::record, &log, true); }
    void TearDown() override { Tessary_init_logging(nullptr, nullptr, false); }

    RecordedLines log;
};

TEST(TessaryLibraryExports, AreExactlyTheFiveFunctions)
{
    // The exported defined symbols are compared as a set, so any extra export fails the test.
    EXPECT_EQ(testsupport::dynamicSymbols(testsupport::buildTreePath(TESSARY_LIBRARY), "--defined-only"),
              (std::set<std::string>{"Tessary_delete", "Tessary_init_logging", "Tessary_new", "Tessary_poll",
                                     "Tessary_send"}));
}

TEST_F(TessaryLibrary, NullUnknownAndDeletedHandlesDoNothing)
{
    const auto [server, port] = newServer();
    Tessary_delete(server);
    // The loop goes through an address Tessary_new never returned, null, and the handle that was
    // just deleted; on each one poll returns null and send and a second delete do nothing.
    auto* const unknown = reinterpret_cast<TessaryServer*>(0x1234);
    for (TessaryServer* handle : {static_cast<TessaryServer*>(nullptr), unknown, server}) {
        EXPECT_EQ(Tessary_poll(handle), nullptr);
        Tessary_send(handle, "text");
        Tessary_delete(handle);
    }
    const auto [live, livePort] = newServer();
    EXPECT_NE(live, server) << "a handle is never handed out twice";
    // A null text passed to send is ignored.
    Tessary_send(live, nullptr);
    EXPECT_EQ(Tessary_poll(live), nullptr);
    Tessary_delete(live);
    EXPECT_EQ(Tessary_new(0), nullptr) << "port 0 is no port a panel could be told";
}

TEST_F(TessaryLibrary, NewListensOnTheLoopbackAddressOnlyBeforeItReturns)
{
    const auto [server, port] = newServer();
    // Connecting right after Tessary_new returns proves the listening socket was ready before the
    // call came back.
    EXPECT_NO_THROW(panelclient::RawConnection(port, "127.0.0.1")) << "listening when Tessary_new returned";
    EXPECT_TRUE(panelclient::isRefused(port, "127.0.0.2"));

    EXPECT_EQ(Tessary_new(port), nullptr) << "the port is in use";
    EXPECT_EQ(log.countContaining("can't serve the panel on 127.0.0.1:" + std::to_string(port) + ": "), 1u);
    Tessary_delete(server);
}

TEST_F(TessaryLibrary, PollAndSendCarryTheTextsOfThePanels)
{
    const auto [server, port] = newServer();
    PanelClient panel({.port = port, .origin = "http://127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(panel.sendText("{\"first\":1}"));
    ASSERT_TRUE(panel.sendText("second"));
    const char* first = nullptr;
    // Texts arrive on the I/O thread, so each one is polled in a wait loop; they come out in the
    // order they were sent.
    ASSERT_TRUE(tessarytest::waitUntil([&] { return (first = Tessary_poll(server)) != nullptr; }));
    EXPECT_STREQ(first, "{\"first\":1}");
    const char* second = nullptr;
    ASSERT_TRUE(tessarytest::waitUntil([&] { return (second = Tessary_poll(server)) != nullptr; }));
    EXPECT_STREQ(second, "second");
    EXPECT_EQ(Tessary_poll(server), nullptr);

    std::string text = "state";
    Tessary_send(server, text.c_str());
    // Overwriting the buffer after the call and still reading "state" shows that send keeps its
    // own copy.
    text.assign("freed");
    EXPECT_EQ(panel.readText(), "state") << "the text was copied during the call";
    panel.close();
    Tessary_delete(server);
}

// Deleting closes panels with 1001, cuts a half-finished handshake and a panel that reads nothing,
// frees the port, and returns (the test would hang otherwise).
TEST_F(TessaryLibrary, DeleteClosesEveryConnectionAndFreesThePort)
{
    const auto [server, port] = newServer();
    PanelClient first({.port = port}), second({.port = port});
    PanelClient notReading({.port = port});
    panelclient::RawConnection halfway(port);
    ASSERT_TRUE(halfway.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    // 4 MiB has to be written over many partial sends, and both panels read it in full before the
    // delete.
    const std::string large(4 * 1024 * 1024, 'x');
    Tessary_send(server, large.c_str());
    EXPECT_EQ(first.readText(), large);
    EXPECT_EQ(second.readText(), large);

    // The panels answer the close handshake while the deleting thread waits, as a browser does.
    auto firstEnd = std::async(std::launch::async, [&] { return first.read(); });
    auto secondEnd = std::async(std::launch::async, [&] { return second.read(); });

    Tessary_delete(server);

    EXPECT_EQ(std::get<Closed>(firstEnd.get()), Closed{1001});
    EXPECT_EQ(std::get<Closed>(secondEnd.get()), Closed{1001});
    EXPECT_EQ(halfway.readUntilClosed(), "");
    // After the delete the port refuses connections, and a new server can bind it again.
    EXPECT_TRUE(panelclient::isRefused(port));
    TessaryServer* again = Tessary_new(port);
    EXPECT_NE(again, nullptr) << "the port is free again";
    Tessary_delete(again);
}

// The host deletes the server on its main thread as it quits: a panel that never answers the close
// is cut after 200 ms, not waited on for seconds.
TEST_F(TessaryLibrary, DeleteGivesAPanelThatDoesNotAnswerTheClose200Ms)
{
    const auto [server, port] = newServer();
    panelclient::RawConnection silent(port);
    ASSERT_TRUE(tessarytest::upgrade(silent));
    ASSERT_TRUE(log.waitFor(" connected"));

    // The delete returns once the 200 ms close timeout has passed.
    Tessary_delete(server);

    EXPECT_EQ(log.countContaining(": no answer to the close within 200 ms"), 1u);
    EXPECT_EQ(tessarytest::closeCodeOf(silent.readUntilClosed()), 1001);
}

TEST_F(TessaryLibrary, ASecondInitReplacesTheCallbackAndTheFlag)
{
    RecordedLines other;
    // The second init runs without the debug flag, so only errors reach the second callback.
    Tessary_init_logging(&RecordedLines::record, &other, false);
    const auto [server, port] = newServer();
    EXPECT_EQ(Tessary_new(port), nullptr);
    // The panel's connection and its close add no line to either log without the debug flag; only
    // the failed bind is recorded.
    PanelClient({.port = port}).close();
    Tessary_delete(server);
    EXPECT_EQ(log.lines(), std::vector<std::string>{}) << "the first callback is not called any more";
    EXPECT_EQ(other.lines(), std::vector<std::string>{"can't serve the panel on 127.0.0.1:" + std::to_string(port) +
                                                      ": bind: Address already in use"})
        << "without the debug flag, only what went wrong";
}

} // namespace
