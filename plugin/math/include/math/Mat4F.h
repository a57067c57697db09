// A 4x4 float matrix stored column by column: element (row r, column c) at index 4c + r, the order
// of the core's C interface, so a matrix crosses it by copying its 16 floats.
#pragma once

#include "math/Vec.h"
#include "utils/Exceptions.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace math {

struct Mat4F {
    std::array<float, 16> a{};

    static const Mat4F IDENTITY;

    constexpr Mat4F() = default;
    constexpr explicit Mat4F(const std::array<float, 16>& columnMajor) : a(columnMajor) {}

    // Arguments row by row: argument 4r + c goes to index 4c + r.
    static constexpr Mat4F fromRowMajorArgs(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                                            float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                                            float m32, float m33)
    {
        return Mat4F({m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33});
    }

    // Arguments column by column: argument i goes to index i.
    static constexpr Mat4F fromColumnMajorArgs(float a0, float a1, float a2, float a3, float a4, float a5, float a6,
                                               float a7, float a8, float a9, float a10, float a11, float a12, float a13,
                                               float a14, float a15)
    {
        return Mat4F({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15});
    }

    // Column i (0 to 3); any other index fails with an index error.
    Vec4F col(int i) const
    {
        if (i < 0 || i > 3) {
            throw utils::IndexOutOfBoundsException("Column index " + std::to_string(i) + " is outside 0..3.");
        }
        const auto k = static_cast<std::size_t>(4 * i);
        return {a[k], a[k + 1], a[k + 2], a[k + 3]};
    }

    // col(0) * v.x + col(1) * v.y + col(2) * v.z + col(3) * v.w, each product and sum rounded to
    // float in this order.
    constexpr Vec4F times(const Vec4F& v) const
    {
        Vec4F result;
        for (std::size_t i = 0; i < 4; ++i) {
            float sum = a[i] * v.x();
            sum = sum + a[4 + i] * v.y();
            sum = sum + a[8 + i] * v.z();
            sum = sum + a[12 + i] * v.w();
            result.a[i] = sum;
        }
        return result;
    }

    friend bool operator==(const Mat4F& x, const Mat4F& y) { return detail::sameComponents(x.a, y.a); }
    std::int32_t hashCode() const { return detail::componentsHash(a); }
    // The 16 elements in storage order.
    std::string toString() const { return detail::vectorText("Mat4F", a.data(), a.size()); }
};

inline constexpr Mat4F Mat4F::IDENTITY{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

} // namespace math

template <>
struct std::hash<math::Mat4F> : utils::HashCodeHasher {};
