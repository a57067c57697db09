// The primitive cache in use.
#include "solidwatch/components/geo/Primitives.h"

#include "solidwatch/components/geo/PrimitiveBuild.h"

#include "components/geo/GeoManager.h"

namespace solidwatch::components::geo {
namespace {

// Keys the record, then asks the cache under that key; the build lambda wraps the record back into
// the variant so one builder serves every kind, and it captures by reference.
template <class Description>
corvane::wn::Geo getDescribed(const Description& description)
{
    const PrimitiveKey key = keyOf(description);
    return cachedPrimitive(key, [&](const utils::Lifetime& lifetime) {
        return buildPrimitive(PrimitiveDescription::Any(description), key, lifetime);
    });
}

} // namespace

corvane::wn::Geo cachedPrimitive(const PrimitiveKey& key,
                                 const std::function<corvane::wn::Geo(const utils::Lifetime&)>& build)
{
    // The lookup uses geometryHash alone; that hash already folds in the topology hash through the
    // geometry text.
    return ::geo::geoManager().primitiveCache().getOrLoad(key.geometryHash, build);
}

corvane::wn::Geo getPlane(const PrimitiveDescription::Plane& plane)
{
    return getDescribed(plane);
}

corvane::wn::Geo getCube(const PrimitiveDescription::Cube& cube)
{
    return getDescribed(cube);
}

corvane::wn::Geo getSphere(const PrimitiveDescription::Sphere& sphere)
{
    return getDescribed(sphere);
}

corvane::wn::Geo getCylinder(const PrimitiveDescription::Cylinder& cylinder)
{
    return getDescribed(cylinder);
}

corvane::wn::Geo getHead(const PrimitiveDescription::Head& head)
{
    return getDescribed(head);
}

corvane::wn::Geo getPrimitive(const PrimitiveDescription::Any& description)
{
    // Takes the same path as the typed getters, chosen by the variant's active record.
    return std::visit([](const auto& record) { return getDescribed(record); }, description);
}

} // namespace solidwatch::components::geo
