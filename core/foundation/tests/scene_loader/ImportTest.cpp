/*
 * Writes OBJ and COLLADA text to a test folder and checks what wn::utils::loadGeo and
 * rrg::SceneLoader make of it: point positions, face sizes, placement by node transforms, skinning
 * by bone nodes, the exception raised for unreadable input, and when the loader reads again.
 * Points are sorted before comparison, so the checks do not depend on the order in which meshes
 * and points arrive. Every COLLADA document comes from collada, which wraps one triangle geometry
 * around the libraries and nodes a test supplies.
 */
#include "rrg/SceneLoader.h"
#include "wn/Exceptions.h"
#include "wn/utils/GeoFiles.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

// Binary mode and truncation keep the file byte for byte equal to the text, even when a name is
// reused.
std::filesystem::path writeText(const std::string& name, const std::string& text)
{
    const auto path = scene_loader::testing::testFolder("import") / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

// Lexicographic order by x, then y, then z gives a canonical order for comparison.
std::vector<glm::vec3> sortedPoints(const wn::geo::Geo& geo)
{
    std::vector<glm::vec3> points = geo.geoVertices();
    std::sort(points.begin(), points.end(),
              [](const glm::vec3& a, const glm::vec3& b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); });
    return points;
}

// Sizes must match before the pairwise loop; each component may differ by at most 1e-5.
void expectNear(const std::vector<glm::vec3>& actual, const std::vector<glm::vec3>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(actual[i][k], expected[i][k], 1e-5) << "point " << i;
}

// OBJ numbers vertices across the whole file, so the second object's face 5 6 7 refers to its own
// three points; the first face uses the point//normal form.
const char* const OBJ_TEXT = R"(# two objects
o first
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
vn 0 0 1
f 1//1 2//1 3//1 4//1
o second
v 0 0 2
v 2 0 2
v 0 2 2
f 5 6 7
)";

TEST(Import, ObjFileGivesItsPointsAndPolygons)
{
    const wn::geo::Geo geo = wn::utils::loadGeo(writeText("two.obj", OBJ_TEXT).string());
    // Seven distinct points: four of the quad and three of the triangle, none merged or
    // duplicated.
    expectNear(sortedPoints(geo), {{0, 0, 0}, {0, 0, 2}, {0, 1, 0}, {0, 2, 2}, {1, 0, 0}, {1, 1, 0}, {2, 0, 2}});
    std::vector<std::size_t> sizes;
    for (std::size_t m = 0; m < geo.meshesCount(); ++m)
        for (std::size_t f = 0; f < geo.mesh(m).facesCount(); ++f)
            sizes.push_back(geo.mesh(m).faceSize(f));
    std::sort(sizes.begin(), sizes.end());
    // One triangle and one quad, so the quad stays four-sided rather than being split into
    // triangles.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 4}));
}

// The geometry "tri" holds the points (0,0,0), (1,0,0) and (0,1,0); libraries are inserted after
// library_geometries and nodes inside the visual scene.
std::string collada(const std::string& libraries, const std::string& nodes)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_geometries>
    <geometry id="tri" name="tri"><mesh>
      <source id="tri-pos"><float_array id="tri-pos-array" count="9">0 0 0 1 0 0 0 1 0</float_array>
        <technique_common><accessor source="#tri-pos-array" count="3" stride="3">
          <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
        </accessor></technique_common></source>
      <vertices id="tri-vtx"><input semantic="POSITION" source="#tri-pos"/></vertices>
      <triangles count="1"><input semantic="VERTEX" source="#tri-vtx" offset="0"/><p>0 1 2</p></triangles>
    </mesh></geometry>
  </library_geometries>
)" + libraries +
        R"(
  <library_visual_scenes><visual_scene id="Scene" name="Scene">
)" + nodes +
        R"(
  </visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#Scene"/></scene>
</COLLADA>
)";
}

TEST(Import, ColladaMeshesArePlacedByTheirNodesIncludingTheParents)
{
    // The triangle is placed twice: under a parent moved by x + 10, at y + 20 and scaled by 2 in z.
    const std::string nodes = R"(
    <node id="Parent" name="Parent"><matrix>1 0 0 10 0 1 0 0 0 0 1 0 0 0 0 1</matrix>
      <node id="A" name="A"><matrix>1 0 0 0 0 1 0 20 0 0 2 0 0 0 0 1</matrix><instance_geometry url="#tri"/></node>
    </node>
    <node id="B" name="B"><matrix>1 0 0 0 0 1 0 0 0 0 1 -3 0 0 0 1</matrix><instance_geometry url="#tri"/></node>)";
    // COLLADA matrices are written row by row with the translation in the fourth column, so B
    // alone moves the triangle to (0,0,-3), (1,0,-3) and (0,1,-3).
    const wn::geo::Geo geo = wn::utils::loadGeo(writeText("placed.dae", collada("", nodes)).string());
    expectNear(sortedPoints(geo), {{0, 0, -3}, {0, 1, -3}, {1, 0, -3}, {10, 20, 0}, {10, 21, 0}, {11, 20, 0}});
}

