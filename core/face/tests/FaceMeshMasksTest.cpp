// Face masks: cutting faces out of a geometry, choosing masks, and the polygroups file.
#include "face_testing/MeshContents.h"
#include "face_testing/TempFolder.h"
#include "face_testing/TextFile.h"
#include "mw/geo/MeshMask.h"
#include "wn/Exceptions.h"
#include "wn/geo/MeshBuilder.h"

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
using mw::geo::MeshMask;
using wn::geo::AttributeType;
using Face = face_testing::MeshFace;

// A 2×2 grid of quads over 9 points. Every corner has its own normal and UV (derived from its face and
// corner), so a test can tell which corners were kept.
struct Grid {
    std::vector<glm::vec3> points;
    // Point y·3 + x sits at (x, y); the faces are the lower-left, lower-right, upper-left and
    // upper-right cells, and all share the centre point 4.
    std::vector<Face> faces{{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 7, 6}, {4, 5, 8, 7}};

    Grid()
    {
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                points.emplace_back(float(x), float(y), 0.0f);
            }
        }
    }

    // Face and corner are written into the values, e.g. face 2, corner 3 gives normal (2, 3, 1)
    // and UV (0.2, 0.3).
    static glm::vec3 cornerNormal(std::size_t f, std::size_t c) { return {float(f), float(c), 1.0f}; }
    static glm::vec2 cornerUv(std::size_t f, std::size_t c) { return {float(f) / 10.0f, float(c) / 10.0f}; }
    // Point 5 gives normal (0, 5, 1) and UV (0.625, 0.5).
    static glm::vec3 pointNormal(std::size_t p) { return {0.0f, float(p), 1.0f}; }
    static glm::vec2 pointUv(std::size_t p) { return {float(p) / 8.0f, 0.5f}; }

    wn::geo::Mesh mesh(AttributeType type) const
    {
        wn::geo::MeshBuilder builder;
        for (glm::vec3 const& point : points) {
            builder.addPoint(point);
        }
        std::vector<glm::vec3> normals;
        std::vector<glm::vec2> uvs;
        for (std::size_t f = 0; f < faces.size(); ++f) {
            builder.addFace(faces[f].begin(), faces[f].end());
            // The type test in each loop condition leaves the lists empty for the other types:
            // face-vertex gives 16 values, one per corner, point-based gives 9, and NONE gives the
            // builder empty lists.
            for (std::size_t c = 0; c < faces[f].size() && type == AttributeType::FACE_VERTEX_BASED; ++c) {
                normals.push_back(cornerNormal(f, c));
                uvs.push_back(cornerUv(f, c));
            }
        }
        for (std::size_t p = 0; p < points.size() && type == AttributeType::POINT_BASED; ++p) {
            normals.push_back(pointNormal(p));
            uvs.push_back(pointUv(p));
        }
        builder.setNormalsAttribute(type, normals);
        builder.setUvsAttribute(type, uvs);
        return builder.mesh();
    }

    wn::geo::Geo geo(AttributeType type) const
    {
        wn::geo::Geo geo;
        geo.addMesh(mesh(type));
        return geo;
    }
};

// The geometry as a single mesh holding the grid's points and exactly the listed grid faces, with the
// attributes the grid gives those faces.
void expectGridFaces(wn::geo::Geo const& geo, Grid const& grid, AttributeType type, std::vector<std::size_t> kept)
{
    // ASSERT rather than EXPECT, since mesh(0) below needs a mesh to exist.
    ASSERT_EQ(geo.meshesCount(), 1u);
    wn::geo::Mesh const& mesh = geo.mesh(0);
    // All nine points must stay whatever faces are removed.
    EXPECT_EQ(pointsOf(mesh), grid.points);
    std::vector<Face> faces;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    for (const std::size_t f : kept) {
        faces.push_back(grid.faces[f]);
        for (std::size_t c = 0; c < grid.faces[f].size(); ++c) {
            normals.push_back(Grid::cornerNormal(f, c));
            uvs.push_back(Grid::cornerUv(f, c));
        }
    }
    // Point-based attributes belong to points, not faces, so they must stay complete even when
    // faces go.
    if (type == AttributeType::POINT_BASED) {
        normals.clear();
        uvs.clear();
        for (std::size_t p = 0; p < grid.points.size(); ++p) {
            normals.push_back(Grid::pointNormal(p));
            uvs.push_back(Grid::pointUv(p));
        }
    }
    EXPECT_EQ(facesOf(mesh), faces);
    EXPECT_EQ(mesh.normalsAttribute(), type);
    EXPECT_EQ(mesh.uvsAttribute(), type);
    // For NONE only the attribute types are compared.
    if (type != AttributeType::NONE) {
        EXPECT_EQ(normalsOf(mesh), normals);
        EXPECT_EQ(uvsOf(mesh), uvs);
    }
}

