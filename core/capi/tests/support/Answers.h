// The answers of exports in words, so that a table can say what a failing call returns.
#pragma once

#include "Host.h"
#include "LastError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace capi_test {

// Compares through glm, so all sixteen entries must match exactly as floats, with no tolerance.
inline bool sameMat(wn_mat4x4 const& a, wn_mat4x4 const& b)
{
    return fromC(a) == fromC(b);
}

// Each overload turns a returned value into a word or number, so one table row can state what a
// failing call gives back, whatever its return type.
inline std::string answer(void const* pointer)
{
    return pointer == nullptr ? "null" : "a handle";
}
inline std::string answer(wn_mat4x4 const& m)
{
    return sameMat(m, identityMat()) ? "identity" : "a matrix";
}
inline std::string answer(float value)
{
    // NaN gets its own word because it never compares equal; other floats use to_string's six
    // decimals, e.g. 0.001f reads "0.001000".
    return std::isnan(value) ? "NaN" : std::to_string(value);
}
inline std::string answer(std::size_t value)
{
    return value == std::numeric_limits<std::size_t>::max() ? "largest" : std::to_string(value);
}
inline std::string answer(wn_bool value)
{
    return std::to_string(value);
}
inline std::string answer(wn_SolidWatchFocalLengthMode mode)
{
    return "mode " + std::to_string(static_cast<int>(mode));
}
inline std::string answer(wn_Pin const& pin)
{
    // Neutral means zero image position, zero barycentric weights, point ids 0, 0, 0 and enabled
    // set to 1.
    const bool neutral = pin.imgPos.x == 0 && pin.imgPos.y == 0 && pin.surfacePoint.barycentric.x == 0 &&
        pin.surfacePoint.barycentric.y == 0 && pin.surfacePoint.barycentric.z == 0 &&
        pin.surfacePoint.pointIds[0] == 0 && pin.surfacePoint.pointIds[1] == 0 && pin.surfacePoint.pointIds[2] == 0 &&
        pin.enabled == 1;
    return neutral ? "default pin" : "a pin";
}

// A rigidity setter of a face product: 0.001 and 1000 pass, 0.0009, 1000.5 and NaN fail with the
// class's text for `condition` and keep the value.
template <class H>
void expectRigidityRange(H* h, void (*set)(H*, float), float (*get)(H*), std::string const& setter, int line,
                         std::string const& condition)
{
    // Accepted values move the expected getter value; rejected ones must leave it where the last
    // accepted one put it. Trace: 0.001 then 1000 are taken, so after 0.0009, 1000.5, NaN and the
    // rest the getter still answers 1000, until 4.0 is taken last.
    const std::vector<std::pair<float, bool>> cases{{0.001f, true},
                                                    {1000.0f, true},
                                                    {0.0009f, false},
                                                    {1000.5f, false},
                                                    {std::numeric_limits<float>::quiet_NaN(), false},
                                                    {3e38f, false},
                                                    {std::numeric_limits<float>::max(), false},
                                                    {1e-45f, false},
                                                    {0.0f, false},
                                                    {-5.0f, false},
                                                    {4.0f, true}};
    // Starts from whatever the product holds before the first case.
    float current = get(h);
    for (const auto& [value, accepted] : cases) {
        SCOPED_TRACE(setter + " " + std::to_string(value));
        set(h, value);
        if (accepted) {
            // Reading the error clears its kind, so each case starts with no error pending.
            EXPECT_EQ(takeLastError(), NO_ERROR);
            current = value;
        } else {
            EXPECT_EQ(takeLastError(), precondition(setter, line, condition));
        }
        // Checked on every case, so a rejected value that still got stored shows up at once.
        EXPECT_EQ(get(h), current);
    }
}

} // namespace capi_test
