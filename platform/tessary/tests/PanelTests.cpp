// Panels over WebSocket: who may connect, what they send and receive, and the limits that bound them.
#include "RawWebSocket.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using panelclient::Closed;
using panelclient::PanelClient;
using tessarytest::handshakeStatus;
using tessarytest::TestServer;
using tessarytest::waitUntil;

// Each case sets the Origin and Host of one handshake. handshakeStatus gives 101 when the client
// connected, else the status of the refusal. Only loopback origins over http or https with a
// well-formed optional port pass. Any Host that is not loopback is refused, even beside a loopback
// Origin.
TEST(TessaryHandshake, OnlyPagesOfLoopbackHostsAndClientsWithoutOriginAreAccepted)
{
    TestServer test;
    // The server's real port, so the loopback-origin case and the Host "localhost:port" case name
    // the address that actually listens.
    const std::string port = std::to_string(test.port());
    const struct {
        std::optional<std::string> origin;
        std::optional<std::string> host;
        int status;
    } cases[] = {
        {std::nullopt, std::nullopt, 101},
        {"http://127.0.0.1:" + port, std::nullopt, 101},
        {"http://localhost:5000", std::nullopt, 101},
        {"https://localhost", std::nullopt, 101},
        {"http://[::1]:8080", std::nullopt, 101},
        {"HTTP://LocalHost", std::nullopt, 101},
        {"null", std::nullopt, 403},
        {"file://", std::nullopt, 403},
        {"http://127.0.0.1.evil.example", std::nullopt, 403},
        {"http://localhost.evil.example", std::nullopt, 403},
        {"http://localhost@evil.example", std::nullopt, 403},
        {"http://evil.example", std::nullopt, 403},
        {"http://127.0.0.2", std::nullopt, 403},
        {"http://127.0.0.1:80/", std::nullopt, 403},
        {"http://localhost:", std::nullopt, 403},
        {"ws://127.0.0.1", std::nullopt, 403},
        {"", std::nullopt, 403},
        {std::nullopt, "localhost:" + port, 101},
        {std::nullopt, "[::1]", 101},
        {std::nullopt, "evil.example:" + port, 403},
        {std::nullopt, "127.0.0.1.evil.example", 403},
        {"http://127.0.0.1", "evil.example", 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("Origin " + c.origin.value_or("(none)") + ", Host " + c.host.value_or("(default)"));
        PanelClient::Options options = test.client();
        // A nullopt is assigned as it stands, replacing whatever test.client() put in the options;
        // the trace shows it as "(none)" or "(default)".
        options.origin = c.origin;
        options.host = c.host;
        EXPECT_EQ(handshakeStatus(options), c.status);
    }
    // A proper handshake sent to any target but "/" must be answered 404, not upgraded.
    PanelClient::Options elsewhere = test.client();
    elsewhere.target = "/panel.js";
    EXPECT_EQ(handshakeStatus(elsewhere), 404) << "the WebSocket lives on / only";
}

TEST(TessaryPanels, PollGivesWholeMessagesInArrivalOrder)
{
    TestServer test;
    PanelClient first(test.client());
    ASSERT_TRUE(first.sendText("one"));
    ASSERT_EQ(test.nextText(), "one");

    // A message in three frames, the middle one after a ping.
    panelclient::RawConnection second(test.port());
    ASSERT_TRUE(tessarytest::upgrade(second));
    using namespace tessarytest;
    // The first frame is a text without FIN, so it opens a fragmented message. The empty ping
    // between the fragments carries FIN, as every control frame must. The two continuations, the
    // last with FIN, finish the message, so the server joins "{\"two\":" + "[2," + "\"zwei\"]}".
    ASSERT_TRUE(second.write(frame(op::text, "{\"two\":") + frame(op::fin | op::ping, "") + frame(op::continuation, "[2,") +
                             frame(op::fin | op::continuation, "\"zwei\"]}")));
    ASSERT_EQ(test.nextText(), "{\"two\":[2,\"zwei\"]}");
    ASSERT_TRUE(first.sendText("three"));
    // An empty text is still a message. nextText returns an optional, so "" is told apart from
    // nothing having come.
    ASSERT_TRUE(first.sendText(""));
    EXPECT_EQ(test.nextText(), "three");
    EXPECT_EQ(test.nextText(), "");
    // After the four messages were taken, poll gives nullptr: no fragment, and nothing from the
    // ping, was queued as a text.
    EXPECT_EQ(test.server.poll(), nullptr);
}

TEST(TessaryPanels, SentTextsReachEveryPanelAndTheLastOneEachLaterPanel)
{
    TestServer test;
    PanelClient first(test.client()), second(test.client());
    // One send reaches both connected panels.
    test.server.send("state 1");
    EXPECT_EQ(first.readText(), "state 1");
    EXPECT_EQ(second.readText(), "state 1");

    PanelClient later(test.client());
    // The later panel gets "state 1" with no new send. The server keeps the last text and hands it
    // to each panel as it connects.
    EXPECT_EQ(later.readText(), "state 1") << "the last text, on connecting";
    test.server.send("state 2");
    for (PanelClient* panel : {&first, &second, &later}) {
        EXPECT_EQ(panel->readText(), "state 2");
    }
}

// Each limit with a server whose limit is small; the default values are the C functions'.
TEST(TessaryLimits, MessagesBeyondTheirBoundsCloseThePanelWithTheirCode)
{
    // With maxMessageBytes at 1024, a 1025-byte text is one byte over. The codes are the WebSocket
    // close codes for a message too big (1009), unsupported data (1003) and an invalid payload
    // (1007).
    TestServer test({.maxMessageBytes = 1024});
    const struct {
        const char* what;
        bool binary;
        std::string data;
        int code;
    } cases[] = {
        {"a text above the limit", false, std::string(1025, 'x'), 1009},
        {"a binary message", true, "{}", 1003},
        {"a text that is not UTF-8", false, "caf\xc3", 1007},
        {"an overlong UTF-8 form", false, "\xc0\xaf", 1007},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new panel for each case, since each refused message closes its panel.
        PanelClient panel(test.client());
        if (c.binary) {
            panel.sendBinary(c.data);
        } else {
            panel.sendText(c.data);
        }
        // std::get throws if read returned anything but Closed, which fails the case as well.
        EXPECT_EQ(std::get<Closed>(panel.read()), Closed{c.code});
    }
    PanelClient panel(test.client());
    // Exactly 1024 bytes is accepted, so the limit is inclusive.
    ASSERT_TRUE(panel.sendText(std::string(1024, 'y')));
    EXPECT_EQ(test.nextText(), std::string(1024, 'y')) << "a text of the limit's size";
    EXPECT_EQ(test.server.poll(), nullptr) << "nothing of the refused messages waits";
}

TEST(TessaryLimits, ConnectionsBeyondTheLimitAreAnswered503)
{
    TestServer test({.maxConnections = 2});
    // optional, so the first panel can be closed at a chosen point with reset().
    std::optional<PanelClient> first(test.client());
    // This connection never upgrades, yet it still fills the second slot: connections count from
    // accept, not from the handshake.
    panelclient::RawConnection second(test.port());
    EXPECT_EQ(handshakeStatus(test.client()), 503);
    // A plain HTTP request is refused with 503 as well, before its target is looked at.
    EXPECT_EQ(panelclient::request(test.port(), {.target = "/panel.js"}).status, 503);
    first.reset();
    // The server sees the close on its own thread, so the test waits for the count to fall before
    // it expects room.
    ASSERT_TRUE(waitUntil([&] { return test.server.statistics().connections == 1; }));
    EXPECT_EQ(handshakeStatus(test.client()), 101) << "room again";
}

TEST(TessaryLimits, AHandshakeNotDoneInTimeIsClosed)
{
    TestServer test({.handshakeTimeout = std::chrono::milliseconds(100)});
    panelclient::RawConnection slow(test.port());
    // Only the first 40 bytes of the request are sent, so the head never ends. readUntilClosed
    // returning "" shows the server closed the connection without any answer.
    ASSERT_TRUE(slow.write(tessarytest::upgradeRequest().substr(0, 40)));
    EXPECT_EQ(slow.readUntilClosed(), "");
    EXPECT_TRUE(waitUntil([&] { return test.server.statistics().connections == 0; }));
}

// Texts beyond the limit are dropped and logged once per run of drops; the queue keeps its order.
TEST(TessaryLimits, TextsBeyondTheWaitingLimitAreDroppedWithALogLine)
{
    using namespace tessarytest;
    TestServer test({.maxWaitingTexts = 3});
    panelclient::RawConnection panel(test.port());
    ASSERT_TRUE(upgrade(panel));
    std::string texts;
    for (const char* text : {"1", "2", "3", "4", "5"}) {
        texts += frame(op::fin | op::text, text);
    }
    // The server reads a connection's frames in order and answers a ping while reading the frame after
    // it, so the pong comes once all five texts were taken or dropped.
    ASSERT_TRUE(panel.write(texts + frame(op::fin | op::ping, "after five")));
    // Server frames are unmasked, hence false.
    const std::string pong = frame(op::fin | op::pong, "after five", false);
    ASSERT_EQ(panel.readAtLeast(pong.size()), pong);
    // Texts "4" and "5" both fall in one run of drops, which gives a single "dropping" line.
    EXPECT_EQ(test.log.countContaining("dropping received texts: 3 wait to be polled"), 1u);
    EXPECT_EQ(test.server.statistics().waitingTexts, 3u);
    EXPECT_EQ(test.nextText(), "1");
    EXPECT_EQ(test.nextText(), "2");
    EXPECT_EQ(test.nextText(), "3");
    // With room again, "6" is accepted. By the time it is polled, the log counts the run's two
    // drops ("4", "5") and has started no new run.
    ASSERT_TRUE(panel.write(frame(op::fin | op::text, "6")));
    EXPECT_EQ(test.nextText(), "6");
    EXPECT_EQ(test.log.countContaining("dropping received texts"), 1u);
    EXPECT_EQ(test.log.countContaining("2 received text(s) were dropped"), 1u);
}

// A panel that reads nothing is disconnected once more than the limit waits to be sent; the other
// panels go on.
TEST(TessaryLimits, APanelThatDoesNotReadIsDisconnectedBeyondTheUnsentLimit)
{
    // 256 × 1024 = 262144, the figure the log line names.
    const std::size_t limit = 256 * 1024;
    TestServer test({.maxUnsentBytes = limit});
    PanelClient reading(test.client());
    panelclient::RawConnection notReading(test.port());
    ASSERT_TRUE(tessarytest::upgrade(notReading));
    ASSERT_TRUE(waitUntil([&] { return test.server.statistics().connections == 2; }));
    const std::string text(64 * 1024, 's');
    std::size_t sent = 0;
    // The loop stops at the first disconnect line. 4096 sends bound the loop if that line never
    // comes.
    while (test.log.countContaining("disconnecting") == 0 && sent < 4096) {
        test.server.send(text + std::to_string(sent++));
        // After every send, the most any panel has waiting stays within the limit.
        EXPECT_LE(test.server.statistics().mostUnsentBytes, limit);
        // sent was post-incremented, so sent - 1 is this send's suffix. Reading each text keeps
        // this panel's queue empty and checks the order.
        EXPECT_EQ(reading.readText(), text + std::to_string(sent - 1));
    }
    EXPECT_EQ(test.log.countContaining("more than 262144 bytes wait to be sent"), 1u);
    EXPECT_TRUE(waitUntil([&] { return test.server.statistics().connections == 1; }));
    test.server.send("after");
    EXPECT_EQ(reading.readText(), "after");
}

TEST(TessaryLogging, TheDebugFlagAddsLinesPerConnectionAndMessageFromTheServersThread)
{
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug" : "quiet");
        // debug is the TestServer argument that the logging configuration receives.
        TestServer test({}, debug);
        {
            PanelClient panel(test.client());
            panel.sendText("hello");
            ASSERT_EQ(test.nextText(), "hello");
            test.server.send("state");
            ASSERT_EQ(panel.readText(), "state");
            panel.close();
        }
        // Stopping first ensures every line, including the panel's end, is written before the log
        // is read.
        test.server.stop();
        const auto lines = test.log.lines();
        if (!debug) {
            EXPECT_EQ(lines, std::vector<std::string>{});
            continue;
        }
        for (const char* part : {"connection from 127.0.0.1:", "panel 127.0.0.1:", "received a text of 5 bytes from ",
                                 "sent a text of 5 bytes to 1 panel(s)", "ended: closed by the panel with 1000"}) {
            EXPECT_EQ(test.log.countContaining(part), 1u) << part;
        }
        // Every line was written by a thread other than the test's.
        for (const std::thread::id thread : test.log.threads()) {
            EXPECT_NE(thread, std::this_thread::get_id());
        }
    }
}

TEST(TessaryLogging, ASecondConfigurationReplacesTheFirst)
{
    tessarytest::RecordedLines first, second;
    libtessary::Logging logging;
    // The first configuration has debug off, so only "one" reaches `first`.
    logging.configure(&tessarytest::RecordedLines::record, &first, false);
    logging.line("one");
    logging.debug([] { return std::string("not written"); });
    logging.configure(&tessarytest::RecordedLines::record, &second, true);
    logging.line("two");
    logging.debug([] { return std::string("three"); });
    // Null callback and context: "nowhere" reaches neither recorder, and both recorders keep what
    // they had.
    logging.configure(nullptr, nullptr, true);
    logging.line("nowhere");
    EXPECT_EQ(first.lines(), std::vector<std::string>{"one"});
    EXPECT_EQ(second.lines(), (std::vector<std::string>{"two", "three"}));
}

} // namespace
