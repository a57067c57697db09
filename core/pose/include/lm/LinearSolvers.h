// Dense solvers of the damped normal equations A x = b.
#pragma once

#include "lm/detail/MatrixCv.h"

namespace lm {

// Singular value decomposition: a singular A gives the least-squares, minimum-norm solution.
void solveLinearEquationSVD(const detail::MatrixCv<double>& a, const cv::Mat_<double>& b, cv::Mat_<double>& x);

// Cholesky decomposition; falls back to singular value decomposition when A is not positive definite.
void solveLinearEquationCholesky(const detail::MatrixCv<double>& a, const cv::Mat_<double>& b, cv::Mat_<double>& x);

} // namespace lm
