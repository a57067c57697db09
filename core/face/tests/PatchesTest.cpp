// Face patches: construction, index structures and the queries the pin solve is built from.
#include "PatchFixture.h"
#include "face_testing/DataFiles.h"
#include "face_testing/PatchGrid.h"
#include "face_testing/RandomBasis.h"
#include "mw/model/Patches.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using mw::model::Patches;
using patch_testing::localIndex;
using patch_testing::patchVertices;
using VertexPatches = std::vector<std::vector<std::uint64_t>>;

// The overlappings as the pairs of patches sharing a vertex, from the per-vertex lists and weights.
std::vector<Patches::Overlapping> expectedOverlappings(VertexPatches const& vertexPatches,
                                                       std::vector<float> const& overlapWeights,
                                                       std::uint64_t patchCount)
{
    // Scans every vertex for every pair of patches, so the cost grows as the square of the patch
    // count times the vertex count; that is cheap for the small grids used here.
    std::vector<Patches::Overlapping> result;
    for (std::uint64_t a = 0; a < patchCount; ++a) {
        // b stays below a, so each unordered pair appears once with the larger index as patchA;
        // for three patches the order is (1,0), (2,0), (2,1).
        for (std::uint64_t b = 0; b < a; ++b) {
            Patches::Overlapping overlapping{a, b, {}, {}, {}};
            // Vertices are visited in ascending index, so localA, localB and weights of one pair
            // stay aligned entry by entry and in vertex order.
            for (std::uint64_t v = 0; v < vertexPatches.size(); ++v) {
                auto const& patches = vertexPatches[v];
                // std::count only tests presence, so a patch named twice at one vertex would still
                // add that vertex once.
                if (std::count(patches.begin(), patches.end(), a) && std::count(patches.begin(), patches.end(), b)) {
                    // The local index picks the vertex's three-row block in that patch's matrix,
                    // as the row checks in the tests below use it.
                    overlapping.localA.push_back(localIndex(vertexPatches, a, v));
                    overlapping.localB.push_back(localIndex(vertexPatches, b, v));
                    // The weight belongs to the vertex, not the pair: a vertex shared by three
                    // patches carries the same weight into all three of its pairs.
                    overlapping.weights.push_back(overlapWeights[v]);
                }
            }
            // Pairs that share no vertex are dropped, so patches lying apart give no entry.
            if (!overlapping.weights.empty()) {
                result.push_back(overlapping);
            }
        }
    }
    // In ascending order of (patchA, patchB), which the loops above already give.
    return result;
}

TEST(Patches, EveryPatchOfABasisTakesItsVerticesRowsAndEveryColumnWithUnitWeights)
{
    // Four patches over 36 vertices; the basis has three rows per vertex and two columns.
    const auto grid = face_testing::patchGrid(6, 6, 2, 2, 2);
    const Eigen::MatrixXd basis = face_testing::randomBasis(3 * 36, 2, 1);
    // Built straight from a basis rather than read from a file, so no version is set.
    const Patches patches(basis, grid.vertexPatches);

    EXPECT_EQ(patches.version(), Patches::Version::invalid());
    ASSERT_EQ(patches.patchesCount(), 4u);
    // Each patch takes both columns, so each patch's arguments start two after the previous one's:
    // 0, 2, 4, 6, and 8 in all.
    EXPECT_EQ(patches.argOffsets(), (std::vector<std::uint64_t>{0, 2, 4, 6}));
    EXPECT_EQ(patches.argsCount(), 8u);
    for (std::uint64_t p = 0; p < 4; ++p) {
        const auto vertices = patchVertices(grid.vertexPatches, p);
        // A patch's matrix has three rows per vertex it holds; rows 3i to 3i+2 copy the basis rows
        // of its i-th vertex.
        ASSERT_EQ(patches.patchMods()[p].matrix().rows(), static_cast<Eigen::Index>(3 * vertices.size()));
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            EXPECT_EQ(patches.patchMods()[p].matrix().middleRows(3 * i, 3), basis.middleRows(3 * vertices[i], 3));
        }
    }
    ASSERT_EQ(patches.verticesCount(), 36u);
    for (std::uint64_t v = 0; v < 36; ++v) {
        std::vector<Patches::LocalVertexIdx> expected;
        // Entries follow the order of the vertex's own patch list, and every weight is 1 when no
        // blend weights are given.
        for (const std::uint64_t p : grid.vertexPatches[v]) {
            expected.push_back({p, localIndex(grid.vertexPatches, p, v)});
        }
        EXPECT_EQ(patches.vertexToLocal()[v], expected) << "vertex " << v;
        EXPECT_EQ(patches.vertexWeights()[v], std::vector<double>(expected.size(), 1.0));
    }
    // With no stored overlap weights, each shared vertex weighs 1.
    EXPECT_EQ(patches.overlappings(), expectedOverlappings(grid.vertexPatches, std::vector<float>(36, 1.0f), 4));
}