// Two grids side by side as two meshes: any rebuild would merge them into one.
wn::geo::Geo twoMeshGeo()
{
    Grid grid;
    wn::geo::Geo geo;
    geo.addMesh(grid.mesh(AttributeType::FACE_VERTEX_BASED));
    geo.addMesh(grid.mesh(AttributeType::FACE_VERTEX_BASED));
    return geo;
}

MeshMask maskOf(std::size_t faceCount, Face const& faces, std::string name = "m")
{
    // Face is used here only as a list of face indices.
    return MeshMask(std::move(name), faceCount, faces);
}

TEST(MeshMask, SizeAloneMakesAnUnnamedEmptyMaskAndAListMakesExactlyItsFaces)
{
    const MeshMask empty(5);
    EXPECT_EQ(empty.name, "unnamed");
    EXPECT_EQ(empty.faceFlags.size(), 5u);
    EXPECT_TRUE(empty.faceFlags.none());

    // The repeated 3 sets one flag, so two faces are marked.
    const MeshMask listed("cheek", 5, {3, 1, 3});
    EXPECT_EQ(listed.name, "cheek");
    EXPECT_EQ(listed.faceFlags.size(), 5u);
    EXPECT_EQ(listed.faceFlags.count(), 2u);
    EXPECT_TRUE(listed.faceFlags[1] && listed.faceFlags[3]);

    // Index 5 is one past the last of five faces.
    EXPECT_THROW(MeshMask("cheek", 5, {5}), std::invalid_argument);
}

TEST(MeshMask, FullOrEmptyMaskLeavesEveryMeshAsItWas)
{
    wn::geo::Geo geo = twoMeshGeo();
    // Eight faces because the mask counts faces across both meshes; a full mask leaves the two
    // meshes separate, so nothing was rebuilt.
    maskOf(8, {0, 1, 2, 3, 4, 5, 6, 7}).apply(geo);
    ASSERT_EQ(geo.meshesCount(), 2u);
    EXPECT_EQ(geo.facesCount(), 8u);
    EXPECT_EQ(facesOf(geo.mesh(1)), Grid().faces);

    // A flagless mask of size zero is not rejected for differing from the eight faces; it changes
    // nothing.
    MeshMask(0).apply(geo);
    EXPECT_EQ(geo.meshesCount(), 2u);
    EXPECT_EQ(geo.facesCount(), 8u);
}

TEST(MeshMask, OneClearedFlagRemovesThatFaceKeepingPointsAndTheAttributesOfTheRest)
{
    const Grid grid;
    for (const AttributeType type :
         {AttributeType::FACE_VERTEX_BASED, AttributeType::POINT_BASED, AttributeType::NONE}) {
        // Each attribute type with each face removed: twelve runs.
        for (std::size_t removed = 0; removed < 4; ++removed) {
            SCOPED_TRACE(testing::Message() << "attribute type " << int(type) << ", face " << removed);
            Face others;
            std::vector<std::size_t> kept;
            // others and kept hold the same indices, one typed for maskOf and one for
            // expectGridFaces.
            for (std::uint32_t f = 0; f < 4; ++f) {
                if (f != removed) {
                    others.push_back(f);
                    kept.push_back(f);
                }
            }
            wn::geo::Geo geo = grid.geo(type);
            maskOf(4, others).apply(geo);
            expectGridFaces(geo, grid, type, kept);
        }
    }
}

TEST(MeshMask, MaskOfAnotherSizeThanTheGeometryIsRejectedWithoutChange)
{
    const Grid grid;
    wn::geo::Geo geo = grid.geo(AttributeType::FACE_VERTEX_BASED);
    // Both a larger and a smaller mask throw, and the check below shows the geometry kept every
    // face.
    EXPECT_THROW(maskOf(5, {0}).apply(geo), std::invalid_argument);
    EXPECT_THROW(maskOf(3, {0}).apply(geo), std::invalid_argument);
    expectGridFaces(geo, grid, AttributeType::FACE_VERTEX_BASED, {0, 1, 2, 3});
}

