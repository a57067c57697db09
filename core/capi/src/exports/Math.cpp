// Matrix and pose maths on the C values, in single precision and in the order of operations written
// here (column sums left to right), so that hosts get the library's own numbers.
#include "frame/Conversions.h"
#include "frame/Frame.h"
#include "frame/Handles.h"

#include "wn/math/EulerAngles.h"
#include "wn/math/Polygon.h"
#include "wn/math/Projection.h"

#include <glm/matrix.hpp>

#include <cmath>

using namespace wn::c::detail;

namespace {

// Multiplies a column-major matrix by a vector. Each result component sums one row over the four
// columns in column order 0 to 3. With an identity matrix whose last column is (2, 3, 4, 1), the
// point (1, 1, 1, 1) becomes (3, 4, 5, 1).
wn_vec4 mulByVector(wn_mat4x4 const& m, wn_vec4 v)
{
    const wn_vec4* c = m.cols;
    return {c[0].x * v.x + c[1].x * v.y + c[2].x * v.z + c[3].x * v.w,
            c[0].y * v.x + c[1].y * v.y + c[2].y * v.z + c[3].y * v.w,
            c[0].z * v.x + c[1].z * v.y + c[2].z * v.z + c[3].z * v.w,
            c[0].w * v.x + c[1].w * v.y + c[2].w * v.z + c[3].w * v.w};
}

float dot(wn_vec3 a, wn_vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Right-handed: cross((1,0,0), (0,1,0)) gives (0,0,1).
wn_vec3 cross(wn_vec3 a, wn_vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Divides each component by the Euclidean length, so (3, 0, 4), of length 5, becomes (0.6, 0,
// 0.8).
wn_vec3 normalize(wn_vec3 v)
{
    const float length = std::sqrt(dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

} // namespace

extern "C" {

WN_API wn_mat4x4 wn_mat4x4_add(wn_mat4x4 a, wn_mat4x4 b) noexcept
{
    wn_mat4x4 sum;
    for (int c = 0; c < 4; ++c)
        sum.cols[c] = {a.cols[c].x + b.cols[c].x, a.cols[c].y + b.cols[c].y, a.cols[c].z + b.cols[c].z,
                       a.cols[c].w + b.cols[c].w};
    return sum;
}

WN_API wn_vec4 wn_mat4x4_mul_by_vector(wn_mat4x4 m, wn_vec4 v) noexcept
{
    return mulByVector(m, v);
}

// m arrives by value, so scaling it in place and returning it leaves the caller's matrix
// unchanged.
WN_API wn_mat4x4 wn_mat4x4_mul_by_scalar(wn_mat4x4 m, float s) noexcept
{
    for (wn_vec4& column : m.cols)
        column = {column.x * s, column.y * s, column.z * s, column.w * s};
    return m;
}

// Column c of the product is a applied to column c of b, so the product is a times b: a vector it
// transforms goes through b first, then a.
WN_API wn_mat4x4 wn_mat4x4_mul(wn_mat4x4 a, wn_mat4x4 b) noexcept
{
    return guarded<wn_mat4x4>([&] {
        wn_mat4x4 product;
        for (int c = 0; c < 4; ++c)
            product.cols[c] = mulByVector(a, b.cols[c]);
        return product;
    });
}

// Converts to glm::mat4 and uses glm::inverse, unlike the hand-written products above.
WN_API wn_mat4x4 wn_mat4x4_inverse(wn_mat4x4 m) noexcept
{
    return guarded<wn_mat4x4>([&] { return convert(glm::inverse(convert(m))); });
}

// Appends w = 1 and divides by the resulting w. A matrix whose bottom row is (0, 0, 0, 1) keeps w
// at 1, so the point is only rotated and translated.
WN_API wn_vec3 wn_math_transform(wn_mat4x4 m, wn_vec3 p) noexcept
{
    const wn_vec4 q = mulByVector(m, {p.x, p.y, p.z, 1.0f});
    return {q.x / q.w, q.y / q.w, q.z / q.w};
}

// Same homogeneous divide as wn_math_transform, but keeps only x and y of the result.
WN_API wn_vec2 wn_math_project(wn_mat4x4 m, wn_vec3 p) noexcept
{
    const wn_vec4 q = mulByVector(m, {p.x, p.y, p.z, 1.0f});
    return {q.x / q.w, q.y / q.w};
}

WN_API wn_bool wn_math_isBackFace(wn_vec2 a, wn_vec2 b, wn_vec2 c) noexcept
{
    return guarded<wn_bool>([&] { return wn::math::isBackFace(convert(a), convert(b), convert(c)) ? 1 : 0; });
}

WN_API wn_mat4x4 wn_math_projMat(float f, float width, float height, float aspect, float near, float far) noexcept
{
    return guarded<wn_mat4x4>([&] { return convert(wn::math::projMat(f, width, height, aspect, near, far)); });
}

// f points from eye to target, s is f crossed with up, and u is rebuilt from s and f so that all
// three are perpendicular. The rotation rows are s, u and -f, and the last column is that rotation
// applied to -eye. For eye (0,0,5), target at the origin and up (0,1,0): f = (0,0,-1), s =
// (1,0,0), u = (0,1,0), and the last column is (0,0,-5,1). The eye therefore maps to the origin
// and the target to (0,0,-5).
WN_API wn_mat4x4 wn_math_lookAt(wn_vec3 eye, wn_vec3 target, wn_vec3 up) noexcept
{
    const wn_vec3 f = normalize({target.x - eye.x, target.y - eye.y, target.z - eye.z});
    const wn_vec3 s = normalize(cross(f, up));
    const wn_vec3 u = cross(s, f);
    return {{{s.x, u.x, -f.x, 0.0f},
             {s.y, u.y, -f.y, 0.0f},
             {s.z, u.z, -f.z, 0.0f},
             {-dot(s, eye), -dot(u, eye), dot(f, eye), 1.0f}}};
}

// Both outputs are checked before either is written. The atan2 terms give the negated angles of
// the matrix that wn_math_fromEulerZYXAndTranslation builds, hence the minus signs. Column 2 is
// (sin y, -sin x cos y, cos x cos y), so t1 = -x and, when cos y > 0, t2 = -y. t3 reduces to
// atan2(-sin z, cos z) = -z. Translation is read straight from column 3.
WN_API void wn_math_toEulerZYXAndTranslation(wn_mat4x4 m, wn_vec3* rotation, wn_vec3* translation) noexcept
{
    guarded<void>([&] {
        nonNull(rotation, "rotation");
        nonNull(translation, "translation");
        const glm::mat4 M = convert(m); // M[column][row]
        const float t1 = std::atan2(M[2][1], M[2][2]);
        const float t2 = std::atan2(-M[2][0], std::sqrt(M[0][0] * M[0][0] + M[1][0] * M[1][0]));
        const float s1 = std::sin(t1);
        const float c1 = std::cos(t1);
        const float t3 = std::atan2(s1 * M[0][2] - c1 * M[0][1], c1 * M[1][1] - s1 * M[1][2]);
        *rotation = {-t1, -t2, -t3};
        *translation = {m.cols[3].x, m.cols[3].y, m.cols[3].z};
    });
}

// Builds the rotation columns for the angles x, y and z and puts the translation in column 3. A
// zero rotation gives the identity with the translation in the last column.
// wn_math_toEulerZYXAndTranslation reads the same angles back while cos y > 0.
WN_API wn_mat4x4 wn_math_fromEulerZYXAndTranslation(wn_vec3 rotation, wn_vec3 translation) noexcept
{
    const float sx = std::sin(rotation.x), cx = std::cos(rotation.x);
    const float sy = std::sin(rotation.y), cy = std::cos(rotation.y);
    const float sz = std::sin(rotation.z), cz = std::cos(rotation.z);
    return {{{cy * cz, cx * sz + sx * sy * cz, sx * sz - cx * sy * cz, 0.0f},
             {-cy * sz, cx * cz - sx * sy * sz, sx * cz + cx * sy * sz, 0.0f},
             {sy, -sx * cy, cx * cy, 0.0f},
             {translation.x, translation.y, translation.z, 1.0f}}};
}

WN_API wn_vec3 wn_math_unbreakRotation(wn_vec3 reference, wn_vec3 rotation) noexcept
{
    return guarded<wn_vec3>([&] { return convert(wn::math::unbreakRotation(convert(reference), convert(rotation))); });
}

} // extern "C"
