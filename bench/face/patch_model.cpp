// The patch model's pin solve: 100 patches of 20 arguments on a 10 000-vertex grid, 100 pins. The first
// solve of a cache (analysis and factorisation), an update after every ray moved, and, for comparison, the
// joint normal equations assembled densely and solved by Cholesky on every call.
#include <benchmark/benchmark.h>

#include "face_testing/PatchGrid.h"
#include "face_testing/RandomBasis.h"
#include "mw/model/PatchModel.h"
#include "mw/model/Patches.h"

#include <Eigen/Core>
#include <glm/geometric.hpp>
#include <opencv2/core.hpp>

#include <chrono>
#include <random>
#include <vector>

namespace {

using mw::model::detail::Pin;

// A 100 × 100 grid has 10 000 vertices. Ten patches per side gives 100 patches.
constexpr std::uint32_t GRID = 100;
constexpr std::uint32_t PATCHES_PER_SIDE = 10;
constexpr Eigen::Index ARGUMENTS = 20;
constexpr std::size_t PINS = 100;

struct Scene {
    face_testing::PatchGrid grid = face_testing::patchGrid(GRID, GRID, PATCHES_PER_SIDE, PATCHES_PER_SIDE, 2);
    mw::model::Patches patches = makePatches(grid);
    std::vector<Pin> pins = makePins(grid, 0.0);
    std::vector<Pin> movedPins = makePins(grid, 0.01);

    static mw::model::Patches makePatches(face_testing::PatchGrid const& grid)
    {
        // The basis has three rows per vertex: 3 × 100 × 100 = 30 000 rows and 20 columns, drawn
        // with seed 1.
        const Eigen::MatrixXd basis = face_testing::randomBasis(3 * Eigen::Index{GRID} * GRID, ARGUMENTS, 1);
        return {basis, grid.vertexPatches};
    }

    // Pins on random cells seen from above; `turn` tilts every ray.
    static std::vector<Pin> makePins(face_testing::PatchGrid const& grid, double turn)
    {
        // Both calls use seed 2, so the moved pins share their cells, triangles and misses with
        // the unmoved pins. Only `turn` differs between them.
        std::mt19937 random(2);
        // The largest cell index is 98, so the cell's far corner, at 99, is still inside the grid.
        std::uniform_int_distribution<std::uint32_t> cell(0, GRID - 2);
        std::uniform_real_distribution<double> miss(-0.5, 0.5);
        std::vector<Pin> pins;
        for (std::size_t i = 0; i < PINS; ++i) {
            Pin pin;
            // Even and odd pins take alternate triangles of their cell, always with barycentric
            // weights (0.3, 0.3, 0.4).
            pin.surfacePoint = grid.cellPoint(cell(random), cell(random), i % 2 == 0, {0.3f, 0.3f, 0.4f});
            for (int j = 0; j < 3; ++j) {
                // The position is the barycentric combination of the triangle's three grid points.
                pin.position += double(pin.surfacePoint.bar[j]) * grid.point(pin.surfacePoint.pointIds[j]);
            }
            // Every ray starts at the same point, 200 above the grid's centre at (50, 50).
            pin.origin = glm::dvec3(50.0, 50.0, 200.0);
            // The miss, up to ±0.5 on each axis, keeps rays from passing exactly through the pin.
            // A turn of 0.01 shifts x up and y down by 0.01.
            const glm::dvec3 target = pin.position + glm::dvec3(miss(random) + turn, miss(random) - turn, 0.0);
            pin.direction = glm::normalize(target - pin.origin);
            pins.push_back(pin);
        }
        return pins;
    }
};

Scene& scene()
{
    static Scene instance;
    return instance;
}

// Mean seconds of one update, for the ratio the dense solve reports.
double updateSeconds = 0.0;

void BM_FirstSolve(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        state.PauseTiming();
        // The model is built while timing is paused, so each timed solve is the first one on a
        // fresh cache.
        const mw::model::PatchModel model(s.patches, true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.solveForPins(s.pins, mw::model::DEFAULT_PATCH_MODEL_PARAMETERS));
    }
}
BENCHMARK(BM_FirstSolve)->Unit(benchmark::kMillisecond);

void BM_UpdateAfterMovingEveryRay(benchmark::State& state)
{
    Scene& s = scene();
    const mw::model::PatchModel model(s.patches, true);
    (void)model.solveForPins(s.pins, mw::model::DEFAULT_PATCH_MODEL_PARAMETERS);
    bool moved = false;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The pin sets alternate between moved and unmoved, so every update sees every ray
        // changed.
        moved = !moved;
        benchmark::DoNotOptimize(
            model.solveForPins(moved ? s.movedPins : s.pins, mw::model::DEFAULT_PATCH_MODEL_PARAMETERS));
    }
    // This is wall time over the whole loop, divided by the iteration count. It is stored for
    // BM_DenseJointSolve, which reads it only if this benchmark has already run.
    updateSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    state.counters["rebuilds"] = static_cast<double>(model.solverCounters().rebuilds);
}
BENCHMARK(BM_UpdateAfterMovingEveryRay)->Unit(benchmark::kMillisecond);

