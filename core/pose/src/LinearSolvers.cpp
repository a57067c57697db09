// Dense solvers of the damped normal equations.
#include "lm/LinearSolvers.h"

namespace lm {

// A problem without parameters has nothing to solve; OpenCV would refuse the empty system.

void solveLinearEquationSVD(const detail::MatrixCv<double>& a, const cv::Mat_<double>& b, cv::Mat_<double>& x)
{
    if (a.empty())
        return;
    cv::solve(a, b, x, cv::DECOMP_SVD);
}

void solveLinearEquationCholesky(const detail::MatrixCv<double>& a, const cv::Mat_<double>& b, cv::Mat_<double>& x)
{
    if (a.empty())
        return;
    if (!cv::solve(a, b, x, cv::DECOMP_CHOLESKY))
        cv::solve(a, b, x, cv::DECOMP_SVD);
}

} // namespace lm
