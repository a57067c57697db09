// The three Jacobian forms the optimiser runs on, with their traits and solver types.
#pragma once

#include "lm/FaceSolverMatrix.h"
#include "lm/LMSolver.h"
#include "lm/StackMatrix.h"
#include "lm/detail/MatrixCv.h"
#include "lm/detail/MatrixCvTraits.h"
#include "lm/detail/SparseMatrix.h"

namespace lm {

// Dense objective rows (rigid pose, rigged geometry, focal-length search).
using DenseJacobian = detail::MatrixCv<double>;
using DenseTraits = detail::MatrixCvTraits<double>;

// Dense objective rows with sparse regularisation rows under them (multi-view pose with smoothing).
using DenseStackJacobian = StackMatrix<DenseJacobian, detail::SparseMatrix<double>>;
using DenseStackTraits =
    StackMatrixTraits<DenseJacobian, detail::SparseMatrix<double>, DenseTraits, detail::SparseMatrixTraits<double>>;
using DenseStackLMSolver = LMSolver<DenseStackJacobian, DenseStackTraits>;

// Frame blocks with sparse regularisation rows under them (face solver).
using FaceSolverStackJacobian = StackMatrix<FaceSolverMatrix, detail::SparseMatrix<double>>;
using FaceSolverStackTraits = StackMatrixTraits<FaceSolverMatrix, detail::SparseMatrix<double>, FaceSolverMatrixTraits,
                                                detail::SparseMatrixTraits<double>>;
using FaceSolverLMSolver = LMSolver<FaceSolverStackJacobian, FaceSolverStackTraits>;

} // namespace lm
