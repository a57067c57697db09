// Random deformation bases.
#include "face_testing/RandomBasis.h"

#include <random>

namespace face_testing {

// Fills column by column from a generator seeded with seed, so equal arguments give equal
// matrices; values lie in [-scale, scale).
Eigen::MatrixXd randomBasis(Eigen::Index rows, Eigen::Index columns, unsigned seed, double scale)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-scale, scale);
    Eigen::MatrixXd basis(rows, columns);
    for (Eigen::Index c = 0; c < columns; ++c) {
        for (Eigen::Index r = 0; r < rows; ++r) {
            basis(r, c) = value(random);
        }
    }
    return basis;
}

} // namespace face_testing
