// UV sets of the face mesh: access by index, the layout hash and the display names.
#include "face_testing/MeshContents.h"
#include "face_testing/TempFolder.h"
#include "face_testing/TextFile.h"
#include "mw/geo/HModelGeo.h"
#include "wn/geo/MeshBuilder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using mw::geo::UvSet;
using wn::geo::AttributeType;

// One triangle with per-corner UVs (set 0) and `extraSets` additional sets, set k holding (k, c / 10).
mw::geo::HModelGeo triangleFace(std::size_t extraSets, AttributeType uvType = AttributeType::FACE_VERTEX_BASED)
{
    wn::geo::MeshBuilder builder;
    builder.addPoint({0, 0, 0}).addPoint({1, 0, 0}).addPoint({0, 1, 0});
    const std::uint32_t corners[] = {0, 1, 2};
    builder.addFace(std::begin(corners), std::end(corners));
    // The triangle has three points and three corners, so either attribute type takes these three
    // UVs.
    builder.setUvsAttribute(uvType, {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}});
    mw::geo::HModelGeo face;
    face.geo.addMesh(builder.mesh());
    // Each extra set has as many UVs as the mesh has corners, which is the length replacedUvsMesh
    // demands.
    for (std::size_t k = 1; k <= extraSets; ++k) {
        face.uvSets.push_back({{float(k), 0.0f}, {float(k), 0.1f}, {float(k), 0.2f}});
    }
    return face;
}

// CRC-32 continued from 431121 over the integers as little-endian bytes, written out here on its own.
std::string crcOfIntegers(std::vector<std::int32_t> const& values)
{
    std::vector<unsigned char> bytes;
    for (const std::int32_t value : values) {
        // Casting to unsigned first keeps the shifts defined for negative values: -1 gives the
        // bytes FF FF FF FF.
        const auto bits = static_cast<std::uint32_t>(value);
        bytes.insert(bytes.end(),
                     {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                      static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)});
    }
    // The CRC continues from 431121 rather than from 0, so an empty list gives "431121" itself.
    return std::to_string(crc32(431121, bytes.data(), static_cast<uInt>(bytes.size())));
}

TEST(UvSets, SetZeroIsTheMeshsOwnUvsAndSetKTheKthAdditionalSet)
{
    const mw::geo::HModelGeo face = triangleFace(2);
    // Index 0 reads the mesh's own UV attribute and index k reads uvSets[k-1]; with two extra
    // sets, 3 is one past the end and throws.
    EXPECT_EQ(mw::geo::getUvByIndex(face, 0), (UvSet{{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}}));
    EXPECT_EQ(mw::geo::getUvByIndex(face, 1), face.uvSets[0]);
    EXPECT_EQ(mw::geo::getUvByIndex(face, 2), face.uvSets[1]);
    EXPECT_THROW(mw::geo::getUvByIndex(face, 3), std::invalid_argument);
}

TEST(UvSets, ReplacedUvsMeshTakesTheSetsValuesAndKeepsTheAttributeType)
{
    // Both attribute types are tried, so the replacement must keep whichever layout it found.
    for (const AttributeType type : {AttributeType::FACE_VERTEX_BASED, AttributeType::POINT_BASED}) {
        const mw::geo::HModelGeo face = triangleFace(2, type);
        const wn::geo::Mesh mesh = mw::geo::replacedUvsMesh(face, 2);
        EXPECT_EQ(mesh.uvsAttribute(), type);
        EXPECT_EQ(face_testing::uvsOf(mesh), face.uvSets[1]);
        // Only the UVs change; the points stay those of the first mesh.
        EXPECT_EQ(face_testing::pointsOf(mesh), face_testing::pointsOf(face.geo.mesh(0)));
        const wn::geo::Mesh own = mw::geo::replacedUvsMesh(face, 0);
        EXPECT_EQ(face_testing::uvsOf(own), mw::geo::getUvByIndex(face, 0));
    }
}

