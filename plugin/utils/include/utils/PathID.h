// The id of a host mask path.
#pragma once

#include "utils/RecordText.h"

#include <cstdint>
#include <functional>
#include <string>

namespace utils {

struct PathID {
    std::int32_t id = 0;

    friend constexpr bool operator==(const PathID&, const PathID&) = default;
    // The hash code is the id itself, so equal ids always hash alike.
    constexpr std::int32_t hashCode() const { return id; }
    std::string toString() const { return RecordText("PathID").field("id", id).str(); }
};

} // namespace utils

template <>
struct std::hash<utils::PathID> {
    // Gives the id's 32-bit pattern zero-extended, the same number HashCodeHasher gives from
    // hashCode: id -1 gives 4294967295.
    std::size_t operator()(const utils::PathID& value) const { return static_cast<std::uint32_t>(value.id); }
};
