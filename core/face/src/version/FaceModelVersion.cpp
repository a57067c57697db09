// The face-model version table, built at compile time.
#include "mw/FaceModelVersion.h"

#include <algorithm>

namespace mw {
namespace {

using wn::geo::LevelOfDetail;
using Patches = model::PatchesVersion;

// The columns that differ between rows; every row is named "vovadav", reads its expression mesh offset
// and has no expression patches.
struct Row {
    std::int32_t number;
    std::int32_t meshNumber;
    std::int32_t textureNumber;
    std::int32_t auxiliaryNumber;
    std::int32_t identityModsNumber;
    std::int32_t expressionModsNumber;
    LevelOfDetail levelOfDetail;
    // Rows of one group are one version at high, mid and low detail; masterRow takes the group's
    // first row, which is the high-poly one in every group of the table.
    std::int32_t group;
    std::int32_t textureBasisNumber;
    // Groups 7 and 11 carry Patches::invalid(); groups 12, 22 and 23 carry the patch version
    // matching each row's detail level.
    Patches patchesVersion;
};

constexpr LevelOfDetail HIGH = LevelOfDetail::HIGH_POLY;
constexpr LevelOfDetail MID = LevelOfDetail::MID_POLY;
constexpr LevelOfDetail LOW = LevelOfDetail::LOW_POLY;

// Rows must stay grouped with the newest group last: LATEST_GROUP and DEFAULT_FACE_VERSION are
// both taken from the final row's group.
constexpr std::array<Row, ALL_FACE_VERSIONS_COUNT> ROWS{{
    {11, 107, 101, 103, 105, 108, HIGH, 7, 101, Patches::invalid()},
    {12, 110, 101, 103, 105, 108, MID, 7, 101, Patches::invalid()},
    {13, 111, 101, 103, 105, 108, LOW, 7, 101, Patches::invalid()},
    {23, 112, 102, 105, 108, 112, HIGH, 11, 103, Patches::invalid()},
    {24, 113, 102, 105, 108, 112, MID, 11, 103, Patches::invalid()},
    {25, 114, 102, 105, 108, 112, LOW, 11, 103, Patches::invalid()},
    {123, 112, 102, 105, 108, 112, HIGH, 12, 103, Patches::highPoly(Patches::TYPE_100)},
    {124, 113, 102, 105, 108, 112, MID, 12, 103, Patches::midPoly(Patches::TYPE_100)},
    {125, 114, 102, 105, 108, 112, LOW, 12, 103, Patches::lowPoly(Patches::TYPE_100)},
    {223, 112, 102, 105, 108, 112, HIGH, 22, 103, Patches::highPoly(Patches::TYPE_110)},
    {224, 113, 102, 105, 108, 112, MID, 22, 103, Patches::midPoly(Patches::TYPE_110)},
    {225, 114, 102, 105, 108, 112, LOW, 22, 103, Patches::lowPoly(Patches::TYPE_110)},
    {233, 112, 102, 105, 108, 112, HIGH, 23, 103, Patches::highPoly(Patches::TYPE_110)},
    {234, 113, 102, 105, 108, 112, MID, 23, 103, Patches::midPoly(Patches::TYPE_110)},
    {235, 114, 102, 105, 108, 112, LOW, 23, 103, Patches::lowPoly(Patches::TYPE_110)},
}};

// The final return covers a value outside the three enumerators.
constexpr char const* levelOfDetailName(LevelOfDetail level)
{
    switch (level) {
    case LevelOfDetail::HIGH_POLY:
        return "high poly";
    case LevelOfDetail::MID_POLY:
        return "mid poly";
    case LevelOfDetail::LOW_POLY:
        return "low poly";
    }
    return "";
}

// Constexpr, so makeTable and DEFAULT_FACE_VERSION can be evaluated in constant expressions where
// the compiler allows it.
constexpr FaceModelVersion makeVersion(Row const& row)
{
    return FaceModelVersion(row.number, row.meshNumber, row.textureNumber, "vovadav", row.auxiliaryNumber,
                            row.identityModsNumber, row.expressionModsNumber, true, row.levelOfDetail,
                            levelOfDetailName(row.levelOfDetail), row.group, row.textureBasisNumber, row.patchesVersion,
                            false);
}

// The pack expansion calls makeVersion once per index, e.g. an index_sequence of 0, 1, 2 yields
// {makeVersion(ROWS[0]), makeVersion(ROWS[1]), makeVersion(ROWS[2])}.
template <std::size_t... I>
constexpr std::array<FaceModelVersion, ALL_FACE_VERSIONS_COUNT> makeTable(std::index_sequence<I...>)
{
    return {makeVersion(ROWS[I])...};
}

// Scans for the first row of the group and returns ROWS.size() when no row has it; e.g. group 22
// gives row 9 (version 223) and group 5 gives ROWS.size().
constexpr std::size_t masterRow(std::int32_t group)
{
    std::size_t row = 0;
    while (row < ROWS.size() && ROWS[row].group != group) {
        ++row;
    }
    return row;
}

} // namespace

// The tables are filled at compile time under GCC. Clang 14 cannot build libstdc++'s std::string in a
// constant expression, so there they are filled at start-up; nothing reads them before main.
#if defined(__clang__)
#define FACE_TABLE_CONSTINIT
#else
// With constinit the build fails if these tables cannot be filled as constants, so their values do
// not depend on start-up order.
#define FACE_TABLE_CONSTINIT constinit
#endif

FACE_TABLE_CONSTINIT const std::array<FaceModelVersion, ALL_FACE_VERSIONS_COUNT> ALL_FACE_VERSIONS =
    makeTable(std::make_index_sequence<ALL_FACE_VERSIONS_COUNT>{});

// The group of the last row.
FACE_TABLE_CONSTINIT const std::int32_t LATEST_GROUP = ROWS.back().group;

// Built from the rows rather than copied from the table: the table is not usable in constant expressions.
FACE_TABLE_CONSTINIT const FaceModelVersion DEFAULT_FACE_VERSION = makeVersion(ROWS[masterRow(ROWS.back().group)]);

// Linear search by version number; a number not in the table, e.g. 14, gives nullopt.
std::optional<FaceModelVersion> getFaceModelVersion(std::int32_t number)
{
    const auto found = std::find_if(ALL_FACE_VERSIONS.begin(), ALL_FACE_VERSIONS.end(),
                                    [number](FaceModelVersion const& version) { return version.number == number; });
    if (found == ALL_FACE_VERSIONS.end()) {
        return std::nullopt;
    }
    return *found;
}

FaceModelVersion getMasterVersion(std::int32_t group)
{
    const std::size_t row = masterRow(group);
    // An unknown group gives a default-constructed version instead of an error, e.g. group 12
    // gives version 123 and group 5 the default.
    return row < ALL_FACE_VERSIONS.size() ? ALL_FACE_VERSIONS[row] : FaceModelVersion();
}

} // namespace mw
