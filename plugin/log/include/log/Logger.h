// The tagged logger through which every plug-in package logs. Messages may be given as functions,
// which run only when their level passes the process-wide minimum. Thread-safe.
//
// The namespace is `logging`: a global namespace named like the C library's log() cannot be declared.
#pragma once

#include "log/Facade.h"
#include "log/LogLevel.h"

#include <concepts>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace logging {

template <class F>
concept MessageFunction = std::invocable<F&> && std::convertible_to<std::invoke_result_t<F&>, std::string_view>;

class Logger {
public:
    // A logger whose records carry the tag; two loggers with the same tag are equivalent.
    static Logger withTag(std::string tag) { return Logger(std::move(tag)); }

    const std::string& tag() const { return tag_; }

    void error(std::string_view message) const { log(Severity::Error, message); }
    void warn(std::string_view message) const { log(Severity::Warn, message); }
    void info(std::string_view message) const { log(Severity::Info, message); }
    void debug(std::string_view message) const { log(Severity::Debug, message); }

    template <MessageFunction F>
    void error(F&& makeMessage) const
    {
        logLazily(Severity::Error, makeMessage);
    }
    template <MessageFunction F>
    void warn(F&& makeMessage) const
    {
        logLazily(Severity::Warn, makeMessage);
    }
    template <MessageFunction F>
    void info(F&& makeMessage) const
    {
        logLazily(Severity::Info, makeMessage);
    }
    template <MessageFunction F>
    void debug(F&& makeMessage) const
    {
        logLazily(Severity::Debug, makeMessage);
    }

    // An exception is logged with an empty message and the exception attached.
    void error(const std::exception_ptr& exception) const { log(Severity::Error, {}, exception); }
    // A message with the exception that explains it attached.
    void error(std::string_view message, const std::exception_ptr& exception) const
    {
        log(Severity::Error, message, exception);
    }
    void warn(const std::exception_ptr& exception) const { log(Severity::Warn, {}, exception); }
    void info(const std::exception_ptr& exception) const { log(Severity::Info, {}, exception); }
    void debug(const std::exception_ptr& exception) const { log(Severity::Debug, {}, exception); }

private:
    explicit Logger(std::string tag) : tag_(std::move(tag)) {}

    void log(Severity severity, std::string_view message, const std::exception_ptr& exception = nullptr) const
    {
        if (isLoggable(severity)) {
            write(severity, tag_, message, exception);
        }
    }

    template <class F>
    void logLazily(Severity severity, F& makeMessage) const
    {
        if (isLoggable(severity)) {
            const auto& message = makeMessage();
            write(severity, tag_, std::string_view(message), nullptr);
        }
    }

    std::string tag_;
};

} // namespace logging
