// Geometries, meshes, the mesh builder, primitives, the head primitive and the mask painter.
#include "corvane/wn.h"

#include "support/Geometry.h"
#include "support/LastError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

using capi_test::buildMesh;
using capi_test::geoOf;
using capi_test::LastError;
using capi_test::NO_ERROR;
using capi_test::pointsOf;
using capi_test::takeLastError;

// Collects the set's values into a std::set and deletes the handed-in set, so callers pass a fresh
// result and must not use it afterwards.
std::set<size_t> valuesOf(wn_hash_set_size_t* set)
{
    std::set<size_t> values;
    wn_hash_set_iterator_size_t* it = wn_hash_set_size_t_begin(set);
    // Steps the iterator exactly size() times instead of comparing against an end, reading each
    // value before advancing.
    for (size_t i = 0, n = wn_hash_set_size_t_size(set); i < n; ++i) {
        values.insert(wn_hash_set_iterator_size_t_get_value(it));
        wn_hash_set_iterator_size_t_next_to(it);
    }
    wn_hash_set_size_t_delete(set);
    return values;
}

TEST(Geo, MeshesAreNumberedFlatOneAfterAnother)
{
    wn_Geo* geo = wn_Geo_new();
    EXPECT_EQ(wn_Geo_meshesCount(geo), 0u);
    EXPECT_EQ(wn_Geo_facesCount(geo), 0u);
    EXPECT_EQ(wn_Geo_pointsCount(geo), 0u);

    // A quad of two triangles; once it is added the geometry has 1 mesh, 4 points and 2 faces.
    wn_Mesh* quad = buildMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    wn_Geo_addMesh(geo, quad);
    EXPECT_EQ(wn_Geo_meshesCount(geo), 1u);
    EXPECT_EQ(wn_Geo_pointsCount(geo), 4u);
    EXPECT_EQ(wn_Geo_facesCount(geo), 2u);
    // Its points follow the quad's: 4 + 3 = 7 points and 2 + 1 = 3 faces, and the flat vertex list
    // runs quad first, triangle second.
    wn_Mesh* triangle = buildMesh({{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}, {{2, 1, 0}});
    wn_Geo_addMesh(geo, triangle);
    EXPECT_EQ(wn_Geo_pointsCount(geo), 7u);
    EXPECT_EQ(wn_Geo_facesCount(geo), 3u);
    EXPECT_EQ(
        pointsOf(wn_Geo_geoVertices(geo)),
        (std::vector<std::vector<float>>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}}));

    // Mesh 1 comes back as a separate handle whose face still starts at index 2, as built: indices
    // stay local to the mesh and are not offset by the quad's 4 points.
    wn_Mesh* copy = wn_Geo_mesh(geo, 1);
    EXPECT_EQ(wn_Mesh_facePoint(copy, 0, 0), 2u);
    wn_Mesh_delete(copy);
    // Deleting both the extracted copy and the triangle given to addMesh leaves the count at 7.
    wn_Mesh_delete(triangle);
    EXPECT_EQ(wn_Geo_pointsCount(geo), 7u) << "the geometry holds copies";
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_Mesh_delete(quad);
    wn_Geo_delete(geo);
}

TEST(Geo, FacesOfAnySizeReportTheirCorners)
{
    // One quad face and one triangle over 5 points: face 0 has 4 corners and face 1 has 3, and its
    // corner 1 is point 4, at (2, 0, 0).
    wn_Mesh* mesh = buildMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}}, {{0, 1, 2, 3}, {1, 4, 2}});
    EXPECT_EQ(wn_Mesh_facesCount(mesh), 2u);
    EXPECT_EQ(wn_Mesh_pointsCount(mesh), 5u);
    EXPECT_EQ(wn_Mesh_faceSize(mesh, 0), 4u);
    EXPECT_EQ(wn_Mesh_faceSize(mesh, 1), 3u) << "the last face ends with the index list";
    EXPECT_EQ(wn_Mesh_facePoint(mesh, 1, 1), 4u);
    const wn_vec3 p = wn_Mesh_point(mesh, 4);
    EXPECT_EQ(std::vector<float>({p.x, p.y, p.z}), std::vector<float>({2, 0, 0}));
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_Mesh_delete(mesh);
}

