// The scale factor of the tracked geometry; 1 is the geometry at its own size.
#pragma once

#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <cstdint>
#include <functional>
#include <string>

namespace utils {

struct Scale {
    float value = 1.0f;

    static const Scale IDENTITY;

    // Equal as float values are equal in the plug-in's records: every NaN equals every NaN,
    // 0.0 and -0.0 differ.
    friend bool operator==(const Scale& x, const Scale& y) { return floatHashBits(x.value) == floatHashBits(y.value); }
    std::int32_t hashCode() const { return floatHashBits(value); }
    std::string toString() const { return RecordText("Scale").field("value", value).str(); }
};

inline constexpr Scale Scale::IDENTITY{1.0f};

} // namespace utils

template <>
struct std::hash<utils::Scale> : utils::HashCodeHasher {};
