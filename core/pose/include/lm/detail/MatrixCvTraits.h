// Normal-equation products of a dense Jacobian.
#pragma once

#include <cstddef>

#include "lm/detail/MatrixCv.h"

namespace lm::detail {

template <typename T>
struct MatrixCvTraits;

template <>
struct MatrixCvTraits<double> {
    using Matrix = MatrixCv<double>;

    static std::size_t rowCount(const Matrix& j) { return static_cast<std::size_t>(j.rows); }

    // a = J^T J, written into a's own storage (a must already be cols x cols).
    static void transposeAndMul(const Matrix& j, Matrix& a);

    // out = J^T v, written into out's own storage; all zeros when J has no rows.
    static void transposeAndMulByVec(const Matrix& j, const cv::Mat_<double>& v, cv::Mat_<double>& out);
};

} // namespace lm::detail
