// Pose maths through the core's functions.
#include "corvane/wn/PoseMath.h"

#include "corvane/wn.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/Values.h"
#include "math/Axes.h"
#include "utils/RecordText.h"

namespace math {

using corvane::wn::toMat4F;
using corvane::wn::toVec3F;
using corvane::wn::toWnMat4;
using corvane::wn::toWnVec3;

std::int32_t RotationAndTranslation::hashCode() const
{
    // Combines the two vectors' own hashes, rotation first and translation second.
    return utils::hashStep(rot.hashCode(), tr.hashCode());
}

std::string RotationAndTranslation::toString() const
{
    return utils::RecordText("RotationAndTranslation").field("rot", rot).field("tr", tr).str();
}

std::int32_t BBox::hashCode() const
{
    return utils::hashStep(min.hashCode(), max.hashCode());
}

std::string BBox::toString() const
{
    return utils::RecordText("BBox").field("min", min).field("max", max).str();
}

RotationAndTranslation toEulerAndTranslation(const Mat4F& m)
{
    // Both out vectors start zeroed; the core writes the rotation and translation through the two
    // pointers.
    wn_vec3 rotation{};
    wn_vec3 translation{};
    wn_math_toEulerZYXAndTranslation(toWnMat4(m), &rotation, &translation);
    // The rotation vector becomes rot and the translation becomes tr, in the field order of
    // RotationAndTranslation.
    return {toVec3F(rotation), toVec3F(translation)};
}

Mat4F fromRotationAndTranslation(const Vec3F& rot, const Vec3F& tr)
{
    return toMat4F(wn_math_fromEulerZYXAndTranslation(toWnVec3(rot), toWnVec3(tr)));
}

Vec3F unbreakRotations(const Vec3F& previous, const Vec3F& current)
{
    return toVec3F(wn_math_unbreakRotation(toWnVec3(previous), toWnVec3(current)));
}

BBox calculateBBox(const corvane::wn::Geo& geo)
{
    // The returned box goes through the pending-error check first, so a core failure raises here
    // rather than yielding an unchecked box.
    const wn_Bbox box = corvane::wn::toCorvaneCException(wn_utils_calculateBbox(geo.toImplPointer()));
    return {toVec3F(box.min), toVec3F(box.max)};
}

Mat4F projectMat(float relativeFocalLength, float width, float height, float verticalScale, float near, float far)
{
    // The six values are forwarded to the core unchanged and in the same order.
    return toMat4F(wn_math_projMat(relativeFocalLength, width, height, verticalScale, near, far));
}

Mat4F inverse(const Mat4F& m)
{
    return toMat4F(wn_mat4x4_inverse(toWnMat4(m)));
}

Mat4F times(const Mat4F& m, const Mat4F& other)
{
    // m is the left operand and other the right, so swapping the arguments gives a different
    // product for most matrices.
    return toMat4F(wn_mat4x4_mul(toWnMat4(m), toWnMat4(other)));
}

RotationAndTranslation toAESpace(const RotationAndTranslation& pose)
{
    // Rotation and position are converted separately, each by its own utils conversion; nothing
    // else of the pose is carried.
    return {utils::toAERotations(pose.rot), utils::toAEPosition(pose.tr)};
}

} // namespace math
