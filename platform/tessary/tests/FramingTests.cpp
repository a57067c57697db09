// Frames that break the WebSocket protocol, and a sender that sends one byte at a time.
#include "RawWebSocket.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tessarytest;

// Each case opens a fresh connection, because every one of these frames ends the connection it
// arrives on.
TEST(TessaryFraming, FramesThatBreakTheProtocolCloseThePanelWith1002)
{
    TestServer test;
    // The bytes in each case break exactly one rule: opcodes 0x3 and 0xB are reserved, a ping
    // without the fin bit is fragmented, 126 bytes is one past the control limit, and 1005 may be
    // reported but not sent.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a reserved data opcode", frame(op::fin | 0x3, "x")},
        {"a reserved control opcode", frame(op::fin | 0xB, "")},
        {"the RSV1 bit", frame(op::fin | 0x40 | op::text, "x")},
        {"the RSV3 bit", frame(op::fin | 0x10 | op::text, "x")},
        {"an unmasked client frame", frame(op::fin | op::text, "x", false)},
        {"a fragmented control frame", frame(op::ping, "p")},
        {"a control frame above 125 bytes", frame(op::fin | op::ping, std::string(126, 'p'))},
        {"a continuation without a message", frame(op::fin | op::continuation, "x")},
        {"a new message inside a fragmented one", frame(op::text, "a") + frame(op::fin | op::text, "b")},
        {"a close code that may not be sent", frame(op::fin | op::close, closePayload(1005))},
        {"a close code below 1000", frame(op::fin | op::close, closePayload(999))},
        {"an unassigned close code", frame(op::fin | op::close, closePayload(1016))},
        {"a close payload of one byte", frame(op::fin | op::close, "\x03")},
        {"a close reason that is not UTF-8", frame(op::fin | op::close, closePayload(1000, "\xff"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        panelclient::RawConnection panel(test.port());
        // The upgrade comes first so that the broken frame is read as WebSocket data and not as an
        // HTTP request.
        ASSERT_TRUE(upgrade(panel));
        panel.write(c.bytes);
        // 1002 is the WebSocket code for a protocol error.
        EXPECT_EQ(closeCodeOf(panel.readUntilClosed()), 1002);
    }
    // Every case connection must be let go, and none of the payloads may reach the poller, not
    // even the well-formed "a" that opened the fragmented message.
    EXPECT_TRUE(waitUntil([&] { return test.server.statistics().connections == 0; }));
    EXPECT_EQ(test.server.poll(), nullptr);
}

TEST(TessaryFraming, LengthsBeyondTheLimitCloseWith1009BeforeAnyPayloadComes)
{
    TestServer test;
    // The lengths are one byte past 64 KiB, a length that needs the 64-bit length field, and the
    // largest length that field allows.
    for (const std::uint64_t length : {std::uint64_t{64 * 1024 + 1}, std::uint64_t{1} << 32, (std::uint64_t{1} << 63) - 1}) {
        SCOPED_TRACE(length);
        panelclient::RawConnection panel(test.port());
        ASSERT_TRUE(upgrade(panel));
        // Only the header is sent, stating the length with an empty payload, so the 1009 must be
        // decided from the header alone.
        panel.write(frame(op::fin | op::text, "", true, length));
        EXPECT_EQ(closeCodeOf(panel.readUntilClosed()), 1009);
    }
}

TEST(TessaryFraming, ASenderOfOneByteAtATimeIsServed)
{
    TestServer test;
    panelclient::RawConnection panel(test.port());
    const std::string bytes = upgradeRequest();
    // One byte per write makes the server rebuild the request across many partial reads.
    for (const char byte : bytes) {
        ASSERT_TRUE(panel.write(std::string(1, byte)));
    }
    const std::string head = panel.readAtLeast(12);
    EXPECT_EQ(head.substr(0, 12), "HTTP/1.1 101");
    const std::string message = frame(op::fin | op::text, "{\"slow\":true}");
    // The frame header, mask key and payload each arrive split as well.
    for (const char byte : message) {
        ASSERT_TRUE(panel.write(std::string(1, byte)));
    }
    EXPECT_EQ(test.nextText(), "{\"slow\":true}");
}

} // namespace