// The same energy as one dense system in the arguments and the ray depths.
cv::Mat denseJointSolve(mw::model::Patches const& patches, std::vector<Pin> const& pins,
                        mw::model::PatchModelSolverParameters const& parameters)
{
    const int n = static_cast<int>(patches.argsCount());
    const int m = static_cast<int>(pins.size());
    // There are n unknowns for the patch arguments, followed by one depth unknown per pin, at
    // index n + i.
    cv::Mat_<double> system = cv::Mat_<double>::zeros(n + m, n + m);
    cv::Mat_<double> right = cv::Mat_<double>::zeros(n + m, 1);
    const auto offset = [&](std::uint64_t patch) { return static_cast<int>(patches.argOffsets()[patch]); };
    const auto addBlock = [&](Eigen::MatrixXd const& block, int row, int column) {
        for (int r = 0; r < block.rows(); ++r) {
            for (int c = 0; c < block.cols(); ++c) {
                system(row + r, column + c) += block(r, c);
            }
        }
    };
    for (auto const& overlapping : patches.overlappings()) {
        // The four blocks are the normal equations of the weight times the squared norm of a·xA −
        // b·xB.
        const auto [a, b] = patches.jacForOverlapping(overlapping);
        const int oA = offset(overlapping.patchA);
        const int oB = offset(overlapping.patchB);
        addBlock(parameters.overlapWeight * a.transpose() * a, oA, oA);
        addBlock(parameters.overlapWeight * b.transpose() * b, oB, oB);
        addBlock(-parameters.overlapWeight * a.transpose() * b, oA, oB);
        addBlock(-parameters.overlapWeight * b.transpose() * a, oB, oA);
    }
    for (int j = 0; j < n; ++j) {
        // Only the argument unknowns are damped. The depth rows get no regularisation.
        system(j, j) += parameters.regularization;
    }
    for (int i = 0; i < m; ++i) {
        Pin const& pin = pins[static_cast<std::size_t>(i)];
        const Eigen::Vector3d d(pin.direction.x, pin.direction.y, pin.direction.z);
        // The residual is J·x − r − t·d, which is the deformed point minus the point at depth t
        // along the ray. The blocks below are its normal equations.
        const glm::dvec3 rayOffset = pin.origin - pin.position;
        const Eigen::Vector3d r(rayOffset.x, rayOffset.y, rayOffset.z);
        const double w = pin.weight * parameters.pinWeight;
        for (auto const& local : patches.getLocalSurfacePoints(pin.surfacePoint)) {
            const Eigen::MatrixXd jacobian = patches.jacobianForLocalSurfacePoint(local);
            const int o = offset(local.patch);
            addBlock(w * jacobian.transpose() * jacobian, o, o);
            const Eigen::VectorXd coupling = -w * jacobian.transpose() * d;
            const Eigen::VectorXd pull = w * jacobian.transpose() * r;
            for (int k = 0; k < coupling.size(); ++k) {
                system(o + k, n + i) += coupling[k];
                system(n + i, o + k) += coupling[k];
                right(o + k) += pull[k];
            }
            // This term is added once for every local surface point of the pin. A pin that lies on
            // several patches therefore adds to its depth diagonal several times.
            system(n + i, n + i) += w * d.squaredNorm();
            right(n + i) -= w * r.dot(d);
        }
    }
    cv::Mat solution;
    // Cholesky requires the assembled system to be symmetric positive definite.
    cv::solve(system, right, solution, cv::DECOMP_CHOLESKY);
    // Only the argument rows are returned. The ray depths are dropped.
    return solution.rowRange(0, n).clone();
}

void BM_DenseJointSolve(benchmark::State& state)
{
    Scene& s = scene();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(denseJointSolve(s.patches, s.pins, mw::model::DEFAULT_PATCH_MODEL_PARAMETERS));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    // If BM_UpdateAfterMovingEveryRay did not run first, updateSeconds is still 0, and the ratio
    // is omitted rather than divided by zero.
    if (updateSeconds > 0.0) {
        state.counters["times_update"] = seconds / updateSeconds;
    }
}
BENCHMARK(BM_DenseJointSolve)->Unit(benchmark::kMillisecond);

} // namespace
