// Rigged pose speed: one solve (Huber, then Tukey, at most 10 iterations each) of a three-bone
// chain from 2000 tracked surface points with 0.3 px noise, every parameter free, start 2.5 to 4
// degrees off. Reports the time per solve; counters give the reprojection error before and after.
#include <benchmark/benchmark.h>

#include "rg/RiggedGeoSolver.h"

// The synthetic chain rig the tests use: one builder for both.
#include "../../core/pose/tests/rg/RigScene.h"

#include <cmath>
#include <numbers>
#include <random>

namespace {

// Three bones on the chain rig; the pose vectors below hold one entry more than this, for the
// root.
constexpr std::size_t kBones = 3;
constexpr std::size_t kPoints = 2000;

// Built once per benchmark run, outside the timed loop: the true pose, a perturbed starting pose,
// the sampled surface points, their exact projections and a noisy copy that the solver sees.
struct Problem {
    wn::geo::SceneHolder holder{rigscene::chainRig(kBones, true), rigscene::translation(0.0f, 0.1f, -0.3f)};
    rigscene::Camera camera = rigscene::cameraFor(kBones);
    std::vector<rg::DecomposedTransformation> truth;
    std::vector<rg::DecomposedTransformation> start;
    std::vector<wn::geo::SurfacePoint> points;
    std::vector<glm::dvec2> exact;
    std::vector<glm::vec2> image;

    Problem()
    {
        // The first entry is the root (angles, translation); then each bone gets alternating
        // angles of 0.2, -0.2, 0.2 on x, and an x translation of 1 except bone 0, which sits at
        // zero. That gives truth.size() == kBones + 1 == 4.
        truth.push_back({glm::vec3(0.12f, -0.25f, 0.08f), glm::vec3(0.2f, -0.1f, 0.3f)});
        for (std::size_t b = 0; b < kBones; ++b)
            truth.push_back(
                {glm::vec3(b % 2 ? -0.2f : 0.2f, 0.15f, 0.3f), glm::vec3(b == 0 ? 0.0f : 1.0f, 0.0f, 0.0f)});
        start = truth;
        // Radians per degree. Every entry, root included, is started 4, -3 and 2.5 degrees off on
        // its three angles and 0.02 off on each translation axis.
        const float degree = static_cast<float>(std::numbers::pi / 180.0);
        for (auto& [angles, translation] : start) {
            angles += glm::vec3(4.0f, -3.0f, 2.5f) * degree;
            translation += glm::vec3(0.02f, -0.02f, 0.02f);
        }
        // Fixed seed 11, so every run samples the same 2000 points.
        points = rigscene::sampleSurface(holder.riggedGeo(), kPoints, 11);
        // The exact, noise-free projections are kept apart from the image, so rms() measures
        // distance to the truth and not to the noisy targets.
        exact = project(truth);
        // Fixed seed 5 gives the same noise every run, with sigma 0.3 px drawn separately for x
        // and y.
        std::mt19937 rng(5);
        std::normal_distribution<double> noise(0.0, 0.3);
        for (const glm::dvec2& p : exact)
            image.emplace_back(static_cast<float>(p.x + noise(rng)), static_cast<float>(p.y + noise(rng)));
    }

    std::vector<glm::dvec2> project(const std::vector<rg::DecomposedTransformation>& pose) const
    {
        return rigscene::project(holder.riggedGeo(), holder.getInitialGlobalTransform(), camera, pose, points);
    }

    // Root mean square of the pixel distance from each point's projection under `pose` to its
    // exact projection. For example, if every point were off by (0.3, 0.4), each squared distance
    // would be 0.25 and the result 0.5.
    double rms(const std::vector<rg::DecomposedTransformation>& pose) const
    {
        const auto projected = project(pose);
        double sum = 0.0;
        for (std::size_t i = 0; i < projected.size(); ++i) {
            const glm::dvec2 d = projected[i] - exact[i];
            sum += glm::dot(d, d);
        }
        return std::sqrt(sum / static_cast<double>(projected.size()));
    }
};

void BM_RiggedSolveThreeBones2000Points(benchmark::State& state)
{
    const Problem problem;
    std::vector<rg::DecomposedTransformation> result;
    for (auto _ : state) {
        // Every iteration solves from the same `start` and overwrites `result`, so iterations
        // don't feed into one another. The empty braces pass default-constructed arguments.
        result = rg::solveRiggedGeoPnP(problem.holder, problem.camera.view, problem.camera.projection, {},
                                       problem.points, problem.image, problem.start, {}, {});
        benchmark::DoNotOptimize(result.data());
    }
    // Computed after the loop from the last iteration's result, so projection cost stays out of
    // the timing.
    state.counters["rms_start_px"] = problem.rms(problem.start);
    state.counters["rms_solved_px"] = problem.rms(result);
}
BENCHMARK(BM_RiggedSolveThreeBones2000Points)->Unit(benchmark::kMillisecond);

} // namespace
