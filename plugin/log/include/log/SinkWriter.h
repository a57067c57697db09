// The writer that turns every record into a call of one sink function, and the shortcuts that
// configure the facade in the plug-in's own terms.
#pragma once

#include "log/Facade.h"
#include "log/LogLevel.h"

#include <exception>
#include <functional>
#include <string_view>

namespace logging {

// Level, tag, message and the attached exception (null for none).
using Sink = std::function<void(LogLevel, std::string_view tag, std::string_view message, const std::exception_ptr&)>;

class SinkWriter final : public Writer {
public:
    explicit SinkWriter(Sink sink) : sink_(std::move(sink)) {}

    void write(Severity severity, std::string_view message, std::string_view tag,
               const std::exception_ptr& exception) override
    {
        sink_(toLogLevel(severity), tag, message, exception);
    }

private:
    Sink sink_;
};

// Sets the process-wide minimum from a plug-in level.
void setMinimumLevel(LogLevel level);
// The process-wide minimum as a plug-in level (verbose counts as Debug).
LogLevel minimumLevel();

// Replaces every output of the front end by the sink.
void setSink(Sink sink);

} // namespace logging
