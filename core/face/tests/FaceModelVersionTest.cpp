// The face-model version table and its lookups.
#include "mw/FaceModelVersion.h"
#include "mw/model/Patches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mw::FaceModelVersion;
using mw::model::Patches;
using wn::geo::LevelOfDetail;

// Read by a static initialiser of this executable, whose order against the library's is not fixed:
// only a constant-initialised table is ready then.
const std::int32_t DEFAULT_NUMBER_AT_STATIC_INIT = mw::DEFAULT_FACE_VERSION.number;
// Index 13 is the row numbered 234, the mid-poly row of group 23.
const std::string DEFAULT_LEVEL_NAME_AT_STATIC_INIT = mw::ALL_FACE_VERSIONS[13].levelOfDetailName;

// One row per table entry in table order; the name, the mesh-offset flag and the expression-patch
// flag are left out because expectRow expects the same values for every row.
struct ExpectedRow {
    std::int32_t number, meshNumber, textureNumber, auxiliaryNumber, identityModsNumber, expressionModsNumber;
    LevelOfDetail levelOfDetail;
    std::string levelOfDetailName;
    std::int32_t group, textureBasisNumber, patchType, patchLevel, patchId;
};

constexpr LevelOfDetail HIGH = LevelOfDetail::HIGH_POLY;
constexpr LevelOfDetail MID = LevelOfDetail::MID_POLY;
constexpr LevelOfDetail LOW = LevelOfDetail::LOW_POLY;

// Each patch id is the patch type plus the patch level, e.g. type 110 at level 2 gives 112; rows
// with type -1 have no patches and id -1.
const std::vector<ExpectedRow> EXPECTED = {
    {11, 107, 101, 103, 105, 108, HIGH, "high poly", 7, 101, -1, 0, -1},
    {12, 110, 101, 103, 105, 108, MID, "mid poly", 7, 101, -1, 0, -1},
    {13, 111, 101, 103, 105, 108, LOW, "low poly", 7, 101, -1, 0, -1},
    {23, 112, 102, 105, 108, 112, HIGH, "high poly", 11, 103, -1, 0, -1},
    {24, 113, 102, 105, 108, 112, MID, "mid poly", 11, 103, -1, 0, -1},
    {25, 114, 102, 105, 108, 112, LOW, "low poly", 11, 103, -1, 0, -1},
    {123, 112, 102, 105, 108, 112, HIGH, "high poly", 12, 103, 100, 0, 100},
    {124, 113, 102, 105, 108, 112, MID, "mid poly", 12, 103, 100, 1, 101},
    {125, 114, 102, 105, 108, 112, LOW, "low poly", 12, 103, 100, 2, 102},
    {223, 112, 102, 105, 108, 112, HIGH, "high poly", 22, 103, 110, 0, 110},
    {224, 113, 102, 105, 108, 112, MID, "mid poly", 22, 103, 110, 1, 111},
    {225, 114, 102, 105, 108, 112, LOW, "low poly", 22, 103, 110, 2, 112},
    {233, 112, 102, 105, 108, 112, HIGH, "high poly", 23, 103, 110, 0, 110},
    {234, 113, 102, 105, 108, 112, MID, "mid poly", 23, 103, 110, 1, 111},
    {235, 114, 102, 105, 108, 112, LOW, "low poly", 23, 103, 110, 2, 112},
};

void expectRow(FaceModelVersion const& version, ExpectedRow const& row)
{
    SCOPED_TRACE(row.number);
    EXPECT_EQ(version.number, row.number);
    EXPECT_EQ(version.meshNumber, row.meshNumber);
    EXPECT_EQ(version.textureNumber, row.textureNumber);
    // Every row carries this name, has expressionModsHaveMeshOffset set and has no expression
    // patches.
    EXPECT_EQ(version.name, "vovadav");
    EXPECT_EQ(version.auxiliaryNumber, row.auxiliaryNumber);
    EXPECT_EQ(version.identityModsNumber, row.identityModsNumber);
    EXPECT_EQ(version.expressionModsNumber, row.expressionModsNumber);
    EXPECT_TRUE(version.expressionModsHaveMeshOffset);
    EXPECT_EQ(version.levelOfDetail, row.levelOfDetail);
    EXPECT_EQ(version.levelOfDetailName, row.levelOfDetailName);
    EXPECT_EQ(version.group, row.group);
    EXPECT_EQ(version.textureBasisNumber, row.textureBasisNumber);
    EXPECT_EQ(version.patchesVersion.type, row.patchType);
    EXPECT_EQ(version.patchesVersion.levelOfDetail, row.patchLevel);
    EXPECT_EQ(version.patchesVersion.getId(), row.patchId);
    EXPECT_FALSE(version.hasExpressionPatches);
}

