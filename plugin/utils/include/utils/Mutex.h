// A value guarded by a reentrant lock, reached only through `access`.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace utils {

template <class T>
class Mutex {
public:
    explicit Mutex(T value) : value_(std::move(value)) {}

    // Runs `block` on the value under the lock and returns its result. The thread that holds the lock
    // may call `access` again from inside the block; the lock is released also when the block fails.
    template <class F>
    decltype(auto) access(F&& block)
    {
        std::lock_guard lock(mutex_);
        return std::invoke(std::forward<F>(block), value_);
    }

    template <class F>
    decltype(auto) access(F&& block) const
    {
        std::lock_guard lock(mutex_);
        return std::invoke(std::forward<F>(block), value_);
    }

private:
    mutable std::recursive_mutex mutex_;
    T value_;
};

} // namespace utils
