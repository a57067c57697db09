// The order in which a cache gives up its keys.
#pragma once

#include <optional>

namespace wn::caching {

template <class Key>
class StrategyI {
public:
    virtual ~StrategyI() = default;
    virtual void useKey(Key const& key) = 0;
    // Absent keys are ignored.
    virtual void removeKey(Key const& key) = 0;
    virtual std::optional<Key> nextToRemove() const = 0;
};

} // namespace wn::caching
