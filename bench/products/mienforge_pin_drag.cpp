// One pin drag in the face fitter: the solve over three keyframes of 20 pins each, then the fitted
// geometry, on a synthetic face of about 10 000 points and 100 identity arguments; beside it
// cv::solvePnP (iterative) posing the same three keyframes rigidly.
#include "../support/Note.h"

#include <benchmark/benchmark.h>

#include "face_testing/SyntheticFace.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "wn/detail/MienForgeImpl.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/gtc/constants.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

namespace {

const bench_support::Note note(
    "Speed only, no error: one pin drag of the face fitter beside cv::solvePnP (iterative) posing the\n"
    "same three keyframes rigidly; compare the two rows' times.");

constexpr float WIDTH = 1920.0f;
constexpr float HEIGHT = 1080.0f;
constexpr float FOCAL_LENGTH = 2000.0f;
constexpr std::size_t PINS = 20;
// Keyframe yaws of 0, +25 and -25 degrees, in radians.
const double YAWS[] = {0.0, 25.0 * glm::pi<double>() / 180.0, -25.0 * glm::pi<double>() / 180.0};

// Every frame gets the same camera: identity view and a 2000 px focal length on 1920 x 1080. The
// frame argument is ignored.
class Camera : public wn::MienForgeCameraInputI {
public:
    glm::mat4 projection(int) const override
    {
        return face_testing::faceCamera(glm::mat4(1.0f), FOCAL_LENGTH, WIDTH, HEIGHT).projection;
    }
    glm::mat4 view(int) const override { return glm::mat4(1.0f); }
    // These literals repeat WIDTH and HEIGHT, so change both together.
    std::pair<std::size_t, std::size_t> imageSize(int) const override { return {1920, 1080}; }
};

struct Scene {
    face_testing::TempFolder root;
    face_testing::SyntheticFaceData data{options()};
    boost::filesystem::path folder{data.write(root.path()).native()};
    Camera camera;
    // Members initialise in declaration order. `folder` needs `root` and `data` written first, and
    // `forge` needs `camera` and `folder`, so keep this order.
    wn::detail::MienForgeImpl forge{camera, folder};
    // Per keyframe: the neutral points of the pins and where the turned face shows them.
    std::vector<std::vector<cv::Point3f>> objectPoints;
    std::vector<std::vector<cv::Point2f>> imagePoints;

    static face_testing::FaceDataOptions options()
    {
        face_testing::FaceDataOptions options;
        options.meshGrids[112] = {99, 100}; // 10 100 points
        options.faceShape.identityLinearArgs = 98; // and 2 piecewise-linear: 100 identity arguments
        return options;
    }

    Scene()
    {
        face_testing::SyntheticFace const& face = data.face(112);
        const std::vector<double> identity = face.knownIdentityArgs();
        const std::vector<double> expression(face.expressionModel().argsCount(), 0.0);
        for (int k = 0; k < 3; ++k) {
            // The start pose is 0.05 rad off on both x and y rotation and 3 units farther from the
            // camera (-63 against -60) than the truth.
            const glm::mat4 start = face_testing::poseMatrix({0.05, YAWS[k] + 0.05, 0.0}, {0.0, 0.0, -63.0});
            const glm::mat4 truth = face_testing::poseMatrix({0.0, YAWS[k], 0.0}, {0.0, 0.0, -60.0});
            forge.setKeyframe(k, start);
            cn::scene::Mvp startMvp = face_testing::faceCamera(start, FOCAL_LENGTH, WIDTH, HEIGHT);
            const cn::scene::Mvp trueMvp = face_testing::faceCamera(truth, FOCAL_LENGTH, WIDTH, HEIGHT);
            objectPoints.emplace_back();
            imagePoints.emplace_back();
            // Seed 10 + k gives each keyframe its own 20 surface points.
            for (wn::geo::SurfacePoint const& point : face.surfacePoints(PINS, 10 + k)) {
                const glm::dvec3 neutral(*wn::geo::getSurfacePoint(face.geo(), point));
                // The pin goes where the start pose shows the neutral point. When addPin returns
                // nothing, the point is skipped, which keeps objectPoints and imagePoints paired.
                const auto pin = forge.addPin(k, glm::vec2(face_testing::projectToPixels(startMvp, neutral)));
                if (!pin) {
                    continue;
                }
                // The target is the point deformed by the known identity with a zero expression,
                // seen under the true pose.
                const glm::dvec2 seen = face_testing::projectToPixels(
                    trueMvp, face.deformedPoint(pin->surfacePoint(), identity, expression));
                // The pin just added is the last one, at index pinsCount - 1.
                forge.movePin(k, forge.pinsCount(k) - 1, glm::vec2(seen));
                // The PnP side gets the neutral, undeformed point, so it poses the rigid face
                // while the pins' targets include the identity deformation.
                objectPoints.back().emplace_back(float(neutral.x), float(neutral.y), float(neutral.z));
                // y is measured from the other edge (HEIGHT - y) for the OpenCV camera matrix used
                // below.
                imagePoints.back().emplace_back(float(seen.x), float(HEIGHT - seen.y));
            }
        }
        // A first solve, so the timed drags start from a fitted keyframe 0.
        forge.solveForCurrentPins(0);
    }
};

Scene& scene()
{
    // The scene is built once, on first use, and shared by both benchmarks.
    static Scene data;
    return data;
}

void BM_PinDrag(benchmark::State& state)
{
    Scene& data = scene();
    // The offset flips sign each iteration, so pin 0 moves between its place and one pixel to the
    // right instead of drifting.
    float offset = 1.0f;
    for (auto _ : state) {
        const wn::Pin pin = data.forge.pin(0, 0);
        data.forge.movePin(0, 0, pin.imgPos() + glm::vec2(offset, 0.0f));
        offset = -offset;
        // Only keyframe 0 is solved. Reading the fitted geometry keeps its computation inside the
        // timing.
        data.forge.solveForCurrentPins(0);
        benchmark::DoNotOptimize(data.forge.appliedArgsModel().point(0));
    }
}
BENCHMARK(BM_PinDrag)->Unit(benchmark::kMillisecond);

void BM_SolvePnPThreeKeyframes(benchmark::State& state)
{
    Scene& data = scene();
    // A pinhole camera with its principal point at the image centre (960, 540) and no distortion.
    const cv::Matx33d camera(FOCAL_LENGTH, 0.0, WIDTH / 2.0, 0.0, FOCAL_LENGTH, HEIGHT / 2.0, 0.0, 0.0, 1.0);
    for (auto _ : state) {
        for (std::size_t k = 0; k < data.objectPoints.size(); ++k) {
            cv::Vec3d rvec;
            cv::Vec3d tvec;
            // With useExtrinsicGuess false, each of the three solves per iteration starts from
            // nothing.
            cv::solvePnP(data.objectPoints[k], data.imagePoints[k], camera, cv::noArray(), rvec, tvec, false,
                         cv::SOLVEPNP_ITERATIVE);
            benchmark::DoNotOptimize(tvec);
        }
    }
}
BENCHMARK(BM_SolvePnPThreeKeyframes)->Unit(benchmark::kMillisecond);

} // namespace
