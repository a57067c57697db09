// Resource scopes. Every native resource of the plug-in is tied to a Lifetime when it is made and
// released when the LifetimeDefinition that owns the lifetime terminates, newest first.
#pragma once

#include "utils/Exceptions.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace utils {

// Misuse of a lifetime: deferring on a terminated one, terminating one twice.
class LifetimeException : public Exception {
public:
    using Exception::Exception;
};

class Lifetime;

// A resource made on a lifetime. Copies share one holder: when the lifetime releases the resource,
// every copy sees it gone.
template <class T>
class Allocated {
public:
    // The held resource; fails with "Resource has been already released." once cleared.
    T resource() const
    {
        if (!holder_->value) {
            throw IllegalStateException("Resource has been already released.");
        }
        return *holder_->value;
    }

    bool isReleased() const { return !holder_->value; }

    // A new handle holding `view(resource())`, tied to no lifetime: it stays readable for good.
    template <class F>
    auto map(F&& view) const -> Allocated<std::decay_t<std::invoke_result_t<F&, T>>>
    {
        using R = std::decay_t<std::invoke_result_t<F&, T>>;
        return Allocated<R>(std::invoke(view, resource()));
    }

private:
    template <class>
    friend class Allocated;
    friend class Lifetime;

    struct Holder {
        std::optional<T> value;
    };

    explicit Allocated(T value) : holder_(std::make_shared<Holder>(Holder{std::move(value)})) {}
    // Empties the holder and hands back what it held, so nobody can be given it after its release.
    T take() const
    {
        T value = std::move(*holder_->value);
        holder_->value.reset();
        return value;
    }

    std::shared_ptr<Holder> holder_;
};

namespace detail {
struct LifetimeState {
    std::vector<std::function<void()>> actions;
    bool terminated = false;
};
} // namespace detail

// The scope that resources are tied to. A cheap handle: copies refer to the same lifetime, which
// stays reachable (and reports isTerminated) after its definition has ended it. Takes no lock.
class Lifetime {
public:
    bool isTerminated() const { return state_->terminated; }

    // Appends an action to run at termination; fails with "Can't defer on terminated lifetime.".
    void defer(std::function<void()> action) const;

    // Runs `create` now and defers `release` of its result. On a lifetime that has already ended the
    // new resource is released at once and the call fails with "Can't defer on terminated lifetime.",
    // so nothing leaks.
    template <class Create, class Release>
    auto allocate(Create&& create, Release&& release) const -> Allocated<std::decay_t<std::invoke_result_t<Create&>>>
    {
        using T = std::decay_t<std::invoke_result_t<Create&>>;
        Allocated<T> handle(std::invoke(create));
        if (isTerminated()) {
            releaseRefused(handle, release);
        }
        defer([handle, release = std::forward<Release>(release)]() mutable {
            // Released even when the release fails: the holder is empty before it runs.
            std::invoke(release, handle.take());
        });
        return handle;
    }

    // `allocate` with a release that does nothing: the object becomes unreachable at termination.
    template <class Create>
    auto bind(Create&& create) const
    {
        return allocate(std::forward<Create>(create), [](const auto&) {});
    }

    friend bool operator==(const Lifetime& x, const Lifetime& y) { return x.state_ == y.state_; }

private:
    friend class LifetimeDefinition;
    explicit Lifetime(std::shared_ptr<detail::LifetimeState> state) : state_(std::move(state)) {}

    template <class T, class Release>
    [[noreturn]] static void releaseRefused(const Allocated<T>& handle, Release& release)
    {
        try {
            std::invoke(release, handle.take());
        } catch (...) {
            std::throw_with_nested(LifetimeException(refusedMessage));
        }
        throw LifetimeException(refusedMessage);
    }

    static constexpr const char* refusedMessage = "Can't defer on terminated lifetime.";

    std::shared_ptr<detail::LifetimeState> state_;
};

// The owner of one lifetime; only the definition can end it. Copies share the same lifetime.
// Nothing is terminated from a destructor: a definition that is never terminated runs nothing.
class LifetimeDefinition {
public:
    LifetimeDefinition();

    const Lifetime& lifetime() const { return lifetime_; }

    // Marks the lifetime terminated, then runs every deferred action, newest first, and empties the
    // list. When actions fail, the rest still run and the first failure is raised afterwards.
    // A second call fails with "Lifetime can't be terminated twice." and runs nothing.
    void terminate();

private:
    Lifetime lifetime_;
};

// Runs `block` with a fresh lifetime and terminates it on every way out. When the block fails, its
// failure is raised after the termination (a failing termination does not replace it).
template <class F>
auto withTemporaryLifetime(F&& block)
{
    LifetimeDefinition definition;
    try {
        if constexpr (std::is_void_v<decltype(block(definition.lifetime()))>) {
            block(definition.lifetime());
            definition.terminate();
        } else {
            auto result = block(definition.lifetime());
            definition.terminate();
            return result;
        }
    } catch (...) {
        if (!definition.lifetime().isTerminated()) {
            try {
                definition.terminate();
            } catch (...) {
                // The block's failure is the one to report.
            }
        }
        throw;
    }
}

// The process-wide lifetime of the host's main thread, made on first use; ended only by the
// host's death hook.
LifetimeDefinition& globalMainThreadLifetimeDefinition();
const Lifetime& globalMainThreadLifetime();

} // namespace utils
