// The process-wide logger: threshold from the environment, a console output on standard output
// (coloured on a terminal) and the host's line handler, both fed the same line.
#include "logging/Logging.h"

#include "wn/utils/Environment.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>

#include <ctime>
#include <cstdio>
#include <memory>
#include <mutex>

#include <sys/syscall.h>
#include <unistd.h>

namespace logging {

namespace {

// Lower numbers are more severe, with 1 the most severe. Any value outside 1 to 6 maps to off.
spdlog::level::level_enum toSpdlogLevel(int severity)
{
    switch (severity) {
    case 1:
        return spdlog::level::critical;
    case 2:
        return spdlog::level::err;
    case 3:
        return spdlog::level::warn;
    case 4:
        return spdlog::level::info;
    case 5:
        return spdlog::level::debug;
    case 6:
        return spdlog::level::trace;
    default:
        return spdlog::level::off;
    }
}

// Lets spdlog's console output write our line as it stands (it arrives as the message), with the
// severity name as its coloured part.
class LineFormatter final : public spdlog::formatter {
public:
    // Colours the text between the first "][" and the next ']', which in lines from
    // CorvaneLoggingFormatter::format is the severity name. The line already ends in a newline, so
    // nothing is added.
    void format(spdlog::details::log_msg const& msg, spdlog::memory_buf_t& dest) override
    {
        const std::string_view line(msg.payload.data(), msg.payload.size());
        const auto nameStart = line.find("][") + 2;
        msg.color_range_start = nameStart;
        msg.color_range_end = line.find(']', nameStart);
        dest.append(line.data(), line.data() + line.size());
    }

    // The formatter carries no state, so a clone is simply a new instance.
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<LineFormatter>(); }
};

class Logger {
public:
    explicit Logger(int threshold) : threshold(threshold)
    {
        // This is the single-threaded sink variant. The mutex taken in write is what serialises
        // calls into it.
        console = std::make_shared<spdlog::sinks::ansicolor_stdout_sink_st>(spdlog::color_mode::automatic);
        console->set_formatter(std::make_unique<LineFormatter>());
    }

    // Admits a severity at least as severe as the threshold. With a threshold of 3, severities 1
    // to 3 pass and 4 to 6 do not.
    bool admits(int severity) const { return severity <= threshold; }

    void write(Record const& record)
    {
        const std::string line = CorvaneLoggingFormatter::format(record);
        spdlog::details::log_msg msg(record.time, spdlog::source_loc{}, spdlog::string_view_t{},
                                     toSpdlogLevel(record.severity), spdlog::string_view_t(line.data(), line.size()));
        // One record at a time through all outputs; re-entrant so that a handler may log.
        std::lock_guard lock(mutex);
        console->log(msg);
        // Flushing here means each line reaches standard output before write returns.
        console->flush();
        if (handler) {
            // The handler receives the same formatted line, newline included, while the lock is
            // still held.
            handler(line);
        }
    }

    void installHandler(std::function<void(std::string const&)> newHandler)
    {
        std::lock_guard lock(mutex);
        // Only the first handler is kept; any later call is ignored.
        if (!handlerInstalled) {
            handler = std::move(newHandler);
            handlerInstalled = true;
        }
    }

private:
    const int threshold;
    std::recursive_mutex mutex;
    std::shared_ptr<spdlog::sinks::sink> console;
    std::function<void(std::string const&)> handler;
    bool handlerInstalled = false;
};

// Never destroyed: threads that still log while the process exits must find it intact.
Logger& logger()
{
    static Logger* const instance = new Logger([] {
        // Only whether the variable can be read decides the threshold; its value is not examined.
        std::string value;
        return wn::utils::readEnvVar("CORVANE_ENABLE_DEBUG_LOGGING", value) ? static_cast<int>(Severity::debug)
                                                                            : static_cast<int>(Severity::error);
    }());
    return *instance;
}

// Zero-pads to `width`. For example, 7 with width 2 gives "07", and 5 milliseconds with width 3
// gives "005".
void appendPadded(std::string& out, long value, int width)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*ld", width, value);
    out += buffer;
}

} // namespace

