// The binding's logger and the last resort of the callback frame.
#include "corvane/wn/Safe.h"

namespace corvane::wn {

const logging::Logger& bindingLogger()
{
    static const logging::Logger logger = logging::Logger::withTag("io.corvane.wn.Utils");
    return logger;
}

namespace detail {

void logEscapedFailure(const std::exception_ptr& failure) noexcept
{
    try {
        bindingLogger().error(failure);
    } catch (...) {
        // Logging itself fails: the failure can only be dropped, never handed to the core.
    }
}

} // namespace detail

} // namespace corvane::wn
