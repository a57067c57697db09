/*
 * Tests the parameter layer under the rigged solver. A six-value block (three angles, then three
 * translations) becomes a matrix. A full vector is a global block followed by one block per bone.
 * Fixed and free values merge back through a mask and index maps. Saved transforms are listed per
 * ancestor. Smoothing weights and the fixed mask are cleared when the parameters they act on are
 * held, or when a bone moves no tracked point. Each test builds its own inputs.
 */
#include "rg/SmoothingConfig.h"
#include "rg/detail/Params.h"
#include "rg/detail/SavedTransforms.h"

#include "RigScene.h"

#include <testsupport/MatrixDifference.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using rg::DecomposedTransformation;
using rg::SmoothingConfig;

TEST(RiggedParams, BlockMatrixIsTheSinglePrecisionQuaternionOfTheAnglesWithAFloatTranslation)
{
    // -2/3 has no exact float, so the last check shows the translation is rounded to float before
    // being widened back to double.
    const std::vector<double> block{0.3, -1.1, 2.4, 0.1, -2.0 / 3.0, 5.0};
    const glm::dmat4 m = rg::detail::paramsToMatrix(block);

    // The quaternion written out from half-angle sines and cosines, in float.
    const float hx = static_cast<float>(block[0]) * 0.5f;
    const float hy = static_cast<float>(block[1]) * 0.5f;
    const float hz = static_cast<float>(block[2]) * 0.5f;
    const float cx = std::cos(hx), cy = std::cos(hy), cz = std::cos(hz);
    const float sx = std::sin(hx), sy = std::sin(hy), sz = std::sin(hz);
    // glm::quat takes w, x, y, z; these are the half-angle products of an x-y-z angle triple. The
    // checks use EXPECT_EQ, so the code under test must round the same way in float.
    const glm::quat q(cx * cy * cz + sx * sy * sz, sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz,
                      cx * cy * sz - sx * sy * cz);
    const glm::mat3 r = glm::mat3_cast(q);
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(m[c][k], static_cast<double>(r[c][k])) << c << k;
        // The fourth row of each rotation column is 0, so the matrix has no projective part.
        EXPECT_EQ(m[c][3], 0.0);
    }
    EXPECT_EQ(m[3], glm::dvec4(0.1f, static_cast<float>(-2.0 / 3.0), 5.0f, 1.0));
}

TEST(RiggedParams, ThreeBonesGiveTwentyFourParametersAndBlockTwoIsBoneOne)
{
    // Six global values plus six per bone: 3 bones give 6 + 18 = 24.
    EXPECT_EQ(rg::detail::calcParamCount(0), 6u);
    EXPECT_EQ(rg::detail::calcParamCount(3), 24u);

    std::vector<double> params(24);
    // Each value is 0.01 times its index, so block 2 covers indices 12..17 and reads 0.12..0.17,
    // angles first.
    for (std::size_t i = 0; i < params.size(); ++i)
        params[i] = 0.01 * static_cast<double>(i);
    const auto pairs = rg::detail::paramsToDecomposedTransformations(params);
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[2].first, glm::vec3(0.12f, 0.13f, 0.14f));
    EXPECT_EQ(pairs[2].second, glm::vec3(0.15f, 0.16f, 0.17f));
    EXPECT_EQ(rg::detail::paramsToMatrices(params).size(), 4u);
    EXPECT_EQ(rg::detail::paramsToMatrices(params)[2], rg::detail::paramsToMatrix(std::span(params).subspan(12, 6)));

    // Float pairs survive the round trip through the double vector exactly.
    EXPECT_EQ(rg::detail::paramsToDecomposedTransformations(rg::detail::decomposedTransformationsToParams(pairs)),
              pairs);
}