TEST(MasksApplyToGeo, UnitesTheChosenMasksOnly)
{
    const Grid grid;
    // Masks: {0, 1}, {1, 2}, {3}.
    const std::vector<MeshMask> masks{maskOf(4, {0, 1}, "a"), maskOf(4, {1, 2}, "b"), maskOf(4, {3}, "c")};
    struct Case {
        std::vector<bool> flags;
        std::vector<std::size_t> kept;
    };
    // A face stays when any chosen mask holds it; flags missing at the end count as unchosen
    // masks.
    const std::vector<Case> cases{
        {{true}, {0, 1}}, // masks beyond the flags contribute nothing
        {{true, false}, {0, 1}}, // the face shared with an unchosen mask stays
        {{false, true}, {1, 2}},
        {{true, true, false}, {0, 1, 2}},
        {{false, true, true}, {1, 2, 3}},
        {{false}, {}}, // nothing chosen: every face goes, every point stays
        {{false, false, false}, {}},
        {{true, true, true}, {0, 1, 2, 3}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.flags));
        wn::geo::Geo geo = grid.geo(AttributeType::FACE_VERTEX_BASED);
        mw::geo::masksApplyToGeo(c.flags, masks, geo);
        expectGridFaces(geo, grid, AttributeType::FACE_VERTEX_BASED, c.kept);
    }
}

TEST(MasksApplyToGeo, NoFlagsOrMasksCoveringEveryFaceLeaveTheGeometryAsItWas)
{
    const std::vector<MeshMask> masks{maskOf(8, {0, 1, 2, 3}), maskOf(8, {3, 4, 5, 6, 7})};
    wn::geo::Geo geo = twoMeshGeo();
    mw::geo::masksApplyToGeo({}, masks, geo);
    EXPECT_EQ(geo.meshesCount(), 2u);
    // Together the masks cover all eight faces across both meshes, so choosing both leaves the two
    // meshes unmerged.
    mw::geo::masksApplyToGeo({true, true}, masks, geo);
    EXPECT_EQ(geo.meshesCount(), 2u);
    EXPECT_EQ(geo.facesCount(), 8u);
    // An empty list changes nothing even when the masks could not be applied.
    mw::geo::masksApplyToGeo({}, {}, geo);
    EXPECT_EQ(geo.meshesCount(), 2u);
}

TEST(MasksApplyToGeo, MoreFlagsThanMasksOrAChosenMaskOfAnotherSizeIsRejectedWithoutChange)
{
    const Grid grid;
    wn::geo::Geo geo = grid.geo(AttributeType::FACE_VERTEX_BASED);
    const std::vector<MeshMask> masks{maskOf(4, {0}), maskOf(5, {1})};
    // Three flags for two masks are refused.
    EXPECT_THROW(mw::geo::masksApplyToGeo({true, false, false}, masks, geo), std::invalid_argument);
    // Choosing the five-face mask is refused whether or not the matching mask is chosen with it.
    EXPECT_THROW(mw::geo::masksApplyToGeo({true, true}, masks, geo), std::invalid_argument);
    EXPECT_THROW(mw::geo::masksApplyToGeo({false, true}, masks, geo), std::invalid_argument);
    expectGridFaces(geo, grid, AttributeType::FACE_VERTEX_BASED, {0, 1, 2, 3});

    // The unchosen mask of another size is not read.
    mw::geo::masksApplyToGeo({true, false}, masks, geo);
    expectGridFaces(geo, grid, AttributeType::FACE_VERTEX_BASED, {0});
}

TEST(BuildMeshMasks, AppendsOneMaskPerGroupInTableOrder)
{
    std::vector<MeshMask> masks{MeshMask(3)};
    // The groups are given b first, yet the appended masks come out a, then b, after the mask
    // already in the list.
    mw::geo::buildMeshMasks({{"b", {2}}, {"a", {0, 1}}}, 3, masks);
    ASSERT_EQ(masks.size(), 3u);
    EXPECT_EQ(masks[0].name, "unnamed");
    EXPECT_EQ(masks[1].name, "a");
    EXPECT_EQ(masks[1].faceFlags, maskOf(3, {0, 1}).faceFlags);
    EXPECT_EQ(masks[2].name, "b");
    EXPECT_EQ(masks[2].faceFlags, maskOf(3, {2}).faceFlags);
}