TEST(Geo, IndicesOutsideTheirRangeFailWithTheNeutralValue)
{
    // One triangle gives 3 points and 1 face of 3 corners, and the geometry holds 1 mesh, so each
    // index below is exactly one past its range.
    wn_Mesh* mesh = buildMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    wn_Geo* geo = wn_Geo_new();
    wn_Geo_addMesh(geo, mesh);

    // Each refused index answers the neutral value of its result type (null, a zero vector,
    // SIZE_MAX or UINT32_MAX) with kind 1 and a text naming the index and its bound.
    EXPECT_EQ(wn_Geo_mesh(geo, 1), nullptr);
    EXPECT_EQ(takeLastError(), LastError(1, "The mesh index 1 is not below the mesh count 1."));
    const wn_vec3 p = wn_Mesh_point(mesh, 3);
    EXPECT_EQ(std::vector<float>({p.x, p.y, p.z}), std::vector<float>(3, 0.0f));
    EXPECT_EQ(takeLastError(), LastError(1, "The point index 3 is not below the point count 3."));
    EXPECT_EQ(wn_Mesh_faceSize(mesh, 1), SIZE_MAX);
    EXPECT_EQ(takeLastError(), LastError(1, "The face index 1 is not below the face count 1."));
    EXPECT_EQ(wn_Mesh_facePoint(mesh, 0, 3), UINT32_MAX);
    EXPECT_EQ(takeLastError(), LastError(1, "The corner index 3 is not below the corner count 3."));
    // A face index past the end fails before any corner is looked at; only the kind is checked
    // here.
    EXPECT_EQ(wn_Mesh_facePoint(mesh, 5, 0), UINT32_MAX);
    EXPECT_EQ(takeLastError().first, 1);
    wn_Geo_delete(geo);
    wn_Mesh_delete(mesh);
}

// A builder holding points 0, 1 and 2 at (0, 0, 0), (1, 0, 0) and (0, 1, 0) and no faces.
wn_MeshBuilder* builderWithThreePoints()
{
    wn_MeshBuilder* builder = wn_MeshBuilder_new();
    for (const wn_vec3 p : {wn_vec3{0, 0, 0}, wn_vec3{1, 0, 0}, wn_vec3{0, 1, 0}})
        wn_MeshBuilder_addPoint(builder, p);
    return builder;
}

TEST(MeshBuilder, HandsOutEverythingAddedAndStartsEmptyAgain)
{
    wn_MeshBuilder* builder = builderWithThreePoints();
    const int face[] = {0, 1, 2};
    wn_MeshBuilder_addFace(builder, face, 3);
    // Taking the mesh hands out every point and face added so far; the second take finds the
    // builder empty.
    wn_Mesh* first = wn_MeshBuilder_mesh(builder);
    EXPECT_EQ(wn_Mesh_pointsCount(first), 3u);
    EXPECT_EQ(wn_Mesh_facesCount(first), 1u);
    EXPECT_EQ(wn_Mesh_faceSize(first, 0), 3u);
    EXPECT_EQ(wn_Mesh_facePoint(first, 0, 2), 2u);

    wn_Mesh* second = wn_MeshBuilder_mesh(builder);
    EXPECT_EQ(wn_Mesh_pointsCount(second), 0u);
    EXPECT_EQ(wn_Mesh_facesCount(second), 0u);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_Mesh_delete(first);
    wn_Mesh_delete(second);
    wn_MeshBuilder_delete(builder);
}

