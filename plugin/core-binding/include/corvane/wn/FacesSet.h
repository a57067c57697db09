// A set of flat face ids of a geometry, held in a core handle (the surface mask's faces, a brush
// stroke's faces).
#pragma once

#include "corvane/wn.h"
#include "utils/HashCode.h"
#include "utils/Lifetime.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvane::wn {

class FacesSet {
public:
    // The set `create` returns, deleted when `lifetime` terminates; none (and nothing to delete) when
    // it returns no handle.
    static std::optional<FacesSet> create(const std::function<wn_hash_set_size_t*()>& create,
                                          const utils::Lifetime& lifetime);

    // The handle, for passing to the core; fails once the lifetime has deleted it.
    wn_hash_set_size_t* impl() const { return impl_.resource(); }

    // Equal when both wrap the same handle.
    friend bool operator==(const FacesSet& x, const FacesSet& y) { return x.address_ == y.address_; }
    std::int32_t hashCode() const;
    // "FacesSet(impl=0x…)" with the handle's address in hexadecimal.
    std::string toString() const;

private:
    FacesSet(utils::Allocated<wn_hash_set_size_t*> impl, const wn_hash_set_size_t* address)
        : impl_(std::move(impl)), address_(address)
    {}

    utils::Allocated<wn_hash_set_size_t*> impl_;
    const wn_hash_set_size_t* address_;
};

} // namespace corvane::wn

template <>
struct std::hash<corvane::wn::FacesSet> : utils::HashCodeHasher {};
