// Shared helpers of the optimiser tests: dense forms of the structured Jacobians, numeric
// Jacobians and a small fixed-seed random source.
#pragma once

#include <functional>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "lm/FaceSolverMatrix.h"
#include "lm/ObjectiveFunctionI.h"
#include "lm/StackMatrix.h"
#include "lm/detail/MatrixCv.h"
#include "lm/detail/SparseMatrix.h"

namespace lmtest {

inline cv::Mat_<double> densify(const lm::detail::MatrixCv<double>& m)
{
    // Deep copy: the result shares no data with m.
    return m.clone();
}

// For each frame k, the rowsAt(k) x colsAt(k) local block goes on the diagonal at the running
// (row, col) corner, and the same rows get the frame's shared block in the last sharedCols()
// columns. E.g. frames of 3x2 and 4x2 with cols() 5 and sharedCols() 1 put the local blocks at
// rows 0-2, cols 0-1 and rows 3-6, cols 2-3, and the shared column 4 spans all seven rows.
inline cv::Mat_<double> densify(const lm::FaceSolverMatrix& j)
{
    cv::Mat_<double> dense(static_cast<int>(j.rows()), static_cast<int>(j.cols()), 0.0);
    int row = 0;
    int col = 0;
    const int sharedBegin = static_cast<int>(j.cols() - j.sharedCols());
    for (std::size_t k = 0; k < j.frameCount(); ++k) {
        const int rows = static_cast<int>(j.rowsAt(k));
        const int cols = static_cast<int>(j.colsAt(k));
        // Empty blocks are skipped because a zero-size Rect has nothing to copy into.
        if (rows > 0 && cols > 0)
            j.localFrameBlockMatAt(k).copyTo(dense(cv::Rect(col, row, cols, rows)));
        if (rows > 0 && j.sharedCols() > 0) {
            j.subFormBlockMatAt(k).copyTo(dense(cv::Rect(sharedBegin, row, static_cast<int>(j.sharedCols()), rows)));
        }
        row += rows;
        col += cols;
    }
    return dense;
}

inline cv::Mat_<double> densify(const lm::detail::SparseMatrix<double>& s)
{
    // The row count comes from the row list and the column count from s.cols.
    cv::Mat_<double> dense(static_cast<int>(s.rows.size()), static_cast<int>(s.cols), 0.0);
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
        for (std::size_t a = 0; a < s.rows[r].indices.size(); ++a) {
            // += makes repeated column indices within a row add up.
            dense(static_cast<int>(r), static_cast<int>(s.rows[r].indices[a])) += s.rows[r].values[a];
        }
    }
    return dense;
}

template <typename Top>
cv::Mat_<double> densify(const lm::StackMatrix<Top, lm::detail::SparseMatrix<double>>& j)
{
    cv::Mat_<double> stacked;
    // cv::vconcat needs top and bottom to have the same column count and type.
    cv::vconcat(densify(j.top), densify(j.bottom), stacked);
    return stacked;
}

// Largest absolute element of a - b.
inline double maxAbsDiff(const cv::Mat& a, const cv::Mat& b)
{
    // OpenCV's two-argument norm needs a and b to have equal size and type.
    return cv::norm(a, b, cv::NORM_INF);
}

// Residuals of an objective at params (an empty Jacobian, not asked for).
template <typename Jacobian>
std::vector<double> residualsAt(const lm::ObjectiveFunctionI<Jacobian>& objective, const std::vector<double>& params)
{
    std::vector<double> residuals(objective.measurementCount(), 0.0);
    Jacobian unused = objective.initializeJacobian();
    // The return value is ignored, so a failed evaluation is not noticed here.
    objective.computeView(params, residuals, unused, false);
    return residuals;
}

// Central-difference Jacobian of any objective's residuals.
template <typename Jacobian>
cv::Mat_<double> numericJacobian(const lm::ObjectiveFunctionI<Jacobian>& objective, const std::vector<double>& params,
                                 double step = 1e-6)
{
    const int m = static_cast<int>(objective.measurementCount());
    // n comes from params, not from the objective.
    const int n = static_cast<int>(params.size());
    cv::Mat_<double> jacobian(m, n, 0.0);
    // Column j comes from the residuals at params ± step along j: 2n evaluations, with an error of
    // order step² for smooth residuals.
    for (int j = 0; j < n; ++j) {
        std::vector<double> plus = params;
        std::vector<double> minus = params;
        plus[j] += step;
        minus[j] -= step;
        const std::vector<double> rp = residualsAt(objective, plus);
        const std::vector<double> rm = residualsAt(objective, minus);
        for (int i = 0; i < m; ++i)
            jacobian(i, j) = (rp[i] - rm[i]) / (2.0 * step);
    }
    return jacobian;
}

// The analytic Jacobian an objective fills at params, in dense form.
template <typename Jacobian>
cv::Mat_<double> analyticJacobian(const lm::ObjectiveFunctionI<Jacobian>& objective, const std::vector<double>& params)
{
    std::vector<double> residuals(objective.measurementCount(), 0.0);
    Jacobian jacobian = objective.initializeJacobian();
    objective.computeView(params, residuals, jacobian, true);
    // Picks the densify overload matching the objective's Jacobian type.
    return densify(jacobian);
}

inline cv::Mat_<double> randomMatrix(int rows, int cols, std::mt19937& rng)
{
    // Entries are uniform in [-1, 1); the result depends only on the state of rng, which this
    // advances.
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    cv::Mat_<double> m(rows, cols);
    for (double& v : m)
        v = uniform(rng);
    return m;
}

} // namespace lmtest
