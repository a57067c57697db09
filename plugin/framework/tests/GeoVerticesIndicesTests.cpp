// Fan triangulation of geometries of the real core, built with its mesh builder.
#include "framework/render/GeoVerticesIndices.h"

#include "corvane/wn/Errors.h"
#include "testsupport/CoreMesh.h"
#include "utils/Lifetime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using corvane::wn::Geo;
using framework::getGeoVerticesIndices;
using testsupport::MeshData;

std::vector<std::uint32_t> indicesOf(const std::vector<MeshData>& meshes)
{
    // The Geo is built and read inside a temporary lifetime, so it is released before the indices
    // are returned.
    return utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        const Geo geo([&] { return testsupport::coreGeo(meshes); }, utils::Hash{1}, utils::Hash{1}, lifetime);
        return getGeoVerticesIndices(geo);
    });
}

// Six points, enough for every face below.
const std::vector<wn_vec3> points = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}, {5, 5, 5}};

TEST(GeoVerticesIndices, FansEveryFaceOfThreeOrMoreCornersFromItsFirstCorner)
{
    struct Row {
        std::string name;
        std::vector<MeshData> meshes;
        std::vector<std::uint32_t> indices;
    };
    // A face c0..cn-1 becomes the triangles (c0, ci, ci+1) for i from 1 to n-2; the pentagon
    // 4,0,1,2,3 gives 4,0,1 / 4,1,2 / 4,2,3. Faces of one or two corners add nothing. Each mesh's
    // indices are offset by the points of the meshes before it: 6 for the second quad, so 3,2,1,0
    // fans as 9,8,7,9,7,6.
    const Row rows[] = {
        {"triangle", {{points, {{2, 0, 4}}}}, {2, 0, 4}},
        {"quad", {{points, {{0, 1, 2, 3}}}}, {0, 1, 2, 0, 2, 3}},
        {"pentagon", {{points, {{4, 0, 1, 2, 3}}}}, {4, 0, 1, 4, 1, 2, 4, 2, 3}},
        {"one and two corners", {{points, {{5}, {0, 1}, {1, 2, 3}}}}, {1, 2, 3}},
        {"no faces", {{points, {}}}, {}},
        {"no meshes", {}, {}},
        // The second mesh's points come after the first mesh's six.
        {"two meshes",
         {{points, {{0, 1, 2}}}, {{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}, {{3, 2, 1, 0}}}},
         {0, 1, 2, 9, 8, 7, 9, 7, 6}},
        {"empty mesh between", {{points, {{0, 1, 2}}}, {{}, {}}, {points, {{0, 1, 2}}}}, {0, 1, 2, 6, 7, 8}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(indicesOf(row.meshes), row.indices) << row.name;
    }
}

TEST(GeoVerticesIndices, ACoreErrorIsRaisedAndLeavesNoErrorPending)
{
    // Drains any error left pending earlier, so it cannot decide the final check.
    wn_getLastError();
    // A mesh handed over as a geometry: the core refuses the handle's type.
    wn_Mesh* notAGeometry = testsupport::coreMesh({points, {{0, 1, 2}}});
    // Never terminated, so nothing tied to this lifetime runs on the misused handle; the mesh is
    // deleted by hand below.
    utils::LifetimeDefinition neverDeleted;
    const Geo wrong([&] { return reinterpret_cast<wn_Geo*>(notAGeometry); }, utils::Hash{1}, utils::Hash{1},
                    neverDeleted.lifetime());
    EXPECT_THROW(getGeoVerticesIndices(wrong), corvane::wn::CorvaneCException);
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_None);
    wn_Mesh_delete(notAGeometry);

    // A valid geometry still converts after the failure.
    EXPECT_EQ(indicesOf({{points, {{0, 1, 2}}}}), (std::vector<std::uint32_t>{0, 1, 2}));
}

} // namespace
