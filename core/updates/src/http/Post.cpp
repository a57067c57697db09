// Sending one request over a fresh TLS or TCP connection and reading the whole answer.
#include "http/Http.h"
#include "http/detail/Parsing.h"

#include "networking/SslTcpClient.h"
#include "networking/TcpClient.h"

#include <boost/system/system_error.hpp>

#include <algorithm>
#include <locale>
#include <memory>

namespace http {
namespace detail {

// Version token written at the end of every request line.
const std::string PROTOCOL = "HTTP/1.1";
const std::string CRLF = "\r\n";

// Upper-cases each character in a default-constructed (global) locale before comparing, so two
// names that differ only in letter case are equivalent and a map ordered by it keeps them as one
// key. A proper prefix sorts first: "X" comes before "x-a".
bool ILess::operator()(const std::string& a, const std::string& b) const
{
    const std::locale locale;
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
        return std::toupper(x, locale) < std::toupper(y, locale);
    });
}

} // namespace detail

namespace {

// The message is `what` followed by host:port and the underlying error text, e.g. "Failed to
// connect to localhost:443. Please check…".
std::string failureText(const char* what, const detail::AddressInfo& address, const std::exception& error)
{
    return std::string(what) + address.host + ":" + address.port +
        ". Please check your internet connection. Internal error message: " + error.what();
}

// Both client constructors resolve, connect and, for TLS, handshake at once. Any boost
// system_error from those steps, including a timeout or a failed certificate check, becomes an
// http::Exception naming the address.
std::unique_ptr<networking::Client> openConnection(const detail::AddressInfo& address)
{
    try {
        if (address.https)
            return std::make_unique<networking::SslTcpClient>(address.host, address.port);
        return std::make_unique<networking::TcpClient>(address.host, address.port);
    } catch (const boost::system::system_error& error) {
        throw Exception(failureText("Failed to connect to ", address, error));
    }
}

Response sendRequest(const std::string& method, const std::string& address, const Headers& headers,
                     const std::string& body)
{
    using detail::CRLF;
    // A malformed address throws here, before any connection is opened.
    const detail::AddressInfo info = detail::parseAddress(address);
    const std::unique_ptr<networking::Client> client = openConnection(info);

    // The caller's headers follow the fixed lines even when they repeat one of them.
    std::string request = method + " " + info.absPathAndQuery + " " + detail::PROTOCOL + CRLF;
    request += "Host: " + info.host + CRLF;
    // The server must close the stream, because readUntilEof takes the close as the end of the
    // answer.
    request += "Connection: close" + CRLF;
    for (const auto& [name, value] : headers)
        request += name + ": " + value + CRLF;
    // The blank line ends the headers. The body follows raw, and its size comes from the
    // Content-Length that post adds.
    request += CRLF;
    request += body;

    // A failed send passes through unchanged.
    client->write(request);

    std::string answer;
    try {
        // Read failures become an Exception, including a reply above the size cap.
        answer = client->readUntilEof();
    } catch (const boost::system::system_error& error) {
        throw Exception(failureText("Failed to read data from ", info, error));
    }
    return detail::parseResponse(answer);
}

} // namespace

Response post(const std::string& address, const Headers& headers, const std::string& body)
{
    Headers allHeaders = headers;
    // The case-insensitive key order makes this find "content-length" in any letter case.
    if (allHeaders.count("Content-Length") != 0)
        throw Exception("'Content-Length' header is not allowed");
    // The length is the body's byte count, e.g. "abc" gives "3". It then sorts among the caller's
    // headers.
    allHeaders["Content-Length"] = std::to_string(body.size());
    return sendRequest("POST", address, allHeaders, body);
}

} // namespace http
