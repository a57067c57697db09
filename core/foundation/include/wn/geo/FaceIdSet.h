// A set of flat face indices: the faces a tracker ignores, the faces seen in a face-id image, the
// faces a mask brush touched. Iteration order carries no meaning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <utility>

namespace wn::geo {

class FaceIdSet {
public:
    using Set = std::unordered_set<std::uint64_t>;
    using const_iterator = Set::const_iterator;

    // The id that face-id images give pixels without a face.
    static constexpr std::uint64_t NO_FACE = 0xFFFFFFFFu;

    FaceIdSet() = default;
    explicit FaceIdSet(Set set) : ids(std::move(set)) {}

    void add(std::uint64_t id) { ids.insert(id); }
    void add(FaceIdSet const& other) { ids.insert(other.ids.begin(), other.ids.end()); }
    void remove(FaceIdSet const& other);
    // Erases the element at an iteration position; returns the position after it.
    const_iterator remove(const_iterator position) { return ids.erase(position); }

    bool contains(std::uint64_t id) const { return ids.count(id) != 0; }
    std::size_t size() const { return ids.size(); }
    // The largest id other than NO_FACE; 0 when there is none.
    std::uint64_t findMax() const;

    const_iterator begin() const { return ids.begin(); }
    const_iterator end() const { return ids.end(); }
    void clear() { ids.clear(); }
    Set const& underlyingSet() const { return ids; }

private:
    Set ids;
};

} // namespace wn::geo
