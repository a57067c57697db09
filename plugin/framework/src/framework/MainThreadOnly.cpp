// Refusing a call from another thread to state of the host's main thread.
#include "framework/MainThreadOnly.h"

#include "appkit/AppKit.h"
#include "utils/Exceptions.h"

#include <string>

namespace framework {

void requireMainThread(const char* state)
{
    if (!appkit::isMainThread()) {
        throw utils::IllegalStateException(std::string(state) +
                                           " belong to the host's main thread and were reached from another thread.");
    }
}

} // namespace framework
