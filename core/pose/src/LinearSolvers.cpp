// Dense solvers of the damped normal equations.
#include "lm/LinearSolvers.h"

namespace lm {

void solveLinearEquationSVD(const detail::MatrixCv<double>& a, const cv::Mat_<double>& b, cv::Mat_<double>& x) {
    cv::solve(a, b, x, cv::DECOMP_SVD);
}

void solveLinearEquationCholesky(const detail::MatrixCv<double>& a, const cv::Mat_<double>& b,
                                 cv::Mat_<double>& x) {
    if (!cv::solve(a, b, x, cv::DECOMP_CHOLESKY)) cv::solve(a, b, x, cv::DECOMP_SVD);
}

}  // namespace lm
