/*
 * Checks the HTTP parsing helpers without any network. parseAddress runs over a table of accepted
 * addresses and a list of refused ones. parseResponse runs over well-formed and malformed answers.
 * Further tests cover the number-to-status mapping and the case-insensitive header order. Every
 * refusal must throw http::Exception with one exact text per parser.
 */
#include "http/detail/Parsing.h"

#include <gtest/gtest.h>

namespace {

using http::detail::parseAddress;
using http::detail::parseResponse;

// The expected split of one address. When the address names no port, the port is the scheme's
// service name, "http" or "https".
struct AddressCase {
    const char* address;
    bool https;
    const char* host;
    const char* port;
    const char* path;
};

// Lets gtest name a failing parameter by its address string instead of dumping raw bytes.
void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << '"' << c.address << '"';
}

class AddressGrammar : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressGrammar, SplitsSchemeHostPortAndPath)
{
    const AddressCase& c = GetParam();
    const http::detail::AddressInfo info = parseAddress(c.address);
    EXPECT_EQ(info.https, c.https);
    EXPECT_EQ(info.host, c.host);
    EXPECT_EQ(info.port, c.port);
    EXPECT_EQ(info.absPathAndQuery, c.path);
}

// Among the cases, "0080" is normalised to "80", a fragment stays in the path, and a missing path
// becomes "/".
INSTANTIATE_TEST_SUITE_P(Addresses, AddressGrammar,
                         ::testing::Values(AddressCase{"https://svc/a?b=1", true, "svc", "https", "/a?b=1"},
                                           AddressCase{"svc:81", false, "svc", "81", "/"},
                                           AddressCase{"https://svc", true, "svc", "https", "/"},
                                           AddressCase{"https://svc:443/p", true, "svc", "443", "/p"},
                                           AddressCase{"http://127.0.0.1:0080/x#frag", false, "127.0.0.1", "80",
                                                       "/x#frag"},
                                           AddressCase{"http://svc/", false, "svc", "http", "/"},
                                           // A host that merely starts like a scheme is a host.
                                           AddressCase{"https-svc.example", false, "https-svc.example", "http", "/"},
                                           AddressCase{"httpsvc/p", false, "httpsvc", "http", "/p"}));

TEST(AddressGrammar, RefusesAnythingElse)
{
    // These cover a bad scheme, an upper-case scheme, blanks, user info, an empty or overflowing
    // port and trailing junk.
    for (const char* address : {"", "ftp://svc/x", "https://sv c/x", "HTTPS://svc", "https://", "https://svc:/x",
                                "https://svc:99999999999", "https://svc/a b", "https://user@svc/", "svc:81x"}) {
        // A call that returns is reported through ADD_FAILURE. An exception of another type
        // escapes and fails the test.
        try {
            parseAddress(address);
            ADD_FAILURE() << "accepted: \"" << address << "\"";
        } catch (const http::Exception& error) {
            EXPECT_STREQ(error.what(), "Illegal address format") << address;
        }
    }
}

TEST(ResponseGrammar, ReadsStatusHeadersAndBodyUnchanged)
{
    // The body is everything after the first blank line, later CRLF pairs included. The lower-case
    // lookup finds "Content-Type" through the case-insensitive order.
    const http::Response ok =
        parseResponse("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"a\":1}\r\n\r\nrest");
    EXPECT_EQ(ok.statusCode, http::Response::OK);
    EXPECT_EQ(ok.headers.at("content-type"), "application/json");
    EXPECT_EQ(ok.messageBody, "{\"a\":1}\r\n\r\nrest");

    const http::Response empty = parseResponse("HTTP/1.1 204 \r\n\r\n");
    EXPECT_EQ(empty.statusCode, http::Response::NoContent);
    EXPECT_TRUE(empty.headers.empty());
    EXPECT_EQ(empty.messageBody, "");

    // 299 is a valid three-digit code with no enumerator, so it maps to Unknown instead of being
    // refused.
    EXPECT_EQ(parseResponse("HTTP/1.1 299 Odd\r\n\r\nx").statusCode, http::Response::Unknown);
    EXPECT_EQ(parseResponse("HTTP/1.1 404 Not Found\r\n\r\n").statusCode, http::Response::NotFound);
}

TEST(ResponseGrammar, HeaderValuesKeepTrailingBlanksAndLaterLinesReplaceEarlierOnes)
{
    // Leading blanks of a value are dropped and trailing ones kept. "X-B" replaces "x-b" as the
    // same key. An empty name is accepted.
    const http::Response r = parseResponse("HTTP/1.1 200 OK\r\nX-A:    v  \r\nx-b: 1\r\nX-B: 2\r\n: empty\r\n\r\n");
    EXPECT_EQ(r.headers.at("X-A"), "v  ");
    EXPECT_EQ(r.headers.at("X-B"), "2");
    EXPECT_EQ(r.headers.at(""), "empty");
    EXPECT_EQ(r.headers.size(), 3u);
}

TEST(ResponseGrammar, RefusesOtherProtocolsAndMalformedLines)
{
    // Refused are: a version other than HTTP/1.1 or in lower case, a missing reason phrase, a code
    // not three digits long, bare LF line ends, a line without a colon, an underscore in a name, a
    // missing blank line, and empty input.
    for (const char* text :
         {"HTTP/1.0 200 OK\r\n\r\n", "HTTP/1.1 200\r\n\r\n", "HTTP/1.1 20 OK\r\n\r\n", "HTTP/1.1 2000 OK\r\n\r\n",
          "HTTP/1.1 200 OK\n\n", "HTTP/1.1 200 OK\r\nNoColon\r\n\r\n", "HTTP/1.1 200 OK\r\nX_A: v\r\n\r\n",
          "HTTP/1.1 200 OK\r\n", "", "http/1.1 200 OK\r\n\r\n"}) {
        try {
            parseResponse(text);
            ADD_FAILURE() << "accepted: " << ::testing::PrintToString(std::string(text));
        } catch (const http::Exception& error) {
            EXPECT_STREQ(error.what(), "Incorrect server response");
        }
    }
}

TEST(StatusCodes, KnownNumbersStandForThemselves)
{
    // Listed numbers map to enumerators of the same numeric value; every other number, even inside
    // a known range, is Unknown.
    for (unsigned n : {100u, 101u, 200u, 206u, 300u, 305u, 307u, 400u, 417u, 500u, 505u})
        EXPECT_EQ(static_cast<int>(http::detail::toStatusCode(n)), static_cast<int>(n));
    for (unsigned n : {0u, 102u, 207u, 306u, 308u, 418u, 451u, 506u, 999u})
        EXPECT_EQ(http::detail::toStatusCode(n), http::Response::Unknown) << n;
}

TEST(HeaderOrder, IgnoresLetterCaseAndPutsPrefixesFirst)
{
    // ILess is a strict weak order, so names equal apart from case compare false in both
    // directions.
    const http::detail::ILess less;
    EXPECT_FALSE(less("content-length", "Content-Length"));
    EXPECT_FALSE(less("Content-Length", "content-length"));
    EXPECT_TRUE(less("Accept", "content-length"));
    EXPECT_TRUE(less("content-length", "Content-Type"));
    EXPECT_TRUE(less("X", "x-a"));
}

} // namespace