// Without the checks, reading the outline of such a mesh runs past its points.
TEST(MeshBuilder, NegativeAndMissingPointIndicesAreRefused)
{
    wn_MeshBuilder* builder = builderWithThreePoints();
    const int valid[] = {0, 1, 2};
    const int negative[] = {0, -1, 2};
    wn_MeshBuilder_addFace(builder, valid, 3);
    // Negative indices are caught as the face is added, and the message counts corners from 0:
    // corner 1 holds -1.
    wn_MeshBuilder_addFace(builder, negative, 3);
    EXPECT_EQ(takeLastError(), LastError(1, "Corner 1 has the negative point index -1."));
    // A null index array is refused even with a count of 2.
    wn_MeshBuilder_addFace(builder, nullptr, 2);
    EXPECT_EQ(takeLastError(), LastError(1, "The argument 'pointIndices' must not be null."));
    wn_Mesh* mesh = wn_MeshBuilder_mesh(builder);
    // Only the valid face was kept.
    EXPECT_EQ(wn_Mesh_facesCount(mesh), 1u) << "refused faces leave no trace";
    wn_Mesh_delete(mesh);

    // The builder restarted empty at the last take, so it now has 1 point. Index 3 is not negative
    // and passes addFace, but the check against the point count waits for the take, where the face
    // fails as face 0.
    wn_MeshBuilder_addPoint(builder, {0, 0, 0});
    const int beyond[] = {0, 3, 0};
    wn_MeshBuilder_addFace(builder, beyond, 3);
    EXPECT_EQ(wn_MeshBuilder_mesh(builder), nullptr);
    EXPECT_EQ(takeLastError(), LastError(1, "Face 0 has the point index 3, not below the point count 1."));
    // The failed take still emptied the builder, so the refused face is gone as well.
    wn_Mesh* after = wn_MeshBuilder_mesh(builder);
    EXPECT_EQ(wn_Mesh_pointsCount(after), 0u) << "the failed mesh leaves the builder empty";
    EXPECT_EQ(wn_Mesh_facesCount(after), 0u);
    wn_Mesh_delete(after);
    wn_MeshBuilder_delete(builder);
}

TEST(Primitives, EachIsOneMeshOfTheCoreGenerator)
{
    // 2 x 3 segments give (2 + 1) x (3 + 1) = 12 points and 2 x 3 = 6 faces; a size of 4 x 6
    // centred on the origin bounds x to [-2, 2] and y to [-3, 3].
    wn_Geo* plane = wn_geo_createPlaneGeo(2, 3, 4.0f, 6.0f);
    EXPECT_EQ(wn_Geo_meshesCount(plane), 1u);
    EXPECT_EQ(wn_Geo_pointsCount(plane), 12u);
    EXPECT_EQ(wn_Geo_facesCount(plane), 6u);
    const wn_Bbox box = wn_utils_calculateBbox(plane);
    EXPECT_EQ(std::vector<float>({box.min.x, box.min.y, box.max.x, box.max.y}), std::vector<float>({-2, -3, 2, 3}));
    wn_Geo_delete(plane);

    // One segment per side gives one face per side of the cube.
    wn_Geo* cube = wn_geo_createCubeGeo(1, 1, 1, 2.0f, 2.0f, 2.0f);
    EXPECT_EQ(wn_Geo_facesCount(cube), 6u);
    wn_Geo_delete(cube);
    wn_Geo* sphere = wn_geo_createSphereGeo(8, 4, 1.0f);
    // Every vertex must lie on the unit sphere, within 1e-6.
    const auto points = pointsOf(wn_Geo_geoVertices(sphere));
    for (const auto& p : points)
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0f, 1e-6f);
    wn_Geo_delete(sphere);
    wn_Geo* cylinder = wn_geo_createCylinderGeo(6, 2, 1.0f, 3.0f);
    EXPECT_EQ(wn_Geo_meshesCount(cylinder), 1u);
    wn_Geo_delete(cylinder);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

// Without face data every head-primitive function fails as a model-loading failure with the mesh reader's
// text, each call trying again.
TEST(HeadPrimitive, WithoutFaceDataEveryFunctionFailsAsModelLoading)
{
    // Two rounds show that a failure is not remembered: the second round fails in the same way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(std::isnan(wn_getFaceGeoPrimitiveDefaultSizeW()));
        EXPECT_EQ(takeLastError().first, wn_ErrorType_ModelLoading);
        EXPECT_TRUE(std::isnan(wn_getFaceGeoPrimitiveDefaultSizeH()));
        EXPECT_EQ(takeLastError().first, wn_ErrorType_ModelLoading);
        EXPECT_TRUE(std::isnan(wn_getFaceGeoPrimitiveDefaultSizeD()));
        EXPECT_EQ(takeLastError().first, wn_ErrorType_ModelLoading);
        EXPECT_EQ(wn_faceGeoPrimitiveMasksCount(), SIZE_MAX);
        EXPECT_EQ(takeLastError().first, wn_ErrorType_ModelLoading);
        EXPECT_EQ(wn_faceGeoPrimitiveMaskName(0), nullptr);
        EXPECT_EQ(takeLastError().first, wn_ErrorType_ModelLoading);
        wn_vector_wn_bool* flags = wn_vector_wn_bool_new();
        // Only the generator's text is checked; the other calls are checked for their kind and
        // neutral value.
        EXPECT_EQ(wn_generateFaceGeoPrimitive(flags, 1, 1, 1), nullptr);
        const LastError error = takeLastError();
        EXPECT_EQ(error.first, wn_ErrorType_ModelLoading);
        EXPECT_EQ(error.second, "failed to read model geometry");
        wn_vector_wn_bool_delete(flags);
    }
}

