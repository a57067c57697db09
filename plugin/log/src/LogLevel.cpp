// Names of the plug-in's levels and the mapping to and from the facade's severities.
#include "log/LogLevel.h"

#include "log/SinkWriter.h"

namespace logging {

std::string_view toString(LogLevel level)
{
    switch (level) {
    case LogLevel::Error:
        return "Error";
    case LogLevel::Warning:
        return "Warning";
    case LogLevel::Info:
        return "Info";
    case LogLevel::Debug:
        return "Debug";
    }
    // Reached only by a value outside the four enumerators, for example one cast from an integer;
    // it falls back to "Error".
    return "Error";
}

LogLevel toLogLevel(Severity severity)
{
    switch (severity) {
    // Verbose and Assert have no level of their own, so this mapping cannot be inverted. For
    // example, toSeverity(toLogLevel(Verbose)) gives Debug, not Verbose.
    case Severity::Verbose:
    case Severity::Debug:
        return LogLevel::Debug;
    case Severity::Info:
        return LogLevel::Info;
    case Severity::Warn:
        return LogLevel::Warning;
    case Severity::Error:
    case Severity::Assert:
        return LogLevel::Error;
    }
    return LogLevel::Error;
}

Severity toSeverity(LogLevel level)
{
    switch (level) {
    case LogLevel::Error:
        return Severity::Error;
    case LogLevel::Warning:
        return Severity::Warn;
    case LogLevel::Info:
        return Severity::Info;
    case LogLevel::Debug:
        return Severity::Debug;
    }
    return Severity::Error;
}

void setMinimumLevel(LogLevel level)
{
    setMinimumSeverity(toSeverity(level));
}

LogLevel minimumLevel()
{
    // After setMinimumSeverity(Verbose) this reports Debug, although Verbose records still pass
    // the minimum.
    return toLogLevel(minimumSeverity());
}

void setSink(Sink sink)
{
    // Replaces the whole writer list, the default writer included, so standard-error output stops
    // until the list is set again.
    setWriters({std::make_shared<SinkWriter>(std::move(sink))});
}

} // namespace logging
