// The host's number formats of parameter values: 16.16 fixed-point angles and 8-bit colour
// channels. Out-of-range doubles go through the saturating conversions (NaN gives 0).
#pragma once

#include "hostsdk/Effect.h"
#include "utils/Saturating.h"

#include <cstdint>

namespace framework {

// Degrees in 16.16 fixed point, rounded half away from zero as the host's own conversion does: the
// value in single precision times 65536 (in single precision), then ±0.5, truncated.
inline PF_Fixed fixedOfDegrees(double degrees)
{
    const float value = static_cast<float>(degrees);
    const double scaled = static_cast<double>(value * 65536.0f);
    return utils::toInt32Saturating(value < 0.0f ? scaled - 0.5 : scaled + 0.5);
}

// The fixed-point value as degrees: times 2^-16, rounded to single precision.
inline double degreesOfFixed(PF_Fixed fixed)
{
    return static_cast<double>(static_cast<float>(static_cast<double>(fixed) / 65536.0));
}

// A declared colour's channel: the component times 255, truncated to a signed 32-bit integer, its
// low 8 bits.
inline A_u_char declaredColorByte(double component)
{
    return static_cast<A_u_char>(static_cast<std::uint32_t>(utils::toInt32Saturating(component * 255.0)) & 0xFFu);
}

// A colour channel written into a parameter: the component times 255 in single precision, truncated to
// an unsigned 32-bit integer (negative and NaN give 0), its low 8 bits.
inline A_u_char colorByte(float component)
{
    return static_cast<A_u_char>(utils::toUInt32Saturating(static_cast<double>(component * 255.0f)) & 0xFFu);
}

// A channel read from a parameter, as a component from 0 to 1 in single precision.
inline float colorComponent(A_u_char byte)
{
    return static_cast<float>(byte) / 255.0f;
}

} // namespace framework