char const* severityName(int severity)
{
    switch (severity) {
    case 1:
        return "FATAL";
    case 2:
        return "ERROR";
    case 3:
        return "WARN";
    case 4:
        return "INFO";
    case 5:
        return "DEBUG";
    case 6:
        return "VERB";
    default:
        return "NONE";
    }
}

// Builds "[date time.millis][SEVERITY][thread] message" in local time, ending in a newline.
// LineFormatter relies on the "][" placed before the severity.
std::string CorvaneLoggingFormatter::format(Record const& record)
{
    using namespace std::chrono;
    const auto sinceEpoch = record.time.time_since_epoch();
    const auto secondsPart = floor<seconds>(sinceEpoch);
    // The milliseconds within the current second, taken from the remainder after flooring to whole
    // seconds.
    const long millis = static_cast<long>(duration_cast<milliseconds>(sinceEpoch - secondsPart).count());
    const std::time_t seconds = static_cast<std::time_t>(secondsPart.count());
    std::tm local{};
    // localtime_r writes into the caller's struct, so concurrent callers do not share a static
    // buffer.
    localtime_r(&seconds, &local);

    std::string line;
    line.reserve(48 + record.message.size());
    line += '[';
    line += std::to_string(local.tm_year + 1900);
    line += '-';
    appendPadded(line, local.tm_mon + 1, 2);
    line += '-';
    appendPadded(line, local.tm_mday, 2);
    line += ' ';
    appendPadded(line, local.tm_hour, 2);
    line += ':';
    appendPadded(line, local.tm_min, 2);
    line += ':';
    appendPadded(line, local.tm_sec, 2);
    line += '.';
    appendPadded(line, millis, 3);
    line += "][";
    line += severityName(record.severity);
    line += "][";
    line += std::to_string(record.threadId);
    line += "] ";
    line += record.message;
    line += '\n';
    return line;
}

std::uint32_t currentThreadId()
{
    // Cached per thread, so the syscall runs once per thread. The value is the kernel thread id,
    // not a std::thread::id.
    thread_local const auto id = static_cast<std::uint32_t>(static_cast<std::uint64_t>(::syscall(SYS_gettid)));
    return id;
}

namespace detail {

bool ensureLoggerIsInitializedAndGetEnabled()
{
    // Runs once: it creates the logger and, when the threshold admits debug, announces it. The
    // result is always true.
    static const bool enabled = [] {
        Logger& instance = logger();
        if (instance.admits(static_cast<int>(Severity::debug))) {
            instance.write(Record{std::chrono::system_clock::now(), static_cast<int>(Severity::debug),
                                  currentThreadId(), "initialized Corvane logging with DEBUG severity"});
        }
        return true;
    }();
    return enabled;
}

} // namespace detail

// Forces the logger to be created during this file's static initialisation.
const bool LOGGING_ENABLED = detail::ensureLoggerIsInitializedAndGetEnabled();

bool isEnabled(Severity severity)
{
    return logger().admits(static_cast<int>(severity));
}

void write(Severity severity, std::string message)
{
    // The threshold is checked first, so a filtered message costs no clock read, formatting or
    // locking.
    if (!isEnabled(severity)) {
        return;
    }
    logger().write(
        Record{std::chrono::system_clock::now(), static_cast<int>(severity), currentThreadId(), std::move(message)});
}

void initHandlerAppender(std::function<void(std::string const&)> handler)
{
    // Makes sure the logger exists before installing the handler. installHandler decides what
    // happens on repeated calls.
    if (!detail::ensureLoggerIsInitializedAndGetEnabled()) {
        return;
    }
    logger().installHandler(std::move(handler));
}

} // namespace logging

namespace wn {

void initLoggingWithHandlerAppender(std::function<void(std::string const&)> handler)
{
    logging::initHandlerAppender(std::move(handler));
}

} // namespace wn
