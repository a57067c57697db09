// A percentage (progress of a long task, for example).
#pragma once

#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <cstdint>
#include <functional>
#include <string>

namespace utils {

struct Percent {
    float value = 0.0f;

    // Compares bit patterns with every NaN counted as one, so NaN equals NaN while 0.0 and -0.0
    // differ. This keeps equality consistent with hashCode.
    friend bool operator==(const Percent& x, const Percent& y)
    {
        return floatHashBits(x.value) == floatHashBits(y.value);
    }
    std::int32_t hashCode() const { return floatHashBits(value); }
    std::string toString() const { return RecordText("Percent").field("value", value).str(); }
};

} // namespace utils

// Unordered containers hash through hashCode, zero-extended to size_t.
template <>
struct std::hash<utils::Percent> : utils::HashCodeHasher {};
