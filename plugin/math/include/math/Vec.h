// The plug-in's geometry values: float vectors of 2, 3 and 4 components and double vectors of 2
// and 3. Immutable; equal and hashed by content (bit patterns of the components).
#pragma once

#include "utils/HashCode.h"

#include <array>
#include <bit>
#include <type_traits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace math {

namespace detail {

// Hash of a component array: 1, then 31 * h + the component's hash, in index order.
template <class T, std::size_t N>
std::int32_t componentsHash(const std::array<T, N>& a)
{
    // Worked through for Vec2F{1, 2}: 31 * 1 + 0x3F800000 (the bits of 1.0f) = 1065353247, then 31
    // * 1065353247 + 0x40000000 (the bits of 2.0f) wraps in 32 bits to -260045887. That is the
    // value the tests expect, so the order of the components counts.
    std::int32_t h = 1;
    for (T value : a) {
        // The type test is settled at compile time: float components are hashed from their 32-bit
        // pattern, and every other T, here double, goes through doubleHashCode.
        if constexpr (std::is_same_v<T, float>) {
            h = utils::hashStep(h, utils::floatHashBits(value));
        } else {
            h = utils::hashStep(h, utils::doubleHashCode(value));
        }
    }
    return h;
}

// Equality by bit pattern rather than by float ==, so 0.0 and -0.0 differ and a NaN equals another
// NaN only when their bits match. Equal values have identical bits and so always hash alike under
// componentsHash, as the unordered containers need.
template <class T, std::size_t N>
bool sameComponents(const std::array<T, N>& x, const std::array<T, N>& y)
{
    using Bits = std::conditional_t<std::is_same_v<T, float>, std::uint32_t, std::uint64_t>;
    for (std::size_t i = 0; i < N; ++i) {
        // bit_cast needs equal sizes, so Bits is 32-bit for float and 64-bit otherwise; besides
        // float, only an 8-byte T will compile.
        if (std::bit_cast<Bits>(x[i]) != std::bit_cast<Bits>(y[i])) {
            return false;
        }
    }
    return true;
}

// "Name(a=[c0, c1, ...])" with the floats in their shortest text.
std::string vectorText(const char* name, const float* a, std::size_t n);

} // namespace detail

// Declared ahead so that Vec2F and Vec3F can name their widened types; the widening bodies come
// near the end, once both types are complete.
struct Vec2D;
struct Vec3D;

struct Vec2F {
    // Components in x, y order; equality, hashing and text all read this array directly.
    std::array<float, 2> a{};

    static const Vec2F ZERO;

    constexpr Vec2F() = default;
    constexpr Vec2F(float x, float y) : a{x, y} {}

    constexpr float x() const { return a[0]; }
    constexpr float y() const { return a[1]; }

    constexpr Vec2F plus(const Vec2F& b) const { return {x() + b.x(), y() + b.y()}; }
    constexpr Vec2F minus(const Vec2F& b) const { return {x() - b.x(), y() - b.y()}; }
    // The squares are summed in float before the root is taken: {3, 4} gives sqrt(25) = 5.
    float norm() const { return std::sqrt(x() * x() + y() * y()); }
    // The same sum as p.minus(q).norm(), written out: (1, 1) to (4, 5) gives sqrt(9 + 16) = 5.
    static float dist(const Vec2F& p, const Vec2F& q)
    {
        const float dx = p.x() - q.x();
        const float dy = p.y() - q.y();
        return std::sqrt(dx * dx + dy * dy);
    }
    Vec2D toVec2D() const;

    friend bool operator==(const Vec2F& x, const Vec2F& y) { return detail::sameComponents(x.a, y.a); }
    std::int32_t hashCode() const { return detail::componentsHash(a); }
    std::string toString() const { return detail::vectorText("Vec2F", a.data(), a.size()); }
};

struct Vec3F {
    std::array<float, 3> a{};

    static const Vec3F ZERO;

    constexpr Vec3F() = default;
    constexpr Vec3F(float x, float y, float z) : a{x, y, z} {}

    constexpr float x() const { return a[0]; }
    constexpr float y() const { return a[1]; }
    constexpr float z() const { return a[2]; }

    constexpr Vec3F minus(const Vec3F& b) const { return {x() - b.x(), y() - b.y(), z() - b.z()}; }
    Vec3D toVec3D() const;

