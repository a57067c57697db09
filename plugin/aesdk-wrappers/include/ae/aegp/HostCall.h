// Helpers shared by the wrappers of the host's project objects: suite functions that must be present,
// absorbing ordinary failures, values computed once and kept, and temporary lifetimes.
#pragma once

#include "utils/Exceptions.h"
#include "utils/Lifetime.h"

#include <exception>
#include <mutex>
#include <optional>
#include <string>

namespace ae::aegp {

// The suite function, or a null-reference error naming it when the host left its slot empty.
template <class F>
F present(F function, const char* name)
{
    if (!function) {
        throw utils::NullReferenceException(std::string("The host suite has no ") + name + ".");
    }
    return function;
}

// A handle the host promised; a null one is a null-reference error.
template <class H>
H nonNull(H handle)
{
    if (!handle) {
        throw utils::NullReferenceException();
    }
    return handle;
}

// Runs `block` and answers its result, or `fallback` when it fails with an ordinary failure.
template <class F, class R>
R orOnOrdinaryFailure(F&& block, R fallback)
{
    try {
        return block();
    } catch (...) {
        if (!utils::isOrdinaryFailure(std::current_exception())) {
            throw;
        }
        return fallback;
    }
}

// A value computed at its first use under a lock and kept; a failed computation keeps nothing, so
// the next use tries again.
template <class T>
class Kept {
public:
    template <class F>
    T get(F&& compute) const
    {
        std::lock_guard lock(mutex_);
        if (!value_) {
            value_.emplace(compute());
        }
        return *value_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::optional<T> value_;
};

// Shared with code outside the host wrappers.
using utils::withTemporaryLifetime;

} // namespace ae::aegp

// Calls a function of a host suite record, failing with a null-reference error when its slot is empty.
#define AE_SUITE_CALL(suite, function) ::ae::aegp::present((suite).function, #function)
