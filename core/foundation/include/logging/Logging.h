// The core library's process-wide logger: a console output and, once installed, the host's line
// handler. Records below the threshold (ERROR, or DEBUG with CORVANE_ENABLE_DEBUG_LOGGING present)
// are dropped before their text is built.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

namespace logging {

enum class Severity : int { none = 0, fatal = 1, error = 2, warning = 3, info = 4, debug = 5, verbose = 6 };

// One log record as the outputs see it.
struct Record {
    std::chrono::system_clock::time_point time;
    int severity = 0;
    std::uint32_t threadId = 0;
    std::string message;
};

// "FATAL", "ERROR", "WARN", "INFO", "DEBUG", "VERB", or "NONE" for any other value.
char const* severityName(int severity);

// The log line: "[yyyy-mm-dd hh:mm:ss.mmm][SEVERITY][thread] message\n" in local time.
struct CorvaneLoggingFormatter {
    static std::string format(Record const& record);
};

namespace detail {
// Creates the logger once (thread-safe) and answers true.
bool ensureLoggerIsInitializedAndGetEnabled();
} // namespace detail

// Set when the library is loaded, once the logger exists.
extern const bool LOGGING_ENABLED;

// Whether a record of this severity would be written.
bool isEnabled(Severity severity);

// Writes one record to every output, in the order they were added, one record at a time. An
// exception of the host handler propagates to the caller.
void write(Severity severity, std::string message);

// Installs the host's line handler as an extra output. Only the first call installs; later calls
// change nothing.
void initHandlerAppender(std::function<void(std::string const&)> handler);

// The low 32 bits of the calling thread's system id.
std::uint32_t currentThreadId();

namespace detail {
// Collects a record's text and writes it at the end of the full expression.
class RecordStream {
public:
    explicit RecordStream(Severity severity) : severity(severity) {}
    RecordStream(RecordStream const&) = delete;
    RecordStream& operator=(RecordStream const&) = delete;
    ~RecordStream() noexcept(false) { write(severity, text.str()); }

    template <class T>
    RecordStream& operator<<(T const& value)
    {
        text << value;
        return *this;
    }

private:
    Severity severity;
    std::ostringstream text;
};
} // namespace detail

} // namespace logging

namespace wn {
// Public front of logging::initHandlerAppender.
void initLoggingWithHandlerAppender(std::function<void(std::string const&)> handler);
} // namespace wn

// A one-pass loop rather than if/else: safe as the body of an unbraced `if` (no dangling else), and the
// streamed operands are not evaluated when the severity is filtered out.
#define WN_LOG(severity)                                                                                               \
    for (bool wn_log_enabled_ = ::logging::LOGGING_ENABLED && ::logging::isEnabled(severity); wn_log_enabled_;         \
         wn_log_enabled_ = false)                                                                                      \
    ::logging::detail::RecordStream(severity)

#define WN_LOG_FATAL WN_LOG(::logging::Severity::fatal)
#define WN_LOG_ERROR WN_LOG(::logging::Severity::error)
#define WN_LOG_WARN WN_LOG(::logging::Severity::warning)
#define WN_LOG_INFO WN_LOG(::logging::Severity::info)
#define WN_LOG_DEBUG WN_LOG(::logging::Severity::debug)
#define WN_LOG_VERB WN_LOG(::logging::Severity::verbose)
