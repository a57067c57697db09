// Who may talk to the server: requests must name a loopback host (so a page reached through DNS
// rebinding is refused), and a WebSocket handshake that carries an Origin must come from a page
// served by a loopback host.
#pragma once

#include <string_view>

namespace libtessary::detail {

// A Host header of 127.0.0.1, localhost or [::1], with or without a port.
bool isLoopbackHost(std::string_view host);

// An Origin of the scheme http or https and a loopback host, with or without a port. "null",
// file:// and every other host are refused.
bool isLoopbackOrigin(std::string_view origin);

} // namespace libtessary::detail
