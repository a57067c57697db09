// Two Jacobians stacked vertically over the same columns: objective rows on top, sparse rows below.
#pragma once

#include <cstddef>

#include "lm/detail/MatrixCv.h"

namespace lm {

// Row i is row i of top below top's row count, else row (i - that count) of bottom.
template <typename Top, typename Bottom>
struct StackMatrix {
    Top top;
    Bottom bottom;
};

// Normal-equation products of a StackMatrix: the top's products first, the bottom's added on top.
template <typename Top, typename Bottom, typename TopTraits, typename BottomTraits>
struct StackMatrixTraits {
    using Matrix = StackMatrix<Top, Bottom>;

    static std::size_t rowCount(const Matrix& j)
    {
        return TopTraits::rowCount(j.top) + BottomTraits::rowCount(j.bottom);
    }

    static void transposeAndMul(const Matrix& j, detail::MatrixCv<double>& a)
    {
        TopTraits::transposeAndMul(j.top, a);
        BottomTraits::addTransposeAndMul(j.bottom, a);
    }

    // v holds the top's residuals first, then one per bottom row.
    static void transposeAndMulByVec(const Matrix& j, const cv::Mat_<double>& v, cv::Mat_<double>& out)
    {
        const int topRows = static_cast<int>(TopTraits::rowCount(j.top));
        const cv::Mat_<double> topPart = v.rowRange(0, topRows);
        TopTraits::transposeAndMulByVec(j.top, topPart, out);
        const cv::Mat_<double> bottomPart = v.rowRange(topRows, v.rows);
        BottomTraits::addTransposeAndMulByVec(j.bottom, bottomPart, out);
    }
};

} // namespace lm
