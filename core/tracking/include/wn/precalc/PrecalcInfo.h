// What the header of an analysis file says about the clip it covers.
#pragma once

#include <cstdint>

namespace wn::precalc {

struct PrecalcInfo {
    std::uint64_t width = 0; // frame size in pixels
    std::uint64_t height = 0;
    std::int32_t firstFrame = 0; // the analysed range, both ends included
    std::int32_t lastFrame = 0;

    bool operator==(PrecalcInfo const&) const = default;
};

} // namespace wn::precalc