TEST(Patches, PatchCountIsTheLargestIndexNamedPlusOne)
{
    struct Case {
        char const* name;
        VertexPatches vertexPatches;
        std::uint64_t patchCount;
    };
    // {{5},{0}} gives 6 patches, of which 1 to 4 hold no vertex; lists naming no index still yield
    // one patch.
    const Case cases[] = {
        {"no index named", {{}, {}}, 1},
        {"indices 5 and 0", {{5}, {0}}, 6},
        {"unordered list", {{2, 0}, {1}}, 3},
    };
    for (Case const& c : cases) {
        // Three columns per patch, so argsCount is three times the patch count, e.g. 18 for six
        // patches.
        const Patches patches(face_testing::randomBasis(3 * static_cast<Eigen::Index>(c.vertexPatches.size()), 3, 2),
                              c.vertexPatches);
        EXPECT_EQ(patches.patchesCount(), c.patchCount) << c.name;
        // Patches without vertices still take every column.
        EXPECT_EQ(patches.argsCount(), 3 * c.patchCount) << c.name;
    }
}

TEST(Patches, ABasisThatDoesNotFitTheListsIsRefused)
{
    // Six rows fit two vertices, not the one listed.
    EXPECT_THROW(Patches(face_testing::randomBasis(6, 2, 3), VertexPatches{{0}}), std::invalid_argument);
    // Here the rows fit, but vertex 1 names patch 1 twice, which is refused as well.
    EXPECT_THROW(Patches(face_testing::randomBasis(6, 2, 3), VertexPatches{{0}, {1, 1}}), std::invalid_argument);
}

TEST(Patches, EmptyPatchesAreOnePatchOfEveryVertexWithoutArguments)
{
    // One patch holding all five vertices at local indices 0 to 4, with no arguments and so no
    // overlaps.
    const Patches patches = Patches::empty(5);
    EXPECT_EQ(patches.patchesCount(), 1u);
    EXPECT_EQ(patches.patchMods()[0].verticesCount(), 5u);
    EXPECT_EQ(patches.argsCount(), 0u);
    EXPECT_TRUE(patches.overlappings().empty());
    for (std::uint64_t v = 0; v < 5; ++v) {
        EXPECT_EQ(patches.vertexToLocal()[v], (std::vector<Patches::LocalVertexIdx>{{0, v}}));
        // With zero arguments every offset is the zero vector, so an empty args vector is
        // accepted.
        EXPECT_EQ(patches.getVertexOffset(v, {}), glm::dvec3(0.0));
    }

    // Even with no vertices there is one patch, so patchMods()[0] exists.
    const Patches none = Patches::empty(0);
    EXPECT_EQ(none.patchesCount(), 1u);
    EXPECT_EQ(none.verticesCount(), 0u);
    EXPECT_EQ(none.patchMods()[0].verticesCount(), 0u);
}

