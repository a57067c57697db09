// Block-arrow Jacobian of a problem over frames: per-frame local columns plus shared columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "lm/detail/MatrixCv.h"

namespace lm {

// The full matrix has the rows of frame 0, then frame 1, ...; its columns are the local columns
// of frame 0, then frame 1, ..., then the S shared columns. Residuals of frame k depend only on
// frame k's local parameters and the shared ones, so only these blocks are stored:
//  - local block k: r_k x c_k;
//  - subForm: rows() x S, with one view per frame over that frame's rows.
// Copies share element storage with the source.
class FaceSolverMatrix {
public:
    FaceSolverMatrix() = default;

    // rowsPerFrame: r_k for F frames. colsPerFrame: c_k for F frames, then S. Every stored element
    // starts at initialValue.
    FaceSolverMatrix(const std::vector<std::size_t>& rowsPerFrame, const std::vector<std::size_t>& colsPerFrame,
                     double initialValue);

    std::size_t rows() const { return rowCount_; }
    std::size_t cols() const { return colCount_; }
    std::size_t frameCount() const { return localBlocks_.size(); }
    std::size_t sharedCols() const { return sharedCols_; }

    // c_k, the local column count of frame k.
    std::size_t colsAt(std::size_t k) const { return frameCols_[k]; }
    // r_k, the row count of frame k.
    std::size_t rowsAt(std::size_t k) const { return frameRows_[k]; }

    detail::MatrixCv<double>& localFrameBlockMatAt(std::size_t k) { return localBlocks_[k]; }
    const detail::MatrixCv<double>& localFrameBlockMatAt(std::size_t k) const { return localBlocks_[k]; }
    detail::MatrixCv<double>& subFormBlockMatAt(std::size_t k) { return subFormBlocks_[k]; }
    const detail::MatrixCv<double>& subFormBlockMatAt(std::size_t k) const { return subFormBlocks_[k]; }
    const detail::MatrixCv<double>& subForm() const { return subForm_; }

    // (frame, row within the frame) of full row i.
    const std::pair<std::uint64_t, std::uint64_t>& rowIndexAt(std::size_t i) const { return rowIndex_[i]; }

    // Multiplies full row i by x, in its local block and in subForm.
    void mulRow(std::size_t i, double x);

private:
    // OpenCV turns empty matrices and views into 0 x 0 headers, so the shape is kept here.
    std::vector<std::size_t> frameRows_;
    std::vector<std::size_t> frameCols_;
    std::size_t sharedCols_ = 0;
    std::vector<detail::MatrixCv<double>> localBlocks_;
    std::size_t rowCount_ = 0;
    std::size_t colCount_ = 0;
    detail::MatrixCv<double> subForm_;
    std::vector<detail::MatrixCv<double>> subFormBlocks_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> rowIndex_;
};

// Normal-equation products of a FaceSolverMatrix, computed block by block into views of the output.
struct FaceSolverMatrixTraits {
    using Matrix = FaceSolverMatrix;

    static std::size_t rowCount(const Matrix& j) { return j.rows(); }

    // a = J^T J (a is cols() x cols()). The blocks between the local columns of two different
    // frames are zero in J^T J; they are cleared here so that rows added on top of this product
    // later (sparse regularisation rows) never accumulate over repeated calls.
    static void transposeAndMul(const Matrix& j, detail::MatrixCv<double>& a);

    // out = J^T v (v: rows() elements, out: cols() elements).
    static void transposeAndMulByVec(const Matrix& j, const cv::Mat_<double>& v, cv::Mat_<double>& out);
};

} // namespace lm