TEST(RiggedParams, MergeInterleavesFixedAndFreeValuesAndMapsIndicesBothWays)
{
    const std::vector<bool> mask{true, false, false, true, false, true};
    const std::vector<double> freeParams{10, 11, 12};
    const std::vector<double> fixedParams{0, 3, 5};
    std::vector<double> full{99};
    std::vector<std::size_t> notFixed{7};
    std::vector<std::size_t> allToNotFixed{1, 2};
    // notFixed is pre-filled to show that it is appended to. allToNotFixed starts with two entries
    // and comes back with six, so it is rebuilt.
    rg::detail::mergeParams(freeParams, fixedParams, mask, full, &notFixed, &allToNotFixed);

    // A true mask entry takes the next fixed value and a false entry takes the next free value,
    // each in order.
    EXPECT_EQ(full, (std::vector<double>{0, 10, 11, 3, 12, 5}));
    EXPECT_EQ(notFixed, (std::vector<std::size_t>{7, 1, 2, 4})) << "appended to what the list held";
    const std::size_t none = rg::detail::kFixedIndex;
    // Held positions map to kFixedIndex. Free positions map to their index in freeParams.
    EXPECT_EQ(allToNotFixed, (std::vector<std::size_t>{none, 0, 1, none, 2, none}));

    std::vector<double> only;
    // The index outputs are optional, and the merged vector is the same without them.
    rg::detail::mergeParams(freeParams, fixedParams, mask, only);
    EXPECT_EQ(only, full);
}

TEST(RiggedParams, SavedTransformsListDescendantsDepthFirstRelativeToEachAncestor)
{
    // 0 -> (1 -> 3), 2 ; and a second tree 4.
    wn::geo::BonesTree three(3);
    wn::geo::BonesTree one(1);
    one.addChild(three);
    wn::geo::BonesTree two(2);
    wn::geo::BonesTree zero(0);
    zero.addChild(one);
    zero.addChild(two);
    const std::vector<wn::geo::BonesTree> forest{zero, wn::geo::BonesTree(4)};

    std::vector<glm::dmat4> globals;
    for (int b = 0; b < 5; ++b)
        globals.push_back(glm::translate(glm::rotate(glm::dmat4(1.0), 0.3 * b, {0.0, 0.0, 1.0}), {b, 2.0 * b, 0.0}));

    const auto saved = rg::detail::buildSavedTransforms(forest, globals);
    ASSERT_EQ(saved.size(), 5u);
    // Ancestor 0 lists 1, then 3, then 2, so bone 1's subtree comes before its sibling. Leaves and
    // the lone root 4 list nothing.
    const std::vector<std::vector<std::size_t>> expected{{1, 3, 2}, {3}, {}, {}, {}};
    for (std::size_t a = 0; a < 5; ++a) {
        ASSERT_EQ(saved[a].size(), expected[a].size()) << a;
        for (std::size_t k = 0; k < expected[a].size(); ++k) {
            const auto& entry = saved[a][k];
            EXPECT_EQ(entry.boneIdx, expected[a][k]);
            // Re-attaching the descendant to its ancestor's global gives its global back.
            const glm::dmat4 back = globals[a] * entry.transform;
            EXPECT_LE(testsupport::maxAbsDifference(back, globals[entry.boneIdx]), 1e-12);
        }
    }
}