TEST(UvSets, ReplacedUvsMeshRejectsAMissingSetOrOneOfAnotherLength)
{
    mw::geo::HModelGeo face = triangleFace(1);
    // With one extra set, index 2 is missing; set 1 is then made two long and four long against
    // three corners, and both lengths are rejected.
    EXPECT_THROW(mw::geo::replacedUvsMesh(face, 2), std::invalid_argument);
    face.uvSets[0].pop_back();
    EXPECT_THROW(mw::geo::replacedUvsMesh(face, 1), std::invalid_argument);
    face.uvSets[0].resize(4);
    EXPECT_THROW(mw::geo::replacedUvsMesh(face, 1), std::invalid_argument);
}

TEST(UvHash, KnownLayoutsGiveTheirTexts)
{
    // An empty set hashes to the CRC seed itself.
    EXPECT_EQ(mw::geo::calculateUvHash({}), "431121");
    EXPECT_EQ(mw::geo::calculateUvHash(UvSet{{0.5f, 0.25f}}), "4061402107");
    EXPECT_EQ(mw::geo::calculateUvHash(UvSet{{0.0f, 0.0f}, {1.0f, 1.0f}}), "1011510126");
    // (0.5, 0.25) hashes as the integers 50 and 25, the coordinates in hundredths, u before v.
    EXPECT_EQ(crcOfIntegers({50, 25}), "4061402107");
}

TEST(UvHash, HundredthsAreFloatProductsTruncatedTowardZero)
{
    // 0.987 gives 98 and -0.015 gives -1: truncation rather than rounding, and not floor, which
    // would give -2.
    EXPECT_EQ(mw::geo::calculateUvHash(UvSet{{0.987f, -0.015f}}), crcOfIntegers({98, -1}));
    // 0.29f * 100 is 28.999998 in double arithmetic but 29 as a float product.
    EXPECT_EQ(mw::geo::calculateUvHash(UvSet{{0.29f, 0.57f}}), crcOfIntegers({29, 57}));
    // Same hundredths, same text.
    EXPECT_EQ(mw::geo::calculateUvHash(UvSet{{0.509f, 0.2599f}}), mw::geo::calculateUvHash(UvSet{{0.5f, 0.25f}}));
}

TEST(UvHash, CoordinatesBeyondTheIntegerRangeOrNanHashAsTheLowestInteger)
{
    // Any product outside the int32 range, and NaN, becomes the lowest integer; nothing is clamped
    // to the highest.
    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(mw::geo::calculateUvHash(UvSet{{1e10f, std::nanf("")}}), crcOfIntegers({lowest, lowest}));
    // 21474836 * 100 rounds to 2^31 as a float, just outside; 21474834 * 100 rounds to 2147483392, inside.
    EXPECT_EQ(mw::geo::calculateUvHash(UvSet{{21474836.0f, 21474834.0f}}), crcOfIntegers({lowest, 2147483392}));
    // -21474836 * 100 rounds to -2^31, which is the lowest integer itself, while -21474838 * 100
    // rounds below it and is replaced by it, so both give the same value.
    EXPECT_EQ(mw::geo::calculateUvHash(UvSet{{-21474836.0f, -21474838.0f}}), crcOfIntegers({lowest, lowest}));
    // 1e7f * 100 is exactly 1e9 as a float, inside the range, so it keeps its sign.
    EXPECT_EQ(mw::geo::calculateUvHash(UvSet{{-1e7f, 1e7f}}), crcOfIntegers({-1000000000, 1000000000}));
}

TEST(UvHash, OnlyTheFirstFiftyThousandUvsCount)
{
    // Of 50001 equal UVs, only the last, index 50000, lies past the counted prefix.
    UvSet uvs(50001, glm::vec2(0.25f, 0.75f));
    const std::string hash = mw::geo::calculateUvHash(uvs);
    uvs.back() = {0.9f, 0.1f};
    EXPECT_EQ(mw::geo::calculateUvHash(uvs), hash);
    // Index 49999 is the last counted UV, so changing it changes the hash.
    uvs[49999] = {0.9f, 0.1f};
    EXPECT_NE(mw::geo::calculateUvHash(uvs), hash);
    // All 50001 UVs hash as the first 50000 alone, so the count is not hashed either.
    EXPECT_EQ(mw::geo::calculateUvHash(uvs), mw::geo::calculateUvHash(std::span(uvs).first(50000)));
}

