// The frame-block Jacobian and the normal-equation products of every Jacobian form.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "LmTestSupport.h"
#include "lm/FaceSolverMatrix.h"
#include "lm/SolverTypes.h"

namespace {

using lm::FaceSolverMatrix;
using lm::detail::MatrixCv;

TEST(FaceSolverMatrix, Layout)
{
    // Two frames of 4 and 2 rows; the last column count, 3, is the shared block, so the columns
    // are 6 + 6 + 3 = 15. Every stored element starts at 0.5.
    FaceSolverMatrix j({4, 2}, {6, 6, 3}, 0.5);
    EXPECT_EQ(j.rows(), 6u);
    EXPECT_EQ(j.cols(), 15u);
    EXPECT_EQ(j.colsAt(0), 6u);
    EXPECT_EQ(j.colsAt(1), 6u);
    EXPECT_EQ(j.sharedCols(), 3u);
    // Rows 0..3 belong to frame 0 and rows 4..5 to frame 1, so global row 5 is frame 1's local row
    // 1.
    EXPECT_EQ(j.rowIndexAt(5), (std::pair<std::uint64_t, std::uint64_t>{1, 1}));
    EXPECT_EQ(j.rowIndexAt(3), (std::pair<std::uint64_t, std::uint64_t>{0, 3}));
    EXPECT_EQ(j.localFrameBlockMatAt(0).rows, 4);
    EXPECT_EQ(j.localFrameBlockMatAt(1).rows, 2);
    // Frame 0's 4 rows against frame 1's 6 columns give 24 zeros, and frame 1's 2 rows against
    // frame 0's 6 columns give 12 more. Every other dense element reads 0.5.
    EXPECT_EQ(cv::countNonZero(lmtest::densify(j) != 0.5), 2 * 6 + 4 * 6); // the cross-frame blocks

    // Frame 1's view of the shared block is rows 4-5 of it.
    j.subFormBlockMatAt(1)(1, 2) = 9.0;
    // Local row 1 plus frame 1's first row, 4, lands on shared-block row 5.
    EXPECT_EQ(j.subForm()(5, 2), 9.0);

    // A copy shares the elements.
    const FaceSolverMatrix copy(j);
    // These writes come after the copy, so the copy only sees them through the storage they share.
    j.localFrameBlockMatAt(0)(3, 5) = -4.0;
    j.subFormBlockMatAt(0)(0, 0) = 7.0;
    EXPECT_EQ(copy.localFrameBlockMatAt(0)(3, 5), -4.0);
    EXPECT_EQ(copy.subForm()(0, 0), 7.0);
    EXPECT_EQ(copy.subFormBlockMatAt(0)(0, 0), 7.0);
}

// Frames of 3, 2 and 4 rows with 2, 0 and 3 local columns, plus 2 shared columns: a 9 x 7
// Jacobian.
class FrameBlocks : public ::testing::Test {
protected:
    // Three frames; the middle one has rows but no local columns.
    FrameBlocks() : j({3, 2, 4}, {2, 0, 3, 2}, 0.0)
    {
        // A fixed seed keeps the random blocks, and so the reference products, the same on every
        // run.
        std::mt19937 rng(3);
        for (std::size_t k = 0; k < j.frameCount(); ++k) {
            // Frame 1 has no local block, so there is nothing to fill.
            if (j.colsAt(k) > 0) {
                lmtest::randomMatrix(static_cast<int>(j.rowsAt(k)), static_cast<int>(j.colsAt(k)), rng)
                    .copyTo(j.localFrameBlockMatAt(k));
            }
        }
        lmtest::randomMatrix(static_cast<int>(j.rows()), 2, rng).copyTo(j.subForm());
        // One entry per Jacobian row, for the J^T v product.
        v = lmtest::randomMatrix(static_cast<int>(j.rows()), 1, rng);
    }

