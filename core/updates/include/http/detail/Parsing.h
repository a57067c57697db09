// The address and answer grammars of the HTTP client.
#pragma once

#include <string>

#include "http/Http.h"

namespace http::detail {

struct AddressInfo {
    bool https = false;
    std::string host;
    // A service name ("http", "https") or decimal digits.
    std::string port = "http";
    std::string absPathAndQuery = "/";
};

// Throws http::Exception "Illegal address format".
AddressInfo parseAddress(const std::string& address);
// Parses a whole answer (status line, headers, blank line, body); throws http::Exception
// "Incorrect server response".
Response parseResponse(const std::string& text);
Response::StatusCode toStatusCode(unsigned number);

} // namespace http::detail
