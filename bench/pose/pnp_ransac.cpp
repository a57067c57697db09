// One tracked frame's pose from noisy pairs with 30 % outliers: our sample consensus followed by the
// Huber and Tukey refinement on its inliers, against OpenCV's EPnP sample consensus followed by its
// Levenberg-Marquardt refinement on its inliers. Both run 100 hypotheses at the same pixel threshold.
//
// Each benchmark reports, as counters, the mean rotation error (degrees) and the mean translation
// error relative to the camera distance, in OpenCV's camera convention. After the runs a table gives
// the ratios ours / OpenCV of time and errors, and the CPU count.
#include "../support/Note.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "cn/Inliers.h"
#include "cn/pnp/MultiviewPnP.h"
#include "cn/pnp/PointPair.h"
#include "cn/pnp/Ransac.h"
#include "lm/RobustLosses.h"
#include "threading/ThreadPool.h"
#include "wn/math/Projection.h"

namespace {

// Printed explanation of the counters and of the closing ratio table.
const bench_support::Note note(
    "Figures: time per pose; \"rot_err_deg\": the angle in degrees between the estimated rotation and the\n"
    "true one the pairs were made from; \"rel_t_err\": the distance between the estimated and the true\n"
    "translation divided by the camera's distance. Ratios in the closing table are ours / OpenCV\n"
    "(solvePnPRansac with EPnP, then solvePnPRefineLM on its inliers).");

constexpr std::size_t kIterations = 100;
constexpr double kOutlierShare = 0.3;
// Standard deviation, in pixels, of the noise added to every projection.
constexpr float kNoise = 0.5f;
constexpr float kWidth = 1920.0f;
constexpr float kHeight = 1080.0f;
constexpr float kFocal = 1500.0f;

// A camera pose in OpenCV's convention (x right, y down, z forward, image rows downwards): x_cam = R x + t.
struct CvPose {
    cv::Matx33d r;
    cv::Vec3d t;
};

struct Scene {
    cn::scene::Mvp truth;
    // The true pose nudged by a small shift and turn, standing for the previous frame's estimate
    // that our solver starts from.
    cn::scene::Mvp start; // the previous frame's pose
    std::vector<cn::pnp::PointPair> pairs;
    std::vector<cv::Point3d> objectPoints;
    std::vector<cv::Point2d> imagePoints;
    cv::Matx33d cameraMatrix;
    // The pixel threshold that our consensus and OpenCV's reprojectionError argument both use.
    float maxError;

    explicit Scene(std::size_t count)
    {
        // The seed is the pair count, so each size has its own points but they are the same on
        // every run.
        std::mt19937 rng(static_cast<unsigned>(count));
        const glm::mat4 view = glm::lookAt(glm::vec3(1.0f, 0.5f, 3.0f), glm::vec3(0.0f), glm::vec3(0, 1, 0));
        const glm::mat4 projection = wn::math::projMat(kFocal / kWidth, kWidth, kHeight, 1.0f, 0.1f, 1000.0f);
        const glm::mat4 model = glm::rotate(glm::mat4(1.0f), 0.5f, glm::normalize(glm::vec3(1, -1, 0.5f)));
        truth = {model, view, glm::inverse(view), projection};
        start = truth;
        // A 0.03 rad turn about y and a few-hundredths shift, applied on top of the true model.
        start.model = glm::translate(glm::mat4(1.0f), glm::vec3(0.03f, -0.02f, 0.05f)) *
            glm::rotate(glm::mat4(1.0f), 0.03f, glm::vec3(0, 1, 0)) * model;
        maxError = cn::computeMaxPnPErr(static_cast<std::size_t>(kWidth), static_cast<std::size_t>(kHeight));

        std::uniform_real_distribution<float> box(-0.5f, 0.5f);
        std::uniform_real_distribution<float> angle(0.0f, 2.0f * std::numbers::pi_v<float>);
        std::normal_distribution<float> noise(0.0f, kNoise);
        const glm::mat4 clip = projection * view * model;
        // The first round(0.3 * count) pairs become outliers: 18 of 60, 90 of 300 and 300 of 1000.
        const std::size_t outliers = static_cast<std::size_t>(std::lround(kOutlierShare * double(count)));
        for (std::size_t i = 0; i < count; ++i) {
            const glm::vec3 p(box(rng), box(rng), box(rng));
            const glm::vec4 h = clip * glm::vec4(p, 1.0f);
            // Perspective divide gives image coordinates, and Gaussian noise is added to both
            // axes.
            glm::vec2 image = glm::vec2(h) / h.w + glm::vec2(noise(rng), noise(rng));
            if (i < outliers) {
                const float a = angle(rng);
                // Each outlier is pushed 5 * maxError + 30 pixels in a random direction, far past
                // the threshold even after noise.
                image += (5.0f * maxError + 30.0f) * glm::vec2(std::cos(a), std::sin(a));
            }
            pairs.push_back({image, p});
            objectPoints.emplace_back(p.x, p.y, p.z);
            // OpenCV's image rows grow downwards, ours upwards.
            imagePoints.emplace_back(image.x, kHeight - image.y);
        }
        const glm::mat4& pr = projection;
        // The intrinsics are read from the projection's diagonal and third column. The row term
        // adds kHeight to match the row flip applied to imagePoints above.
        cameraMatrix = cv::Matx33d(pr[0][0], 0.0, -pr[2][0], 0.0, pr[1][1], kHeight + pr[2][1], 0.0, 0.0, 1.0);
    }

