// A hash map that iterates in insertion order. Replacing the value of a present key keeps its
// place; removing a key and inserting it again puts it at the end.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace utils {

template <class K, class V, class Hasher = std::hash<K>, class Equal = std::equal_to<K>>
class LinkedHashMap {
public:
    using Entry = std::pair<const K, V>;
    using iterator = typename std::list<Entry>::iterator;
    using const_iterator = typename std::list<Entry>::const_iterator;

    LinkedHashMap() = default;
    LinkedHashMap(const LinkedHashMap& other) { *this = other; }
    LinkedHashMap& operator=(const LinkedHashMap& other)
    {
        if (this != &other) {
            clear();
            for (const auto& [key, value] : other) {
                insertOrAssign(key, value);
            }
        }
        return *this;
    }
    LinkedHashMap(LinkedHashMap&&) noexcept = default;
    LinkedHashMap& operator=(LinkedHashMap&&) noexcept = default;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    iterator find(const K& key)
    {
        const auto found = index_.find(key);
        return found == index_.end() ? entries_.end() : found->second;
    }
    const_iterator find(const K& key) const
    {
        const auto found = index_.find(key);
        return found == index_.end() ? entries_.cend() : const_iterator(found->second);
    }
    bool contains(const K& key) const { return index_.find(key) != index_.end(); }

    // Stores the value under the key; a present key keeps its place. Returns the entry.
    template <class U>
    iterator insertOrAssign(const K& key, U&& value)
    {
        const auto found = index_.find(key);
        if (found != index_.end()) {
            found->second->second = std::forward<U>(value);
            return found->second;
        }
        entries_.emplace_back(key, std::forward<U>(value));
        const auto entry = std::prev(entries_.end());
        try {
            index_.emplace(entry->first, entry);
        } catch (...) {
            entries_.pop_back();
            throw;
        }
        return entry;
    }

    // Stores the value only when the key is absent; returns the entry and whether it was added.
    template <class U>
    std::pair<iterator, bool> insertIfAbsent(const K& key, U&& value)
    {
        const auto found = index_.find(key);
        if (found != index_.end()) {
            return {found->second, false};
        }
        return {insertOrAssign(key, std::forward<U>(value)), true};
    }

    // Removes the key's entry; returns whether there was one.
    bool erase(const K& key)
    {
        const auto found = index_.find(key);
        if (found == index_.end()) {
            return false;
        }
        const iterator entry = found->second;
        index_.erase(found);
        entries_.erase(entry);
        return true;
    }

    void clear()
    {
        index_.clear();
        entries_.clear();
    }

private:
    std::list<Entry> entries_;
    std::unordered_map<K, iterator, Hasher, Equal> index_;
};

} // namespace utils