// The undefined record: every number -1, empty strings, no auxiliary number, the HIGH level and
// invalid patches.
void expectUndefined(FaceModelVersion const& version)
{
    EXPECT_EQ(version.number, -1);
    EXPECT_EQ(version.meshNumber, -1);
    EXPECT_EQ(version.textureNumber, -1);
    EXPECT_EQ(version.name, "");
    EXPECT_FALSE(version.auxiliaryNumber.has_value());
    EXPECT_EQ(version.identityModsNumber, -1);
    EXPECT_EQ(version.expressionModsNumber, -1);
    EXPECT_FALSE(version.expressionModsHaveMeshOffset);
    EXPECT_EQ(version.levelOfDetail, HIGH);
    EXPECT_EQ(version.levelOfDetailName, "");
    EXPECT_EQ(version.group, -1);
    EXPECT_EQ(version.textureBasisNumber, -1);
    EXPECT_EQ(version.patchesVersion, Patches::Version::invalid());
    EXPECT_FALSE(version.hasExpressionPatches);
}

TEST(FaceModelVersion, TableHoldsEveryFieldOfTheFifteenRows)
{
    // The count constant and the array size are both checked, so each must equal the 15 expected
    // rows.
    ASSERT_EQ(mw::ALL_FACE_VERSIONS_COUNT, EXPECTED.size());
    ASSERT_EQ(mw::ALL_FACE_VERSIONS.size(), EXPECTED.size());
    for (std::size_t row = 0; row < EXPECTED.size(); ++row) {
        expectRow(mw::ALL_FACE_VERSIONS[row], EXPECTED[row]);
    }
}

TEST(FaceModelVersion, LookupByNumberFindsTheRowOrNothing)
{
    const auto found = mw::getFaceModelVersion(233);
    ASSERT_TRUE(found.has_value());
    expectRow(*found, EXPECTED[12]);
    // 14 lies between the listed numbers and 236 lies past the last one, so neither matches a row.
    for (const std::int32_t missing : {0, -1, 14, 236}) {
        EXPECT_FALSE(mw::getFaceModelVersion(missing).has_value()) << missing;
    }
}

TEST(FaceModelVersion, MasterIsTheFirstRowOfTheGroupOrTheUndefinedRecord)
{
    // A group's master is its first row in table order; group 12 holds 123, 124 and 125, and its
    // master is 123.
    const std::vector<std::pair<std::int32_t, std::int32_t>> masters = {
        {7, 11}, {11, 23}, {12, 123}, {22, 223}, {23, 233}};
    for (auto const& [group, number] : masters) {
        EXPECT_EQ(mw::getMasterVersion(group).number, number) << group;
    }
    // An unknown group yields the undefined record rather than an empty optional.
    const FaceModelVersion missing = mw::getMasterVersion(99);
    expectUndefined(missing);
    expectUndefined(FaceModelVersion());
}

TEST(FaceModelVersion, DefaultVersionIsTheLatestGroupsMasterAndReadyAtStaticInitialisation)
{
    EXPECT_EQ(mw::LATEST_GROUP, 23);
    // The default is row 12, number 233, which is the master of LATEST_GROUP 23.
    expectRow(mw::DEFAULT_FACE_VERSION, EXPECTED[12]);
    // Both values were read during static initialisation and still match, so the table was already
    // filled by then.
    EXPECT_EQ(DEFAULT_NUMBER_AT_STATIC_INIT, 233);
    EXPECT_EQ(DEFAULT_LEVEL_NAME_AT_STATIC_INIT, "mid poly");
    EXPECT_EQ(mw::UNDEFINED_FACE_MODEL_VERSION, -1);
}

TEST(FaceModelVersion, RecordsDifferExactlyWhenTheirNumbersDo)
{
    // Equality looks only at the number: changing the mesh number, the name and the group still
    // leaves the two records equal.
    FaceModelVersion sameNumber = mw::ALL_FACE_VERSIONS[1];
    sameNumber.meshNumber = 999;
    sameNumber.name = "other";
    sameNumber.group = 1;
    EXPECT_FALSE(sameNumber != mw::ALL_FACE_VERSIONS[1]);
    EXPECT_TRUE(sameNumber == mw::ALL_FACE_VERSIONS[1]);
    // Rows 3 and 6 share everything but their numbers, groups and patches.
    FaceModelVersion otherNumber = mw::ALL_FACE_VERSIONS[6];
    otherNumber.group = mw::ALL_FACE_VERSIONS[3].group;
    // After copying row 3's group and patches, only the numbers 123 and 23 differ, and that alone
    // makes the records unequal.
    otherNumber.patchesVersion = mw::ALL_FACE_VERSIONS[3].patchesVersion;
    EXPECT_TRUE(otherNumber != mw::ALL_FACE_VERSIONS[3]);
}

TEST(PatchesVersion, IdsAddTheLevelOfDetailToTheType)
{
    EXPECT_EQ(Patches::Version::invalid().type, -1);
    // The invalid version's id is -1 + 0 = -1.
    EXPECT_EQ(Patches::Version::invalid().levelOfDetail, 0);
    EXPECT_EQ(Patches::Version::invalid().getId(), -1);
    // midPoly sets level 1, so 110 + 1 = 111; lowPoly sets level 2, so 100 + 2 = 102; highPoly
    // sets level 0.
    EXPECT_EQ(Patches::Version::midPoly(Patches::Version::TYPE_110).getId(), 111);
    EXPECT_EQ(Patches::Version::lowPoly(Patches::Version::TYPE_100).getId(), 102);
    EXPECT_EQ(Patches::Version::highPoly(Patches::Version::TYPE_110),
              (Patches::Version{Patches::Version::TYPE_110, 0}));
}

} // namespace
