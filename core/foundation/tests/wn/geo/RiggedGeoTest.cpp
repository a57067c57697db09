/*
 * Checks how RiggedGeo poses a two-mesh geometry with two bones. Each point is moved by the
 * weighted sum of its bones' global transform times a per-mesh offset, with no normalising of the
 * weights and no division by w. Normals get the same sum as directions. The helpers build one
 * shared scenario whose hand-worked results sit in POSED_POINTS and POSED_NORMALS, indexed by flat
 * point number across meshes. Further tests cover the stale flag that transformed() clears and a
 * real local change sets, the padding of local transforms, duplicate bone names, undoing a posed
 * input, the per-point bind data, concurrent read-only queries, and SceneHolder placing the pose
 * under an extra global transform.
 */
#include "wn/geo/RiggedGeo.h"
#include "wn/geo/SceneHolder.h"

#include "wn/geo/MeshBuilder.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

using wn::geo::AttributeType;
using wn::geo::Bone;
using wn::geo::Geo;
using wn::geo::GeoNode;
using wn::geo::MeshBuilder;
using wn::geo::RiggedGeo;

glm::mat4 translation(float x, float y, float z)
{
    return glm::translate(glm::mat4(1.0f), {x, y, z});
}

// A quarter turn about z with exact elements.
glm::mat4 quarterTurnZ()
{
    // Column 0 is the image of x, so x goes to y and y to -x; for example the normal (0, 1, 0)
    // becomes (-1, 0, 0).
    glm::mat4 m(1.0f);
    m[0] = {0, 1, 0, 0};
    m[1] = {-1, 0, 0, 0};
    return m;
}

wn::geo::Mesh triangle(std::vector<glm::vec3> points, AttributeType normalsType, std::vector<glm::vec3> normals)
{
    MeshBuilder builder;
    for (const glm::vec3& p : points)
        builder.addPoint(p);
    const std::uint32_t face[] = {0, 1, 2};
    // A single face over the points in order, so face-vertex normals line up with points 0, 1, 2
    // and get the same flat indices that point-based ones would.
    builder.addFace(std::begin(face), std::end(face));
    builder.setNormalsAttribute(normalsType, std::move(normals));
    return builder.mesh();
}

