// Equality, hash codes, text forms and cache keys of the primitive descriptions.
#include "solidwatch/components/geo/PrimitiveDescription.h"

#include "utils/FloatText.h"
#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <algorithm>
#include <initializer_list>

namespace solidwatch::components::geo {
namespace {

using utils::floatBits;
using utils::floatHashBits;
using utils::hashStep;

// A list of flags hashes like a list of boxed booleans folded from 1, true as 1 and false as 0.
std::int32_t maskListHash(const std::vector<bool>& masks)
{
    // Folding starts at 1, so an empty flag list hashes to 1.
    std::int32_t h = 1;
    for (const bool mask : masks) {
        h = hashStep(h, mask ? 1 : 0);
    }
    return h;
}

// Compares element by element through floatBits, so two sizes match only when their floatBits
// agree; std::equal over both ranges also answers false when the lengths differ.
bool sameBits(std::initializer_list<float> a, std::initializer_list<float> b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](float x, float y) { return floatBits(x) == floatBits(y); });
}

// The hash of the topology text, then "-" and each size's float text.
PrimitiveKey keyFrom(std::string topologyText, std::initializer_list<float> sizes, const std::string& suffix = {})
{
    const utils::Hash topologyHash = utils::Hash::of(topologyText);
    // The geometry text starts with the topology hash's text, so it changes with the topology as
    // well as with the sizes; a 2 by 3 plane of width 1.5 and height 2 gives the hash text of
    // "plane-2-3", then "-", the text of 1.5, "-" and the text of 2.
    std::string geometryText = topologyHash.toString();
    for (const float size : sizes) {
        geometryText += "-" + utils::floatToText(size);
    }
    // The suffix is appended with no separator, so a caller adds its own "-", as keyOf for Head
    // does.
    geometryText += suffix;
    const utils::Hash geometryHash = utils::Hash::of(geometryText);
    return PrimitiveKey{std::move(topologyText), topologyHash, std::move(geometryText), geometryHash};
}

// Writes the kind and then "-" with each count in decimal: joined("cube", {2, 3, 4}) is
// "cube-2-3-4", and std::to_string keeps a sign, so -1 gives "cube--1".
std::string joined(std::string_view kind, std::initializer_list<std::int32_t> counts)
{
    std::string text(kind);
    for (const std::int32_t count : counts) {
        text += "-" + std::to_string(count);
    }
    return text;
}

} // namespace

using Plane = PrimitiveDescription::Plane;
using Cube = PrimitiveDescription::Cube;
using Sphere = PrimitiveDescription::Sphere;
using Cylinder = PrimitiveDescription::Cylinder;
using Head = PrimitiveDescription::Head;

// Sizes are compared by bit pattern and counts exactly; these are the same four fields that
// hashCode folds.
bool operator==(const Plane& a, const Plane& b)
{
    return sameBits({a.width, a.height}, {b.width, b.height}) && a.xSegments == b.xSegments &&
        a.ySegments == b.ySegments;
}

std::int32_t Plane::hashCode() const
{
    // Starts from the width's float hash rather than from a seed, then folds the height and the
    // two counts in that order.
    std::int32_t h = floatHashBits(width);
    h = hashStep(h, floatHashBits(height));
    h = hashStep(h, xSegments);
    return hashStep(h, ySegments);
}

std::string Plane::toString() const
{
    // The fields are listed in the order written here; keyOf does not use this text.
    return utils::RecordText("Plane")
        .field("width", width)
        .field("height", height)
        .field("xSegments", xSegments)
        .field("ySegments", ySegments)
        .str();
}

bool operator==(const Cube& a, const Cube& b)
{
    return sameBits({a.width, a.height, a.depth}, {b.width, b.height, b.depth}) && a.xSegments == b.xSegments &&
        a.ySegments == b.ySegments && a.zSegments == b.zSegments;
}

std::int32_t Cube::hashCode() const
{
    std::int32_t h = floatHashBits(width);
    h = hashStep(h, floatHashBits(height));
    h = hashStep(h, floatHashBits(depth));
    h = hashStep(h, xSegments);
    h = hashStep(h, ySegments);
    return hashStep(h, zSegments);
}