TEST(Patches, OverlappingsPairEveryTwoPatchesThatShareAVertex)
{
    // Two vertices in separate patches share nothing.
    const Patches apart(face_testing::randomBasis(6, 1, 4), VertexPatches{{0}, {1}});
    EXPECT_TRUE(apart.overlappings().empty());

    // One vertex in three patches: three pairs, the larger patch first.
    const Patches three(face_testing::randomBasis(12, 1, 5), VertexPatches{{0}, {2, 0, 1}, {1}, {2}});
    // Vertex 1 lists patches 2, 0, 1 out of order, yet the pairs come out sorted by patchA then
    // patchB, with patchA the larger.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    for (auto const& overlapping : three.overlappings()) {
        pairs.emplace_back(overlapping.patchA, overlapping.patchB);
        // Each pair shares only vertex 1, so it has one weight, which is 1 because basis-built
        // patches carry no overlap weights.
        EXPECT_EQ(overlapping.weights, std::vector<double>{1.0});
    }
    EXPECT_EQ(pairs, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 0}, {2, 0}, {2, 1}}));

    // The grid read from a file: shared vertices in ascending order, with their stored overlap weights.
    const auto data = patch_testing::smallGridData();
    const Patches grid = patch_testing::smallGridPatches();
    // The file's per-vertex overlap weights replace the default of 1.
    EXPECT_EQ(grid.overlappings(), expectedOverlappings(data.grid.vertexPatches, data.overlapWeights, 4));
}

TEST(Patches, VertexOffsetIsTheBlendWeightedMeanOfSinglePrecisionPredictions)
{
    const auto data = patch_testing::smallGridData();
    const Patches patches = patch_testing::smallGridPatches();
    // One argument per basis column across all patches, drawn from a fixed seed so every run
    // repeats.
    std::vector<double> args(patches.argsCount());
    std::mt19937 random(6);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    for (double& a : args) {
        a = value(random);
    }
    // Start of each patch's arguments for this grid, so patches 0 to 2 take 2, 3 and 2 columns.
    const std::vector<std::uint64_t> offsets = {0, 2, 5, 7};
    for (std::uint64_t v = 0; v < 36; ++v) {
        glm::dvec3 sum(0.0);
        double total = 0.0;
        // The k-th blend weight of a vertex pairs with the k-th patch of its list.
        for (std::size_t k = 0; k < data.grid.vertexPatches[v].size(); ++k) {
            const std::uint64_t p = data.grid.vertexPatches[v][k];
            Eigen::MatrixXd const& basis = patches.patchMods()[p].matrix();
            const auto local = static_cast<Eigen::Index>(localIndex(data.grid.vertexPatches, p, v));
            glm::dvec3 prediction(0.0);
            for (Eigen::Index j = 0; j < basis.cols(); ++j) {
                for (int c = 0; c < 3; ++c) {
                    // Patch p's prediction for the vertex: its three local rows times that patch's
                    // slice of args.
                    prediction[c] += basis(3 * local + c, j) * args[offsets[p] + j];
                }
            }
            // The weight here and the prediction on the next line are rounded to single precision
            // before blending; with a 1e-13 tolerance the expected value must round the same way.
            const double weight = float(data.blendWeights[v][k]);
            sum += weight * glm::dvec3(glm::vec3(prediction));
            total += weight;
        }
        // The result must equal the sum of weight times prediction divided by the sum of weights.
        const glm::dvec3 offset = patches.getVertexOffset(v, args);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(offset[c], sum[c] / total, 1e-13) << "vertex " << v;
        }
    }
}

