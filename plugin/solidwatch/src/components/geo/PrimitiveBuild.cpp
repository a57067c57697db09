// The core builder of each primitive, with its arguments in the core's order.
#include "solidwatch/components/geo/PrimitiveBuild.h"

#include "corvane/wn/GeoCreation.h"
#include "corvane/wn/HeadPrimitive.h"

namespace solidwatch::components::geo {
namespace {

using corvane::wn::Geo;
using utils::Lifetime;

// Visitor over the description variant: each overload passes one record's fields to the matching
// core constructor, in the core's argument order, and adds the key's topology and geometry hashes
// and the lifetime.
struct Builder {
    // Both members are references, so a Builder is only usable inside the buildPrimitive call that
    // creates it.
    const PrimitiveKey& key;
    const Lifetime& lifetime;

    Geo operator()(const PrimitiveDescription::Plane& p) const
    {
        return corvane::wn::createPlane(p.xSegments, p.ySegments, p.width, p.height, key.topologyHash, key.geometryHash,
                                        lifetime);
    }
    Geo operator()(const PrimitiveDescription::Cube& c) const
    {
        return corvane::wn::createCube(c.xSegments, c.ySegments, c.zSegments, c.width, c.height, c.depth,
                                       key.topologyHash, key.geometryHash, lifetime);
    }
    Geo operator()(const PrimitiveDescription::Sphere& s) const
    {
        return corvane::wn::createSphere(s.rSegments, s.vSegments, s.radius, key.topologyHash, key.geometryHash,
                                         lifetime);
    }
    Geo operator()(const PrimitiveDescription::Cylinder& c) const
    {
        return corvane::wn::createCylinder(c.rSegments, c.vSegments, c.radius, c.height, key.topologyHash,
                                           key.geometryHash, lifetime);
    }
    // A head is made by the face generator, which takes the mask flags first and then the three
    // sizes.
    Geo operator()(const PrimitiveDescription::Head& h) const
    {
        return corvane::wn::generateFaceGeoPrimitive(h.maskSettings, h.sizeWidth, h.sizeHeight, h.sizeDepth,
                                                     key.topologyHash, key.geometryHash, lifetime);
    }
};

} // namespace

Geo buildPrimitive(const PrimitiveDescription::Any& description, const PrimitiveKey& key, const Lifetime& lifetime)
{
    // std::visit picks the overload for the variant's active record, so adding a description kind
    // without an overload here fails to compile.
    return std::visit(Builder{key, lifetime}, description);
}

} // namespace solidwatch::components::geo
