// The log-line routing shared by every server of the process.
#include "tessary/Logging.h"

#include <mutex>

namespace libtessary {

void Logging::configure(Tessary_log_callback callback, void* userData, bool debug)
{
    const std::unique_lock lock(mutex_);
    callback_ = callback;
    userData_ = userData;
    debug_.store(debug, std::memory_order_relaxed);
}

void Logging::line(std::string_view text) const noexcept
{
    try {
        const std::string copy(text);
        const std::shared_lock lock(mutex_);
        if (callback_) {
            callback_(userData_, copy.c_str());
        }
    } catch (...) {
        // The line is lost; logging never fails its caller.
    }
}

Logging& processLogging()
{
    // Never destroyed: server threads may still log while the process exits.
    static Logging* const logging = new Logging;
    return *logging;
}

} // namespace libtessary
