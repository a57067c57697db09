// Least recently used first: keys move to the front of a recency list when used and leave from its
// back.
#pragma once

#include "wn/caching/StrategyI.h"

#include <list>
#include <map>

namespace wn::caching {

template <class Key>
class LruStrategy : public StrategyI<Key> {
public:
    void useKey(Key const& key) override
    {
        removeKey(key);
        recency.push_front(key);
        positions.emplace(key, recency.begin());
    }

    void removeKey(Key const& key) override
    {
        const auto it = positions.find(key);
        if (it == positions.end()) {
            return;
        }
        recency.erase(it->second);
        positions.erase(it);
    }

    std::optional<Key> nextToRemove() const override
    {
        if (recency.empty()) {
            return std::nullopt;
        }
        return recency.back();
    }

private:
    std::list<Key> recency; // most recently used first
    std::map<Key, typename std::list<Key>::iterator> positions;
};

} // namespace wn::caching
