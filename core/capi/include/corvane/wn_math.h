/* Matrix and pose maths with the library's conventions: column-major matrices, points as column
   vectors (a x b applies b first), angles in radians, Euler angles (x, y, z) meaning
   R = Rx(x) x Ry(y) x Rz(z), right-handed cameras looking along their negative Z axis with Y up.
   No input is tested: singular matrices, zero vectors or w = 0 give infinite or NaN values. */
#ifndef CORVANE_WN_MATH_H
#define CORVANE_WN_MATH_H

#include "corvane/wn_values.h"

WN_EXTERN_C_BEGIN

WN_API wn_mat4x4 wn_mat4x4_add(wn_mat4x4 a, wn_mat4x4 b) WN_NOEXCEPT;
WN_API wn_vec4 wn_mat4x4_mul_by_vector(wn_mat4x4 m, wn_vec4 v) WN_NOEXCEPT;
WN_API wn_mat4x4 wn_mat4x4_mul_by_scalar(wn_mat4x4 m, float s) WN_NOEXCEPT;
WN_API wn_mat4x4 wn_mat4x4_mul(wn_mat4x4 a, wn_mat4x4 b) WN_NOEXCEPT;
/* Adjugate over determinant in single precision; a singular matrix gives non-finite elements. */
WN_API wn_mat4x4 wn_mat4x4_inverse(wn_mat4x4 m) WN_NOEXCEPT;

/* m x (p, 1) after the division by w. */
WN_API wn_vec3 wn_math_transform(wn_mat4x4 m, wn_vec3 p) WN_NOEXCEPT;
/* x and y of m x (p, 1) after the division by w: pixels for projection x view x model. */
WN_API wn_vec2 wn_math_project(wn_mat4x4 m, wn_vec3 p) WN_NOEXCEPT;
/* 1 when the image triangle is clockwise or degenerate with y up (faces away), else 0. */
WN_API wn_bool wn_math_isBackFace(wn_vec2 a, wn_vec2 b, wn_vec2 c) WN_NOEXCEPT;
/* The projection to pixels of a W x H image: f is the focal length divided by W, aspect the ratio of
   the vertical to the horizontal focal length. Column 0, row 0 is the focal length in pixels. */
WN_API wn_mat4x4 wn_math_projMat(float f, float width, float height, float aspect, float near, float far) WN_NOEXCEPT;
WN_API wn_mat4x4 wn_math_lookAt(wn_vec3 eye, wn_vec3 target, wn_vec3 up) WN_NOEXCEPT;
/* The Euler angles (y in [-pi/2, pi/2]) and translation of a pose; both outputs must not be null. */
WN_API void wn_math_toEulerZYXAndTranslation(wn_mat4x4 m, wn_vec3* rotation, wn_vec3* translation) WN_NOEXCEPT;
/* T(translation) x Rx(x) x Ry(y) x Rz(z). */
WN_API wn_mat4x4 wn_math_fromEulerZYXAndTranslation(wn_vec3 rotation, wn_vec3 translation) WN_NOEXCEPT;
/* `rotation` re-expressed as the equivalent Euler triple nearest to `reference`: no jumps of whole
   turns, no flips between the two solutions. */
WN_API wn_vec3 wn_math_unbreakRotation(wn_vec3 reference, wn_vec3 rotation) WN_NOEXCEPT;

WN_EXTERN_C_END

#endif
