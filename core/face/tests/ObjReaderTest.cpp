// Face meshes from Wavefront OBJ files.
#include "face_testing/CommaDecimalLocale.h"
#include "face_testing/FaceMeshObj.h"
#include "face_testing/MeshContents.h"
#include "face_testing/TempFolder.h"
#include "face_testing/TextFile.h"
#include "mw/geo/MeshFiles.h"
#include "wn/Exceptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using face_testing::facesOf;
using face_testing::normalsOf;
using face_testing::pointsOf;
using face_testing::uvsOf;
using Face = face_testing::MeshFace;
using wn::geo::AttributeType;

// This struct pairs a mask name with the indices of its flagged faces, so a failed comparison
// prints both.
struct MaskFaces {
    std::string name;
    Face faces;
    bool operator==(MaskFaces const&) const = default;
};

// gtest finds this PrintTo overload by argument-dependent lookup and uses it in failure messages
// instead of raw bytes.
void PrintTo(MaskFaces const& mask, std::ostream* out)
{
    *out << testing::PrintToString(mask.name) << ": " << testing::PrintToString(mask.faces);
}

std::vector<MaskFaces> masksOf(mw::geo::HModelGeo const& face)
{
    std::vector<MaskFaces> masks;
    for (auto const& mask : face.masks) {
        // Every mask must carry exactly one flag per face of the geometry.
        EXPECT_EQ(mask.faceFlags.size(), face.geo.facesCount());
        masks.push_back({mask.name, {}});
        // Flagged faces are collected in ascending index order, which the expected lists below
        // follow.
        for (std::uint32_t f = 0; f < mask.faceFlags.size(); ++f) {
            if (mask.faceFlags[f]) {
                masks.back().faces.push_back(f);
            }
        }
    }
    return masks;
}

class ObjReader : public testing::Test {
protected:
    mw::geo::HModelGeo read(std::string const& text)
    {
        // Each call overwrites the same face.obj in the fixture's folder and reads it back.
        return mw::geo::readObj(face_testing::writeTextFile(folder.path() / "face.obj", text));
    }

    // This returns the message of a ModelLoadingException, or nullopt when reading succeeds.
    // Exceptions of other types are not caught here and pass on to the test.
    std::optional<std::string> failure(std::string const& text)
    {
        try {
            read(text);
        } catch (wn::exceptions::ModelLoadingException const& error) {
            return std::string(error.what());
        }
        return std::nullopt;
    }

    // The folder lives as long as the fixture, so each test starts with a fresh one.
    face_testing::TempFolder folder;
};

TEST_F(ObjReader, WrittenGridComesBackWithItsPolygonsNormalsAndUvs)
{
    // A 3 by 2 grid, whose six faces are expected in the mask check below.
    const face_testing::FaceMeshData grid = face_testing::gridFaceMesh(3, 2);
    const mw::geo::HModelGeo face =
        mw::geo::readObj(face_testing::writeTextFile(folder.path() / "grid.obj", face_testing::faceMeshObjText(grid)));
    ASSERT_EQ(face.geo.meshesCount(), 1u);
    EXPECT_EQ(face_testing::faceMeshDataOf(face.geo.mesh(0)), grid);
    EXPECT_EQ(face.geo.mesh(0).uvsAttribute(), AttributeType::FACE_VERTEX_BASED);
    EXPECT_EQ(face.uvSetNames, std::vector<std::string>{"default uv"});
    // Without g or o lines, all six faces fall into one mask named with the empty string.
    EXPECT_EQ(masksOf(face), (std::vector<MaskFaces>{{"", {0, 1, 2, 3, 4, 5}}}));
    // The uv set names list one entry while uvSets stays empty.
    EXPECT_TRUE(face.uvSets.empty());
}

TEST_F(ObjReader, PositionsTakeUpToThreeNumbersAndMissingOnesAreZero)
{
    // Each line tests one case. "v 1 2" fills z with 0, and a fourth number is ignored. "x" stops
    // the line, so it and the values after it stay 0. A bare "v" gives the origin. Tabs, CR and
    // exponents are read. 1e99, beyond float range, reads like "x".
    const mw::geo::HModelGeo face = read("v 1 2\nv 1 2 3 4\nv 1 x 3\nv\nv\t-1.5e1  0.25\t\t2\r\nv 1 1e99 3\n"
                                         "vn 1 2\nvt 0.5\nf 1 2 3\n");
    wn::geo::Mesh const& mesh = face.geo.mesh(0);
    EXPECT_EQ(pointsOf(mesh),
              (std::vector<glm::vec3>{{1, 2, 0}, {1, 2, 3}, {1, 0, 0}, {0, 0, 0}, {-15, 0.25f, 2}, {1, 0, 0}}));
    // The face gives no normal or uv numbers, so each of its three corners takes the first, short
    // entry padded with 0.
    EXPECT_EQ(normalsOf(mesh), std::vector<glm::vec3>(3, glm::vec3(1, 2, 0)));
    EXPECT_EQ(uvsOf(mesh), std::vector<glm::vec2>(3, glm::vec2(0.5f, 0)));
}

