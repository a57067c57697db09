// Random deformation bases for the patch tests and benchmarks.
#pragma once

#include <Eigen/Core>

namespace face_testing {

// Uniform random values in [-scale, scale], the same for the same seed.
Eigen::MatrixXd randomBasis(Eigen::Index rows, Eigen::Index columns, unsigned seed, double scale = 1.0);

} // namespace face_testing