// Each test writes its polygroups text to a file in its own temporary folder and reads it back.
class Polygroups : public testing::Test {
protected:
    std::vector<MeshMask> read(std::string const& text, std::size_t faceCount = 3)
    {
        return mw::geo::readPolygroups(face_testing::writeTextFile(folder.path() / "polygroups", text), faceCount);
    }

    // The failure text of reading the file, or nothing when it reads.
    std::optional<std::string> failure(std::string const& text, std::size_t faceCount = 3)
    {
        // Only ModelLoadingException is turned into text; any other exception escapes and fails
        // the test.
        try {
            read(text, faceCount);
        } catch (wn::exceptions::ModelLoadingException const& error) {
            return error.what();
        }
        return std::nullopt;
    }

    face_testing::TempFolder folder;
};

struct ExpectedMask {
    std::string name;
    Face faces;
};

TEST_F(Polygroups, GroupsBecomeMasksInByteOrderOfTheirNames)
{
    struct Case {
        std::string text;
        std::vector<ExpectedMask> masks;
    };
    // Each line is a 1-based face index, a comma and a name, so "1,a" marks face 0; names are kept
    // byte for byte, trailing blank, carriage return and empty name included, sorted by byte so
    // "a" precedes "a ", and a repeated line sets its flag once.
    const std::vector<Case> cases{
        {"1,a\n3,b\n2,a\n", {{"a", {0, 1}}, {"b", {2}}}},
        {"3,b\n1,a", {{"a", {0}}, {"b", {2}}}}, // no final line feed
        {"", {}},
        {"1,a \n2,a\n", {{"a", {1}}, {"a ", {0}}}},
        {"1,a\r\n2,a\n", {{"a", {1}}, {"a\r", {0}}}},
        {"1,\xc3\xa9\n2,z\n3,Z\n", {{"Z", {2}}, {"z", {1}}, {"\xc3\xa9", {0}}}}, // bytes compare unsigned
        {" 2,a\n3x,a\n2,a\n", {{"a", {1, 2}}}}, // leading blanks skipped, trailing characters ignored
        {"1,\n", {{"", {0}}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        const std::vector<MeshMask> masks = read(c.text);
        ASSERT_EQ(masks.size(), c.masks.size());
        for (std::size_t i = 0; i < masks.size(); ++i) {
            EXPECT_EQ(masks[i].name, c.masks[i].name);
            EXPECT_EQ(masks[i].faceFlags, maskOf(3, c.masks[i].faces).faceFlags);
        }
    }
}

TEST_F(Polygroups, EveryMalformedLineFailsWithItsText)
{
    const std::string format = "failed to parse polygroups CSV file: illegal format";
    const std::string number = "failed to parse polygroups file: the first field must be a number";
    const std::string range = "invalid polygroups file: face index out of range";
    // Wrong field counts and blank lines give the format text, a missing, non-numeric or
    // overflowing index the number text, and 0, 4 or −1 with three faces the range text.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"1,a,b\n", format},   {"1\n", format},  {"1,a\n\n2,a\n", format},
        {"x,a\n", number},     {",a\n", number}, {"99999999999999999999999,a\n", number},
        {"1,a\n0,a\n", range}, {"4,a\n", range}, {"-1,a\n", range},
    };
    for (auto const& [text, expected] : cases) {
        EXPECT_EQ(failure(text), expected) << testing::PrintToString(text);
    }
    // 3 is the last valid index for three faces.
    EXPECT_EQ(failure("3,a\n"), std::nullopt);
}

TEST_F(Polygroups, MissingFileFailsToOpen)
{
    try {
        // No file named absent is ever written in the folder.
        mw::geo::readPolygroups(folder.path() / "absent", 3);
        FAIL() << "no exception";
    } catch (wn::exceptions::ModelLoadingException const& error) {
        EXPECT_STREQ(error.what(), "failed to open polygroups file");
    }
    // A folder in place of the file also fails to load.
    EXPECT_THROW(mw::geo::readPolygroups(folder.path(), 3), wn::exceptions::ModelLoadingException);
}

} // namespace
