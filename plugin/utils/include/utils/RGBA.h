// A colour of four single-precision components.
#pragma once

#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <cstdint>
#include <functional>
#include <string>

namespace utils {

struct RGBA {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    // Components compare as bit patterns: a NaN equals a NaN of the same bits, 0.0 and -0.0 differ.
    friend bool operator==(const RGBA& x, const RGBA& y)
    {
        return floatBits(x.r) == floatBits(y.r) && floatBits(x.g) == floatBits(y.g) &&
            floatBits(x.b) == floatBits(y.b) && floatBits(x.a) == floatBits(y.a);
    }
    std::int32_t hashCode() const
    {
        return hashStep(hashStep(hashStep(floatHashBits(r), floatHashBits(g)), floatHashBits(b)), floatHashBits(a));
    }
    std::string toString() const
    {
        return RecordText("RGBA").field("r", r).field("g", g).field("b", b).field("a", a).str();
    }
};

} // namespace utils

template <>
struct std::hash<utils::RGBA> : utils::HashCodeHasher {};
