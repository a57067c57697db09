// Euler angles of rigid transforms and their continuity from frame to frame.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <utility>

namespace wn::math {

// (Euler angles x, y, z in radians, translation) of a rigid transform. The angles are those of the
// rotation's quaternion: w = cx·cy·cz + sx·sy·sz, x = sx·cy·cz - cx·sy·sz, y = cx·sy·cz + sx·cy·sz,
// z = cx·cy·sz - sx·sy·cz over the half angles. Instantiated for float and double.
template <class T>
std::pair<glm::vec<3, T>, glm::vec<3, T>> toEulerAnglesAndTranslation(glm::mat<4, 4, T> const& m);

// The Euler triple equivalent to `current` that lies nearest to `previous`: whole turns removed,
// the alternative solution (x + π, π - y, z + π) taken when strictly nearer, and at gimbal lock the
// x angle carried over from `previous`.
glm::vec3 unbreakRotation(glm::vec3 const& previous, glm::vec3 const& current);

} // namespace wn::math
