// The geometry scale the trackers and the face fitter take: every point of the geometry is multiplied
// by it and a reposition divides by it, so a subnormal, whose reciprocal overflows, counts as zero.
#pragma once

#include "wn/Exceptions.h"

#include <cmath>

namespace wn::detail {

// Neither zero nor subnormal (a NaN or an infinity passes: it is refused as not finite).
inline bool nonzeroScale(float scale)
{
    const int kind = std::fpclassify(scale);
    return kind != FP_ZERO && kind != FP_SUBNORMAL;
}

inline bool usableScale(float scale)
{
    return nonzeroScale(scale) && std::isfinite(scale);
}

// A project state whose scale is not usable is refused.
inline void requireStoredScale(float scale, unsigned version)
{
    if (!usableScale(scale)) {
        throw exceptions::SerializationException(version, "the scale must be finite and non-zero");
    }
}

} // namespace wn::detail