// Mesh 0: three points with per-point normals; mesh 1: one triangle with per-corner normals.
Geo twoMeshes()
{
    Geo geo;
    geo.addMesh(
        triangle({{1, 2, 3}, {2, 0, 0}, {5, 5, 5}}, AttributeType::POINT_BASED, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    geo.addMesh(triangle({{1, 0, 0}, {0, 1, 0}, {0, 0, 7}}, AttributeType::FACE_VERTEX_BASED,
                         {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}));
    return geo;
}

// Bone "root" moves point 0 fully and point 1 by half; bone "arm" moves point 1 by a quarter and the
// first point of mesh 1 fully, through an offset with a bottom-row entry. Point 2 has no influence.
std::vector<Bone> twoBones(float bottomRowEntry = 0.5f)
{
    // A bone holds one offset matrix per mesh and one influence list per mesh of (point index,
    // weight); root's mesh-0 offset shifts x by -1 and its mesh-1 offset is the identity.
    Bone root{"root", {translation(-1, 0, 0), glm::mat4(1.0f)}, {{{0, 1.0f}, {1, 0.5f}}, {}}};
    glm::mat4 armOffset = glm::scale(glm::mat4(1.0f), {2, 2, 2});
    // Column 0, row 3, so a point's w becomes 1 + 0.5 x: mesh 1's point (1, 0, 0) becomes (2, 0,
    // 0, 1.5), and arm's global then scales its translation (10, 1, 0) by 1.5, giving (15, 3.5,
    // 0).
    armOffset[0][3] = bottomRowEntry;
    Bone arm{"arm", {glm::mat4(1.0f), armOffset}, {{{1, 0.25f}}, {{0, 1.0f}}}};
    return {root, arm};
}

// A non-bone node above the bones; the bone nodes' own transforms are never used.
GeoNode sceneTree()
{
    // The 99 shifts would show in every result if these node transforms were used instead of
    // LOCALS.
    GeoNode arm("arm", translation(0, 0, 99));
    GeoNode root("root", translation(99, 0, 0));
    root.addChild(arm);
    GeoNode scene("Scene", translation(10, 0, 0));
    scene.addChild(root);
    return scene;
}

// One local per bone in bone order; with Scene's shift they give root the global translation (10,
// 1, 0) and arm that times the quarter turn.
const std::vector<glm::mat4> LOCALS{translation(0, 1, 0), quarterTurnZ()};

// The expected posed points and normals, worked out by hand from the fixture above.
const std::vector<glm::vec3> POSED_POINTS{{10, 3, 3}, {8, 1.25f, 0}, {5, 5, 5}, {15, 3.5f, 0}, {0, 1, 0}, {0, 0, 7}};
// Point 1 worked through: root gives 0.5 x (11, 1, 0) = (5.5, 0.5, 0) and arm gives 0.25 x (10, 3,
// 0) = (2.5, 0.75, 0), summing to (8, 1.25, 0) though the weights total only 0.75; its normal is
// 0.5 (0, 1, 0) + 0.25 (-1, 0, 0).
const std::vector<glm::vec3> POSED_NORMALS{{1, 0, 0}, {-0.25f, 0.5f, 0}, {0, 0, 1}, {0, 0, 2}, {1, 0, 0}, {0, 1, 0}};

// Concatenates each mesh's stored normals in mesh order, which is the flat order of POSED_NORMALS.
std::vector<glm::vec3> normalsOf(const Geo& geo)
{
    std::vector<glm::vec3> normals;
    for (std::size_t m = 0; m < geo.meshesCount(); ++m)
        normals.insert(normals.end(), geo.mesh(m).nBegin(), geo.mesh(m).nEnd());
    return normals;
}

TEST(RiggedGeo, PosesByWeightedSumsWithoutNormalisingOrDividing)
{
    // With false the meshes are taken as the bind pose; the pose is computed only at the first
    // transformed() call, which clears the flag.
    const RiggedGeo rigged(twoMeshes(), twoBones(), sceneTree(), LOCALS, false);
    EXPECT_TRUE(rigged.stale());
    const Geo& posed = rigged.transformed();
    EXPECT_FALSE(rigged.stale());
    EXPECT_EQ(posed.geoVertices(), POSED_POINTS);
    EXPECT_EQ(normalsOf(posed), POSED_NORMALS);
    // parentGlobals[1] is root's global: Scene's (10, 0, 0) times root's local (0, 1, 0).
    EXPECT_EQ(rigged.poseCache().globals[1], translation(10, 1, 0) * quarterTurnZ());
    EXPECT_EQ(rigged.poseCache().parentGlobals[1], translation(10, 1, 0));
}

TEST(RiggedGeo, DoublePointsMatchTheFloatPoseAndAreFloatValues)
{
    const RiggedGeo rigged(twoMeshes(), twoBones(), sceneTree(), LOCALS, false);
    const std::vector<glm::dmat4> locals{glm::dmat4(LOCALS[0]), glm::dmat4(LOCALS[1])};
    const auto table = rigged.calculateGlobalTransforms(locals);
    EXPECT_TRUE(rigged.stale()) << "computing double globals changes nothing";
    // Every fixture value is exact in float, so the double pose matches the float one exactly.
    for (std::size_t i = 0; i < POSED_POINTS.size(); ++i)
        EXPECT_EQ(rigged.transformedPoint(i, table.globals), glm::dvec3(POSED_POINTS[i])) << i;

    // A pose whose double result is not a float value comes back rounded to float.
    const std::vector<glm::dmat4> shifted{glm::dmat4(1.0), glm::translate(glm::dmat4(1.0), {0.1, 0, 0})};
    // Arm's global becomes a shift of 10.1 in x, so point 3, with w = 1.5, lands at x = 2 + 1.5 x
    // 10.1.
    const glm::dvec3 p = rigged.transformedPoint(3, rigged.calculateGlobalTransforms(shifted).globals);
    EXPECT_NEAR(p.x, 2.0 + 0.5 * 10.1 + 10.1, 1e-5);
    EXPECT_EQ(p.x, static_cast<double>(static_cast<float>(2.0 + 0.5 * 10.1 + 10.1)));
}

TEST(RiggedGeo, GeometryWithoutBonesIsAPlainGeometry)
{
    // With no bones the given local is dropped, nothing is stale, and the posed-input flag has
    // nothing to undo.
    RiggedGeo rigged(twoMeshes(), {}, GeoNode("root", translation(1, 1, 1)), {translation(5, 0, 0)}, true);
    EXPECT_FALSE(rigged.stale());
    EXPECT_EQ(rigged.bonesCount(), 0u);
    EXPECT_TRUE(rigged.localTransforms().empty());
    EXPECT_TRUE(rigged.bindCopy().points.empty());
    EXPECT_TRUE(rigged.bindCopy().influences.empty());
    EXPECT_EQ(rigged.transformed().geoVertices(), twoMeshes().geoVertices());
    // Point 3 is the first point of mesh 1, returned unchanged with no bone to move it.
    EXPECT_EQ(rigged.transformedPoint(3, {}), glm::dvec3(1, 0, 0));
    EXPECT_TRUE(rigged.bonesForest().empty());
}

TEST(RiggedGeo, LocalTransformsArePaddedOrCutToOnePerBone)
{
    std::vector<Bone> five;
    for (const char* name : {"a", "b", "c", "d", "e"})
        five.push_back(Bone{name, {}, {}});
    // Five bones and three locals: the last two bones get the identity.
    const RiggedGeo padded(Geo(), five, GeoNode(), {translation(1, 0, 0), translation(2, 0, 0), translation(3, 0, 0)},
                           false);
    EXPECT_EQ(padded.localTransforms(),
              (std::vector<glm::mat4>{translation(1, 0, 0), translation(2, 0, 0), translation(3, 0, 0), glm::mat4(1.0f),
                                      glm::mat4(1.0f)}));
    std::vector<glm::mat4> seven;
    for (int i = 0; i < 7; ++i)
        seven.push_back(translation(static_cast<float>(i), 0, 0));
    // Seven locals for five bones: the last two are dropped.
    const RiggedGeo cut(Geo(), five, GeoNode(), seven, false);
    EXPECT_EQ(cut.localTransforms(), std::vector<glm::mat4>(seven.begin(), seven.begin() + 5));
}

TEST(RiggedGeo, OnlyARealChangeOfALocalTransformMakesItStale)
{
    RiggedGeo rigged(twoMeshes(), twoBones(), sceneTree(), LOCALS, false);
    rigged.transformed();
    // Storing the matrix already held does not mark the pose stale.
    rigged.setLocalTransform(1, quarterTurnZ());
    EXPECT_FALSE(rigged.stale());

    rigged.setLocalTransform(1, translation(0, 0, 1));
    EXPECT_TRUE(rigged.stale());
    rigged.setLocalTransform(1, translation(0, 0, 1));
    EXPECT_TRUE(rigged.stale()) << "an unchanged transform leaves the flag as it was";

    glm::mat4 withNaN = translation(0, 0, 1);
    withNaN[2][1] = std::numeric_limits<float>::quiet_NaN();
    rigged.setLocalTransform(1, withNaN);
    // Clearing the flag here makes the next set the only thing that can raise it again.
    rigged.transformed();
    rigged.setLocalTransform(1, withNaN);
    EXPECT_TRUE(rigged.stale()) << "NaN never compares equal";
}

TEST(RiggedGeo, NameMapKeepsTheFirstOfTwoEqualNamesAndBothBonesPose)
{
    std::vector<Bone> bones = twoBones();
    // Both bones now share the name "root"; the map keeps index 0 and has no entry for "arm".
    bones[1].name = "root";
    const RiggedGeo rigged(twoMeshes(), bones, sceneTree(), LOCALS, false);
    EXPECT_EQ(rigged.boneIdx("root"), 0u);
    EXPECT_TRUE(rigged.boneExists("root"));
    EXPECT_FALSE(rigged.boneExists("arm"));
    EXPECT_THROW(rigged.boneIdx("arm"), std::out_of_range);
    // Bone 1 sits on no node now, so it keeps the identity global and still poses its points.
    const Geo& posed = rigged.transformed();
    EXPECT_EQ(posed.point(3), glm::vec3(2, 0, 0)); // by its offset alone
}

TEST(RiggedGeo, PosedInputIsBroughtBackToTheBindPose)
{
    // Without bottom-row entries the skinning matrices are affine and the inverse undoes the pose.
    const RiggedGeo reference(twoMeshes(), twoBones(0.0f), sceneTree(), LOCALS, false);
    const std::vector<glm::vec3> expected = reference.transformed().geoVertices();
    // Feeds the reference's posed output back with true: bindCopy must hold the original bind
    // points, and the pose is left to be computed.
    const RiggedGeo rigged(reference.transformed(), twoBones(0.0f), sceneTree(), LOCALS, true);
    EXPECT_TRUE(rigged.stale());
    const std::vector<glm::vec3> bind = twoMeshes().geoVertices();
    for (std::size_t i = 0; i < bind.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rigged.bindCopy().points[i][k], bind[i][k], 1e-5) << i;
    // Posing the recovered bind points reproduces the reference pose up to rounding.
    const std::vector<glm::vec3> again = rigged.transformed().geoVertices();
    for (std::size_t i = 0; i < again.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(again[i][k], expected[i][k], 1e-5) << i;
}

TEST(RiggedGeo, BindCopyGroupsFlatNormalIndicesByPoint)
{
    const RiggedGeo rigged(twoMeshes(), twoBones(), sceneTree(), LOCALS, false);
    const auto& bind = rigged.bindCopy();
    // normalEnds[i] ends point i's run in normalIndices, so each of the six points owns one flat
    // normal; mesh 1's face-vertex corners map to its points 0, 1, 2 in face order.
    EXPECT_EQ(bind.normalEnds, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(bind.normalIndices, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(bind.influences[1].size(), 2u);
    EXPECT_EQ(bind.influences[1][1].boneIdx, 1u);
    // The stored offset is already multiplied by the weight: arm's mesh-0 offset is the identity,
    // weighted 0.25.
    EXPECT_EQ(bind.influences[1][1].weightedOffset, 0.25f * glm::mat4(1.0f));
    EXPECT_TRUE(bind.influences[2].empty());
}

// Normals kept in a mesh whose normals type is NONE belong to no point, but they still sit in the
// flat normals list: the next mesh's points must be matched with its own normals, after them.
TEST(RiggedGeo, NormalsLeftInAMeshWithoutNormalsDoNotShiftTheNextMeshs)
{
    // Type NONE keeps the list stored before it.
    MeshBuilder withoutNormals;
    for (const glm::vec3 p : {glm::vec3(1, 2, 3), glm::vec3(2, 0, 0), glm::vec3(5, 5, 5)})
        withoutNormals.addPoint(p);
    const std::uint32_t face[] = {0, 1, 2};
    withoutNormals.addFace(std::begin(face), std::end(face));
    withoutNormals.setNormalsAttribute(AttributeType::POINT_BASED, {{9, 9, 9}, {8, 8, 8}});
    withoutNormals.setNormalsAttribute(AttributeType::NONE, {});
    const wn::geo::Mesh stale = withoutNormals.mesh();
    // Two normals stay stored although the type is NONE.
    ASSERT_EQ(stale.normalsCount(), 2u);

    Geo geo;
    geo.addMesh(stale);
    geo.addMesh(
        triangle({{1, 0, 0}, {0, 1, 0}, {0, 0, 7}}, AttributeType::POINT_BASED, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}));
    const RiggedGeo rigged(geo, twoBones(), sceneTree(), LOCALS, false);
    // Mesh 0's points own no normals, so their ends stay 0, and mesh 1's normals get flat indices
    // 2, 3, 4 because the two leftover normals take 0 and 1.
    EXPECT_EQ(rigged.bindCopy().normalEnds, (std::vector<std::uint64_t>{0, 0, 0, 1, 2, 3}));
    EXPECT_EQ(rigged.bindCopy().normalIndices, (std::vector<std::uint64_t>{2, 3, 4}));

    const wn::geo::Mesh& posed = rigged.transformed().mesh(1);
    const std::vector<glm::vec3> normals(posed.nBegin(), posed.nEnd());
    // Mesh 1's first normal is posed by arm to (0, 0, 2), as in the face-vertex fixture.
    EXPECT_EQ(normals, std::vector<glm::vec3>(POSED_NORMALS.begin() + 3, POSED_NORMALS.end()));
}

TEST(RiggedGeo, ReadOnlyQueriesRunConcurrently)
{
    const RiggedGeo rigged(twoMeshes(), twoBones(), sceneTree(), LOCALS, false);
    const std::vector<glm::dmat4> locals{glm::dmat4(LOCALS[0]), glm::dmat4(LOCALS[1])};
    std::vector<std::thread> threads;
    // Each thread counts into its own slot, so no element is written by two threads.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                // Only const calls, each thread building its own table of globals.
                const auto table = rigged.calculateGlobalTransforms(locals);
                for (std::size_t i = 0; i < POSED_POINTS.size(); ++i)
                    mismatches[t] += rigged.transformedPoint(i, table.globals) != glm::dvec3(POSED_POINTS[i]);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(SceneHolder, PlacesThePoseAndRecomputesOnlyAfterAChange)
{
    // SceneHolder applies its initial global transform after the pose; a z shift of 100 moves the
    // points and leaves the normals.
    wn::geo::SceneHolder holder(RiggedGeo(twoMeshes(), twoBones(), sceneTree(), LOCALS, false), translation(0, 0, 100));
    EXPECT_EQ(holder.getBonesCount(), 2u);
    EXPECT_EQ(holder.getInitialGlobalTransform(), translation(0, 0, 100));
    const std::vector<glm::vec3> placed = holder.transformedGeo().geoVertices();
    for (std::size_t i = 0; i < placed.size(); ++i)
        EXPECT_EQ(placed[i], POSED_POINTS[i] + glm::vec3(0, 0, 100)) << i;
    EXPECT_EQ(normalsOf(holder.transformedGeo()), POSED_NORMALS);

    // Setting root's current local again leaves point 0 where it was.
    holder.setBoneTransformation(0, LOCALS[0]);
    EXPECT_EQ(holder.transformedGeo().point(0), glm::vec3(10, 3, 103));
    // Root's global becomes (10, 2, 0): point 0 goes from (1, 2, 3) to (0, 2, 3) to (10, 4, 3),
    // then up 100 in z.
    holder.setBoneTransformation(0, translation(0, 2, 0));
    EXPECT_EQ(holder.transformedGeo().point(0), glm::vec3(10, 4, 103));

    // The copy returns the already posed result.
    const wn::geo::SceneHolder copy = holder;
    EXPECT_EQ(copy.transformedGeo().point(0), glm::vec3(10, 4, 103));
}

} // namespace
