// The panel page over HTTP, and the answers to every other request.
#include "TestServer.h"
#include "testsupport/BuildTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using panelclient::HttpAnswer;
using panelclient::HttpRequest;

// Reads the file from the source tree so the expected body matches the panel as shipped; a file
// that can't be opened yields an empty string.
std::string sourceFile(const std::string& name)
{
    std::ifstream file(testsupport::sourceTreePath(TESSARY_PANEL_DIR) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(TessaryHttp, ThePanelFilesAreServedWithHeadersThatKeepThemLocal)
{
    tessarytest::TestServer test;
    const std::string port = std::to_string(test.port());
    const struct {
        const char* target;
        // The "localhost" case checks that a local name without a port is accepted too.
        const char* host; // null: 127.0.0.1:port
        const char* file;
        const char* contentType;
    } cases[] = {
        {"/", nullptr, "index.html", "text/html; charset=utf-8"},
        {"/?panel=1", nullptr, "index.html", "text/html; charset=utf-8"},
        {"/panel.js", nullptr, "panel.js", "text/javascript; charset=utf-8"},
        {"/panel.css", "localhost", "panel.css", "text/css; charset=utf-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string host = c.host ? c.host : "127.0.0.1:" + port;
        const HttpAnswer answer = panelclient::request(test.port(), HttpRequest{.target = c.target,
                                                                                .headers = {{"Host", host}}});
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, sourceFile(c.file));
        EXPECT_EQ(answer.header("content-type"), c.contentType);
        EXPECT_EQ(answer.header("cache-control"), "no-store");
        EXPECT_EQ(answer.header("x-content-type-options"), "nosniff");
        EXPECT_EQ(answer.header("content-security-policy"),
                  "default-src 'none'; script-src 'self'; style-src 'self'; connect-src ws://" + host +
                      "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    }
}

TEST(TessaryHttp, OtherRequestsAreRefusedWithTheirStatus)
{
    tessarytest::TestServer test;
    const struct {
        const char* what;
        HttpRequest request;
        int status;
    } cases[] = {
        {"another path", {.target = "/index.html"}, 404},
        {"a path below the page", {.target = "/panel.js/x"}, 404},
        {"another method", {.method = "POST", .target = "/"}, 405},
        {"HEAD", {.method = "HEAD", .target = "/panel.css"}, 405},
        {"a body", {.target = "/panel.js", .body = "x"}, 413},
        {"a head above 8 KiB", {.target = "/", .headers = {{"X-Padding", std::string(8 * 1024, 'p')}}}, 431},
        {"a host that is not local", {.target = "/", .headers = {{"Host", "evil.example"}}}, 403},
        {"a local name under another domain", {.target = "/", .headers = {{"Host", "localhost.evil.example"}}}, 403},
        {"two hosts", {.target = "/", .headers = {{"Host", "127.0.0.1"}, {"Host", "evil.example"}}}, 403},
        {"a target that is no path", {.target = "*"}, 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpAnswer answer = panelclient::request(test.port(), c.request);
        EXPECT_EQ(answer.status, c.status);
        // Refusals still carry nosniff but no content security policy; only the served files get
        // that policy.
        EXPECT_EQ(answer.header("x-content-type-options"), "nosniff");
        EXPECT_EQ(answer.header("content-security-policy"), std::nullopt);
        // Both POST and HEAD are refused with 405, and each answer names GET as the one allowed
        // method.
        if (c.status == 405) {
            EXPECT_EQ(answer.header("allow"), "GET");
        }
    }
    // 7 KiB of padding stays under the 8 KiB head limit that 8 KiB of padding exceeds, so the 431
    // above comes from the size of the head and not from the header itself.
    const HttpAnswer justBelow = panelclient::request(
        test.port(), {.target = "/panel.css", .headers = {{"X-Padding", std::string(7 * 1024, 'p')}}});
    EXPECT_EQ(justBelow.status, 200) << "a head within the limit";
}

// A request line the parser can't read is answered 400; a request that never ends its head is closed
// when the handshake time is over.
TEST(TessaryHttp, MalformedAndUnfinishedRequestsEndTheirConnection)
{
    // A short handshake timeout lets the unfinished and silent connections end quickly.
    tessarytest::TestServer test({.handshakeTimeout = std::chrono::milliseconds(200)});
    panelclient::RawConnection malformed(test.port());
    // The \x01 byte inside the method makes the request line unreadable.
    ASSERT_TRUE(malformed.write("GET\x01 / HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(malformed.readUntilClosed().substr(0, 24), "HTTP/1.1 400 Bad Request");

    panelclient::RawConnection unfinished(test.port());
    ASSERT_TRUE(unfinished.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    // The head never gets its blank line, so the server closes the connection without sending any
    // answer.
    EXPECT_EQ(unfinished.readUntilClosed(), "");
    panelclient::RawConnection silent(test.port());
    // A connection that sends nothing at all is closed the same way.
    EXPECT_EQ(silent.readUntilClosed(), "");
}

} // namespace
