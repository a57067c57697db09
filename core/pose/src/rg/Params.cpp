// Conversions between the rigged pose vector, its blocks' matrices and its (angles, translation) pairs.
#include "rg/detail/Params.h"

#include "wn/geo/AffectedBones.h"
#include "wn/Exceptions.h"

namespace rg::detail {

std::size_t calcParamCount(std::size_t bonesCount)
{
    // One block for the global transform plus one per bone: 2 bones give 3 blocks.
    return kBlockSize * bonesCount + kBlockSize;
}

glm::quat anglesToQuat(std::span<const double> angles)
{
    // glm builds the quaternion from the three values as Euler angles in radians, after they are
    // narrowed to float.
    return glm::quat(
        glm::vec3(static_cast<float>(angles[0]), static_cast<float>(angles[1]), static_cast<float>(angles[2])));
}

glm::dmat4 paramsToMatrix(std::span<const double> block)
{
    // Entries 0 to 2 give the rotation in the upper 3×3; entries 3 to 5 give the translation in
    // column 3.
    const glm::mat3 rotation = glm::mat3_cast(anglesToQuat(block.first(3)));
    glm::dmat4 m{glm::dmat3(rotation)};
    m[3] = glm::dvec4(static_cast<float>(block[3]), static_cast<float>(block[4]), static_cast<float>(block[5]), 1.0);
    return m;
}

std::vector<glm::dmat4> paramsToMatrices(std::span<const double> params)
{
    std::vector<glm::dmat4> matrices;
    matrices.reserve(params.size() / kBlockSize);
    // A trailing partial block is ignored.
    for (std::size_t b = 0; b + kBlockSize <= params.size(); b += kBlockSize)
        matrices.push_back(paramsToMatrix(params.subspan(b, kBlockSize)));
    return matrices;
}

std::vector<DecomposedTransformation> paramsToDecomposedTransformations(std::span<const double> params)
{
    std::vector<DecomposedTransformation> transforms;
    transforms.reserve(params.size() / kBlockSize);
    for (std::size_t b = 0; b + kBlockSize <= params.size(); b += kBlockSize) {
        const double* p = params.data() + b;
        transforms.emplace_back(
            glm::vec3(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])),
            glm::vec3(static_cast<float>(p[3]), static_cast<float>(p[4]), static_cast<float>(p[5])));
    }
    return transforms;
}

// Writes the three angles, then the three translation values, of each transform in turn.
std::vector<double> decomposedTransformationsToParams(const std::vector<DecomposedTransformation>& transforms)
{
    std::vector<double> params;
    params.reserve(transforms.size() * kBlockSize);
    for (const auto& [angles, translation] : transforms) {
        for (int k = 0; k < 3; ++k)
            params.push_back(angles[k]);
        for (int k = 0; k < 3; ++k)
            params.push_back(translation[k]);
    }
    return params;
}

// Fills full by walking fixedMask: each true slot takes the next fixed value, each false slot the
// next free one. With mask {1,0,1,0}, free {a,b} and fixed {c,d}, full becomes {c,a,d,b} and
// notFixedIds gets {1,3}.
void mergeParams(std::span<const double> freeParams, std::span<const double> fixedParams,
                 const std::vector<bool>& fixedMask, std::vector<double>& full, std::vector<std::size_t>* notFixedIds,
                 std::vector<std::size_t>* allToNotFixed)
{
    full.resize(fixedMask.size());
    // Fixed slots keep kFixedIndex; each free slot gets its index into freeParams.
    if (allToNotFixed)
        allToNotFixed->assign(fixedMask.size(), kFixedIndex);
    std::size_t nextFree = 0;
    std::size_t nextFixed = 0;
    for (std::size_t i = 0; i < fixedMask.size(); ++i) {
        if (fixedMask[i]) {
            WN_CHECK_ARGUMENT(nextFixed < fixedParams.size());
            full[i] = fixedParams[nextFixed++];
            continue;
        }
        WN_CHECK_ARGUMENT(nextFree < freeParams.size());
        // Indices are appended, not assigned, so the caller passes an empty vector.
        if (notFixedIds)
            notFixedIds->push_back(i);
        if (allToNotFixed)
            (*allToNotFixed)[i] = nextFree;
        full[i] = freeParams[nextFree++];
    }
}

SplittedParams createSplittedParams(const wn::geo::SceneHolder& sceneHolder,
                                    const std::vector<wn::geo::SurfacePoint>& surfacePoints,
                                    const std::vector<DecomposedTransformation>& startTransforms,
                                    const std::vector<bool>& fixedDoF)
{
    const std::size_t bones = sceneHolder.getBonesCount();
    const std::size_t count = calcParamCount(bones);
    const std::vector<double> start = decomposedTransformationsToParams(startTransforms);
    WN_CHECK_ARGUMENT(start.size() >= count);
    const std::vector<bool> affected = wn::geo::getAffectedBones(surfacePoints, sceneHolder.riggedGeo());

    SplittedParams split;
    split.fixedMask.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t block = i / kBlockSize;
        // Block 0 is the global transform; block b ≥ 1 belongs to bone b - 1, and all of its slots
        // are held when no surface point depends on that bone. Slots past the end of fixedDoF
        // count as not fixed.
        const bool held = (i < fixedDoF.size() && fixedDoF[i]) || (block >= 1 && !affected[block - 1]);
        split.fixedMask[i] = held;
        (held ? split.fixedParams : split.freeParams).push_back(start[i]);
    }
    return split;
}

} // namespace rg::detail
