// Guards for code that the core library calls back: an ordinary failure of a callback body never
// unwinds into the core; it is logged and the callback answers its default.
#pragma once

#include "log/Logger.h"
#include "utils/Exceptions.h"

#include <exception>
#include <type_traits>
#include <utility>

namespace corvane::wn {

// The binding's logger, tag "io.corvane.wn.Utils"; made on first use.
const logging::Logger& bindingLogger();

// Runs `body` and returns its result; when it fails with an ordinary failure, logs the failure at
// level Error (empty message, failure attached) and returns `fallback`. Fatal failures pass.
template <class T, class Body>
T safe(T fallback, Body&& body)
{
    const logging::Logger& logger = bindingLogger();
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        if (!utils::isOrdinaryFailure(std::current_exception())) {
            throw;
        }
        logger.error(std::current_exception());
        return fallback;
    }
}

// `safe` for a body without a result.
template <class Body>
void safe(Body&& body)
{
    const logging::Logger& logger = bindingLogger();
    try {
        std::forward<Body>(body)();
    } catch (...) {
        if (!utils::isOrdinaryFailure(std::current_exception())) {
            throw;
        }
        logger.error(std::current_exception());
    }
}

namespace detail {
// Logs a failure that `safe` let through (or that its own log line raised), if logging still works.
void logEscapedFailure(const std::exception_ptr& failure) noexcept;
} // namespace detail

// The frame of every function the core calls through a C pointer: `safe`, and beyond it whatever
// escapes (a fatal failure, a failing log line) is logged when possible and answered with `fallback`,
// so that nothing unwinds into the core.
template <class T, class Body>
T guardedCallback(T fallback, Body&& body) noexcept
{
    try {
        return safe(fallback, std::forward<Body>(body));
    } catch (...) {
        detail::logEscapedFailure(std::current_exception());
        return fallback;
    }
}

// `guardedCallback` for a body without a result.
template <class Body>
void guardedCallback(Body&& body) noexcept
{
    try {
        safe(std::forward<Body>(body));
    } catch (...) {
        detail::logEscapedFailure(std::current_exception());
    }
}

} // namespace corvane::wn
