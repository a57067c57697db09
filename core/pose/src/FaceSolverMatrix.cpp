// Block storage and block products of the frame-structured Jacobian.
#include "lm/FaceSolverMatrix.h"

#include <cstddef>

#include "lm/detail/MatrixCvTraits.h"
#include "wn/Exceptions.h"

namespace lm {
namespace {

using detail::MatrixCv;

int toInt(std::size_t v)
{
    return static_cast<int>(v);
}

// dst = src^T src, into dst's storage; zero when src has no rows.
void mulTransposedInto(const cv::Mat_<double>& src, cv::Mat_<double> dst)
{
    // dst is a header over the caller's storage, so writing through it reaches the caller; it must
    // already be cols x cols of double for OpenCV to fill it in place.
    if (src.rows == 0 || src.cols == 0) {
        dst.setTo(0.0);
        return;
    }
    cv::mulTransposed(src, dst, true, cv::noArray(), 1.0, -1);
}

// dst = a^T b, into dst's storage; zero when a and b have no rows.
void gemmTransposedInto(const cv::Mat_<double>& a, const cv::Mat_<double>& b, cv::Mat_<double> dst)
{
    // An empty target has nothing to receive.
    if (dst.empty())
        return;
    if (a.rows == 0 || a.empty() || b.empty()) {
        dst.setTo(0.0);
        return;
    }
    // GEMM_1_T transposes the first operand, giving a^T b.
    cv::gemm(a, b, 1.0, cv::noArray(), 0.0, dst, cv::GEMM_1_T);
}

} // namespace

FaceSolverMatrix::FaceSolverMatrix(const std::vector<std::size_t>& rowsPerFrame,
                                   const std::vector<std::size_t>& colsPerFrame, double initialValue)
{
    const std::size_t frames = rowsPerFrame.size();
    // colsPerFrame has one entry more than rowsPerFrame, the last being the shared column count:
    // rows {4, 3} with cols {6, 6, 2} give local blocks 4x6 and 3x6, a 7x2 shared part, and 7 rows
    // by 14 columns in all.
    WN_CHECK_ARGUMENT(colsPerFrame.size() == frames + 1);
    frameRows_ = rowsPerFrame;
    frameCols_.assign(colsPerFrame.begin(), colsPerFrame.begin() + static_cast<std::ptrdiff_t>(frames));
    sharedCols_ = colsPerFrame.size() > frames ? colsPerFrame[frames] : 0;
    localBlocks_.reserve(frames);
    for (std::size_t k = 0; k < frames; ++k) {
        localBlocks_.emplace_back(toInt(rowsPerFrame[k]), toInt(colsPerFrame[k]), initialValue);
        rowCount_ += rowsPerFrame[k];
        colCount_ += colsPerFrame[k];
    }
    const std::size_t shared = sharedCols_;
    // The shared columns of every row live in one matrix; each frame's shared block is a view of
    // its rows there, so writes through either reach the other.
    subForm_ = MatrixCv<double>(toInt(rowCount_), toInt(shared), initialValue);
    subFormBlocks_.reserve(frames);
    std::size_t offset = 0;
    for (std::size_t k = 0; k < frames; ++k) {
        subFormBlocks_.push_back(subForm_.view(offset, offset + rowsPerFrame[k], 0, shared));
        offset += rowsPerFrame[k];
    }
    colCount_ += shared;
    // Maps a row to (frame, row in frame): in the example above, row 5 is (1, 1).
    rowIndex_.reserve(rowCount_);
    for (std::size_t k = 0; k < frames; ++k) {
        for (std::size_t r = 0; r < rowsPerFrame[k]; ++r)
            rowIndex_.emplace_back(k, r);
    }
}

void FaceSolverMatrix::mulRow(std::size_t i, double x)
{
    // subForm rows follow the overall row order, so row i scales directly; each row header shares
    // storage, so *= scales in place.
    if (sharedCols_ > 0) {
        cv::Mat_<double> sharedRow = subForm_.row(toInt(i));
        sharedRow *= x;
    }
    const auto [frame, row] = rowIndex_[i];
    if (frameCols_[frame] > 0) {
        cv::Mat_<double> localRow = localBlocks_[frame].row(toInt(row));
        localRow *= x;
    }
}

void FaceSolverMatrixTraits::transposeAndMul(const Matrix& j, MatrixCv<double>& a)
{
    const int shared = toInt(j.sharedCols());
    // Columns of a are every frame's local columns in frame order, then the shared ones. Frames
    // share no rows, so local blocks of different frames never couple; zeroing first leaves those
    // areas zero, as only diagonal blocks are written below.
    const int localCols = a.cols - shared;
    const cv::Range sharedRange(localCols, a.cols);
    if (localCols > 0)
        a(cv::Range(0, localCols), cv::Range(0, localCols)).setTo(0.0);

    int offset = 0;
    for (std::size_t k = 0; k < j.frameCount(); ++k) {
        const int cols = toInt(j.colsAt(k));
        if (cols == 0)
            continue;
        const MatrixCv<double>& block = j.localFrameBlockMatAt(k);
        const cv::Range local(offset, offset + cols);
        mulTransposedInto(block, a(local, local));
        if (shared > 0) {
            const MatrixCv<double>& sharedBlock = j.subFormBlockMatAt(k);
            // Both coupling blocks between this frame's local columns and the shared columns are
            // written, so a comes out whole.
            gemmTransposedInto(block, sharedBlock, a(local, sharedRange));
            gemmTransposedInto(sharedBlock, block, a(sharedRange, local));
        }
        offset += cols;
    }
    if (shared > 0)
        mulTransposedInto(j.subForm(), a(sharedRange, sharedRange));
}

void FaceSolverMatrixTraits::transposeAndMulByVec(const Matrix& j, const cv::Mat_<double>& v, cv::Mat_<double>& out)
{
    int rowOffset = 0;
    int colOffset = 0;
    for (std::size_t k = 0; k < j.frameCount(); ++k) {
        const int cols = toInt(j.colsAt(k));
        const int rows = toInt(j.rowsAt(k));
        if (cols > 0) {
            cv::Mat_<double> part = out.rowRange(colOffset, colOffset + cols);
            detail::MatrixCvTraits<double>::transposeAndMulByVec(j.localFrameBlockMatAt(k),
                                                                 v.rowRange(rowOffset, rowOffset + rows), part);
            colOffset += cols;
        }
        // The row offset advances even for frames without local columns, so v stays aligned with
        // the rows.
        rowOffset += rows;
    }
    const int shared = toInt(j.sharedCols());
    if (shared > 0) {
        // The shared columns' entries are the last shared entries of out, taken over every row of
        // v.
        cv::Mat_<double> part = out.rowRange(out.rows - shared, out.rows);
        detail::MatrixCvTraits<double>::transposeAndMulByVec(j.subForm(), v.rowRange(0, toInt(j.rows())), part);
    }
}

} // namespace lm
