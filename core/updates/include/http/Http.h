// A minimal blocking HTTP/1.1 client: one POST per connection, the whole answer read until the
// server closes the connection.
#pragma once

#include <map>
#include <string>

#include "wn/Exceptions.h"

namespace http {

namespace detail {
// Header names compare case-insensitively: each character is upper-cased with the global locale.
struct ILess {
    bool operator()(const std::string& a, const std::string& b) const;
};
} // namespace detail

using Headers = std::map<std::string, std::string, detail::ILess>;

class Exception : public wn::exceptions::BaseException {
public:
    using wn::exceptions::BaseException::BaseException;
};

struct Response {
    // The listed status numbers stand for themselves; any other number reads as Unknown.
    enum StatusCode : int {
        Unknown = -1,
        Continue = 100,
        SwitchingProtocols = 101,
        OK = 200,
        NoContent = 204,
        NotFound = 404,
        InternalServerError = 500,
    };

    StatusCode statusCode = Unknown;
    Headers headers;
    std::string messageBody;
};

// Posts `body` to `address` ("http[s]://host[:port][/path?query]") with the caller's headers and a
// Content-Length of its own. Throws http::Exception for a caller's Content-Length, a bad address, a
// failed connection or read and an answer that is not HTTP/1.1; a failed send passes through as the
// system error.
Response post(const std::string& address, const Headers& headers, const std::string& body);

} // namespace http
