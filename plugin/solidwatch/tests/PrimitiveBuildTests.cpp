// Primitives built by the real core, checked against their known shapes.
#include "solidwatch/components/geo/PrimitiveBuild.h"

#include "corvane/wn.h"
#include "corvane/wn/PoseMath.h"
#include "support/CoreGeometry.h"
#include "utils/Lifetime.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace solidwatch::components::geo;
using solidwatchtest::liveGeo;

// The distinct x coordinates of the first mesh's points.
std::set<float> xCoordinates(const corvane::wn::Geo& geo)
{
    // Takes the first mesh as a separate handle that must be deleted. The set keeps each x once,
    // so a plane two segments across a width of 100, centred on 0, gives -50, 0, 50.
    wn_Mesh* mesh = wn_Geo_mesh(geo.toImplPointer(), 0);
    std::set<float> xs;
    for (std::size_t i = 0; i < wn_Mesh_pointsCount(mesh); ++i) {
        xs.insert(wn_Mesh_point(mesh, i).x);
    }
    wn_Mesh_delete(mesh);
    return xs;
}

// Size of the bounding box along each axis; a flat plane has a z extent of 0.
math::Vec3F extents(const corvane::wn::Geo& geo)
{
    const math::BBox box = math::calculateBBox(geo);
    return math::Vec3F{box.max.x() - box.min.x(), box.max.y() - box.min.y(), box.max.z() - box.min.z()};
}

TEST(PrimitiveBuild, TheCoreBuildsEachPrimitiveAtItsSizeWithTheKeysHashes)
{
    // Every primitive built below is bound to this lifetime.
    utils::LifetimeDefinition entry;
    const PrimitiveDescription::Plane planeDescription{100, 50, 2, 5};
    const PrimitiveKey planeKey = keyOf(planeDescription);
    const corvane::wn::Geo plane = buildPrimitive(planeDescription, planeKey, entry.lifetime());
    // The built geometry carries the hashes its key computed.
    EXPECT_EQ(plane.topologyHash(), planeKey.topologyHash);
    EXPECT_EQ(plane.geometryHash(), planeKey.geometryHash);
    EXPECT_EQ(extents(plane), (math::Vec3F{100, 50, 0}));
    EXPECT_EQ(xCoordinates(plane), (std::set<float>{-50, 0, 50})); // two segments across the width

    const PrimitiveDescription::Sphere sphereDescription{50, 16, 8};
    const corvane::wn::Geo sphere = buildPrimitive(sphereDescription, keyOf(sphereDescription), entry.lifetime());
    const math::Vec3F sphereExtents = extents(sphere);
    // Radius 50 gives a box 100 wide on each axis, within 1e-3 for float rounding.
    EXPECT_NEAR(sphereExtents.x(), 100, 1e-3);
    EXPECT_NEAR(sphereExtents.y(), 100, 1e-3);
    EXPECT_NEAR(sphereExtents.z(), 100, 1e-3);

    const PrimitiveDescription::Cylinder cylinderDescription{25, 100, 16, 3};
    const corvane::wn::Geo cylinder = buildPrimitive(cylinderDescription, keyOf(cylinderDescription), entry.lifetime());
    const math::Vec3F cylinderExtents = extents(cylinder);
    // The cylinder stands along y: radius 25 spans 50 across x and z, and the height of 100 runs
    // along y.
    EXPECT_NEAR(cylinderExtents.x(), 50, 1e-3);
    EXPECT_NEAR(cylinderExtents.y(), 100, 1e-3);
    EXPECT_NEAR(cylinderExtents.z(), 50, 1e-3);

    const PrimitiveDescription::Cube cubeDescription{10, 20, 30, 1, 2, 3};
    const corvane::wn::Geo cube = buildPrimitive(cubeDescription, keyOf(cubeDescription), entry.lifetime());
    EXPECT_EQ(extents(cube), (math::Vec3F{10, 20, 30}));

    // Raw handles kept so that their liveness can be checked after the lifetime ends.
    const wn_Geo* handles[] = {plane.toImplPointer(), sphere.toImplPointer(), cylinder.toImplPointer(),
                               cube.toImplPointer()};
    // Ending the lifetime leaves none of the built geometries live, while the Geo values are still
    // in scope.
    entry.terminate();
    for (const wn_Geo* handle : handles) {
        EXPECT_FALSE(liveGeo(handle));
    }
}

// Point count of a geometry's first mesh; only the mesh handle is deleted, not the geometry.
std::size_t pointsCount(const wn_Geo* geo)
{
    wn_Mesh* mesh = wn_Geo_mesh(geo, 0);
    const std::size_t count = wn_Mesh_pointsCount(mesh);
    wn_Mesh_delete(mesh);
    return count;
}

TEST(PrimitiveBuild, TheSphereAndCylinderHandTheCoreTheirRadialCountFirst)
{
    // 4 radial and 3 vertical segments; the core's calls with the counts as given and swapped differ.
    utils::LifetimeDefinition entry;
    // Radius 1 with 4 radial and 3 vertical segments; the cylinder adds height 2 before the same
    // counts.
    const PrimitiveDescription::Sphere sphere{1, 4, 3};
    const PrimitiveDescription::Cylinder cylinder{1, 2, 4, 3};
    const std::size_t sphereCount =
        pointsCount(buildPrimitive(sphere, keyOf(sphere), entry.lifetime()).toImplPointer());
    const std::size_t cylinderCount =
        pointsCount(buildPrimitive(cylinder, keyOf(cylinder), entry.lifetime()).toImplPointer());

    // Direct core calls with the counts in both orders; only the radial-first order matches the
    // built point counts.
    wn_Geo* direct[] = {wn_geo_createSphereGeo(4, 3, 1.0f), wn_geo_createSphereGeo(3, 4, 1.0f),
                        wn_geo_createCylinderGeo(4, 3, 1.0f, 2.0f), wn_geo_createCylinderGeo(3, 4, 1.0f, 2.0f)};
    EXPECT_EQ(sphereCount, pointsCount(direct[0]));
    EXPECT_NE(sphereCount, pointsCount(direct[1]));
    EXPECT_EQ(cylinderCount, pointsCount(direct[2]));
    EXPECT_NE(cylinderCount, pointsCount(direct[3]));
    // Geometries made directly are not bound to the lifetime, so they are deleted by hand.
    for (wn_Geo* geo : direct) {
        wn_Geo_delete(geo);
    }
    entry.terminate();
}

} // namespace
