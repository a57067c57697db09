// Version conversion of face-model mods: 20 000 source points onto 5 000 target points with 300 mods.
// The whole conversion on the default pool, and per target point (one thread) the solver beside the
// same interpolation solved as first described: one 33 × 33 system per mod by LU.
#include "../support/Note.h"

#include <benchmark/benchmark.h>

#include "mw/model/ModsConversion.h"
#include "threading/ThreadPool.h"
#include "wn/geo/Geo.h"
#include "wn/geo/MeshBuilder.h"

#include <glm/geometric.hpp>
#include <opencv2/core.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Built at namespace scope, so it exists before any benchmark in this file runs.
const bench_support::Note note(
    "BM_WholeConversion is one fixed pass (one conversion, no repetitions); the per-point benchmarks\n"
    "repeat as usual. Speed only: our per-point solver beside one 33 x 33 LU system per mod.");

constexpr std::size_t SOURCE_POINTS = 20000;
constexpr std::size_t TARGET_POINTS = 5000;
constexpr std::size_t MODS = 300;
// Target points timed one by one on one thread.
constexpr std::size_t SAMPLE = 40;

// The same seed always gives the same points. Seeds 1 and 2 give the source and target clouds
// different, independent samples.
wn::geo::Geo facePoints(std::size_t count, unsigned seed)
{
    // Points spread over a curved 20-unit face.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(0.0f, 20.0f);
    wn::geo::MeshBuilder builder;
    for (std::size_t i = 0; i < count; ++i) {
        const float x = coordinate(random);
        const float y = coordinate(random);
        // Heights stay within [-4, 4]. At the centre, x = y = 10, both cosines are 1, so z = 4.
        builder.addPoint({x, y, 4.0f * std::cos(0.12f * (x - 10.0f)) * std::cos(0.1f * (y - 10.0f))});
    }
    wn::geo::Geo geo;
    geo.addMesh(builder.mesh());
    return geo;
}

struct Conversion {
    // Default member initialisers run before the constructor body, so both clouds exist when the
    // mods are drawn.
    wn::geo::Geo source = facePoints(SOURCE_POINTS, 1);
    wn::geo::Geo target = facePoints(TARGET_POINTS, 2);
    mw::model::ModsList mods;
    std::vector<glm::dvec3> offset;
    std::vector<bool> mask;

    Conversion()
    {
        std::mt19937 random(3);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        // Mods are indexed [source point][mod], giving 20 000 × 300 vectors.
        mods.assign(SOURCE_POINTS, std::vector<glm::dvec3>(MODS));
        for (auto& pointMods : mods) {
            for (glm::dvec3& mod : pointMods) {
                mod = {value(random), value(random), value(random)};
            }
            // The mods, offset and mask values all come from one generator, in this interleaved
            // order. Reordering these draws changes every value.
            offset.push_back({value(random), value(random), value(random)});
            // Each mask entry is true when its draw is positive, which happens for about half of
            // the source points.
            mask.push_back(value(random) > 0.0);
        }
    }
};

Conversion& conversion()
{
    static Conversion instance;
    return instance;
}

void BM_WholeConversion(benchmark::State& state)
{
    Conversion& c = conversion();
    const wn::utils::NoProgressCallback progress;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            mw::model::computeMods(c.source, {}, {}, c.target, {}, {}, c.mods, c.offset, c.mask, progress));
    }
    state.counters["cpus"] = static_cast<double>(std::thread::hardware_concurrency());
    state.counters["pool_tasks"] = static_cast<double>(threading::CONCURRENCY_LEVEL - 1);
}
// UseRealTime is needed because the work runs on the pool's threads, where the benchmark thread's
// CPU time would miss it. A single iteration keeps the run to one conversion.
BENCHMARK(BM_WholeConversion)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SolverPerTarget(benchmark::State& state)
{
    Conversion& c = conversion();
    mw::model::InterpolationSolver solver(c.source, {}, {}, c.target, {}, {}, c.mods, c.offset, c.mask);
    for (auto _ : state) {
        for (std::size_t t = 0; t < SAMPLE; ++t) {
            // Only the first SAMPLE target points are solved. The results are discarded.
            solver(t);
        }
    }
    // The item count is the number of target points solved, so the rate is per point.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * SAMPLE));
}
BENCHMARK(BM_SolverPerTarget)->Unit(benchmark::kMillisecond);

// One target point as first described: the neighbours, then per mod the 3N system by LU.
void interpolateAsWritten(Conversion const& c, mw::model::InterpolationSolver const& solver, std::size_t t)
{
    const glm::dvec3 x(c.target.point(t));
    const auto neighbours = solver.nearestNeighbors(t, x);
    constexpr int n = static_cast<int>(mw::model::InterpolationSolver::NEIGHBOURS);
    // The kernel decays with distance. For example, two points 4 apart give exp(-1) ≈ 0.368, and a
    // point with itself gives 1.
    const auto phi = [](glm::dvec3 const& a, glm::dvec3 const& b) { return std::exp(-0.25 * glm::length(a - b)); };
    cv::Mat_<double> system = cv::Mat_<double>::zeros(3 * n, 3 * n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double k = phi(glm::dvec3(c.source.point(neighbours[i])), glm::dvec3(c.source.point(neighbours[j])));
            for (int d = 0; d < 3; ++d) {
                // The kernel is placed only where both the row and the column hold coordinate d.
                // The system is therefore block-diagonal across x, y and z.
                system(3 * i + d, 3 * j + d) = k;
            }
        }
    }
    cv::Mat_<double> rhs(3 * n, 1);
    cv::Mat_<double> w;
    for (std::size_t m = 0; m < MODS; ++m) {
        for (int i = 0; i < n; ++i) {
            for (int d = 0; d < 3; ++d) {
                // The right-hand side holds mod m at each neighbour, with its three coordinates in
                // the same slots as the system.
                rhs(3 * i + d) = c.mods[neighbours[i]][m][d];
            }
        }
        // cv::solve with LU returns false on a singular system, and the SVD then solves it
        // instead.
        if (!cv::solve(system, rhs, w, cv::DECOMP_LU)) {
            cv::solve(system, rhs, w, cv::DECOMP_SVD);
        }
        benchmark::DoNotOptimize(w.data);
    }
}

void BM_AsWrittenPerTarget(benchmark::State& state)
{
    Conversion& c = conversion();
    const mw::model::InterpolationSolver solver(c.source, {}, {}, c.target, {}, {}, c.mods, c.offset, c.mask);
    for (auto _ : state) {
        for (std::size_t t = 0; t < SAMPLE; ++t) {
            interpolateAsWritten(c, solver, t);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * SAMPLE));
}
BENCHMARK(BM_AsWrittenPerTarget)->Unit(benchmark::kMillisecond);

} // namespace
