// Width and height of an image, a layer or a window, in pixels.
#pragma once

#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <cstdint>
#include <functional>
#include <string>

namespace utils {

struct Dimensions {
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend constexpr bool operator==(const Dimensions&, const Dimensions&) = default;
    constexpr std::int32_t hashCode() const { return hashStep(width, height); }
    std::string toString() const
    {
        return RecordText("Dimensions").field("width", width).field("height", height).str();
    }
};

} // namespace utils

template <>
struct std::hash<utils::Dimensions> : utils::HashCodeHasher {};
