// Where the library's log lines go: one callback with its user data, replaced as a whole, and the
// debug flag that adds a line per connection and per message. Lines come from any thread.
#pragma once

#include "tessary/tessary.h"

#include <atomic>
#include <exception>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace libtessary {

class Logging {
public:
    // Replaces the callback (null: lines go nowhere). Returns once no line is being passed to the
    // old callback any more.
    void configure(Tessary_log_callback callback, void* userData, bool debug);

    bool debugEnabled() const noexcept { return debug_.load(std::memory_order_relaxed); }

    // Passes one line to the callback; a failure loses the line.
    void line(std::string_view text) const noexcept;

    // Passes the line `makeText()` makes only when the debug flag is on.
    template <class MakeText>
    void debug(MakeText&& makeText) const noexcept
    {
        if (debugEnabled()) {
            try {
                line(makeText());
            } catch (...) {
                // The line is lost; logging never fails its caller.
            }
        }
    }

private:
    mutable std::shared_mutex mutex_;
    Tessary_log_callback callback_ = nullptr;
    void* userData_ = nullptr;
    std::atomic<bool> debug_{false};
};

// The logging of the five C functions, made on first use and kept for the whole process.
Logging& processLogging();

} // namespace libtessary
