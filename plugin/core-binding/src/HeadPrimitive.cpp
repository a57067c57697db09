// Mask names, default sizes and generation of the head primitive.
#include "corvane/wn/HeadPrimitive.h"

#include "CheckedHandle.h"
#include "corvane/wn/CVectors.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/GeoCreation.h"

namespace corvane::wn {

// Reads the mask count, then each name by index. If the check after a name raises, that name is
// released. Otherwise takeWnString copies the text and deletes the string.
std::vector<std::string> faceGeoPrimitiveMaskNames()
{
    const auto count = static_cast<std::int32_t>(toCorvaneCException(wn_faceGeoPrimitiveMasksCount()));
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < count; ++i) {
        wn_string* name =
            detail::checkedHandle(wn_faceGeoPrimitiveMaskName(static_cast<std::size_t>(i)), wn_string_delete);
        names.push_back(takeWnString(name));
    }
    return names;
}

DefaultSizes defaultHeadPrimitiveSizes()
{
    // The sizes are read in the order height, width, depth, and each one is checked before the
    // next is read.
    const float height = toCorvaneCException(wn_getFaceGeoPrimitiveDefaultSizeH());
    const float width = toCorvaneCException(wn_getFaceGeoPrimitiveDefaultSizeW());
    const float depth = toCorvaneCException(wn_getFaceGeoPrimitiveDefaultSizeD());
    return proportionsOf(width, height, depth);
}

Geo generateFaceGeoPrimitive(const std::vector<bool>& masks, float width, float height, float depth,
                             utils::Hash topologyHash, utils::Hash geometryHash, const utils::Lifetime& lifetime)
{
    // The defaults are read before the scratch lifetime opens. A failure here therefore leaves no
    // flag vector to free.
    const DefaultSizes defaults = defaultHeadPrimitiveSizes();
    return utils::withTemporaryLifetime([&](const utils::Lifetime& scratch) {
        const wn_vector_wn_bool* flags = toVectorWnBoolPointer(masks, scratch);
        const std::array<float, 3> factors = headScaleFactors(width, height, depth, defaults);
        // Built now, while the flags exist.
        return geoOfUncheckedCreate(
            [&] { return wn_generateFaceGeoPrimitive(flags, factors[0], factors[1], factors[2]); }, topologyHash,
            geometryHash, lifetime);
    });
}

DefaultSizes proportionsOf(float width, float height, float depth)
{
    // Sizes are scaled so the height becomes 1. For example, width 20, height 25 and depth 22 give
    // 0.8, 1.0 and 0.88.
    const double k = 1.0 / static_cast<double>(height);
    return {static_cast<double>(width) * k, 1.0, static_cast<double>(depth) * k};
}

std::array<float, 3> headScaleFactors(float width, float height, float depth, const DefaultSizes& defaults)
{
    // Each axis is the requested size divided by its default, with the defaults narrowed to float.
    // A width of 1.6 against a default of 0.8 gives a factor of 2.0.
    return {width / static_cast<float>(defaults.width), height / static_cast<float>(defaults.height),
            depth / static_cast<float>(defaults.depth)};
}

} // namespace corvane::wn
