// J^T J and J^T v of a dense Jacobian through OpenCV, written into the caller's storage.
#include "lm/detail/MatrixCvTraits.h"

namespace lm::detail {

void MatrixCvTraits<double>::transposeAndMul(const Matrix& j, Matrix& a)
{
    if (j.rows == 0 || j.cols == 0) {
        a.setTo(0.0);
        return;
    }
    cv::Mat_<double>& target = a;
    cv::mulTransposed(j, target, true, cv::noArray(), 1.0, -1);
}

void MatrixCvTraits<double>::transposeAndMulByVec(const Matrix& j, const cv::Mat_<double>& v, cv::Mat_<double>& out)
{
    if (j.rows == 0 || j.cols == 0) {
        out.setTo(0.0);
        return;
    }
    cv::gemm(j, v, 1.0, cv::noArray(), 0.0, out, cv::GEMM_1_T);
}

} // namespace lm::detail