TEST(Patches, TheKthBlendWeightBelongsToTheKthPatchInAscendingOrder)
{
    // Eight one-vertex patches; vertex 3 is in patches 3 and 7 with weights 0.25 and 0.75.
    VertexPatches vertexPatches;
    std::vector<std::vector<double>> weights;
    std::vector<Eigen::MatrixXd> bases;
    for (std::uint64_t v = 0; v < 8; ++v) {
        // Every other vertex v has patch v alone, so patch 7 holds vertices 3 and 7 and needs six
        // rows.
        vertexPatches.push_back(v == 3 ? std::vector<std::uint64_t>{3, 7} : std::vector<std::uint64_t>{v});
        weights.push_back(v == 3 ? std::vector<double>{0.25, 0.75} : std::vector<double>{1.0});
    }
    for (std::uint64_t p = 0; p < 8; ++p) {
        bases.push_back(Eigen::MatrixXd::Constant(p == 7 ? 6 : 3, 1, 0.0));
    }
    // Each patch has one column, so its matrix is the vertex's offset per unit of argument.
    bases[3] << 1.0, 2.0, 3.0;
    // Rows 0 to 2 of patch 7 belong to vertex 3; the rows of 9 belong to vertex 7 and would only
    // show up if the local index were wrong.
    bases[7] << -4.0, 8.0, 16.0, 9.0, 9.0, 9.0;
    const auto patches = patch_testing::loadPatchBytes(
        face_testing::patchFileBytes(face_testing::patchFileTables(vertexPatches, weights, {}), bases,
                                     face_testing::testDataSecrets()),
        Patches::Version::highPoly(Patches::Version::TYPE_100));
    ASSERT_TRUE(patches);
    std::vector<double> args(8, 0.0);
    // Only patches 3 and 7 are driven; with their args at 1, the predictions are the basis rows
    // themselves.
    args[3] = 1.0;
    args[7] = 1.0;
    // Vertex 3 is the first vertex of patch 7.
    const glm::dvec3 offset = patches->getVertexOffset(3, args);
    // Gives (-2.75, 6.5, 12.75); pairing the weights the other way round would give (-0.25, 3.5,
    // 6.25).
    const glm::dvec3 expected = 0.25 * glm::dvec3(1.0, 2.0, 3.0) + 0.75 * glm::dvec3(-4.0, 8.0, 16.0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(offset[c], expected[c], 1e-3);
    }
}

TEST(Patches, AVertexWithoutADefinedMeanDoesNotMove)
{
    // Vertex 0 is in no patch; vertex 1's blend weights cancel.
    const VertexPatches vertexPatches = {{}, {0, 1}, {0}, {1}};
    // Vertex 1's weights sum to 0, so its weighted mean would divide by zero.
    const std::vector<std::vector<double>> weights = {{}, {0.5, -0.5}, {1.0}, {1.0}};
    const std::vector<Eigen::MatrixXd> bases = {face_testing::randomBasis(6, 1, 7), face_testing::randomBasis(6, 1, 8)};
    const auto patches = patch_testing::loadPatchBytes(
        face_testing::patchFileBytes(face_testing::patchFileTables(vertexPatches, weights, {}), bases,
                                     face_testing::testDataSecrets()),
        Patches::Version::highPoly(Patches::Version::TYPE_100));
    ASSERT_TRUE(patches);
    const std::vector<double> args = {1.0, 1.0};
    // With no patch there is no prediction, so the offset is zero.
    EXPECT_EQ(patches->getVertexOffset(0, args), glm::dvec3(0.0));
    // A zero weight total gives zero rather than a non-finite value.
    EXPECT_EQ(patches->getVertexOffset(1, args), glm::dvec3(0.0));
    // Vertex 2 has weight 1 in patch 0 alone, so it moves, which shows the zeros above do not come
    // from the args.
    EXPECT_NE(patches->getVertexOffset(2, args), glm::dvec3(0.0));
}

