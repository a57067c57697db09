// A resource shared by several users: the first `use` creates it, the `free` that balances the last
// `use` destroys it. Used from one thread; no lock.
#pragma once

#include "log/Logger.h"
#include "utils/Exceptions.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace utils {

namespace detail {
const logging::Logger& referenceCounterLogger();
}

template <class T>
class ReferenceCounterResource {
public:
    ReferenceCounterResource(std::function<T()> create, std::function<void(T&)> destroy)
        : create_(std::move(create)), destroy_(std::move(destroy))
    {}

    // The current resource; absent before the first use and after the last free.
    const std::optional<T>& resource() const { return resource_; }
    std::optional<T>& resource() { return resource_; }
    std::int32_t count() const { return count_; }

    void use()
    {
        if (count_ == 0) {
            resource_.emplace(create_());
        }
        ++count_;
        detail::referenceCounterLogger().debug(
            [this] { return "Obtain resource. Reference Counter Value is " + std::to_string(count_); });
    }

    // A free without an outstanding use is refused; the count never goes below 0.
    void free()
    {
        if (count_ <= 0) {
            throw IllegalStateException("Can't free resource: it is not in use.");
        }
        --count_;
        if (count_ == 0 && resource_) {
            destroy_(*resource_);
            resource_.reset();
        }
        detail::referenceCounterLogger().debug(
            [this] { return "Free resource. Reference Counter Value is " + std::to_string(count_); });
    }

private:
    std::function<T()> create_;
    std::function<void(T&)> destroy_;
    std::optional<T> resource_;
    std::int32_t count_ = 0;
};

} // namespace utils
