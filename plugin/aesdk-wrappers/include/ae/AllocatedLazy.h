// A thread-safe lazy holder of a lifetime-bound resource: the builder runs on the first read, under
// the holder's own lock; a failed build leaves the holder unbuilt, so the next read tries again.
#pragma once

#include "utils/Lifetime.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace ae {

template <class T>
class AllocatedLazy {
public:
    using Builder = std::function<utils::Allocated<T>()>;

    explicit AllocatedLazy(Builder builder) : builder_(std::move(builder)) {}
    AllocatedLazy(const AllocatedLazy&) = delete;
    AllocatedLazy& operator=(const AllocatedLazy&) = delete;

    // The held resource, built on the first call. Later calls take no lock.
    T getValue() const
    {
        if (!built_.load(std::memory_order_acquire)) {
            std::lock_guard lock(mutex_);
            if (!built_.load(std::memory_order_relaxed)) {
                value_.emplace(builder_());
                builder_ = nullptr;
                built_.store(true, std::memory_order_release);
            }
        }
        return value_->resource();
    }

    bool isBuilt() const { return built_.load(std::memory_order_acquire); }

private:
    mutable std::mutex mutex_;
    mutable std::atomic<bool> built_{false};
    mutable std::optional<utils::Allocated<T>> value_;
    mutable Builder builder_;
};

template <class T>
AllocatedLazy<T> allocatedLazy(typename AllocatedLazy<T>::Builder builder)
{
    return AllocatedLazy<T>(std::move(builder));
}

} // namespace ae
