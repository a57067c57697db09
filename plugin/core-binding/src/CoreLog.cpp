// Registration of the core's log-line handler and the C function that feeds it.
#include "corvane/wn/CoreLog.h"

#include "corvane/wn.h"
#include "corvane/wn/Errors.h"
#include "utils/StableReference.h"

#include <memory>

namespace corvane::wn {

void installCoreLogHandler(CoreLogHandler handler)
{
    // Never disposed: the core may call the handler until the library is unloaded, and even a failing
    // check cannot tell that the core refused it (an older failure may surface there).
    void* reference = utils::newStableReference(std::make_shared<CoreLogHandler>(std::move(handler)));
    wn_initLoggingWithHandlerAppender(&coreLogLine, reference);
    toCorvaneCException();
}

void coreLogLine(void* userData, const char* line) noexcept
{
    try {
        const std::shared_ptr<CoreLogHandler> handler = utils::resolveStableReference<CoreLogHandler>(userData);
        if (!handler || !line) {
            return;
        }
        (*handler)(std::string(line));
    } catch (...) {
        // The line is lost; the core's logging call must return normally.
    }
}

} // namespace corvane::wn
