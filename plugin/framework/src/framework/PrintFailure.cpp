// Failures written to standard error.
#include "framework/PrintFailure.h"

#include "log/ExceptionText.h"

#include <cstdio>
#include <string>

namespace framework {

// Being noexcept, it must not let an exception escape, because one leaving a noexcept function
// ends the program through std::terminate.
void printFailure(const char* context, const std::exception_ptr& failure) noexcept
{
    // Building the description can throw in turn; the catch below still reports the context, so
    // the failure is never lost silently.
    try {
        const std::string text = logging::exceptionText(failure);
        std::fprintf(stderr, "%s: %s\n", context, text.c_str());
    } catch (...) {
        std::fprintf(stderr, "%s.\n", context);
    }
    // Flushed on both paths, so the text has left the stream before control returns to the caller.
    std::fflush(stderr);
}

} // namespace framework
