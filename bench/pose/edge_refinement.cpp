// Costs of the edge refinement: one edge-integral evaluation, one objective gradient (13 evaluations
// spread over the pool) and a whole refinement of a rendered box.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "../../core/pose/tests/edges/support/EdgeMeshes.h"
#include "edges/EdgeAdjustmentImpl.h"
#include "edges/detail/IntegralCalculators.h"

namespace {

using namespace edges;

// A sphere of `rings` x `segments` quads; creases only where neighbours turn by more than 25 degrees.
detail::Mesh sphereEdgeMesh(std::uint32_t rings, std::uint32_t segments)
{
    // The two poles come first, at indices 0 and 1, followed by rings - 1 latitude circles of
    // `segments` points each. Theta runs from pi/rings to pi(rings-1)/rings, so no circle lands on
    // a pole.
    const float pi = std::numbers::pi_v<float>;
    std::vector<glm::vec3> points{{0, 0, 1}, {0, 0, -1}};
    for (std::uint32_t i = 1; i < rings; ++i) {
        for (std::uint32_t j = 0; j < segments; ++j) {
            const float theta = pi * float(i) / float(rings);
            const float phi = 2.0f * pi * float(j) / float(segments);
            points.push_back({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)});
        }
    }
    // Maps circle i (1 to rings - 1) and segment j to a point index. The `% segments` makes j =
    // segments wrap back to the circle's first point: with segments = 8, ring(1, 8) = 2 = ring(1,
    // 0), which closes each circle.
    const auto ring = [segments](std::uint32_t i, std::uint32_t j) { return 2 + (i - 1) * segments + j % segments; };
    std::vector<std::array<std::uint32_t, 3>> faces;
    // Each segment column gets one triangle at the north pole, two per quad between neighbouring
    // circles and one at the south pole. That gives 2 * segments * (rings - 1) faces: for Arg(16),
    // with 32 segments, that is 960 faces.
    for (std::uint32_t j = 0; j < segments; ++j) {
        faces.push_back({0, ring(1, j), ring(1, j + 1)});
        for (std::uint32_t i = 1; i + 1 < rings; ++i) {
            faces.push_back({ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
            faces.push_back({ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
        }
        faces.push_back({ring(rings - 1, j), 1, ring(rings - 1, j + 1)});
    }
    return testing::buildEdgeMesh(std::move(points), std::move(faces), 0.9f);
}

// The fixed seed 5 gives every run and every benchmark the same image. The 7 x 7 blur turns
// per-pixel noise into smooth patches, so the gradient is nonzero almost everywhere.
cv::Mat noiseImage(int rows, int cols)
{
    cv::Mat image(rows, cols, CV_32F);
    cv::RNG rng(5);
    rng.fill(image, cv::RNG::UNIFORM, 0.0, 1.0);
    cv::GaussianBlur(image, image, cv::Size(7, 7), 0.0);
    return image;
}

const glm::mat4 PROJECTION = testing::pixelProjection(400.0f, 160.0f, 120.0f);
const glm::mat4 MODEL_VIEW = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -6.0f)), 0.4f,
                                         glm::normalize(glm::vec3(1.0f, 0.5f, 0.0f)));

void BM_MeshIntegral(benchmark::State& state)
{
    // Twice as many segments as rings, so Arg(64) gives 64 circles of 128 segments.
    const detail::Mesh mesh = sphereEdgeMesh(std::uint32_t(state.range(0)), 2 * std::uint32_t(state.range(0)));
    const detail::GradientLevels levels = detail::buildGradientLvls(noiseImage(240, 320));
    detail::MeshBasedIntegralCalculator calculator(mesh, cv::Mat(), 0.2);
    calculator.setGradient(levels.fine);
    for (auto _ : state) {
        benchmark::DoNotOptimize(calculator(MODEL_VIEW, PROJECTION));
    }
    // Reports the face count, so the two Arg sizes can be compared per face.
    state.counters["faces"] = double(mesh.faces.size());
}
BENCHMARK(BM_MeshIntegral)->Arg(16)->Arg(64);

void BM_ObjectiveGradient(benchmark::State& state)
{
    const detail::Mesh mesh = sphereEdgeMesh(std::uint32_t(state.range(0)), 2 * std::uint32_t(state.range(0)));
    const detail::GradientLevels levels = detail::buildGradientLvls(noiseImage(240, 320));
    detail::MeshBasedIntegralCalculator calculator(mesh, cv::Mat(), 0.2);
    calculator.setGradient(levels.fine);
    using Catcher = detail::NanCatcher<detail::MeshBasedIntegralCalculator>;
    detail::IntegralAdapter<Catcher> adapter(Catcher{calculator}, MODEL_VIEW, glm::mat4(1.0f), PROJECTION, 0.5, 0.1,
                                             0.2);
    // A fixed pose offset at which the objective and its gradient are evaluated. The gradient
    // buffer is overwritten on every iteration.
    const std::array<double, 6> x{0.01, -0.02, 0.03, 0.1, -0.1, 0.05};
    std::array<double, 6> gradient{};
    for (auto _ : state) {
        // UseRealTime on this benchmark reports wall time, because the evaluations run on pool
        // threads whose CPU time the calling thread would not show.
        benchmark::DoNotOptimize(detail::calcEdgeIntegral<Catcher>(6, x.data(), gradient.data(), &adapter));
    }
}
BENCHMARK(BM_ObjectiveGradient)->Arg(16)->Arg(64)->UseRealTime();

void BM_Refinement(benchmark::State& state)
{
    // The image is a 0.5 background with the cube's projected convex hull filled at 0.8, so its
    // edges lie exactly where the true pose puts them.
    const detail::Mesh mesh = testing::cubeEdgeMesh(1.0f);
    const glm::mat4 view(1.0f);
    const glm::mat4 truth = MODEL_VIEW;
    cv::Mat image(240, 320, CV_32F, cv::Scalar(0.5));
    std::vector<cv::Point> outline;
    for (glm::vec3 const& p : mesh.points) {
        const glm::vec4 v = PROJECTION * truth * glm::vec4(p, 1.0f);
        // Perspective divide. The result is truncated to int and used directly as a pixel
        // position.
        outline.emplace_back(int(v.x / v.w), int(v.y / v.w));
    }
    std::vector<cv::Point> hull;
    cv::convexHull(outline, hull);
    cv::fillConvexPoly(image, hull, cv::Scalar(0.8));
    // The start differs from the truth by a small camera-space shift (0.05, -0.04, 0), which the
    // refinement has to recover.
    const glm::mat4 start = glm::translate(glm::mat4(1.0f), glm::vec3(0.05f, -0.04f, 0.0f)) * truth;
    for (auto _ : state) {
        // The calculator and criterion are rebuilt on every iteration, so each refinement starts
        // from fresh state. Their construction is included in the timing.
        detail::MeshBasedIntegralCalculator calculator(mesh, cv::Mat(), 0.2);
        detail::IterBasedCriterion criterion(40, 20);
        benchmark::DoNotOptimize(edjustModelImpl(calculator, criterion, 100, start, view, PROJECTION, mesh, image,
                                                 wn::utils::NoProgressCallback(), nullptr));
    }
}
BENCHMARK(BM_Refinement)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