TEST(Import, SkinnedColladaIsPosedByItsBoneNodes)
{
    // Bind pose: Bone1 at z 5, Bone2 2 along x from it. The file poses Bone2 a quarter turn about z.
    const std::string controllers = R"(
  <library_controllers><controller id="skin"><skin source="#tri">
    <bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>
    <source id="skin-joints"><Name_array id="skin-joints-array" count="2">Bone1 Bone2</Name_array>
      <technique_common><accessor source="#skin-joints-array" count="2" stride="1"><param name="JOINT" type="name"/></accessor></technique_common></source>
    <source id="skin-bind"><float_array id="skin-bind-array" count="32">1 0 0 0 0 1 0 0 0 0 1 -5 0 0 0 1  1 0 0 -2 0 1 0 0 0 0 1 -5 0 0 0 1</float_array>
      <technique_common><accessor source="#skin-bind-array" count="2" stride="16"><param name="TRANSFORM" type="float4x4"/></accessor></technique_common></source>
    <source id="skin-weights"><float_array id="skin-weights-array" count="2">1 0.5</float_array>
      <technique_common><accessor source="#skin-weights-array" count="2" stride="1"><param name="WEIGHT" type="float"/></accessor></technique_common></source>
    <joints><input semantic="JOINT" source="#skin-joints"/><input semantic="INV_BIND_MATRIX" source="#skin-bind"/></joints>
    <vertex_weights count="3"><input semantic="JOINT" source="#skin-joints" offset="0"/><input semantic="WEIGHT" source="#skin-weights" offset="1"/>
      <vcount>1 1 2</vcount><v>0 0 1 0 0 1 1 1</v></vertex_weights>
  </skin></controller></library_controllers>)";
    // Bone1's matrix moves it to z 5, and Bone2's turns it a quarter about z at offset (2,0,0).
    // The inverse bind matrices T(0,0,-5) and T(-2,0,-5) undo the rest positions, and vcount 1 1 2
    // gives point 0 to Bone1, point 1 to Bone2 and point 2 half to each.
    const std::string nodes = R"(
    <node id="Armature" name="Armature">
      <node id="Bone1" name="Bone1" sid="Bone1" type="JOINT"><matrix>1 0 0 0 0 1 0 0 0 0 1 5 0 0 0 1</matrix>
        <node id="Bone2" name="Bone2" sid="Bone2" type="JOINT"><matrix>0 -1 0 2 1 0 0 0 0 0 1 0 0 0 0 1</matrix></node>
      </node>
    </node>
    <node id="Mesh" name="Mesh"><instance_controller url="#skin"><skeleton>#Bone1</skeleton></instance_controller></node>)";
    const auto path = writeText("skinned.dae", collada(controllers, nodes));

    rrg::SceneLoader loader;
    std::string message;
    // On failure loadScene fills message, which is printed with the assertion.
    ASSERT_TRUE(loader.loadScene(path.string(), &message)) << message;
    ASSERT_EQ(loader.riggedGeo().bonesCount(), 2u);
    // (0,0,0) by Bone1 alone stays; (1,0,0) by Bone2: T(2,0,5) Rz T(-2,0,-5) gives (2,-1,0);
    // (0,1,0) half by each gives (0.5,-0.5,0).
    expectNear(sortedPoints(wn::utils::loadGeo(path.string())), {{0, 0, 0}, {0.5f, -0.5f, 0}, {2, -1, 0}});
}

// Three kinds of unreadable input all end in AbsentGeoException: a missing file, with the
// importer's message quoted exactly, a damaged binary file, and an OBJ face naming a point that
// does not exist.
TEST(Import, UnreadableFilesRaiseAbsentGeoWithTheImportersText)
{
    const auto missing = scene_loader::testing::testFolder("import") / "missing.obj";
    try {
        wn::utils::loadGeo(missing.string());
        FAIL() << "no exception";
    } catch (const wn::exceptions::AbsentGeoException& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + missing.string() + "\".");
    }
    const auto garbage =
        writeText("garbage.fbx", std::string("Kaydara FBX Binary  \0\x1a\0\xe8\x1c\0\0\xff\xff\xff\xff", 31));
    EXPECT_THROW(wn::utils::loadGeo(garbage.string()), wn::exceptions::AbsentGeoException);
    // Index 9 points past the three vertices.
    const auto badIndex = writeText("bad-index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n");
    EXPECT_THROW(wn::utils::loadGeo(badIndex.string()), wn::exceptions::AbsentGeoException);
}

// loadScene returns true only when it reads; the same path again is skipped unless the third
// argument forces a new read.
TEST(Import, LoaderReadsAgainOnlyForAnotherPathOrWhenForced)
{
    const auto first = writeText("first.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const auto second = writeText("second.obj", "v 0 0 0\nv 2 0 0\nv 0 2 0\nv 2 2 0\nf 1 2 4 3\n");
    rrg::SceneLoader loader;
    // Before any load there is no scene, and the rigged geometry has no points.
    EXPECT_EQ(loader.scene(), nullptr);
    EXPECT_EQ(loader.riggedGeo().transformed().pointsCount(), 0u);
    EXPECT_TRUE(loader.loadScene(first.string()));
    EXPECT_FALSE(loader.loadScene(first.string()));
    EXPECT_TRUE(loader.loadScene(first.string(), nullptr, true));
    EXPECT_TRUE(loader.loadScene(second.string()));
    // The second file's quad has four points, so the count shows its results replaced the first
    // file's.
    EXPECT_EQ(loader.riggedGeo().transformed().pointsCount(), 4u);

    std::string message;
    // A failed read returns false with a message and leaves the path and results of the last good
    // read in place.
    EXPECT_FALSE(loader.loadScene((first.parent_path() / "none.obj").string(), &message));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(loader.path(), boost::filesystem::path(second.string()));
    EXPECT_EQ(loader.riggedGeo().transformed().pointsCount(), 4u) << "a failed read keeps the last results";
}

} // namespace
