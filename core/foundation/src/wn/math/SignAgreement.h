// Whether a set of signed values all share one sign, within a tolerance relative to their spread.
#pragma once

#include <algorithm>

namespace wn::math::detail {

class SignAgreement {
public:
    void add(float s)
    {
        hi = std::max(hi, s);
        lo = std::min(lo, s);
    }

    bool agree() const
    {
        const float tolerance = 1e-6f * (hi - lo);
        return hi <= tolerance || lo >= -tolerance;
    }

private:
    float hi = 0.0f;
    float lo = 0.0f;
};

} // namespace wn::math::detail
