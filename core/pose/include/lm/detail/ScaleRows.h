// Multiplication of each Jacobian row by its own factor, for every Jacobian type a loss can scale.
#pragma once

#include <span>

#include "lm/FaceSolverMatrix.h"
#include "lm/detail/MatrixCv.h"

namespace lm::detail {

inline void scaleRows(MatrixCv<double>& jacobian, std::span<const double> scales)
{
    for (int i = 0; i < jacobian.rows; ++i) {
        double* row = jacobian[i];
        const double scale = scales[static_cast<std::size_t>(i)];
        for (int c = 0; c < jacobian.cols; ++c)
            row[c] *= scale;
    }
}

inline void scaleRows(FaceSolverMatrix& jacobian, std::span<const double> scales)
{
    for (std::size_t i = 0; i < jacobian.rows(); ++i)
        jacobian.mulRow(i, scales[i]);
}

} // namespace lm::detail