class UvSetNames : public testing::Test {
protected:
    // With no text, no file is written, which tests a missing table; the face has extraSets + 1
    // sets, one name each.
    std::vector<std::string> names(std::optional<std::string> const& text, std::size_t extraSets = 2)
    {
        const auto path = folder.path() / "uvnames";
        if (text) {
            face_testing::writeTextFile(path, *text);
        }
        // A fresh face is built per call, and its set hashes equal those of any face built the
        // same way, which the hash cases rely on.
        return mw::geo::readUvSetNames(path, triangleFace(extraSets));
    }

    face_testing::TempFolder folder;
};

TEST_F(UvSetNames, UnmatchedSetsTakeOrdinalKeysOrCustomNames)
{
    const mw::geo::HModelGeo face = triangleFace(2);
    const std::string set1Hash = mw::geo::calculateUvHash(face.uvSets[0]);
    using Names = std::vector<std::string>;
    struct Case {
        std::optional<std::string> text;
        Names expected;
    };
    // Unmatched sets take ordinals 0, 1, ... in order, and an unnamed one shows as "custom " plus
    // ordinal + 1; lines split on line feeds only, so a carriage return stays in the name.
    const std::vector<Case> cases{
        {std::nullopt, {"custom 1", "custom 2", "custom 3"}},
        {"", {"custom 1", "custom 2", "custom 3"}},
        {"0,Main", {"Main", "custom 2", "custom 3"}},
        {"0,Main\n1,Second\n2,Third\n", {"Main", "Second", "Third"}},
        {"0,First\n0,Main\n", {"Main", "custom 2", "custom 3"}}, // a later line replaces
        {"0,Main\r\n", {"Main\r", "custom 2", "custom 3"}},
        // A hash match takes no ordinal: the set after it is the second unmatched one.
        {set1Hash + ",Cheeks\n0,Main\n1,Other\n", {"Main", "Cheeks", "Other"}},
        {"1,Other\n" + set1Hash + ",Cheeks\n", {"custom 1", "Cheeks", "Other"}},
        // One malformed line empties the whole table, the lines before it too.
        {"0,Main\n1,a,b\n2,Third\n", {"custom 1", "custom 2", "custom 3"}},
        {"0,Main\n\n1,Other\n", {"custom 1", "custom 2", "custom 3"}},
        {"0\n", {"custom 1", "custom 2", "custom 3"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(names(c.text), c.expected);
        // Removing the file lets the next case with no text find none.
        std::filesystem::remove(folder.path() / "uvnames");
    }
}

TEST_F(UvSetNames, EqualLayoutsShareTheNameOfTheirHash)
{
    mw::geo::HModelGeo face = triangleFace(2);
    // Set 2 gets set 0's UVs, so both share one hash and one line names both; set 1, unmatched,
    // takes ordinal 0 and shows as "custom 1".
    face.uvSets[1] = mw::geo::getUvByIndex(face, 0);
    const std::string ownHash = mw::geo::calculateUvHash(face.uvSets[1]);
    const auto path = face_testing::writeTextFile(folder.path() / "uvnames", ownHash + ",Default\n");
    EXPECT_EQ(mw::geo::readUvSetNames(path, face), (std::vector<std::string>{"Default", "custom 1", "Default"}));
}

TEST_F(UvSetNames, AFolderInPlaceOfTheFileCountsAsMissing)
{
    // The folder itself is given as the names path; reading it yields the defaults, and the lone
    // set 0 becomes "custom 1".
    EXPECT_EQ(mw::geo::readUvSetNames(folder.path(), triangleFace(0)), std::vector<std::string>{"custom 1"});
}

} // namespace
