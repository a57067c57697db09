// The HTTP client against servers of our own on 127.0.0.1: exact request bytes over plain TCP, and
// the TLS client's verification and stream endings.
#include "http/Http.h"
#include "networking/SslTcpClient.h"
#include "networking/TcpClient.h"

#include "updates_testing/TestSupport.h"

#include <boost/system/system_error.hpp>
#include <testsupport/CoreDebugLogging.h>
#include <testsupport/FailureText.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using updates_test::Ending;
using updates_test::TestServer;

// Canned answer the test server sends back for each request.
const std::string OK_REPLY = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nhello";

std::string local(unsigned short port, const std::string& scheme = "http", const std::string& path = "/x")
{
    return scheme + "://127.0.0.1:" + std::to_string(port) + path;
}

updates_test::TlsIdentity localIdentity()
{
    return {updates_test::certificates().localCert, updates_test::certificates().localKey};
}

TEST(HttpPost, SendsTheExactRequestAndParsesTheAnswer)
{
    TestServer server(std::nullopt, OK_REPLY);
    // The empty header map still yields Content-Length, here 3 for "abc".
    const http::Response response = http::post(local(server.port()), {}, "abc");
    EXPECT_EQ(response.statusCode, http::Response::OK);
    EXPECT_EQ(response.messageBody, "hello");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
              "POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
              "Content-Length: 3\r\n\r\nabc");
}

// The caller's headers are merged with Content-Length and sent in case-insensitive order: Accept,
// Content-Length, content-type, Host. The caller's Host repeats the fixed one. The query stays
// percent-encoded exactly as given.
TEST(HttpPost, CallerHeadersFollowTheFixedLinesInCaseInsensitiveOrder)
{
    TestServer server(std::nullopt, OK_REPLY);
    const http::Headers headers{
        {"content-type", "application/json"}, {"Accept", "application/json"}, {"Host", "repeated"}};
    http::post(local(server.port(), "http", "/a?b=%2F"), headers, "{}\n");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
              "POST /a?b=%2F HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
              "Accept: application/json\r\nContent-Length: 3\r\n"
              "content-type: application/json\r\nHost: repeated\r\n\r\n{}\n");
}

TEST(HttpPost, RefusesACallersContentLengthInAnyLetterCase)
{
    for (const char* name : {"Content-Length", "content-length", "CONTENT-LENGTH", "cOnTeNt-LeNgTh"}) {
        // Refused before anything else: the address is not even parsed.
        EXPECT_EQ(testsupport::failureText([&] {
                      // The header check comes first, so even an unparseable address gives this
                      // text.
                      http::post("not an address", {{name, "3"}}, "abc");
                  }),
                  "'Content-Length' header is not allowed");
    }
    // Without that header, the address check is the first failure.
    EXPECT_EQ(testsupport::failureText([] { http::post("ftp://svc/x", {}, ""); }), "Illegal address format");
}

TEST(HttpPost, ConnectionFailuresNameHostAndPortTextUnchanged)
{
    // A port that was free a moment ago: nothing listens there any more.
    unsigned short freePort = 0;
    {
        // Opening and closing a server yields a port that likely has no listener. Only the fixed
        // prefix of the text is compared, since the internal message varies by platform.
        TestServer server(std::nullopt, "");
        freePort = server.port();
    }
    const std::string text = testsupport::failureText([&] { http::post(local(freePort), {}, ""); });
    EXPECT_EQ(text.rfind("Failed to connect to 127.0.0.1:" + std::to_string(freePort) +
                             ". Please check your internet connection. Internal error message: ",
                         0),
              0u)
        << text;
}

TEST(HttpPost, AnswerThatIsNotHttp11IsIncorrect)
{
    // The TCP exchange succeeds, but an HTTP/1.0 status line fails parsing.
    TestServer server(std::nullopt, "HTTP/1.0 200 OK\r\n\r\nhello");
    EXPECT_EQ(testsupport::failureText([&] { http::post(local(server.port()), {}, ""); }), "Incorrect server response");
}

TEST(HttpPost, AnswerAboveTheCapIsAReadFailure)
{
    // The status line plus MAX_REPLY_SIZE body bytes exceed the cap, so readUntilEof throws,
    // reported as a read failure.
    const std::string body(networking::MAX_REPLY_SIZE, 'x');
    TestServer server(std::nullopt, "HTTP/1.1 200 OK\r\n\r\n" + body);
    const std::string text = testsupport::failureText([&] { http::post(local(server.port()), {}, ""); });
    EXPECT_EQ(text.rfind("Failed to read data from 127.0.0.1:" + std::to_string(server.port()) + ". ", 0), 0u) << text;
}