TEST(RiggedParams, PointlessWeightsAreClearedByTheHeldParameters)
{
    const SmoothingConfig all{1, 2, 3, 4, 5};
    const auto mask = [](std::size_t length, std::vector<std::size_t> held) {
        std::vector<bool> m(length, false);
        for (std::size_t i : held)
            m[i] = true;
        return m;
    };
    struct Case {
        const char* what;
        std::vector<bool> mask;
        SmoothingConfig expected;
    };
    // Indices 0..2 are the global angles and 3..5 the global translation. Each bone block has its
    // angles first. Depth and xy are cleared only when all three global translations are held. The
    // bone rotation weight is cleared only when every bone's angles are held. A mask too short to
    // reach a bone block clears both bone weights.
    const std::vector<Case> cases{
        {"nothing held", mask(12, {}), {1, 2, 3, 4, 5}},
        {"global translation held", mask(12, {3, 4, 5}), {0, 0, 3, 4, 5}},
        {"two of three translations held", mask(12, {3, 5}), {1, 2, 3, 4, 5}},
        {"global rotation held", mask(12, {0, 1, 2}), {1, 2, 0, 4, 5}},
        {"whole global block held", mask(12, {0, 1, 2, 3, 4, 5}), {0, 0, 0, 4, 5}},
        {"the one bone's rotation held", mask(12, {6, 7, 8}), {1, 2, 3, 0, 5}},
        {"the one bone's translation held", mask(12, {9, 10, 11}), {1, 2, 3, 4, 0}},
        {"one of two bones' rotation held", mask(18, {6, 7, 8}), {1, 2, 3, 4, 5}},
        {"both bones' rotations held", mask(18, {6, 7, 8, 12, 13, 14}), {1, 2, 3, 0, 5}},
        {"no bone block", mask(6, {}), {1, 2, 3, 0, 0}},
        {"short mask holds nothing past its end", mask(4, {3}), {1, 2, 3, 0, 0}},
    };
    for (const Case& c : cases) {
        const SmoothingConfig got = rg::nullifyPointless(all, c.mask);
        EXPECT_EQ(got.depth, c.expected.depth) << c.what;
        EXPECT_EQ(got.xyTranslation, c.expected.xyTranslation) << c.what;
        EXPECT_EQ(got.rotation, c.expected.rotation) << c.what;
        EXPECT_EQ(got.bonesRotation, c.expected.bonesRotation) << c.what;
        EXPECT_EQ(got.bonesTranslation, c.expected.bonesTranslation) << c.what;
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zeros are not counted, while NaN and negative weights are, which gives 2. A default config
    // counts 0.
    EXPECT_EQ(rg::activeTermCount({nan, 0, 0, 0, -1}), 2u) << "a NaN weight counts as set";
    EXPECT_EQ(rg::activeTermCount({}), 0u);
}

TEST(RiggedParams, BonesThatMoveNoTrackedPointAreHeldWhateverTheFixedList)
{
    // Bone 0 moves x in [0, 1], bone 1 x in [1, 2], bone 2 x in [2, 3]. Points near x = 0.5 move
    // bone 0 only; bones 1 and 2 are neither affected nor ancestors of an affected bone.
    const wn::geo::SceneHolder scene(rigscene::chainRig(3, false), glm::mat4(1.0f));
    // The number of rings up to x = 0.5 times the points per ring gives the first vertex id of
    // that ring.
    const std::size_t ring = static_cast<std::size_t>(0.5 / rigscene::kRingStep) * rigscene::kRingPoints;
    wn::geo::SurfacePoint sp;
    // Full weight on the first vertex, with all three ids equal, puts the point exactly on that
    // vertex.
    sp.bar = {1.0f, 0.0f, 0.0f};
    sp.pointIds = glm::uvec3(static_cast<unsigned>(ring));

    std::vector<DecomposedTransformation> start(4);
    for (std::size_t b = 0; b < 4; ++b)
        start[b] = {glm::vec3(0.1f * b, 0.2f, 0.3f), glm::vec3(1.0f, 0.0f, 0.5f * b)};

    // A six-entry list holds the global block only; a long all-false list holds nothing.
    for (const std::vector<bool>& fixed : {std::vector<bool>(6, true), std::vector<bool>(30, false)}) {
        const auto split = rg::detail::createSplittedParams(scene, {sp}, start, fixed);
        ASSERT_EQ(split.fixedMask.size(), 24u);
        for (std::size_t i = 0; i < 24; ++i) {
            const bool heldByList = i < fixed.size() && fixed[i];
            // Blocks 12..23 belong to bones 1 and 2, which move no tracked point, so they are held
            // even when the list leaves them free.
            EXPECT_EQ(split.fixedMask[i], heldByList || i >= 12) << i;
        }
        std::vector<double> full;
        rg::detail::mergeParams(split.freeParams, split.fixedParams, split.fixedMask, full);
        // Held values are taken from start, so merging the split gives the start pose back
        // exactly.
        EXPECT_EQ(full, rg::detail::decomposedTransformationsToParams(start));
    }

    // A point on the last bone makes its ancestors affected too.
    sp.pointIds =
        glm::uvec3(static_cast<unsigned>(rigscene::ringPositions(3, false).size() * rigscene::kRingPoints - 1));
    const auto split = rg::detail::createSplittedParams(scene, {sp}, start, {});
    EXPECT_EQ(split.fixedMask, std::vector<bool>(24, false));
}

} // namespace