    // Our model matrix in OpenCV's camera convention: camera y and z turned round.
    CvPose toCv(const glm::mat4& model) const
    {
        // Scaling by (1, -1, -1) turns our camera's y and z round into OpenCV's.
        const glm::mat4 flip = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, -1.0f, -1.0f));
        // Truth and estimates share truth.view, so only the model matrix differs between them.
        const glm::mat4 m = flip * truth.view * model;
        CvPose pose;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                pose.r(r, c) = m[c][r];
            // The translation is column 3.
            pose.t[r] = m[3][r];
        }
        return pose;
    }
};

// Google Benchmark may call a benchmark function several times, and this cache builds each size's
// scene only once. std::map insertion keeps earlier references valid, so the returned reference
// stays usable.
const Scene& sceneOf(std::size_t count)
{
    static std::map<std::size_t, Scene> scenes;
    auto it = scenes.find(count);
    if (it == scenes.end())
        it = scenes.emplace(count, Scene(count)).first;
    return it->second;
}

struct Errors {
    double rotationDegrees = 0.0;
    double relativeTranslation = 0.0;
};

Errors errorsOf(const CvPose& pose, const CvPose& truth)
{
    // The relative rotation between estimate and truth. Its angle has sin = |skew| / 2 and cos =
    // (trace - 1) / 2. For identical poses, skew is 0 and the trace is 3, so atan2(0, 1) = 0.
    const cv::Matx33d relative = pose.r.t() * truth.r;
    const cv::Vec3d skew(relative(2, 1) - relative(1, 2), relative(0, 2) - relative(2, 0),
                         relative(1, 0) - relative(0, 1));
    const double angle =
        std::atan2(0.5 * cv::norm(skew), 0.5 * (relative(0, 0) + relative(1, 1) + relative(2, 2) - 1.0));
    // The translation error is divided by the true camera-to-origin distance |t|.
    return {angle * 180.0 / std::numbers::pi, cv::norm(pose.t - truth.t) / cv::norm(truth.t)};
}

// Mean time (ms) and errors of each solver and size, for the ratio table.
struct Record {
    double milliseconds = 0.0;
    Errors errors;
};
// Filled by measure and read by main after all benchmarks have run. Keys are solver name and pair
// count.
std::map<std::pair<std::string, std::size_t>, Record>& records()
{
    static std::map<std::pair<std::string, std::size_t>, Record> table;
    return table;
}

template <typename Solve>
void measure(benchmark::State& state, const char* name, Solve&& solve)
{
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    const Scene& scene = sceneOf(count);
    const CvPose truth = scene.toCv(scene.truth.model);
    // A separate wall clock around solve alone, so the table's times leave out the error
    // computation that the benchmark's own time includes.
    double seconds = 0.0;
    Errors sum;
    std::size_t runs = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const CvPose pose = solve(scene);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const Errors e = errorsOf(pose, truth);
        sum.rotationDegrees += e.rotationDegrees;
        sum.relativeTranslation += e.relativeTranslation;
        ++runs;
    }
    const double n = static_cast<double>(runs);
    const Record record{1000.0 * seconds / n, {sum.rotationDegrees / n, sum.relativeTranslation / n}};
    // Each call replaces the entry, so the table keeps the averages from the last call for this
    // solver and size.
    records()[{name, count}] = record;
    state.counters["rot_err_deg"] = record.errors.rotationDegrees;
    state.counters["rel_t_err"] = record.errors.relativeTranslation;
}