TEST(Patches, LocalSurfacePointsAreThePatchesHoldingTheWholeTriangle)
{
    const auto data = patch_testing::smallGridData();
    auto const& grid = data.grid;
    const Patches patches = patch_testing::smallGridPatches();
    // The same barycentric weights in every case, copied unchanged into each local point.
    const glm::vec3 bar(0.2f, 0.3f, 0.5f);

    struct Case {
        char const* name;
        wn::geo::SurfacePoint point;
        std::vector<std::uint64_t> patches;
    };
    // Only patches holding all three corners are returned, in ascending patch order; corners
    // spread over different patches, or a vertex past 35, give an empty result instead of an
    // error.
    const Case cases[] = {
        {"centre cell, in all four", grid.cellPoint(2, 2, false, bar), {0, 1, 2, 3}},
        {"border cell of two", grid.cellPoint(0, 2, true, bar), {0, 1}},
        {"corner cell", grid.cellPoint(4, 4, false, bar), {3}},
        {"corners of different patches", {bar, {0, 5, 30}}, {}},
        {"vertex outside the model", {bar, {0, 1, 36}}, {}},
    };
    for (Case const& c : cases) {
        std::vector<Patches::LocalSurfacePoint> expected;
        for (const std::uint64_t p : c.patches) {
            glm::ivec3 local;
            for (int j = 0; j < 3; ++j) {
                // Each corner is mapped to its local index in that patch.
                local[j] = static_cast<int>(localIndex(grid.vertexPatches, p, c.point.pointIds[j]));
            }
            expected.push_back({p, bar, local});
        }
        EXPECT_EQ(patches.getLocalSurfacePoints(c.point), expected) << c.name;
    }
}

TEST(Patches, SurfacePointJacobianIsTheBarycentricBlendOfItsPatchRows)
{
    const auto data = patch_testing::smallGridData();
    const Patches patches = patch_testing::smallGridPatches();
    // Barycentric weights may be negative; -0.1 still blends linearly.
    const wn::geo::SurfacePoint point = data.grid.cellPoint(2, 2, true, {0.6f, -0.1f, 0.5f});
    const auto localPoints = patches.getLocalSurfacePoints(point);
    ASSERT_EQ(localPoints.size(), 4u);
    for (auto const& local : localPoints) {
        Eigen::MatrixXd const& basis = patches.patchMods()[local.patch].matrix();
        Eigen::MatrixXd expected = Eigen::MatrixXd::Zero(3, basis.cols());
        for (int j = 0; j < 3; ++j) {
            const auto row =
                3 * static_cast<Eigen::Index>(localIndex(data.grid.vertexPatches, local.patch, point.pointIds[j]));
            // Each corner's three rows are weighted by its barycentric weight and summed over the
            // corners.
            expected += double(point.bar[j]) * basis.middleRows(row, 3);
        }
        const Eigen::MatrixXd jacobian = patches.jacobianForLocalSurfacePoint(local);
        ASSERT_EQ(jacobian.rows(), 3);
        ASSERT_EQ(jacobian.cols(), basis.cols());
        // 1e-15 leaves room only for rounding in the order of summation.
        EXPECT_LT((jacobian - expected).cwiseAbs().maxCoeff(), 1e-15) << "patch " << local.patch;
    }
}

TEST(Patches, OverlapJacobiansWeighEachSharedVertexOnce)
{
    const Patches patches = patch_testing::smallGridPatches();
    ASSERT_FALSE(patches.overlappings().empty());
    for (auto const& overlapping : patches.overlappings()) {
        // One matrix per patch of the pair, with three rows for each shared vertex.
        const auto [a, b] = patches.jacForOverlapping(overlapping);
        ASSERT_EQ(a.rows(), static_cast<Eigen::Index>(3 * overlapping.weights.size()));
        ASSERT_EQ(b.rows(), a.rows());
        for (std::size_t i = 0; i < overlapping.weights.size(); ++i) {
            const double w = overlapping.weights[i];
            Eigen::MatrixXd const& basisA = patches.patchMods()[overlapping.patchA].matrix();
            Eigen::MatrixXd const& basisB = patches.patchMods()[overlapping.patchB].matrix();
            // Block i is the shared vertex's rows scaled by its overlap weight once, not squared,
            // and is compared exactly.
            EXPECT_EQ(a.middleRows(3 * i, 3), w * basisA.middleRows(3 * overlapping.localA[i], 3));
            EXPECT_EQ(b.middleRows(3 * i, 3), w * basisB.middleRows(3 * overlapping.localB[i], 3));
        }
    }
}

} // namespace
