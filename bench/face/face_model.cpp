// The parametric face model as its callers use it: whole-mesh evaluation (beside the same linear product
// through cv::gemm) and surface points with their gradients, as the face solver evaluates them.
#include "../support/Note.h"

#include <benchmark/benchmark.h>

#include "mw/model/MFModel.h"
#include "wn/geo/SurfacePoint.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace {

const bench_support::Note note(
    "Speed only, no error: time per evaluation; \"ratio\" is ours / cv::gemm computing the same linear\n"
    "product.");

// Each vertex carries LINEAR_ARGS + PIECEWISE_LINEAR_ARGS * KNOTS = 150 + 60 = 210 mod vectors,
// while the model takes 150 + 20 = 170 arguments.
constexpr std::size_t VERTICES = 20000;
constexpr std::size_t LINEAR_ARGS = 150;
constexpr std::size_t PIECEWISE_LINEAR_ARGS = 20;
constexpr std::size_t KNOTS = 3;
constexpr std::size_t SURFACE_POINTS = 500;

struct Fixture {
    // The arguments are uniform in [-1, 1] with a fixed seed, so every run evaluates the same
    // model. Only the 150 linear arguments and mods go into the gemm operands, leaving the
    // piecewise-linear part out of that comparison.
    Fixture()
        : model(randomMods(), {}, PIECEWISE_LINEAR_ARGS, KNOTS), args(LINEAR_ARGS + PIECEWISE_LINEAR_ARGS),
          linearMods(3 * VERTICES, LINEAR_ARGS, CV_32F), linearArgs(LINEAR_ARGS, 1, CV_32F)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        for (double& a : args) {
            a = value(random);
        }
        // The same linear mods as a row-major 3V x L matrix, the layout cv::gemm multiplies fastest.
        const mw::model::ModsList mods = model.getMods();
        for (std::size_t v = 0; v < VERTICES; ++v) {
            for (std::size_t j = 0; j < LINEAR_ARGS; ++j) {
                for (int c = 0; c < 3; ++c) {
                    // Row 3v + c holds component c of vertex v; for example, vertex 10's z is row
                    // 32.
                    linearMods.at<float>(static_cast<int>(3 * v + c), static_cast<int>(j)) =
                        static_cast<float>(mods[v][j][c]);
                }
            }
        }
        for (std::size_t j = 0; j < LINEAR_ARGS; ++j) {
            linearArgs.at<float>(static_cast<int>(j)) = static_cast<float>(args[j]);
        }
        // Vertex ids are drawn independently, so one point may name the same vertex more than
        // once. The weights (0.2, 0.3, 0.5) sum to 1.
        std::uniform_int_distribution<std::uint32_t> vertex(0, VERTICES - 1);
        for (std::size_t i = 0; i < SURFACE_POINTS; ++i) {
            points.push_back({glm::vec3(0.2f, 0.3f, 0.5f), glm::uvec3(vertex(random), vertex(random), vertex(random))});
        }
    }

    // Fixed seed 3, with mods within ±0.01: 20000 vertices × 210 vectors, about 4.2 million dvec3.
    static mw::model::ModsList randomMods()
    {
        std::mt19937 random(3);
        std::uniform_real_distribution<double> value(-0.01, 0.01);
        mw::model::ModsList mods(VERTICES, std::vector<glm::dvec3>(LINEAR_ARGS + PIECEWISE_LINEAR_ARGS * KNOTS));
        for (auto& vertex : mods) {
            for (glm::dvec3& mod : vertex) {
                mod = {value(random), value(random), value(random)};
            }
        }
        return mods;
    }

    mw::model::MFModel model;
    std::vector<double> args;
    cv::Mat linearMods;
    cv::Mat linearArgs;
    std::vector<wn::geo::SurfacePoint> points;
};

Fixture const& fixture()
{
    // This is a function-local static, built on the first benchmark that asks for it, before that
    // benchmark's timed loop, and then shared by all the others.
    static const Fixture f;
    return f;
}

void BM_ApplyModelArgs(benchmark::State& state)
{
    Fixture const& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.model.applyModelArgs(f.args));
    }
}
BENCHMARK(BM_ApplyModelArgs)->Unit(benchmark::kMillisecond);

void BM_LinearProductThroughCvGemm(benchmark::State& state)
{
    Fixture const& f = fixture();
    cv::Mat result;
    for (auto _ : state) {
        // beta is 0 with no C, so result = linearMods × linearArgs, a 60000 × 1 column. result
        // keeps its size across iterations, so it is allocated only on the first pass.
        cv::gemm(f.linearMods, f.linearArgs, 1.0, cv::noArray(), 0.0, result);
        benchmark::DoNotOptimize(result.data);
    }
}
BENCHMARK(BM_LinearProductThroughCvGemm)->Unit(benchmark::kMillisecond);

// Both in turn within each iteration, so that the ratio compares them under the same machine load.
void BM_ApplyModelArgsOverCvGemm(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Fixture const& f = fixture();
    cv::Mat result;
    // Each side's time is summed separately. The ratio is total model time over total gemm time,
    // so 3 ms against 1 ms gives 3, while the benchmark's own time covers both.
    Clock::duration model{}, gemm{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(f.model.applyModelArgs(f.args));
        const auto middle = Clock::now();
        cv::gemm(f.linearMods, f.linearArgs, 1.0, cv::noArray(), 0.0, result);
        benchmark::DoNotOptimize(result.data);
        const auto end = Clock::now();
        model += middle - start;
        gemm += end - middle;
    }
    state.counters["ratio"] = std::chrono::duration<double>(model) / std::chrono::duration<double>(gemm);
}
BENCHMARK(BM_ApplyModelArgsOverCvGemm)->Unit(benchmark::kMillisecond);

// Per surface point: its position (each of its three vertices moved by the model) and its gradient.
void BM_SurfacePointsWithGradients(benchmark::State& state)
{
    Fixture const& f = fixture();
    // The gradient holds one entry per argument (170). Only its last entry is folded into sum,
    // which keeps the call's result in use.
    std::vector<glm::dvec3> gradient(f.args.size());
    for (auto _ : state) {
        glm::dvec3 sum(0.0);
        for (wn::geo::SurfacePoint const& point : f.points) {
            for (int k = 0; k < 3; ++k) {
                // A point's position is the barycentric blend of the model's output at each of its
                // three vertices.
                sum += static_cast<double>(point.bar[k]) * f.model.apply(f.args, point.pointIds[k], glm::dvec3(0.0));
            }
            f.model.fillGrad(f.args, point, gradient);
            sum += gradient.back();
        }
        benchmark::DoNotOptimize(sum);
    }
    // Counts surface points, so the report shows points per second; for example, 1000 iterations
    // make 500000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(SURFACE_POINTS));
}
BENCHMARK(BM_SurfacePointsWithGradients)->Unit(benchmark::kMicrosecond);

} // namespace
