// The face-model versions known to the library: a record per version naming its data files by number,
// the fixed table of all versions, and lookups by version number and by group.
//
// The table and the default version are constant-initialised, so they can be read from any static
// initialiser of the library.
#pragma once

#include "mw/model/PatchesVersion.h"
#include "wn/geo/LevelOfDetail.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mw {

struct FaceModelVersion {
    std::int32_t number = -1; // the identity of the record
    std::int32_t meshNumber = -1;
    std::int32_t textureNumber = -1;
    std::string name;
    std::optional<std::int32_t> auxiliaryNumber; // carried only
    std::int32_t identityModsNumber = -1;
    std::int32_t expressionModsNumber = -1;
    bool expressionModsHaveMeshOffset = false;
    wn::geo::LevelOfDetail levelOfDetail = wn::geo::LevelOfDetail::HIGH_POLY;
    std::string levelOfDetailName;
    std::int32_t group = -1; // the first row of a group in the table is its master version
    std::int32_t textureBasisNumber = -1; // negative: no texture basis
    model::PatchesVersion patchesVersion = model::PatchesVersion::invalid();
    bool hasExpressionPatches = false;

    // The undefined record: no version.
    constexpr FaceModelVersion() = default;
    constexpr FaceModelVersion(std::int32_t number, std::int32_t meshNumber, std::int32_t textureNumber,
                               std::string_view name, std::optional<std::int32_t> auxiliaryNumber,
                               std::int32_t identityModsNumber, std::int32_t expressionModsNumber,
                               bool expressionModsHaveMeshOffset, wn::geo::LevelOfDetail levelOfDetail,
                               std::string_view levelOfDetailName, std::int32_t group, std::int32_t textureBasisNumber,
                               model::PatchesVersion patchesVersion, bool hasExpressionPatches)
        : number(number), meshNumber(meshNumber), textureNumber(textureNumber), name(name),
          auxiliaryNumber(auxiliaryNumber), identityModsNumber(identityModsNumber),
          expressionModsNumber(expressionModsNumber), expressionModsHaveMeshOffset(expressionModsHaveMeshOffset),
          levelOfDetail(levelOfDetail), levelOfDetailName(levelOfDetailName), group(group),
          textureBasisNumber(textureBasisNumber), patchesVersion(patchesVersion),
          hasExpressionPatches(hasExpressionPatches)
    {}
};

// Records are the same version exactly when their numbers are equal; no other field takes part.
constexpr bool operator==(FaceModelVersion const& a, FaceModelVersion const& b)
{
    return a.number == b.number;
}
constexpr bool operator!=(FaceModelVersion const& a, FaceModelVersion const& b)
{
    return a.number != b.number;
}

inline constexpr std::size_t ALL_FACE_VERSIONS_COUNT = 15;
extern const std::array<FaceModelVersion, ALL_FACE_VERSIONS_COUNT> ALL_FACE_VERSIONS;

// The group of the table's last row.
extern const std::int32_t LATEST_GROUP;
// The master version of LATEST_GROUP: used when nothing else is given.
extern const FaceModelVersion DEFAULT_FACE_VERSION;
// The version number meaning no version.
inline constexpr std::int32_t UNDEFINED_FACE_MODEL_VERSION = -1;

// A copy of the first row with that number; empty when none has it.
std::optional<FaceModelVersion> getFaceModelVersion(std::int32_t number);
// A copy of the first row of that group (its master version); the undefined record when none is.
FaceModelVersion getMasterVersion(std::int32_t group);

} // namespace mw
