// What one optimiser run reports.
#pragma once

#include <cstdint>

namespace lm {

struct RunResult {
    RunResult(bool success, std::uint64_t iterations, double error, bool errorConverged, bool stepConverged)
        : success(success), iterations(iterations), error(error), errorConverged(errorConverged),
          stepConverged(stepConverged)
    {}

    bool success; // ended by a stopping test, not by a failed evaluation
    std::uint64_t iterations; // accepted steps
    double error; // Euclidean norm of the residuals at the end
    bool errorConverged; // the last accepted step changed the error by less than tolerance x error
    bool stepConverged; // the last step was small against the parameters
};

} // namespace lm
