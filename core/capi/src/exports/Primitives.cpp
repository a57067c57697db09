// The built-in primitives and the head primitive.
#include "frame/Conversions.h"
#include "frame/Frame.h"
#include "geo/GeoHandles.h"
#include "values/ValueHandles.h"

#include "wn/FaceGeoPrimitive.h"
#include "wn/geo/Primitives.h"

using namespace wn::c::detail;

extern "C" {

// The segment counts and sizes go to the core unchanged, and the resulting geometry is wrapped in
// a new wn_Geo handle.
WN_API wn_Geo* wn_geo_createPlaneGeo(size_t xSegments, size_t ySegments, float width, float height) noexcept
{
    return guarded<wn_Geo*>(
        [&] { return newHandle<wn_Geo>(wn::geo::createPlaneGeo(xSegments, ySegments, width, height)); });
}

// Same pattern as the plane: radial and vertical segment counts, radius and height go to the core,
// and the result is wrapped in a new handle.
WN_API wn_Geo* wn_geo_createCylinderGeo(size_t rSegments, size_t vSegments, float radius, float height) noexcept
{
    return guarded<wn_Geo*>(
        [&] { return newHandle<wn_Geo>(wn::geo::createCylinderGeo(rSegments, vSegments, radius, height)); });
}

// The sphere takes no height; the core builds it from the two segment counts and the radius alone.
WN_API wn_Geo* wn_geo_createSphereGeo(size_t rSegments, size_t vSegments, float radius) noexcept
{
    return guarded<wn_Geo*>([&] { return newHandle<wn_Geo>(wn::geo::createSphereGeo(rSegments, vSegments, radius)); });
}

// Three segment counts, one per axis, pair with width, height and depth in that order.
WN_API wn_Geo* wn_geo_createCubeGeo(size_t xSegments, size_t ySegments, size_t zSegments, float width, float height,
                                    float depth) noexcept
{
    return guarded<wn_Geo*>([&] {
        return newHandle<wn_Geo>(wn::geo::createCubeGeo(xSegments, ySegments, zSegments, width, height, depth));
    });
}

// Each of the three size getters calls getFaceGeoPrimitiveDefaultSizes again and keeps one
// component: x for W, y for H and z for D.
WN_API float wn_getFaceGeoPrimitiveDefaultSizeW(void) noexcept
{
    return guarded<float>([] { return wn::getFaceGeoPrimitiveDefaultSizes().x; });
}

WN_API float wn_getFaceGeoPrimitiveDefaultSizeH(void) noexcept
{
    return guarded<float>([] { return wn::getFaceGeoPrimitiveDefaultSizes().y; });
}

WN_API float wn_getFaceGeoPrimitiveDefaultSizeD(void) noexcept
{
    return guarded<float>([] { return wn::getFaceGeoPrimitiveDefaultSizes().z; });
}

// Pairs with wn_faceGeoPrimitiveMaskName. Indices from 0 up to this count less one name the masks.
WN_API size_t wn_faceGeoPrimitiveMasksCount(void) noexcept
{
    return guarded<size_t>([] { return wn::faceGeoPrimitiveMasksCount(); });
}

WN_API wn_string* wn_faceGeoPrimitiveMaskName(size_t index) noexcept
{
    // The index is passed to the core without a range check here, and the name is copied into a
    // new wn_string.
    return guarded<wn_string*>([&] { return newString(wn::faceGeoPrimitiveMaskName(index)); });
}

WN_API wn_Geo* wn_generateFaceGeoPrimitive(const wn_vector_wn_bool* flags, float xFactor, float yFactor,
                                           float zFactor) noexcept
{
    return guarded<wn_Geo*>([&] {
        // The flags vector is read through its handle and converted to plain bools before the core
        // builds the head geometry with the three factors.
        return newHandle<wn_Geo>(wn::generateFaceGeoPrimitive(toBools(handle(flags)), xFactor, yFactor, zFactor));
    });
}

} // extern "C"
