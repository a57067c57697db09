// Conversions of the records and lists of the C interface.
#include "frame/Conversions.h"

#include "values/ValueHandles.h"

namespace wn::c::detail {

geo::SurfacePoint convert(wn_SurfacePoint const& point)
{
    // The barycentric coordinates are converted, and pointIds[0], [1] and [2] are copied in that
    // order.
    return {convert(point.barycentric), {point.pointIds[0], point.pointIds[1], point.pointIds[2]}};
}

wn_SurfacePoint convert(geo::SurfacePoint const& point)
{
    // The point ids x, y and z go back to indices 0, 1 and 2.
    return {convert(point.bar), {point.pointIds.x, point.pointIds.y, point.pointIds.z}};
}

Pin convert(wn_Pin const& pin)
{
    // Any non-zero flag enables the pin; for example, 2 becomes true.
    return {convert(pin.imgPos), convert(pin.surfacePoint), pin.enabled != 0};
}

wn_Pin convert(Pin const& pin)
{
    // The flag is answered only as 1 or 0.
    return {convert(pin.imgPos()), convert(pin.surfacePoint()), pin.enabled() ? 1 : 0};
}

wn_ProjectedPin convert(ProjectedPin const& pin)
{
    return {convert(pin.imgPos()), convert(pin.surfacePoint()), pin.enabled() ? 1 : 0};
}

wn_Bbox convert(std::pair<glm::vec3, glm::vec3> const& box)
{
    return {convert(box.first), convert(box.second)};
}

// The fields are copied as they are, negatives included, without any check.
Version convert(wn_Version version)
{
    return {version.major, version.minor, version.patch};
}

wn_Version convert(Version const& version)
{
    return {version.major, version.minor, version.patch};
}

std::vector<bool> toBools(wn_vector_wn_bool const& flags)
{
    std::vector<bool> result;
    // Reserving first means the loop makes one allocation; each entry becomes true when it is
    // non-zero.
    result.reserve(flags.items.size());
    for (const wn_bool flag : flags.items)
        result.push_back(flag != 0);
    return result;
}

std::vector<glm::mat4> toMatrices(wn_vector_wn_mat4x4 const& matrices)
{
    std::vector<glm::mat4> result;
    result.reserve(matrices.items.size());
    for (const wn_mat4x4& m : matrices.items)
        result.push_back(convert(m));
    return result;
}

std::vector<std::int32_t> toFrames(wn_vector_wn_frame_t const& frames)
{
    // The frames are copied in order, one entry per frame.
    return {frames.items.begin(), frames.items.end()};
}

wn_string* newString(std::string text)
{
    // The text moves into the new handle, which its receiver owns until it deletes it.
    return newHandle<wn_string>(std::move(text));
}

wn_vector_wn_vec3* newVec3Vector(std::vector<glm::vec3> const& points)
{
    std::vector<wn_vec3> items;
    items.reserve(points.size());
    for (const glm::vec3& p : points)
        items.push_back(convert(p));
    return newHandle<wn_vector_wn_vec3>(std::move(items));
}

wn_vector_wn_bool* newBoolVector(std::vector<bool> const& flags)
{
    // Each bool becomes a wn_bool of 1 or 0.
    return newHandle<wn_vector_wn_bool>(std::vector<wn_bool>(flags.begin(), flags.end()));
}

wn_vector_wn_ProjectedPin* newProjectedPinVector(std::vector<ProjectedPin> const& pins)
{
    std::vector<wn_ProjectedPin> items;
    items.reserve(pins.size());
    for (const ProjectedPin& pin : pins)
        items.push_back(convert(pin));
    // Each pin goes through convert, which drops its 3-D object point.
    return newHandle<wn_vector_wn_ProjectedPin>(std::move(items));
}

wn_vector_wn_frame_t* newFrameVector(std::vector<std::int32_t> frames)
{
    return newHandle<wn_vector_wn_frame_t>(std::move(frames));
}

wn_hash_set_size_t* newHashSet(geo::FaceIdSet const& ids)
{
    // The ids are copied in the set's iteration order; the handle does not share storage with ids.
    return newHandle<wn_hash_set_size_t>(
        wn_hash_set_size_t::Values(ids.underlyingSet().begin(), ids.underlyingSet().end()));
}

geo::FaceIdSet toFaceIdSet(wn_hash_set_size_t const& set)
{
    // The face set is built from a copy of the handle's values, so the handle keeps its own.
    return geo::FaceIdSet(geo::FaceIdSet::Set(set.values.begin(), set.values.end()));
}

} // namespace wn::c::detail
