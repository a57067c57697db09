// Serving one accepted connection on the I/O thread: its HTTP request is answered (the panel page,
// or an error status), or the connection becomes a panel's WebSocket.
#pragma once

#include "Connections.h"

#include <boost/asio/ip/tcp.hpp>

namespace libtessary::detail {

// Adds the connection to `connections` and serves it; when the server is full it is answered 503.
void serve(boost::asio::ip::tcp::socket socket, Connections& connections);

} // namespace libtessary::detail
