// Off-screen drawing of a 64 x 32 sphere into a 1920 x 1080 buffer on the rendering worker (llvmpipe
// here), with the GL buffers reused and with a refill, beside OpenCV projecting the same edge list and
// drawing it with anti-aliased lines into an 8-bit BGRA image (no hidden-line removal). Prints the
// ratio of the reused-buffer draw to OpenCV.
#include "../support/Note.h"

#include "components/draw/OffscreenDrawing.h"
#include "corvane/wn/GeoCreation.h"
#include "corvane/wn/Vec3List.h"
#include "framework/render/GLResourcesJobs.h"
#include "log/Facade.h"
#include "utils/Lifetime.h"

#include <benchmark/benchmark.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

const bench_support::Note note(
    "Speed only, no error: milliseconds per draw; the closing ratio is our reused-buffer GL draw / OpenCV\n"
    "drawing the same edges (OpenCV removes no hidden lines, so it does less).");

constexpr int width = 1920;
constexpr int height = 1080;
constexpr float focal = 1500;
constexpr float lineWidth = 1;

// The sphere 6 units in front of a pinhole camera, its clip-space matrix chain in floats.
struct Scene {
    utils::LifetimeDefinition lifetime;
    corvane::wn::Geo sphere = corvane::wn::createSphere(64, 32, 1.5f, utils::Hash{64032}, utils::Hash{64032},
                                                        lifetime.lifetime());
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(std::size_t{width} * height * 4);

    components::draw::DrawMeshRecipe recipe(bool refill)
    {
        const float n = 0.1f, f = 100.0f;
        return {.geo = sphere,
                .updateBuffersRequired = refill,
                .projectionMat = math::Mat4F::fromRowMajorArgs(2 * focal / width, 0, 0, 0, 0, 2 * focal / height, 0, 0,
                                                               0, 0, -(f + n) / (f - n), -2 * f * n / (f - n), 0, 0, -1,
                                                               0),
                .viewMat = math::Mat4F::fromRowMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
                .modelMat = math::Mat4F::fromRowMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -6, 0, 0, 0, 1),
                .aeMat = math::Mat4F::fromRowMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
                .viewportMat = math::Mat4F::fromRowMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
                .wireframeColor = {0, 1, 0, 1},
                .lineWidth = lineWidth,
                .litWireframe = true,
                .backfaceCulling = true,
                .surfaceMaskColor = {0, 0, 1, 0.5f},
                .portWidth = width,
                .portHeight = height,
                .output = pixels.data()};
    }
};

Scene& scene()
{
    static Scene* const made = [] {
        framework::postGLResourcesSetUp().get();
        return new Scene();
    }();
    return *made;
}

void BM_DrawReusedBuffers(benchmark::State& state)
{
    components::draw::drawMeshOverlayToBuffer(scene().recipe(true));
    const components::draw::DrawMeshRecipe recipe = scene().recipe(false);
    // llvmpipe compiles its pipeline variants on the first draws.
    for (int warm = 0; warm < 3; ++warm) {
        components::draw::drawMeshOverlayToBuffer(recipe);
    }
    for (auto _ : state) {
        components::draw::drawMeshOverlayToBuffer(recipe);
        benchmark::DoNotOptimize(scene().pixels.data());
    }
}
BENCHMARK(BM_DrawReusedBuffers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_DrawWithRefill(benchmark::State& state)
{
    const components::draw::DrawMeshRecipe recipe = scene().recipe(true);
    for (auto _ : state) {
        components::draw::drawMeshOverlayToBuffer(recipe);
        benchmark::DoNotOptimize(scene().pixels.data());
    }
}
BENCHMARK(BM_DrawWithRefill)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_OpenCVProjectAndLines(benchmark::State& state)
{
    std::vector<cv::Point3f> ends;
    utils::withTemporaryLifetime([&](const utils::Lifetime& lists) {
        const corvane::wn::Vec3List lines(wn_utils_getLines(scene().sphere.toImplPointer()), lists);
        for (std::int32_t i = 0; i < lines.size(); ++i) {
            ends.emplace_back(lines.data()[i].x, lines.data()[i].y, lines.data()[i].z);
        }
    });
    // The camera looks down -z with y up; OpenCV's looks down +z with y down: turn by 180° about x.
    const cv::Mat rotation = (cv::Mat_<double>(3, 1) << M_PI, 0, 0);
    const cv::Mat translation = (cv::Mat_<double>(3, 1) << 0, 0, 6);
    const cv::Mat camera = (cv::Mat_<double>(3, 3) << focal, 0, width / 2.0, 0, focal, height / 2.0, 0, 0, 1);
    cv::Mat image(height, width, CV_8UC4);
    std::vector<cv::Point2f> projected;
    for (auto _ : state) {
        image.setTo(cv::Scalar::all(0));
        cv::projectPoints(ends, rotation, translation, camera, cv::noArray(), projected);
        for (std::size_t i = 0; i + 1 < projected.size(); i += 2) {
            cv::line(image, projected[i], projected[i + 1], cv::Scalar(0, 255, 0, 255), static_cast<int>(2 * lineWidth),
                     cv::LINE_AA);
        }
        benchmark::DoNotOptimize(image.data);
    }
}
BENCHMARK(BM_OpenCVProjectAndLines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Keeps each benchmark's real time per iteration, in milliseconds, beside the console output.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> milliseconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // With repetitions only the median stands for the benchmark; mean, spread and cv do not.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
                continue;
            }
            milliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    logging::setMinimumSeverity(logging::Severity::Error); // no timing line per draw, no context warnings
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto timeOf = [&](const std::string& benchmark) -> std::optional<double> {
        for (const auto& [name, ms] : reporter.milliseconds) {
            if (name.rfind(benchmark + "/", 0) == 0) {
                return ms;
            }
        }
        return std::nullopt;
    };
    const std::optional<double> gl = timeOf("BM_DrawReusedBuffers");
    const std::optional<double> cv = timeOf("BM_OpenCVProjectAndLines");
    if (gl && cv) {
        std::printf("Reused-buffer draw / OpenCV: %.2f (target: under 40 ms and within 2.5x)\n", *gl / *cv);
    }
    framework::postGLResourcesTearDown().get();
    benchmark::Shutdown();
    return 0;
}
