// The five functions of the WebSocket library as one table, through which the panel link makes every
// call: the library itself, or, in a test, a replacement.
#pragma once

#include "tessary/tessary.h"

#include <cstdint>

namespace tessary {

struct Library {
    void (*initLogging)(Tessary_log_callback callback, void* userData, bool debug);
    TessaryServer* (*newServer)(std::uint16_t port);
    void (*deleteServer)(TessaryServer* server);
    const char* (*poll)(TessaryServer* server);
    void (*send)(TessaryServer* server, const char* text);

    // The functions of libtessary.
    static Library real();
};

// The table of the process-wide panel link; a test replaces entries before start-up.
Library& library();

} // namespace tessary
