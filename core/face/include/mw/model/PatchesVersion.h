// Which patch data a face-model version uses: the data generation and the mesh's level of detail. Kept
// apart from the patches themselves so the version table stays light; it is `Patches::Version`.
#pragma once

#include <cstdint>

namespace mw::model {

struct PatchesVersion {
    enum Type : std::int32_t { INVALID = -1, TYPE_100 = 100, TYPE_110 = 110 };

    Type type = INVALID;
    std::int32_t levelOfDetail = 0; // 0 high poly, 1 mid poly, 2 low poly

    static constexpr PatchesVersion invalid() { return {INVALID, 0}; }
    static constexpr PatchesVersion highPoly(Type type) { return {type, 0}; }
    static constexpr PatchesVersion midPoly(Type type) { return {type, 1}; }
    static constexpr PatchesVersion lowPoly(Type type) { return {type, 2}; }

    // The number in the names of the patch files; -1 for the invalid version.
    constexpr std::int32_t getId() const { return type == INVALID ? -1 : type + levelOfDetail; }

    constexpr bool operator==(PatchesVersion const&) const = default;
};

} // namespace mw::model