    friend bool operator==(const Vec3F& x, const Vec3F& y) { return detail::sameComponents(x.a, y.a); }
    std::int32_t hashCode() const { return detail::componentsHash(a); }
    std::string toString() const { return detail::vectorText("Vec3F", a.data(), a.size()); }
};

// A homogeneous 4-vector; unlike the 2- and 3-vectors it has no ZERO constant.
struct Vec4F {
    std::array<float, 4> a{};

    constexpr Vec4F() = default;
    constexpr Vec4F(float x, float y, float z, float w) : a{x, y, z, w} {}
    // A homogeneous point from a 3-D point and w.
    constexpr Vec4F(const Vec3F& v, float w) : a{v.x(), v.y(), v.z(), w} {}

    constexpr float x() const { return a[0]; }
    constexpr float y() const { return a[1]; }
    constexpr float z() const { return a[2]; }
    constexpr float w() const { return a[3]; }

    constexpr Vec4F plus(const Vec4F& b) const { return {x() + b.x(), y() + b.y(), z() + b.z(), w() + b.w()}; }
    // Scales w as well, so a point's w changes along with x, y and z.
    constexpr Vec4F times(float s) const { return {x() * s, y() * s, z() * s, w() * s}; }
    // No test for zero: dividing by 0 gives infinities or NaN.
    constexpr Vec4F div(float s) const { return {x() / s, y() / s, z() / s, w() / s}; }
    // The first three components; w is dropped, not divided out.
    constexpr Vec3F toVec3F() const { return {x(), y(), z()}; }

    friend bool operator==(const Vec4F& x, const Vec4F& y) { return detail::sameComponents(x.a, y.a); }
    std::int32_t hashCode() const { return detail::componentsHash(a); }
    std::string toString() const { return detail::vectorText("Vec4F", a.data(), a.size()); }
};

// The double vectors have equality and hashing but no text form and no arithmetic.
struct Vec2D {
    std::array<double, 2> a{};

    constexpr Vec2D() = default;
    constexpr Vec2D(double x, double y) : a{x, y} {}

    constexpr double x() const { return a[0]; }
    constexpr double y() const { return a[1]; }
    // Unchecked: i must be 0 or 1, since std::array's operator[] does no bounds test.
    constexpr double operator[](std::size_t i) const { return a[i]; }

    friend bool operator==(const Vec2D& x, const Vec2D& y) { return detail::sameComponents(x.a, y.a); }
    std::int32_t hashCode() const { return detail::componentsHash(a); }
};

struct Vec3D {
    std::array<double, 3> a{};

    constexpr Vec3D() = default;
    constexpr Vec3D(double x, double y, double z) : a{x, y, z} {}

    constexpr double x() const { return a[0]; }
    constexpr double y() const { return a[1]; }
    constexpr double z() const { return a[2]; }
    constexpr double operator[](std::size_t i) const { return a[i]; }

    // Each component narrowed to the nearest float.
    constexpr Vec3F toVec3F() const
    {
        return {static_cast<float>(x()), static_cast<float>(y()), static_cast<float>(z())};
    }

    friend bool operator==(const Vec3D& x, const Vec3D& y) { return detail::sameComponents(x.a, y.a); }
    std::int32_t hashCode() const { return detail::componentsHash(a); }
};

// These definitions sit outside the structs because a type is incomplete inside its own body, so
// its own-typed constant can only get a value here.
inline constexpr Vec2F Vec2F::ZERO{0.0f, 0.0f};
inline constexpr Vec3F Vec3F::ZERO{0.0f, 0.0f, 0.0f};

inline Vec2D Vec2F::toVec2D() const
{
    return {x(), y()};
}
// Every float is exactly a double, so widening loses nothing, and toVec3F on the result gives back
// the same bits.
inline Vec3D Vec3F::toVec3D() const
{
    return {x(), y(), z()};
}

} // namespace math

// These specialisations let each vector type serve as a key of std::unordered_set and
// std::unordered_map.
template <>
struct std::hash<math::Vec2F> : utils::HashCodeHasher {};
template <>
struct std::hash<math::Vec3F> : utils::HashCodeHasher {};
template <>
struct std::hash<math::Vec4F> : utils::HashCodeHasher {};
template <>
struct std::hash<math::Vec2D> : utils::HashCodeHasher {};
template <>
struct std::hash<math::Vec3D> : utils::HashCodeHasher {};
