// Value records and the conversions of plain C values.
#include "corvane/wn/Values.h"

#include "corvane/wn/Errors.h"
#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace corvane::wn {
namespace {

bool sameDouble(double x, double y)
{
    // Any two NaNs count as equal whatever their bits; every other pair is compared bit for bit,
    // so 0.0 and -0.0 differ.
    return (std::isnan(x) && std::isnan(y)) || std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
}

} // namespace

std::int32_t Pin::hashCode() const
{
    // enabled seeds the chain and imgPos is folded in after it.
    return utils::hashStep(utils::booleanHashCode(enabled), imgPos.hashCode());
}

std::string Pin::toString() const
{
    return utils::RecordText("Pin").field("enabled", enabled).field("imgPos", imgPos).str();
}

std::int32_t ProjectedPin::hashCode() const
{
    // Chained as in Pin::hashCode, with surfacePoint folded in last.
    const std::int32_t h = utils::hashStep(utils::booleanHashCode(enabled), imgPos.hashCode());
    return utils::hashStep(h, surfacePoint.hashCode());
}

std::string ProjectedPin::toString() const
{
    return utils::RecordText("ProjectedPin")
        .field("enabled", enabled)
        .field("imgPos", imgPos)
        .field("surfacePoint", surfacePoint)
        .str();
}

// Equality and hashing below work on raw bytes, which is only sound while the struct is exactly
// its six 4-byte fields with no padding.
static_assert(sizeof(wn_SurfacePoint) == 24, "a surface point is three floats and three 32-bit indices");

bool operator==(const SurfacePoint& x, const SurfacePoint& y)
{
    // Bitwise comparison: a float 0.0 and -0.0 differ, and a NaN equals another NaN only with the
    // same bits.
    return std::memcmp(&x.surfacePoint, &y.surfacePoint, sizeof(wn_SurfacePoint)) == 0;
}

std::int32_t SurfacePoint::hashCode() const
{
    // Each of the 24 bytes is folded in turn, starting from 1 and sign-extended, so equal bytes as
    // compared by operator== give equal hashes.
    unsigned char bytes[sizeof(wn_SurfacePoint)];
    std::memcpy(bytes, &surfacePoint, sizeof bytes);
    std::int32_t h = 1;
    for (const unsigned char byte : bytes) {
        h = utils::hashStep(h, static_cast<signed char>(byte));
    }
    return h;
}

std::string SurfacePoint::toString() const
{
    // Prints the type name as text, not the point's contents.
    return utils::RecordText("SurfacePoint").field("surfacePoint", "wn_SurfacePoint").str();
}

std::int32_t TrackframesRange::hashCode() const
{
    return utils::hashStep(from.hashCode(), to.hashCode());
}

std::string TrackframesRange::toString() const
{
    return utils::RecordText("TrackframesRange").field("from", from).field("to", to).str();
}

bool operator==(const DefaultSizes& x, const DefaultSizes& y)
{
    // Through sameDouble, so NaN sizes compare equal and 0.0 and -0.0 do not.
    return sameDouble(x.width, y.width) && sameDouble(x.height, y.height) && sameDouble(x.depth, y.depth);
}

std::int32_t DefaultSizes::hashCode() const
{
    const std::int32_t h = utils::hashStep(utils::doubleHashCode(width), utils::doubleHashCode(height));
    return utils::hashStep(h, utils::doubleHashCode(depth));
}

std::string DefaultSizes::toString() const
{
    return utils::RecordText("DefaultSizes").field("width", width).field("height", height).field("depth", depth).str();
}

std::int32_t TrackAnimation::hashCode() const
{
    return utils::hashStep(utils::listHashCode(keyframes), utils::listHashCode(modelMats));
}

std::string TrackAnimation::toString() const
{
    return utils::RecordText("TrackAnimation").field("keyframes", keyframes).field("modelMats", modelMats).str();
}

std::int32_t Version::hashCode() const
{
    // major seeds the chain, then minor and patch are folded in.
    return utils::hashStep(utils::hashStep(major, minor), patch);
}

std::string Version::toString() const
{
    return utils::RecordText("Version").field("major", major).field("minor", minor).field("patch", patch).str();
}

wn_vec2 toWnVec2(const math::Vec2F& v)
{
    return {v.x(), v.y()};
}

math::Vec2F toVec2F(const wn_vec2& v)
{
    return {v.x, v.y};
}

wn_vec3 toWnVec3(const math::Vec3F& v)
{
    return {v.x(), v.y(), v.z()};
}

math::Vec3F toVec3F(const wn_vec3& v)
{
    return {v.x, v.y, v.z};
}

wn_mat4x4 toWnMat4(const math::Mat4F& m)
{
    wn_mat4x4 result;
    for (std::size_t c = 0; c < 4; ++c) {
        // m.a is read four consecutive entries per column, so it is column-major: cols[1] gets
        // a[4] to a[7].
        result.cols[c] = {m.a[4 * c], m.a[4 * c + 1], m.a[4 * c + 2], m.a[4 * c + 3]};
    }
    return result;
}

math::Mat4F toMat4F(const wn_mat4x4& m)
{
    const wn_vec4* c = m.cols;
    // Row r gathers component r of each column, so a matrix through toWnMat4 and back is
    // unchanged.
    return math::Mat4F::fromRowMajorArgs(c[0].x, c[1].x, c[2].x, c[3].x, c[0].y, c[1].y, c[2].y, c[3].y, c[0].z, c[1].z,
                                         c[2].z, c[3].z, c[0].w, c[1].w, c[2].w, c[3].w);
}

std::optional<std::uint64_t> toULong(const wn_optional_size_t& value)
{
    // Only the flag 1 counts as present; 0, 2 or any other flag gives nullopt.
    if (value.hasValue != 1) {
        return std::nullopt;
    }
    return value.value;
}

bool toBoolean(std::int32_t value)
{
    // Strict: 0 and 1 map, and any other number such as 2 throws instead of counting as true.
    if (value == 0) {
        return false;
    }
    if (value == 1) {
        return true;
    }
    throw utils::IllegalStateException("Invalid wn_bool value.");
}

wn_Version toWn(const Version& version)
{
    return {version.major, version.minor, version.patch};
}

ProjectedPin toProjectedPin(const wn_ProjectedPin& pin)
{
    return {toBoolean(pin.enabled), toVec2F(pin.imgPos), toVec2F(pin.projectedPos)};
}

std::string takeWnString(wn_string* string)
{
    // A null string throws before anything else, with nothing to delete.
    if (!string) {
        throw utils::NullReferenceException();
    }
    const char* text = nullptr;
    try {
        text = toCorvaneCException(wn_string_c_str(string));
        if (!text) {
            throw utils::IllegalStateException("C-string of wn_string can't be null.");
        }
    } catch (...) {
        // On any failure reading the text the string is freed before rethrowing, so it never
        // leaks.
        wn_string_delete(string);
        throw;
    }
    // Copied before the delete because text points into the string's own storage.
    std::string copy = text;
    wn_string_delete(string);
    // A failure reported by the delete is raised only after the string is freed.
    toCorvaneCException();
    return copy;
}

} // namespace corvane::wn