TEST_F(ObjReader, FaceTokensReferToTheirListsAndLeftOutNumbersToTheFirstEntry)
{
    std::string text;
    for (int p = 1; p <= 7; ++p) {
        text += "v " + std::to_string(p) + " 0 0\n";
    }
    text += "vt 0.1 0.1\nvt 0.2 0.2\nvt 0.3 0.3\nvn 1 0 0\nvn 0 1 0\n";
    // The first face uses point 7 at all four corners, with each form of the token. A left-out uv
    // or normal number takes the first list entry: "7//2" gives uv 0.1 and normal (0,1,0), and
    // "7/3" gives uv 0.3 and normal (1,0,0).
    text += "f 7 7/3 7//2 7/3/2\nf 1/2/1 2/1/2 3/3/1\n";
    const mw::geo::HModelGeo face = read(text);
    wn::geo::Mesh const& mesh = face.geo.mesh(0);
    // File indices are 1-based and mesh indices 0-based, so 7 becomes 6.
    EXPECT_EQ(facesOf(mesh), (std::vector<Face>{{6, 6, 6, 6}, {0, 1, 2}}));
    // Uvs and normals are stored per face corner, in face order, which gives 4 + 3 = 7 entries.
    EXPECT_EQ(uvsOf(mesh),
              (std::vector<glm::vec2>{
                  {0.1f, 0.1f}, {0.3f, 0.3f}, {0.1f, 0.1f}, {0.3f, 0.3f}, {0.2f, 0.2f}, {0.1f, 0.1f}, {0.3f, 0.3f}}));
    EXPECT_EQ(normalsOf(mesh),
              (std::vector<glm::vec3>{{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}}));
}

TEST_F(ObjReader, PolygonsKeepTheirSizeAndFilesWithoutNormalsOrUvsGiveNone)
{
    // Comments, material, smoothing, parameter-space and line statements, blank lines and an
    // upper-case "V" are all skipped, which leaves four points. A bare "f" makes a face with no
    // corners.
    const mw::geo::HModelGeo face = read("# comment\nmtllib a.mtl\nusemtl skin\ns 1\nv 0 0 0\nv 1 0 0\nv 1 1 0\n"
                                         "v 0 1 0\nV 5 5 5\nvp 1 2\nl 1 2\n\nf 1 2 3 4\nf 1 3 4\nf\n");
    wn::geo::Mesh const& mesh = face.geo.mesh(0);
    EXPECT_EQ(mesh.pointsCount(), 4u);
    // A quad stays a quad and is not split into triangles.
    EXPECT_EQ(facesOf(mesh), (std::vector<Face>{{0, 1, 2, 3}, {0, 2, 3}, {}}));
    EXPECT_EQ(mesh.normalsAttribute(), AttributeType::NONE);
    EXPECT_EQ(mesh.uvsAttribute(), AttributeType::NONE);
    EXPECT_TRUE(face.uvSetNames.empty());
}

