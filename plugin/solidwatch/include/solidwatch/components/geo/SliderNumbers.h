// The numbers of the primitive controls: sliders hold doubles, the core takes floats and counts.
#pragma once

#include <cstdint>

namespace solidwatch::components::geo {

// The nearest 32-bit float.
float sizeOfSlider(double value);

// Rounded to the nearest integer, ties to the even one, then saturated to the 32-bit range (NaN 0).
std::int32_t roundToInt32HalfEven(double value);

// A segment count: roundToInt32HalfEven, with a negative result read as 0. The core takes counts as
// unsigned sizes, where -1 would ask for 2^64 - 1 segments.
std::int32_t countOfSlider(double value);

} // namespace solidwatch::components::geo
