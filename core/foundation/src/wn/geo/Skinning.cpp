// Global bone transforms and per-point skinning matrices, in float and in double.
#include "wn/geo/Skinning.h"

namespace wn::geo::detail {

// Linear blend skinning sums the bone's global matrix times the weighted offset over every
// influence; for example, weights 0.3 and 0.7 give 0.3·G1·O1 + 0.7·G2·O2. A point with no
// influences gets identity.
template <class T>
glm::mat<4, 4, T, glm::defaultp> getPointTransform(const std::vector<glm::mat<4, 4, T, glm::defaultp>>& globals,
                                                   const std::vector<Untransformed::BoneAffection>& influences)
{
    using Matrix = glm::mat<4, 4, T, glm::defaultp>;
    if (influences.empty())
        return Matrix(T(1));
    Matrix sum(T(0));
    for (const Untransformed::BoneAffection& influence : influences)
        sum += globals[influence.boneIdx] * Matrix(influence.weightedOffset);
    // The homogeneous corner is forced to 1, so a point whose weights do not add up to 1 (say 0.5)
    // still keeps w = 1.
    sum[3][3] = T(1);
    return sum;
}

// Walks the tree depth first. A bone node uses its entry in `localTransforms` in place of its own
// node transform and records the matrix above it in `parentGlobals`; any other node applies its
// stored transform. Bones missing from the tree keep the table's initial values.
template <class T>
void processNode(const GeoNode& node, BoneTransforms<T>& table, const glm::mat<4, 4, T, glm::defaultp>& parent,
                 const std::vector<glm::mat<4, 4, T, glm::defaultp>>& localTransforms, const BoneIndexByName& bones)
{
    using Matrix = glm::mat<4, 4, T, glm::defaultp>;
    Matrix global;
    const auto bone = bones.find(node.name());
    if (bone != bones.end()) {
        const auto o = static_cast<std::size_t>(bone->second);
        table.parentGlobals[o] = parent;
        global = parent * localTransforms[o];
        table.globals[o] = global;
    } else {
        global = parent * Matrix(node.transform());
    }
    for (std::size_t i = 0; i < node.childrenCount(); ++i)
        processNode(node.child(i), table, global, localTransforms, bones);
}

// These explicit instantiations are what let float and double callers link against the template
// definitions kept in this source file.
template glm::mat4 getPointTransform<float>(const std::vector<glm::mat4>&,
                                            const std::vector<Untransformed::BoneAffection>&);
template glm::dmat4 getPointTransform<double>(const std::vector<glm::dmat4>&,
                                              const std::vector<Untransformed::BoneAffection>&);
template void processNode<float>(const GeoNode&, BoneTransforms<float>&, const glm::mat4&,
                                 const std::vector<glm::mat4>&, const BoneIndexByName&);
template void processNode<double>(const GeoNode&, BoneTransforms<double>&, const glm::dmat4&,
                                  const std::vector<glm::dmat4>&, const BoneIndexByName&);

} // namespace wn::geo::detail