TEST(HttpPost, FailedSendPassesTheSystemErrorThrough)
{
    TestServer server(std::nullopt, "", Ending::ResetWhileReceiving);
    // More than the connection can buffer, so the send is still under way when the reset arrives.
    const std::string body(64 * 1024 * 1024, 'x');
    // The write in sendRequest is not wrapped, so the raw boost system_error reaches the caller.
    EXPECT_THROW(http::post(local(server.port()), {}, body), boost::system::system_error);
}

class HttpsPost : public ::testing::Test {
protected:
    // Puts the bundled CA where the clients load it, so the local certificate verifies.
    void SetUp() override { updates_test::installBundledCa(); }
};

TEST_F(HttpsPost, VerifiesTheServerAndReadsTheAnswer)
{
    // A TLS close-down ends in eof and a bare TCP drop ends in stream_truncated. Both must read as
    // a normal end of the answer.
    for (const Ending ending : {Ending::CloseDown, Ending::DropConnection}) {
        TestServer server(localIdentity(), OK_REPLY, ending);
        // The host name is checked against the certificate: both the IP and the DNS name are in it.
        for (const std::string host : {"127.0.0.1", "localhost"}) {
            const http::Response response =
                http::post("https://" + host + ":" + std::to_string(server.port()) + "/p", {}, "abc");
            EXPECT_EQ(response.statusCode, http::Response::OK);
            EXPECT_EQ(response.messageBody, "hello");
        }
        // Each server gets one request per host. The second, by name, carries "Host: localhost".
        ASSERT_EQ(server.requests().size(), 2u);
        EXPECT_EQ(server.requests()[1],
                  "POST /p HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                  "Content-Length: 3\r\n\r\nabc");
    }
}

TEST_F(HttpsPost, SendsNoServerNameAndLogsEachConnectionStep)
{
    // Messages are captured from here on; clearing drops those of earlier tests.
    updates_test::LogCapture::install();
    updates_test::LogCapture::clear();
    TestServer server(localIdentity(), OK_REPLY);
    const std::string port = std::to_string(server.port());
    http::post("https://localhost:" + port + "/", {}, "");
    // The client never sets SNI, so the server sees no name.
    EXPECT_FALSE(server.sawServerName());

    const std::string bundled = networking::bundledCertificatesPath().string();
    const std::vector<std::string> steps{"configuring ssl certificates",
                                         "bundledCertPath is \"" + bundled + "\"",
                                         "loading 1 certs",
                                         "loading " + bundled,
                                         "starting ssl connection",
                                         "resolving localhost:" + port,
                                         "connecting",
                                         "connected"};
    const std::vector<std::string> messages = updates_test::LogCapture::messages();
    // Each step is searched from where the previous one was found, so the steps must appear in
    // this order, though other messages may come between them.
    auto at = messages.begin();
    for (const std::string& step : steps) {
        at = std::find(at, messages.end(), step);
        ASSERT_NE(at, messages.end()) << "missing or out of order: " << step;
    }
}

TEST_F(HttpsPost, CertificateOfAnotherHostFailsToConnect)
{
    // The other certificate does not match localhost, so the handshake fails inside construction
    // and no request reaches the server.
    TestServer server(
        updates_test::TlsIdentity{updates_test::certificates().otherCert, updates_test::certificates().otherKey},
        OK_REPLY);
    const std::string port = std::to_string(server.port());
    const std::string text = testsupport::failureText([&] { http::post("https://localhost:" + port + "/x", {}, ""); });
    EXPECT_EQ(text.rfind("Failed to connect to localhost:" + port +
                             ". Please check your internet connection. Internal error message: ",
                         0),
              0u)
        << text;
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpsPost, ClientsSendAndReceiveExactByteCounts)
{
    TestServer server(localIdentity(), "0123456789");
    // The client is used directly, bypassing post, to check exact-length reads.
    networking::SslTcpClient client("127.0.0.1", std::to_string(server.port()));
    client.write("POST / HTTP/1.1\r\n\r\n");
    char received[4] = {};
    // readBinary returns only after exactly 4 bytes, leaving the rest for readUntilEof.
    client.readBinary(received, 4);
    EXPECT_EQ(std::string(received, 4), "0123");
    EXPECT_EQ(client.readUntilEof(), "456789");
    // An early end of the stream is a failure of an exact read.
    EXPECT_THROW(client.readBinary(received, 1), boost::system::system_error);
}

} // namespace