    FaceSolverMatrix j;
    cv::Mat_<double> v;
};

// Row 3 is in frame 1, which has only shared columns, so clearing it must reach the shared block
// too.
TEST_F(FrameBlocks, MulRowZeroClearsTheWholeRow)
{
    const cv::Mat_<double> before = lmtest::densify(j);
    for (int i : {1, 3, 8})
        j.mulRow(static_cast<std::size_t>(i), 0.0);
    j.mulRow(6, 2.0);
    const cv::Mat_<double> after = lmtest::densify(j);
    for (int i = 0; i < after.rows; ++i) {
        const double factor = (i == 1 || i == 3 || i == 8) ? 0.0 : i == 6 ? 2.0 : 1.0;
        // Scaling by 0 or 2 is exact in floating point, so the comparison needs no tolerance.
        EXPECT_EQ(lmtest::maxAbsDiff(after.row(i), before.row(i) * factor), 0.0) << i;
    }
}

TEST_F(FrameBlocks, ProductsEqualTheDenseReference)
{
    const cv::Mat_<double> dense = lmtest::densify(j);
    // Whatever A held before is overwritten, the zero cross-frame blocks included.
    MatrixCv<double> a(static_cast<int>(j.cols()), static_cast<int>(j.cols()), 7.0);
    lm::FaceSolverMatrixTraits::transposeAndMul(j, a);
    EXPECT_LT(lmtest::maxAbsDiff(a, dense.t() * dense), 1e-14);

    // Pre-filled with 7 so that an output which is only added to, not written, would fail.
    cv::Mat_<double> out(static_cast<int>(j.cols()), 1, 7.0);
    lm::FaceSolverMatrixTraits::transposeAndMulByVec(j, v, out);
    EXPECT_LT(lmtest::maxAbsDiff(out, dense.t() * v), 1e-14);
}

TEST_F(FrameBlocks, StackedSparseRowsDoNotAccumulateOverRepeatedProducts)
{
    lm::FaceSolverStackJacobian stacked{j, {}};
    // The sparse rows must span all 7 columns of the block part.
    stacked.bottom.cols = j.cols();
    // Spans the local columns of frames 0 and 2 and a shared column; the repeated index is not merged.
    stacked.bottom.rows.push_back({{0, 3, 6, 3}, {0.5, -1.5, 2.0, 0.25}});
    // A row with no entries stacks as an all-zero row but still takes a slot in the vector.
    stacked.bottom.rows.push_back({{}, {}});
    const cv::Mat_<double> dense = lmtest::densify(stacked);
    cv::Mat_<double> w;
    // The 9 block-row entries followed by one value for each of the 2 sparse rows, 11 in all.
    cv::vconcat(v, cv::Mat_<double>({2, 1}, {3.0, -1.0}), w);

    MatrixCv<double> a(static_cast<int>(j.cols()), static_cast<int>(j.cols()), 0.0);
    // Each pass must equal the single product, so the call overwrites a rather than adding into
    // it.
    for (int repeat = 0; repeat < 3; ++repeat) {
        lm::FaceSolverStackTraits::transposeAndMul(stacked, a);
        EXPECT_LT(lmtest::maxAbsDiff(a, dense.t() * dense), 1e-14) << repeat;
    }
    cv::Mat_<double> out(static_cast<int>(j.cols()), 1, 0.0);
    lm::FaceSolverStackTraits::transposeAndMulByVec(stacked, w, out);
    EXPECT_LT(lmtest::maxAbsDiff(out, dense.t() * w), 1e-14);
}

TEST(DenseStackTraits, ProductsEqualTheDenseReference)
{
    std::mt19937 rng(11);
    // A 5 x 4 dense top and 2 sparse rows make a 7-row Jacobian, matching the 7-entry vector
    // below.
    lm::DenseStackJacobian stacked{lmtest::randomMatrix(5, 4, rng), {}};
    stacked.bottom.cols = 4;
    stacked.bottom.rows.push_back({{2, 0}, {1.5, -0.5}});
    stacked.bottom.rows.push_back({{3, 3}, {1.0, 2.0}});
    const cv::Mat_<double> dense = lmtest::densify(stacked);
    const cv::Mat_<double> v = lmtest::randomMatrix(7, 1, rng);

    MatrixCv<double> a(4, 4, 0.0);
    lm::DenseStackTraits::transposeAndMul(stacked, a);
    // A second call still equals one J^T J, so a is overwritten.
    lm::DenseStackTraits::transposeAndMul(stacked, a);
    EXPECT_LT(lmtest::maxAbsDiff(a, dense.t() * dense), 1e-14);
    cv::Mat_<double> out(4, 1, 0.0);
    lm::DenseStackTraits::transposeAndMulByVec(stacked, v, out);
    EXPECT_LT(lmtest::maxAbsDiff(out, dense.t() * v), 1e-14);
}

TEST(DenseTraits, NoRowsGiveZeroProducts)
{
    const MatrixCv<double> empty(0, 3, 0.0);
    MatrixCv<double> a(3, 3, 5.0);
    lm::DenseTraits::transposeAndMul(empty, a);
    EXPECT_EQ(cv::countNonZero(a), 0);
    std::vector<double> storage(3, 5.0);
    // out wraps storage, so checking storage shows the result was written into the given buffer.
    cv::Mat_<double> out(3, 1, storage.data());
    lm::DenseTraits::transposeAndMulByVec(empty, cv::Mat_<double>(), out);
    EXPECT_EQ(storage, std::vector<double>(3, 0.0));
}

} // namespace
