// Double-precision mods read from mods blocks, and their row selections.
#include "face_testing/DataFiles.h"
#include "mw/model/DataFileCoding.h"
#include "mw/model/Mods.h"
#include "wn/Exceptions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

using face_testing::testDataSecrets;
using mw::model::Mods;
using mw::model::ModsField;

// 5 vertices of 3 mods, value (v·M + j)·3 + c scaled, so every element says where it belongs.
ModsField numberedField()
{
    ModsField field{5, 3, {}};
    for (std::size_t i = 0; i < 5 * 3 * 3; ++i) {
        // Element i gets the value 0.25·i − 3, so the 45 values are distinct and run from −3.0 to
        // 8.0 in quarter steps. Quarter steps are exact in float, so a misplaced element can never
        // pass the 0.0001 tolerance by rounding.
        field.values.push_back(0.25f * static_cast<float>(i) - 3.0f);
    }
    return field;
}

TEST(Mods, ReadsAModsBlockIntoRowsOfVertexCoordinatesAndColumnsOfMods)
{
    const ModsField field = numberedField();
    // "after" follows the block on the same stream, so the test can check that the reader stops at
    // the end of the block.
    std::istringstream in(mw::model::modsBlock(field, testDataSecrets()) + "after");
    const Mods mods(in, {5, 3}, testDataSecrets());
    // There are three rows per vertex (x, y, z) and one column per mod, so 5 vertices give 15
    // rows.
    ASSERT_EQ(mods.matrix().rows(), 15);
    ASSERT_EQ(mods.matrix().cols(), 3);
    EXPECT_EQ(mods.verticesCount(), 5u);
    EXPECT_EQ(mods.modsCount(), 3u);
    for (int v = 0; v < 5; ++v) {
        for (int j = 0; j < 3; ++j) {
            for (int c = 0; c < 3; ++c) {
                // The block holds each vertex's mods one after another, three coordinates each,
                // and the matrix moves them to row 3v+c, column j. For example v=1, j=2, c=0 reads
                // value index (3+2)·3+0 = 15, which is 0.75, and expects it at row 3, column 2.
                EXPECT_NEAR(mods.matrix()(3 * v + c, j), field.values[(v * 3 + j) * 3 + c], 0.0001);
            }
        }
    }
    // The block ends where its cipher text ends.
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "after");
}

TEST(Mods, SubModsTakesThreeRowsPerListedVertexAndTheFirstColumns)
{
    // There are 12 rows, so 4 vertices, each with 3 coordinate rows, and 4 columns.
    Eigen::MatrixXd matrix(12, 4);
    for (int r = 0; r < 12; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Each value encodes its own position, so row 7, column 2 holds 72.
            matrix(r, c) = 10.0 * r + c;
        }
    }
    const Mods mods(matrix);
    // Index 3 appears twice and comes before 0, so the test checks that repeats and order are
    // kept.
    const std::vector<std::uint64_t> indices = {3, 0, 3};
    const Eigen::MatrixXd all = mods.subMods(indices);
    ASSERT_EQ(all.rows(), 9);
    ASSERT_EQ(all.cols(), 4);
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            for (int c = 0; c < 4; ++c) {
                // Each listed vertex gives its three rows in place. For example i=0 (vertex 3),
                // k=1, c=2 reads source row 10 and expects 102.
                EXPECT_EQ(all(3 * i + k, c), 10.0 * (3 * static_cast<double>(indices[i]) + k) + c);
            }
        }
    }
    // The second argument keeps only the leftmost columns; without it, every column is taken.
    const Eigen::MatrixXd two = mods.subMods(indices, 2);
    EXPECT_EQ(two.cols(), 2);
    EXPECT_EQ(two, all.leftCols(2));
    // An empty index list with zero columns gives an empty matrix rather than an error.
    EXPECT_EQ(mods.subMods({}, 0).size(), 0);
    // Mods without columns (a face without patches) hold no memory to take rows from.
    const Mods none(Eigen::MatrixXd(12, 0));
    EXPECT_EQ(none.subMods(indices).rows(), 9);
    EXPECT_EQ(none.subMods(indices).cols(), 0);

    // Asking for 5 columns from a 4-column matrix throws.
    EXPECT_THROW((void)mods.subMods(indices, 5), std::invalid_argument);
    // Vertex 4 would need rows 12 to 14, which lie past the 12 rows the matrix has.
    EXPECT_THROW((void)mods.subMods(std::vector<std::uint64_t>{4}), std::invalid_argument);
    // A row count that is not a multiple of three is refused when the object is built.
    EXPECT_THROW(Mods(Eigen::MatrixXd(4, 1)), std::invalid_argument);
}

TEST(Mods, BlocksOfNoVerticesOrNoModsAreRefused)
{
    ModsField empty{0, 3, {}};
    // A field with zero vertices is refused before anything is written.
    EXPECT_THROW((void)mw::model::modsBlock(empty, testDataSecrets()), std::invalid_argument);
    ModsField wrongCount = numberedField();
    // One value fewer than vertices × mods × 3 (44 instead of 45) is also refused.
    wrongCount.values.pop_back();
    EXPECT_THROW((void)mw::model::modsBlock(wrongCount, testDataSecrets()), std::invalid_argument);
}

} // namespace
