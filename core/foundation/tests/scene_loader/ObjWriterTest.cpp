/*
 * Builds meshes with MeshBuilder, writes them with wn::utils::writeGeoAsObj and compares the
 * file's full text with the expected OBJ. Each mesh writes its points, then its UVs and normals,
 * then its faces. Point, UV and normal numbers start at 1 and run on across meshes, and the face
 * reference form depends on which attributes a mesh has. Further tests pin the number format under
 * a foreign global locale and check that write failures give false.
 */
#include "scene_loader/SceneLoader.h"
#include "wn/utils/GeoFiles.h"

#include "TestFolder.h"
#include "wn/geo/MeshBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <locale>
#include <sstream>

namespace {

using wn::geo::AttributeType;
using wn::geo::MeshBuilder;

// Reads in binary so the comparison sees the exact bytes, line ends included.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path objPath(const std::string& name)
{
    return scene_loader::testing::testFolder("obj") / name;
}

std::string written(const wn::geo::Geo& geo, const std::string& name)
{
    const auto path = objPath(name);
    EXPECT_TRUE(wn::utils::writeGeoAsObj(geo, path.string()));
    return readFile(path);
}

// Faces are lists of zero-based point numbers; attributes default to NONE with empty lists.
wn::geo::Mesh mesh(std::vector<glm::vec3> points, std::vector<std::vector<std::uint32_t>> faces,
                   AttributeType normalsType = AttributeType::NONE, std::vector<glm::vec3> normals = {},
                   AttributeType uvsType = AttributeType::NONE, std::vector<glm::vec2> uvs = {})
{
    MeshBuilder builder;
    for (const glm::vec3& p : points)
        builder.addPoint(p);
    for (const auto& face : faces)
        builder.addFace(face.begin(), face.end());
    builder.setNormalsAttribute(normalsType, std::move(normals));
    builder.setUvsAttribute(uvsType, std::move(uvs));
    return builder.mesh();
}

TEST(ObjWriter, TrianglesWithPointNormalsCountAcrossMeshes)
{
    wn::geo::Geo geo;
    const std::vector<glm::vec3> normals{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    geo.addMesh(mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, AttributeType::POINT_BASED, normals));
    geo.addMesh(mesh({{0, 0, 2}, {1.5f, 0, 2}, {0, -1, 2}}, {{0, 1, 2}}, AttributeType::POINT_BASED, normals));
    // The second mesh's face 0 1 2 becomes 4//4 5//5 6//6 because three points and three normals
    // came before it.
    EXPECT_EQ(written(geo, "normals.obj"),
              "# Created by Corvane\n"
              "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
              "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "f 1//1 2//2 3//3\n"
              "v 0 0 2\nv 1.5 0 2\nv 0 -1 2\n"
              "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "f 4//4 5//5 6//6\n");
}

TEST(ObjWriter, FaceReferencesFollowTheAttributesEachMeshHas)
{
    wn::geo::Geo geo;
    // Per-corner UVs, no normals: "/" and the running UV number.
    geo.addMesh(mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, AttributeType::NONE, {},
                     AttributeType::FACE_VERTEX_BASED, {{0, 0}, {1, 0}, {0, 1}}));
    // Neither: bare point numbers, also for a quad.
    geo.addMesh(mesh({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {{0, 1, 2, 3}}));
    // Both, per point: "point/uv/normal" with numbers after the earlier meshes' lists.
    geo.addMesh(mesh({{2, 0, 0}, {3, 0, 0}, {2, 1, 0}}, {{2, 1, 0}}, AttributeType::POINT_BASED,
                     {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, AttributeType::POINT_BASED, {{0.25f, 0.5f}, {1, 1}, {0, 0}}));
    // In the third mesh, face 2 1 0 gives points 7+3, 7+2 and 7+1, UVs 3+3, 3+2 and 3+1 after the
    // first mesh's three, and normals 3, 2 and 1 since none came earlier.
    EXPECT_EQ(written(geo, "attributes.obj"),
              "# Created by Corvane\n"
              "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
              "vt 0 0\nvt 1 0\nvt 0 1\n"
              "f 1/1 2/2 3/3\n"
              "v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
              "f 4 5 6 7\n"
              "v 2 0 0\nv 3 0 0\nv 2 1 0\n"
              "vt 0.25 0.5\nvt 1 1\nvt 0 0\n"
              "vn 1 0 0\nvn 0 1 0\nvn 0 0 1\n"
              "f 10/6/3 9/5/2 8/4/1\n");
}

TEST(ObjWriter, StoredListsOfAMeshWithoutThatAttributeAreWrittenAndCounted)
{
    // A builder keeps normals it already had when told NONE; they are still listed and counted.
    MeshBuilder builder;
    builder.addPoint({0, 0, 0});
    builder.setNormalsAttribute(AttributeType::POINT_BASED, {{0, 1, 0}});
    builder.setNormalsAttribute(AttributeType::NONE, {});
    const std::uint32_t face[] = {0, 0, 0};
    builder.addFace(std::begin(face), std::end(face));
    wn::geo::Geo geo;
    geo.addMesh(builder.mesh());
    geo.addMesh(mesh({{1, 1, 1}}, {{0, 0, 0}}, AttributeType::POINT_BASED, {{1, 0, 0}}));
    // The first mesh's face is bare because its type is NONE, yet its stored normal is listed, so
    // the second mesh's normal is number 2.
    EXPECT_EQ(written(geo, "stale-normals.obj"),
              "# Created by Corvane\nv 0 0 0\nvn 0 1 0\nf 1 1 1\nv 1 1 1\nvn 1 0 0\nf 2//2 2//2 2//2\n");
}

TEST(ObjWriter, EmptyGeometryWritesOnlyTheHeader)
{
    // No meshes means only the header line.
    EXPECT_EQ(written(wn::geo::Geo(), "empty.obj"), "# Created by Corvane\n");
}

// 1000000 switches to exponent form because its exponent reaches the six-digit precision, and
// 123.456789 rounds to 123.457.
TEST(ObjWriter, NumbersHaveSixSignificantDigitsInGeneralNotation)
{
    const struct {
        float value;
        const char* text;
    } cases[] = {{100000.0f, "100000"},
                 {1000000.0f, "1e+06"},
                 {0.0001f, "0.0001"},
                 {0.00001f, "1e-05"},
                 {-0.0f, "-0"},
                 {0.5f, "0.5"},
                 {1.0f, "1"},
                 {1234567.0f, "1.23457e+06"},
                 {-2.5e-7f, "-2.5e-07"},
                 {123.456789f, "123.457"},
                 {1e20f, "1e+20"},
                 {0.1f, "0.1"}};
    // Whatever the process locale says about decimal points and digit groups.
    struct CommaPunctuation : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale takes ownership of the facet. Non-fatal checks in the loop do not return early,
    // so a failing case still reaches the restore below.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
    for (const auto& c : cases) {
        wn::geo::Geo geo;
        // A mesh with no faces still writes its point line.
        geo.addMesh(mesh({{c.value, 0, 0}}, {}));
        EXPECT_EQ(written(geo, "number.obj"), std::string("# Created by Corvane\nv ") + c.text + " 0 0\n") << c.text;
    }
    std::locale::global(previous);
}

TEST(ObjWriter, FailuresReturnFalseWithoutThrowing)
{
    wn::geo::Geo geo;
    geo.addMesh(mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    // The parent folder does not exist.
    EXPECT_FALSE(wn::utils::writeGeoAsObj(geo, (objPath("x").parent_path() / "missing" / "a.obj").string()));
    EXPECT_FALSE(wn::utils::writeGeoAsObj(geo, objPath("").string())); // a folder
    // The device accepts the open and fails every write: the loss must be reported.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(wn::utils::writeGeoAsObj(geo, "/dev/full"));
    }
}

} // namespace
