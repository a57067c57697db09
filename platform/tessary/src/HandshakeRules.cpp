// The loopback rules of Host and Origin headers.
#include "HandshakeRules.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace libtessary::detail {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Lengths must match first; each char is cast to unsigned char before tolower, which takes
    // only values of that range (or EOF).
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Empty, or ":" and a decimal port number.
bool isPortSuffix(std::string_view suffix)
{
    if (suffix.empty()) {
        return true;
    }
    // At most five digits keep the sum far below any overflow; ":0" passes, ":65536" fits the
    // length but fails the check below, and ":" alone is refused.
    if (suffix.front() != ':' || suffix.size() < 2 || suffix.size() > 6) {
        return false;
    }
    unsigned long port = 0;
    for (const char c : suffix.substr(1)) {
        if (c < '0' || c > '9') {
            return false;
        }
        port = port * 10 + static_cast<unsigned long>(c - '0');
    }
    return port <= 65535;
}

} // namespace

bool isLoopbackHost(std::string_view host)
{
    static constexpr std::array<std::string_view, 3> names{"127.0.0.1", "localhost", "[::1]"};
    return std::any_of(names.begin(), names.end(), [host](std::string_view name) {
        // The name must be a prefix, in any case, followed only by a port: "LOCALHOST:8080"
        // passes, "localhost.example" does not.
        return host.size() >= name.size() && equalsIgnoringCase(host.substr(0, name.size()), name) &&
            isPortSuffix(host.substr(name.size()));
    });
}

bool isLoopbackOrigin(std::string_view origin)
{
    for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (origin.size() > scheme.size() && equalsIgnoringCase(origin.substr(0, scheme.size()), scheme)) {
            return isLoopbackHost(origin.substr(scheme.size()));
        }
    }
    return false;
}

} // namespace libtessary::detail
