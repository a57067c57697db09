// Shortest decimal text of floating-point values, in the style of the plug-in's record texts:
// "1.0", "0.25", "1.0E7", "1.25E-4", "NaN", "-Infinity", "-0.0".
#pragma once

#include <string>

namespace utils {

// The fewest digits that read back as the same 32-bit float; plain from 0.001 up to below 10^7,
// otherwise one digit, a point, at least one more digit, "E" and the exponent.
std::string floatToText(float value);

// The same rule for 64-bit values (fewest digits that read back as the same double).
std::string doubleToText(double value);

} // namespace utils