class Mask3dPaint : public ::testing::Test {
protected:
    // A 2 x 2 grid of quads from (-1, -1) to (1, 1) facing +z: face 1 covers x in [-1, 0], y in [0, 1].
    void SetUp() override
    {
        // The painter is made from the plane and the plane is deleted at once; every paint below
        // runs after that delete.
        wn_Geo* plane = wn_geo_createPlaneGeo(2, 2, 2.0f, 2.0f);
        painter = wn_Mask3dPaint_new(plane);
        wn_Geo_delete(plane);
    }
    void TearDown() override { wn_Mask3dPaint_delete(painter); }

    std::set<size_t> paint(wn_vec2 centre, float radius, wn_mat4x4 m1, wn_mat4x4 m2)
    {
        // One projection serves every paint; valuesOf frees the returned face set.
        const wn_mat4x4 projection = wn_math_projMat(1.0f, 1000.0f, 1000.0f, 1.0f, 0.1f, 100.0f);
        return valuesOf(wn_Mask3dPaint_paint(painter, 0, 1, 0, 0, 1000, 1000, centre, radius, m1, m2, projection));
    }

    wn_Mask3dPaint* painter = nullptr;
    // The camera 5 in front of the plane and 1 to its left; the model turned a quarter about z.
    const wn_mat4x4 view{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, -5, 1}}};
    const wn_mat4x4 model{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
};

// view x model takes face 1's centre (-0.5, 0.5) to (-0.5, -0.5), then to (0.5, -0.5, -5): pixel
// (600, 400). In the other order that pixel lies off the plane.
TEST_F(Mask3dPaint, TheModelViewTransformIsTheFirstMatrixTimesTheSecond)
{
    // A radius of 5 around (600, 400) reaches only face 1; with the matrices swapped, the same
    // pixel covers no face.
    EXPECT_EQ(paint({600, 400}, 5, view, model), std::set<size_t>({1}));
    EXPECT_EQ(paint({600, 400}, 5, model, view), std::set<size_t>());
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST_F(Mask3dPaint, ARadiusOfZeroOffTheModelPaintsNothingAndEqualCallsAgree)
{
    // A zero radius away from the plane's image finds no face.
    EXPECT_TRUE(paint({20, 20}, 0, view, model).empty());
    // A wide brush over the middle finds faces, and repeating the identical call gives the
    // identical set.
    const auto once = paint({500, 500}, 120, view, model);
    EXPECT_FALSE(once.empty());
    EXPECT_EQ(paint({500, 500}, 120, view, model), once);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

} // namespace

// A host's absurd segment count is refused with an argument error instead of building until memory
// runs out.
TEST(Primitives, AbsurdSegmentCountsAreRefused)
{
    // SIZE_MAX segments are refused with a null result and kind Uknown, and the text prints the
    // count as it was given.
    EXPECT_EQ(wn_geo_createPlaneGeo(SIZE_MAX, 1, 1.0f, 1.0f), nullptr);
    EXPECT_EQ(
        takeLastError(),
        (LastError{wn_ErrorType_Uknown, "A primitive of 18446744073709551615 x 1 segments has too many points."}));
    // The sphere's ring count is checked too; only the kind is compared.
    EXPECT_EQ(wn_geo_createSphereGeo(4, SIZE_MAX, 1.0f), nullptr);
    EXPECT_EQ(takeLastError().first, wn_ErrorType_Uknown);
}