std::string Cube::toString() const
{
    return utils::RecordText("Cube")
        .field("width", width)
        .field("height", height)
        .field("depth", depth)
        .field("xSegments", xSegments)
        .field("ySegments", ySegments)
        .field("zSegments", zSegments)
        .str();
}

bool operator==(const Sphere& a, const Sphere& b)
{
    // A sphere is equal by radius bits and both counts.
    return floatBits(a.radius) == floatBits(b.radius) && a.rSegments == b.rSegments && a.vSegments == b.vSegments;
}

std::int32_t Sphere::hashCode() const
{
    std::int32_t h = floatHashBits(radius);
    h = hashStep(h, rSegments);
    return hashStep(h, vSegments);
}

std::string Sphere::toString() const
{
    return utils::RecordText("Sphere")
        .field("radius", radius)
        .field("rSegments", rSegments)
        .field("vSegments", vSegments)
        .str();
}

bool operator==(const Cylinder& a, const Cylinder& b)
{
    return sameBits({a.radius, a.height}, {b.radius, b.height}) && a.rSegments == b.rSegments &&
        a.vSegments == b.vSegments;
}

std::int32_t Cylinder::hashCode() const
{
    std::int32_t h = floatHashBits(radius);
    h = hashStep(h, floatHashBits(height));
    h = hashStep(h, rSegments);
    return hashStep(h, vSegments);
}

std::string Cylinder::toString() const
{
    return utils::RecordText("Cylinder")
        .field("radius", radius)
        .field("height", height)
        .field("rSegments", rSegments)
        .field("vSegments", vSegments)
        .str();
}

bool operator==(const Head& a, const Head& b)
{
    // The mask flags are compared with vector equality, so flag lists of different lengths differ.
    return sameBits({a.sizeWidth, a.sizeHeight, a.sizeDepth}, {b.sizeWidth, b.sizeHeight, b.sizeDepth}) &&
        a.maskSettings == b.maskSettings;
}

std::int32_t Head::hashCode() const
{
    std::int32_t h = floatHashBits(sizeWidth);
    h = hashStep(h, floatHashBits(sizeHeight));
    h = hashStep(h, floatHashBits(sizeDepth));
    // The flag list is first folded into one value by maskListHash, then stepped in like a single
    // field.
    return hashStep(h, maskListHash(maskSettings));
}

std::string Head::toString() const
{
    return utils::RecordText("Head")
        .field("sizeWidth", sizeWidth)
        .field("sizeHeight", sizeHeight)
        .field("sizeDepth", sizeDepth)
        .field("maskSettings", maskSettings)
        .str();
}

PrimitiveKey keyOf(const Plane& plane)
{
    // The topology text is "plane-xSegments-ySegments", and the sizes follow as width, then
    // height.
    return keyFrom(joined("plane", {plane.xSegments, plane.ySegments}), {plane.width, plane.height});
}

PrimitiveKey keyOf(const Cube& cube)
{
    return keyFrom(joined("cube", {cube.xSegments, cube.ySegments, cube.zSegments}),
                   {cube.width, cube.height, cube.depth});
}

PrimitiveKey keyOf(const Sphere& sphere)
{
    // The topology text lists vSegments before rSegments: vSegments 8 and rSegments 16 give
    // "sphere-8-16", so reordering them changes every sphere's key.
    return keyFrom(joined("sphere", {sphere.vSegments, sphere.rSegments}), {sphere.radius});
}

PrimitiveKey keyOf(const Cylinder& cylinder)
{
    return keyFrom(joined("cylinder", {cylinder.rSegments, cylinder.vSegments}), {cylinder.radius, cylinder.height});
}

PrimitiveKey keyOf(const Head& head)
{
    // Every head has the fixed topology text "head" and so one shared topology hash; the mask
    // flags enter only the geometry text, as "-" and their text after the three sizes.
    return keyFrom("head", {head.sizeWidth, head.sizeHeight, head.sizeDepth}, "-" + utils::toText(head.maskSettings));
}

PrimitiveKey keyOf(const PrimitiveDescription::Any& description)
{
    // Dispatches to the keyOf overload of the active record, so every alternative needs an
    // overload for this to compile.
    return std::visit([](const auto& record) { return keyOf(record); }, description);
}

} // namespace solidwatch::components::geo
