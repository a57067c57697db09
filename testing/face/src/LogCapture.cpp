// The log capture of the face tests.
#include "face_testing/LogCapture.h"

#include "logging/Logging.h"

#include <mutex>

namespace face_testing {

namespace {

// Guards capturedLines, which the logging handler fills and the accessors read, possibly from
// different threads.
std::mutex linesMutex;
std::vector<LoggedLine> capturedLines;

// "[time][SEVERITY][thread] message\n"
LoggedLine parse(std::string const& line)
{
    // Severity lies between the first "][" and the next ']'; the message starts after the
    // following "] ". For example, "[t][INFO][main] hello\n" gives "INFO" and "hello".
    const auto severityStart = line.find("][") + 2;
    const auto severityEnd = line.find(']', severityStart);
    const auto messageStart = line.find("] ", severityEnd) + 2;
    std::string message = line.substr(messageStart);
    // The trailing newline of the logged line is dropped.
    if (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    return {line.substr(severityStart, severityEnd - severityStart), message};
}

} // namespace

void LogCapture::install()
{
    // A function-local static runs the installation once per process, however often install is
    // called and from whichever thread.
    static const bool installed = [] {
        wn::initLoggingWithHandlerAppender([](std::string const& line) {
            std::lock_guard lock(linesMutex);
            capturedLines.push_back(parse(line));
        });
        return true;
    }();
    (void)installed;
}

void LogCapture::clear()
{
    std::lock_guard lock(linesMutex);
    capturedLines.clear();
}

// Returns a copy taken under the lock, so callers iterate without holding the mutex.
std::vector<LoggedLine> LogCapture::lines()
{
    std::lock_guard lock(linesMutex);
    return capturedLines;
}

// Severity must match exactly; messages keep their logged order.
std::vector<std::string> LogCapture::messages(std::string const& severity)
{
    std::vector<std::string> result;
    for (LoggedLine const& line : lines()) {
        if (line.severity == severity) {
            result.push_back(line.message);
        }
    }
    return result;
}

// Each message is added at most once, even if several prefixes match, and logged order is kept.
std::vector<std::string> LogCapture::messagesStartingWith(std::string const& severity,
                                                          std::vector<std::string> const& prefixes)
{
    std::vector<std::string> result;
    for (std::string const& message : messages(severity)) {
        for (std::string const& prefix : prefixes) {
            if (message.starts_with(prefix)) {
                result.push_back(message);
                break;
            }
        }
    }
    return result;
}

} // namespace face_testing
