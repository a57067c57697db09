// Bones that move surface points, with their ancestors.
#include "wn/geo/AffectedBones.h"

namespace wn::geo {

// A bone is marked when it influences any of the three corner points of a surface point; marks are
// then spread to every ancestor. No bones yields an empty vector.
std::vector<bool> getAffectedBones(const std::vector<SurfacePoint>& points, const RiggedGeo& geo)
{
    std::vector<bool> flags(geo.bonesCount(), false);
    if (flags.empty())
        return flags;
    const auto& influences = geo.bindCopy().influences;
    for (const SurfacePoint& point : points)
        for (int corner = 0; corner < 3; ++corner)
            for (const auto& influence : influences[point.pointIds[corner]])
                flags[influence.boneIdx] = true;
    for (const BonesTree& root : geo.bonesForest())
        getAffectedBonesRec(root, flags);
    return flags;
}

// Post-order walk: children are settled first, and a parent becomes marked when any descendant is.
// With bone 2 marked under 1 under 0, all three end marked.
bool getAffectedBonesRec(const BonesTree& tree, std::vector<bool>& flags)
{
    for (std::size_t i = 0; i < tree.childrenCount(); ++i) {
        const bool childFlag = getAffectedBonesRec(tree.child(i), flags);
        flags[tree.boneIdx()] = flags[tree.boneIdx()] || childFlag;
    }
    return flags[tree.boneIdx()];
}

} // namespace wn::geo
