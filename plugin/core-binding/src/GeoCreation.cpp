// Primitives and model files.
#include "corvane/wn/GeoCreation.h"

#include "CheckedHandle.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/Safe.h"

#include <string>

namespace corvane::wn {
namespace {

std::size_t widenedCount(std::int32_t count)
{
    // The count goes through a 64-bit value before becoming a size. A negative count such as -1
    // converts modulo 2^n to the largest size_t.
    return static_cast<std::size_t>(static_cast<std::int64_t>(count));
}

[[noreturn]] void missingGeo()
{
    throw utils::IllegalStateException("Loaded geo can't be null");
}

} // namespace

// The core's error is not checked after a successful create. On a null geometry, a pending core
// message is only logged as a warning, and the failure raised is the illegal-state "Loaded geo
// can't be null". A geometry that does come back is owned by `lifetime`.
Geo geoOfUncheckedCreate(const std::function<wn_Geo*()>& create, utils::Hash topologyHash, utils::Hash geometryHash,
                         const utils::Lifetime& lifetime)
{
    return Geo(
        [&create] {
            wn_Geo* geo = create();
            if (!geo) {
                if (wn_getLastError() != wn_ErrorType_None) {
                    const char* text = wn_getLastErrorMessage();
                    bindingLogger().warn(std::string("The core created no geometry: ") + (text ? text : ""));
                }
                missingGeo();
            }
            return geo;
        },
        topologyHash, geometryHash, lifetime);
}

Geo createPlane(std::int32_t xSegments, std::int32_t ySegments, float width, float height, utils::Hash topologyHash,
                utils::Hash geometryHash, const utils::Lifetime& lifetime)
{
    // The segment counts are widened to sizes. The caller's hashes are passed through unchanged.
    return geoOfUncheckedCreate(
        [&] { return wn_geo_createPlaneGeo(widenedCount(xSegments), widenedCount(ySegments), width, height); },
        topologyHash, geometryHash, lifetime);
}

Geo createCube(std::int32_t xSegments, std::int32_t ySegments, std::int32_t zSegments, float width, float height,
               float depth, utils::Hash topologyHash, utils::Hash geometryHash, const utils::Lifetime& lifetime)
{
    return geoOfUncheckedCreate(
        [&] {
            return wn_geo_createCubeGeo(widenedCount(xSegments), widenedCount(ySegments), widenedCount(zSegments),
                                        width, height, depth);
        },
        topologyHash, geometryHash, lifetime);
}

Geo createSphere(std::int32_t rSegments, std::int32_t vSegments, float radius, utils::Hash topologyHash,
                 utils::Hash geometryHash, const utils::Lifetime& lifetime)
{
    return geoOfUncheckedCreate(
        [&] { return wn_geo_createSphereGeo(widenedCount(rSegments), widenedCount(vSegments), radius); }, topologyHash,
        geometryHash, lifetime);
}

Geo createCylinder(std::int32_t rSegments, std::int32_t vSegments, float radius, float height, utils::Hash topologyHash,
                   utils::Hash geometryHash, const utils::Lifetime& lifetime)
{
    return geoOfUncheckedCreate(
        [&] { return wn_geo_createCylinderGeo(widenedCount(rSegments), widenedCount(vSegments), radius, height); },
        topologyHash, geometryHash, lifetime);
}

// Both hashes come from the path's hash code, so two loads of the same path carry equal hashes.
// Unlike the primitives, a failed load raises the core's own error, and any geometry returned with
// it is released first. Only a null result with no pending error gives "Loaded geo can't be null".
Geo loadGeo(const path::Path& path, const utils::Lifetime& lifetime)
{
    const utils::Hash hash = utils::Hash::of(path.hashCode());
    return Geo(
        [&path] {
            wn_Geo* geo = detail::checkedHandle(wn_utils_loadGeo(path.text().c_str()), wn_Geo_delete);
            if (!geo) {
                missingGeo();
            }
            return geo;
        },
        hash, hash, lifetime);
}

} // namespace corvane::wn