TEST_F(ObjReader, GroupsAndObjectsBecomeMasksInByteOrder)
{
    const std::string points = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
    struct Case {
        std::string faces;
        std::vector<MaskFaces> masks;
    };
    const std::vector<Case> cases{
        {"g left\nf 1 2 3\nf 1 2 3\ng right\nf 1 2 3\n", {{"left", {0, 1}}, {"right", {2}}}},
        {"g right\nf 1 2 3\ng left\nf 1 2 3\nf 1 2 3\n", {{"left", {1, 2}}, {"right", {0}}}},
        {"o right\nf 1 2 3\no left\nf 1 2 3\nf 1 2 3\n", {{"left", {1, 2}}, {"right", {0}}}},
        {"f 1 2 3\ng a b\nf 1 2 3\ng\nf 1 2 3\no left\r\nf 1 2 3\n", {{"", {0}}, {"a", {1, 2}}, {"left", {3}}}},
        {"g left\nf 1 2 3\ng right\ng left\nf 1 2 3\n", {{"left", {0, 1}}}},
        {"g left\n", {}},
        {"", {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.faces);
        EXPECT_EQ(masksOf(read(points + c.faces)), c.masks);
    }
}

TEST_F(ObjReader, NumbersOutsideTheirListsFail)
{
    const std::string lists = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\n";
    // The lists hold 3 points, 2 uvs and 1 normal, so the valid numbers are 1 to 3, 1 to 2 and 1.
    const std::string range = "face geometry index out of range";
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"f 1 2 3\n", std::nullopt}, {"f 1/2/1 2/2/1 3/1/1\n", std::nullopt},
        {"f 0 1 2\n", range},        {"f 1 2 4\n", range},
        {"f -1 1 2\n", range},       {"f 1/3 1 2\n", range},
        {"f 1/0 1 2\n", range},      {"f 1//2 1 2\n", range},
        {"f 1/1/0 1 2\n", range},    {"f 1 2 4\nv 2 2 2\n", std::nullopt}, // numbers are checked against the whole file
    };
    for (auto const& [faces, expected] : cases) {
        EXPECT_EQ(failure(lists + faces), expected) << faces;
    }
    // A number into a list the file does not have points nowhere either.
    EXPECT_EQ(failure("v 0 0 0\nf 1/1 1 1\n"), range);
    EXPECT_EQ(failure("v 0 0 0\nf 1//1 1 1\n"), range);
    // A face that names only points needs no uv or normal list.
    EXPECT_EQ(failure("v 0 0 0\nf 1 1 1\n"), std::nullopt);
}

TEST_F(ObjReader, ValuesThatAreNotFiniteFail)
{
    const std::string face = "f 1 2 3\n";
    const std::string points = "v 0 0 0\nv 1 0 0\n";
    const std::string notFinite = "face geometry value not finite";
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {points + "v 1 1 0\n", std::nullopt},     {points + "v nan 1 0\n", notFinite},
        {points + "v 1 -inf 0\n", notFinite},     {points + "v 1 1 infinity\n", notFinite},
        {points + "v 1 1 0\nvt NAN 0\n", notFinite}, {points + "v 1 1 0\nvn 0 0 inf\n", notFinite},
        // Beyond the float range a value is unreadable, as before: it and the values after it stay 0.
        {points + "v 1 1e39 0\n", std::nullopt},
    };
    for (auto const& [lines, expected] : cases) {
        EXPECT_EQ(failure(lines + face), expected) << lines;
    }
}

TEST_F(ObjReader, FaceNumbersThatAreNoNumbersLetTheConversionErrorThrough)
{
    const std::string points = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\n";
    // These conversion errors are not ModelLoadingException, so failure() would not catch them and
    // the test calls read directly.
    EXPECT_THROW(read(points + "f a 2 3\n"), std::invalid_argument);
    EXPECT_THROW(read(points + "f /1 2 3\n"), std::invalid_argument);
    EXPECT_THROW(read(points + "f 1/x 2 3\n"), std::invalid_argument);
    // 23 digits exceed the integer range and give out_of_range rather than invalid_argument.
    EXPECT_THROW(read(points + "f 99999999999999999999999 2 3\n"), std::out_of_range);
}

TEST_F(ObjReader, MissingFileFailsToRead)
{
    // A missing path and a directory both give the same message.
    for (auto const& path : {folder.path() / "absent.obj", folder.path()}) {
        try {
            mw::geo::readObj(path);
            // This line runs only if readObj returned instead of throwing.
            FAIL() << "no exception";
        } catch (wn::exceptions::ModelLoadingException const& error) {
            EXPECT_STREQ(error.what(), "failed to read model geometry");
        }
    }
}

TEST_F(ObjReader, NumbersReadTheSameUnderADecimalCommaLocale)
{
    const face_testing::CommaDecimalLocale locale;
    // Without a comma-decimal locale on the machine, the test is skipped instead of passing
    // trivially.
    if (!locale.active()) {
        GTEST_SKIP() << "no localedef on this machine";
    }
    // A parser that followed the global locale would stop each number at the point; the exact
    // values expected here show the point is still read as decimal.
    const mw::geo::HModelGeo face = read("v 0.5 1.25 -2.75\nf 1 1 1\n");
    EXPECT_EQ(face.geo.point(0), glm::vec3(0.5f, 1.25f, -2.75f));
}

} // namespace