CvPose ours(const Scene& scene)
{
    std::vector<std::size_t> inliers;
    std::vector<std::size_t> helperInliers;
    // If consensus fails, the refinement falls back to all pairs, outliers included.
    std::vector<cn::pnp::PointPair> fit = scene.pairs;
    if (cn::pnp::runParallelRansac(scene.start, scene.pairs, {}, {}, {}, scene.maxError, kIterations, 0.6, false,
                                   inliers, helperInliers)) {
        fit.clear();
        for (std::size_t i : inliers)
            fit.push_back(scene.pairs[i]);
    }
    // Built once on the first call and shared by later ones, so the loss setup is not timed again.
    static const std::vector<std::shared_ptr<lm::LossFunction>> losses = lm::buildHuberAndTukeyBundle();
    // Refines from the previous frame's pose using only the pairs in fit.
    const glm::mat4 model = cn::pnp::solvePnP(fit, scene.start, {}, losses, {}, {});
    return scene.toCv(model);
}

CvPose openCv(const Scene& scene)
{
    cv::Mat rvec;
    cv::Mat tvec;
    std::vector<int> inliers;
    // useExtrinsicGuess is false, so OpenCV starts without the previous pose. A confidence this
    // close to 1 keeps its adaptive stopping from ending before kIterations hypotheses.
    cv::solvePnPRansac(scene.objectPoints, scene.imagePoints, scene.cameraMatrix, cv::noArray(), rvec, tvec, false,
                       static_cast<int>(kIterations), scene.maxError, 1.0 - 1e-12, inliers, cv::SOLVEPNP_EPNP);
    std::vector<cv::Point3d> objectInliers;
    std::vector<cv::Point2d> imageInliers;
    for (int i : inliers) {
        objectInliers.push_back(scene.objectPoints[static_cast<std::size_t>(i)]);
        imageInliers.push_back(scene.imagePoints[static_cast<std::size_t>(i)]);
    }
    // Refinement runs only with at least three inliers; otherwise the consensus pose is returned
    // as it is.
    if (objectInliers.size() >= 3) {
        cv::solvePnPRefineLM(objectInliers, imageInliers, scene.cameraMatrix, cv::noArray(), rvec, tvec);
    }
    CvPose pose;
    cv::Rodrigues(rvec, pose.r);
    pose.t = cv::Vec3d(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2));
    return pose;
}

void oursRansacThenHuberTukey(benchmark::State& state)
{
    measure(state, "ours", ours);
}
void openCvEPnPRansacThenRefineLM(benchmark::State& state)
{
    measure(state, "opencv", openCv);
}

} // namespace

// Real time is reported because our consensus runs in parallel shards.
BENCHMARK(oursRansacThenHuberTukey)->Arg(60)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(openCvEPnPRansacThenRefineLM)->Arg(60)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Exits with 1 on an unknown command-line flag, before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Parallel shards gain little on a machine whose processors are already busy: the load says how busy.
    double load = 0.0;
    // The first field of /proc/loadavg is the one-minute load average. Where the file is missing
    // or unreadable, 0.0 is printed.
    if (FILE* loadFile = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(loadFile, "%lf", &load) != 1)
            load = 0.0;
        std::fclose(loadFile);
    }
    std::printf("\nCPUs: %u logical, pool concurrency level %u, load average %.1f\n",
                std::thread::hardware_concurrency(), threading::CONCURRENCY_LEVEL, load);
    std::printf("%6s  %10s %10s  %12s %12s  %12s %12s  %8s %8s %8s\n", "pairs", "ours ms", "cv ms", "ours rot deg",
                "cv rot deg", "ours rel t", "cv rel t", "t ratio", "rot ratio", "t-err ratio");
    // Only sizes measured by both solvers are printed, so a filter that runs just one solver
    // leaves the table empty.
    for (std::size_t count : {60u, 300u, 1000u}) {
        const auto ours = records().find({"ours", count});
        const auto cv = records().find({"opencv", count});
        if (ours == records().end() || cv == records().end())
            continue;
        const Record& a = ours->second;
        const Record& b = cv->second;
        // In the ratio columns, values above 1 mean ours was slower or less accurate than OpenCV
        // at that size.
        std::printf("%6zu  %10.3f %10.3f  %12.5f %12.5f  %12.6f %12.6f  %8.3f %8.3f %8.3f\n", count, a.milliseconds,
                    b.milliseconds, a.errors.rotationDegrees, b.errors.rotationDegrees, a.errors.relativeTranslation,
                    b.errors.relativeTranslation, a.milliseconds / b.milliseconds,
                    a.errors.rotationDegrees / b.errors.rotationDegrees,
                    a.errors.relativeTranslation / b.errors.relativeTranslation);
    }
    return 0;
}
