// The table of the WebSocket library's functions.
#include "framework/tessary/TessaryLibrary.h"

namespace tessary {

Library Library::real()
{
    return Library{&Tessary_init_logging, &Tessary_new, &Tessary_delete, &Tessary_poll, &Tessary_send};
}

Library& library()
{
    static Library table = Library::real();
    return table;
}

} // namespace tessary
