// The face tracker's job-driven track over a 120-frame 1920 x 1080 rendered clip of a face of known
// identity turning and changing its expression, from its first frame's known pose and expression to the
// clip's end; beside the rigid tracker following the same clip with the undeformed face as its rigid
// geometry, and beside the pipeline a user would write with OpenCV alone (good features topped up every
// frame, pyramidal flow, PnP with RANSAC against the undeformed face). Prints time per frame and the
// errors (mean vertex reprojection against the true deformed face, mean rotation) of each, and the
// ratios; beside them the face tracker's errors after refinement between keyframes on the first and last
// frames, and a trace of where the one-way track's error comes from. Also one solve of a keyframe for
// 10 pins. MIENWATCH_TRACK_CLIP=WIDTHxHEIGHTxFRAMES (say 960x540x40) runs a smaller clip.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "../support/Note.h"
#include "../support/OpenCvPipeline.h"
#include "cn/Inliers.h"
#include "cn/scene/Geometer.h"
#include "face_testing/FaceClip.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "mw/FaceModelVersion.h"
#include "tracking/solving/FaceSolution.h"
#include "wn/detail/MienWatchImpl.h"
#include "wn/detail/MienWatchSolverModel.h"
#include "wn/detail/SolidWatchImpl.h"

namespace {

const bench_support::Note note(
    "One fixed pass of about two minutes on a busy 8-core machine (each track run once, no repetitions).\n"
    "Figures per track: milliseconds per frame (wall clock); \"error\": the mean distance in pixels between\n"
    "where the tracked pose (and, for MienWatch, expression) and the renderer's true pose and expression\n"
    "put the face's vertices, and the mean angle in degrees between the tracked and the true rotation.\n"
    "SolidWatch and the OpenCV pipeline (goodFeaturesToTrack, pyramidal Lucas-Kanade flow,\n"
    "solvePnPRansac) follow the undeformed face as a rigid geometry. Ratios are MienWatch / the other.\n"
    "The trace splits the one-way track's error into pose and expression against the same truth.");

// The clip's size: 1920 x 1080 and 120 frames unless MIENWATCH_TRACK_CLIP asks for another.
struct ClipSize {
    int width = 1920;
    int height = 1080;
    int frames = 120;
};

ClipSize clipSize()
{
    ClipSize size;
    if (char const* text = std::getenv("MIENWATCH_TRACK_CLIP")) {
        ClipSize asked;
        if (std::sscanf(text, "%dx%dx%d", &asked.width, &asked.height, &asked.frames) == 3 && asked.width > 0 &&
            asked.height > 0 && asked.frames > 2) {
            size = asked;
        }
    }
    return size;
}

const ClipSize kClip = clipSize();
const int kWidth = kClip.width;
const int kHeight = kClip.height;
const int kFrames = kClip.frames;

struct Data {
    face_testing::TempFolder root;
    face_testing::SyntheticFaceData data;
    boost::filesystem::path folder{data.write(root.path()).native()};
    face_testing::FaceClip clip{data, {kWidth, kHeight, kFrames, 11}};
    std::vector<cv::Mat_<cv::Vec3f>> frames = clip::renderAll(clip.scene());
};

Data const& data()
{
    static const Data all;
    return all;
}

face_testing::FaceClip const& faceClip()
{
    return data().clip;
}

// The trackers' inputs over the clip; the geometry is the host's face.
struct Inputs : wn::GeoInputI, wn::TrackerCameraInputI, wn::ImageInputI, wn::Mask2DInputI {
    std::optional<wn::utils::Hash> geoHash() const override { return wn::utils::Hash(std::uint64_t(1)); }
    wn::geo::Geo geo() const override { return faceClip().hostGeo(); }
    glm::mat4 projection(int) const override { return faceClip().scene().camera().projection; }
    glm::mat4 view(int) const override { return faceClip().scene().camera().view; }
    std::pair<std::uint64_t, std::uint64_t> imageSize() const override { return {kWidth, kHeight}; }
    std::optional<wn::utils::Hash> imageHash(int frame) const override { return wn::utils::Hash(std::uint64_t(frame)); }
    int firstFrame() const override { return 0; }
    int lastFrame() const override { return kFrames - 1; }
    std::optional<cv::Mat_<cv::Vec3f>> loadLinearRgbImageAt(int frame) const override
    {
        return data().frames.at(std::size_t(frame));
    }
    std::optional<wn::LoadedMask> load2DMaskAt(int) const override { return std::nullopt; }
};

struct Errors {
    double pixels = 0.0; // mean vertex reprojection over the tracked frames
    double degrees = 0.0; // mean rotation error
};

double rotationDegrees(glm::mat4 const& a, glm::mat4 const& b)
{
    const glm::mat3 relative = glm::mat3(a) * glm::transpose(glm::mat3(b));
    const double cosine = std::clamp((relative[0][0] + relative[1][1] + relative[2][2] - 1.0) / 2.0, -1.0, 1.0);
    return glm::degrees(std::acos(cosine));
}

// Mean vertex reprojection of a face (model-space vertices under a model matrix) against the frame's truth.
double vertexPixels(int frame, glm::mat4 const& model, std::vector<glm::vec3> const& vertices)
{
    std::vector<glm::vec3> const& truth = faceClip().trueVertices(frame);
    const glm::mat4 camera = faceClip().scene().camera().projection * faceClip().scene().camera().view;
    double sum = 0.0;
    for (std::size_t v = 0; v < truth.size(); ++v) {
        const glm::vec4 a = camera * model * glm::vec4(vertices[v], 1.0f);
        sum += glm::length(glm::vec2(a) / a.w - faceClip().scene().project(truth[v], frame));
    }
    return sum / double(truth.size());
}

// Tracked faces (the vertices each tracker holds at a frame) under their poses against the truth.
Errors errorsOf(std::map<int, std::pair<glm::mat4, std::vector<glm::vec3>>> const& tracked)
{
    Errors errors;
    for (auto const& [frame, result] : tracked) {
        auto const& [model, vertices] = result;
        errors.pixels += vertexPixels(frame, model, vertices) / double(tracked.size());
        errors.degrees += rotationDegrees(model, faceClip().truePose(frame)) / double(tracked.size());
    }
    return errors;
}

struct Figures {
    double msPerFrame = 0.0;
    Errors errors;
};

std::map<std::string, Figures>& figures()
{
    static std::map<std::string, Figures> all;
    return all;
}

void report(benchmark::State& state, std::string const& name, double seconds, Errors const& errors)
{
    const double msPerFrame = 1000.0 * seconds / double(kFrames - 1);
    figures()[name] = {msPerFrame, errors};
    state.counters["ms_per_frame"] = msPerFrame;
    state.counters["error_px"] = errors.pixels;
    state.counters["error_deg"] = errors.degrees;
    std::printf("%-16s %8.1f ms/frame  error %.3f px, %.3f deg mean (%d frames of %d x %d, %u CPUs)\n", name.c_str(),
                msPerFrame, errors.pixels, errors.degrees, kFrames - 1, kWidth, kHeight,
                std::thread::hardware_concurrency());
}

// Resumes the job to its end.
void runToEnd(wn::Computation& job)
{
    while (job.state() == wn::ComputationState::RUNNING) {
        job.resume();
    }
}

template <class Tracker>
double trackJob(Tracker& tracker)
{
    const auto start = std::chrono::steady_clock::now();
    runToEnd(*tracker.trackAsync(0, true, std::nullopt));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A face tracker with keyframes at the true poses and expressions of `keyframes`.
std::unique_ptr<wn::detail::MienWatchImpl> trackerKeyedAt(Inputs& inputs, std::vector<int> const& keyframes)
{
    auto tracker = std::make_unique<wn::detail::MienWatchImpl>(inputs, inputs, inputs, inputs, data().folder, nullptr);
    for (const int keyframe : keyframes) {
        tracker->setExpression(keyframe,
                               mw::model::FaceModelArgs(faceClip().trueExpression(keyframe),
                                                        tracker->faceModel().expressionPatchModel().argsCount()));
        tracker->setKeyframe(keyframe, faceClip().truePose(keyframe));
    }
    return tracker;
}

using TrackedFaces = std::map<int, std::pair<glm::mat4, std::vector<glm::vec3>>>;

// The one-way track's poses and expressions, kept for the trace.
struct OneWayTrack {
    std::map<int, glm::mat4> models;
    std::map<int, mw::model::GlobalArgs> expressions;
};

OneWayTrack& oneWayTrack()
{
    static OneWayTrack track;
    return track;
}

struct FaceRun {
    double seconds = 0.0;
    TrackedFaces tracked; // the frames between the keyframes
};

// A one-way track from a keyframe on the first frame (kept for the trace); with `refined`, a keyframe on
// the last frame too, tracked forward and backward between them, then the whole clip refined.
FaceRun runFaceTracker(bool refined)
{
    Inputs inputs;
    const int last = kFrames - 1;
    const auto tracker = trackerKeyedAt(inputs, refined ? std::vector<int>{0, last} : std::vector<int>{0});
    FaceRun run;
    run.seconds = trackJob(*tracker);
    if (refined) {
        const auto start = std::chrono::steady_clock::now();
        runToEnd(*tracker->trackAsync(last, false, std::nullopt));
        runToEnd(*tracker->refineAllAsync(std::nullopt));
        run.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } else {
        for (int frame = 1; frame <= last; ++frame) {
            oneWayTrack().models[frame] = tracker->modelMat(frame);
            const mw::model::FaceModelArgs args = tracker->expression(frame);
            oneWayTrack().expressions[frame].assign(args.global().begin(), args.global().end());
        }
    }
    for (int frame = 1; frame < (refined ? last : kFrames); ++frame) {
        run.tracked[frame] = {tracker->modelMat(frame), tracker->appliedArgsModelVerticesAt(frame)};
    }
    return run;
}

// One-way, or with keyframes at both ends tracked both ways and refined: what refinement adds.
void BM_MienWatchTrack(benchmark::State& state, bool refined)
{
    data();
    FaceRun run;
    for (auto _ : state) {
        run = runFaceTracker(refined);
    }
    report(state, refined ? "MienWatch refined" : "MienWatch", run.seconds, errorsOf(run.tracked));
}

void BM_SolidWatchTrack(benchmark::State& state)
{
    data();
    Inputs inputs;
    double seconds = 0.0;
    std::map<int, std::pair<glm::mat4, std::vector<glm::vec3>>> tracked;
    for (auto _ : state) {
        wn::detail::SolidWatchImpl tracker(inputs, inputs, inputs, inputs, nullptr, nullptr, nullptr);
        tracker.setKeyframe(0, faceClip().truePose(0));
        seconds = trackJob(tracker);
        for (int frame = 1; frame < kFrames; ++frame) {
            tracked[frame] = {tracker.modelMat(frame), faceClip().hostGeo().geoVertices()};
        }
    }
    report(state, "SolidWatch", seconds, errorsOf(tracked));
}

void BM_OpenCvPipeline(benchmark::State& state)
{
    face_testing::FaceClip const& clip = faceClip();
    clip::Camera const& cam = clip.scene().camera();
    double seconds = 0.0;
    std::map<int, std::pair<glm::mat4, std::vector<glm::vec3>>> tracked;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // New features are lifted onto the undeformed face where the current pose puts it.
        std::unique_ptr<cn::scene::BruteForceGeometer> geometer;
        glm::mat4 posed(0.0f);
        const auto lift = [&](cv::Point2f const& pixel, glm::mat4 const& model) -> std::optional<cv::Point3f> {
            if (!geometer || posed != model) {
                posed = model;
                geometer = std::make_unique<cn::scene::BruteForceGeometer>(
                    clip.hostGeo(), cn::scene::Mvp{model, cam.view, glm::inverse(cam.view), cam.projection}, false,
                    true);
            }
            glm::vec3 hit;
            if (geometer->unproject(glm::vec2(pixel.x, pixel.y), &hit, nullptr) == cn::scene::NO_FACE_HIT) {
                return std::nullopt;
            }
            return cv::Point3f(hit.x, hit.y, hit.z);
        };
        const std::map<int, glm::mat4> models =
            benchsupport::trackWithOpenCv(data().frames, clip.truePose(0), cam.projection[0][0], lift);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (auto const& [frame, model] : models) {
            tracked[frame] = {model, clip.hostGeo().geoVertices()};
        }
    }
    report(state, "OpenCV pipeline", seconds, errorsOf(tracked));

    auto const& all = figures();
    if (all.count("MienWatch") && all.count("SolidWatch")) {
        Figures const& face = all.at("MienWatch");
        Figures const& rigid = all.at("SolidWatch");
        Figures const& cv = all.at("OpenCV pipeline");
        std::printf("MienWatch / SolidWatch: %.2f x the time per frame, %.3f x the vertex error\n",
                    face.msPerFrame / rigid.msPerFrame, face.errors.pixels / rigid.errors.pixels);
        std::printf("MienWatch / OpenCV: %.2f x the time per frame, %.3f x the vertex error\n",
                    face.msPerFrame / cv.msPerFrame, face.errors.pixels / cv.errors.pixels);
        if (all.count("MienWatch refined")) {
            Errors const& refined = all.at("MienWatch refined").errors;
            std::printf("MienWatch one-way %.3f px, %.3f deg; refined between two keyframes %.3f px, %.3f deg\n",
                        face.errors.pixels, face.errors.degrees, refined.pixels, refined.degrees);
        }
    }
}

// Where a one-way track's error comes from. The track's error split into pose and expression (the
// tracked pose with the true expression, the true pose with the tracked expression), then the per-frame
// face solve of the tracking pipeline replayed on ideal matches (points spread over the face at their
// true pixels) from the previous frame's true pose and expression: as the tracker runs it, at the true
// pose, at the true expression (pulled there hard), with the least rigidity, and on the face model's own
// mesh in place of the host's face, where the features' surface points lie.
class TraceFaceModel : public mw::solver::SolverFaceModelI {
public:
    TraceFaceModel(mw::solver::SolverFaceModelI const& base, wn::geo::Geo const* mesh, std::optional<float> rigidity,
                   bool pullEachArgument)
        : base(base), mesh(mesh), rigidityOverride(rigidity), pulledOptions(base.options())
    {
        if (pullEachArgument) {
            pulledOptions.regularizations.clear();
            for (std::uint64_t i = 0; i < base.mods().argsCount(); ++i) {
                pulledOptions.regularizations.push_back({i, i, 0.0, 1, 1.0});
            }
        }
    }
    mw::model::MFModel const& mods() const override { return base.mods(); }
    mw::model::PatchModel const& patchModel() const override { return base.patchModel(); }
    wn::geo::Geo const& modelGeometry() const override { return mesh ? *mesh : base.modelGeometry(); }
    bool blinkingLocked() const override { return base.blinkingLocked(); }
    bool neckMovementLocked() const override { return base.neckMovementLocked(); }
    float rigidity() const override { return rigidityOverride.value_or(base.rigidity()); }
    float blinkingRigidity() const override { return rigidityOverride.value_or(base.blinkingRigidity()); }
    float neckMovementRigidity() const override { return rigidityOverride.value_or(base.neckMovementRigidity()); }
    mw::model::HModelOptions const& options() const override { return pulledOptions; }

private:
    mw::solver::SolverFaceModelI const& base;
    wn::geo::Geo const* mesh;
    std::optional<float> rigidityOverride;
    mw::model::HModelOptions pulledOptions;
};

// The host's face deformed by expression arguments, as the tracker deforms it.
std::vector<glm::vec3> hostFaceWith(mw::model::MFModel const& expressions, wn::utils::View<double const> args)
{
    std::vector<glm::vec3> vertices = faceClip().hostGeo().geoVertices();
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        vertices[v] = glm::vec3(expressions.apply(args, v, glm::dvec3(vertices[v])));
    }
    return vertices;
}

double argumentsRms(wn::utils::View<double const> a, wn::utils::View<double const> b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    }
    return std::sqrt(sum / double(std::max<std::size_t>(1, a.size())));
}

struct TraceLine {
    double pixels = 0.0;
    double degrees = 0.0;
    double arguments = 0.0; // rms of the expression arguments' differences from the truth
};

void printTrace(char const* what, TraceLine const& line)
{
    std::printf("  %-44s %7.3f px %6.3f deg, expression off by %.4f rms\n", what, line.pixels, line.degrees,
                line.arguments);
}

void BM_MienWatchTrace(benchmark::State& state)
{
    data();
    Inputs inputs;
    for (auto _ : state) {
        if (oneWayTrack().models.empty()) {
            runFaceTracker(false);
        }
        const auto tracker = trackerKeyedAt(inputs, {0});
        const wn::detail::MienWatchSolverModel solverModel(
            tracker->faceModel(), tracker->scaledInputGeo(), tracker->blinkingLocked(), tracker->neckMovementLocked(),
            tracker->rigidity(), tracker->blinkingRigidity(), tracker->neckMovementRigidity());
        mw::model::MFModel const& expressions = solverModel.mods();
        const double frames = double(kFrames - 1);

        std::printf("trace of the one-way MienWatch track (%d frames of %d x %d)\n", kFrames - 1, kWidth, kHeight);
        TraceLine whole, poseAlone, expressionAlone;
        for (int frame = 1; frame < kFrames; ++frame) {
            const glm::mat4 model = oneWayTrack().models.at(frame);
            mw::model::GlobalArgs const& args = oneWayTrack().expressions.at(frame);
            mw::model::GlobalArgs const& truth = faceClip().trueExpression(frame);
            const double degrees = rotationDegrees(model, faceClip().truePose(frame));
            const double off = argumentsRms(args, truth);
            whole.pixels += vertexPixels(frame, model, hostFaceWith(expressions, args)) / frames;
            whole.degrees += degrees / frames;
            whole.arguments += off / frames;
            poseAlone.pixels += vertexPixels(frame, model, hostFaceWith(expressions, truth)) / frames;
            poseAlone.degrees += degrees / frames;
            expressionAlone.pixels +=
                vertexPixels(frame, faceClip().truePose(frame), hostFaceWith(expressions, args)) / frames;
            expressionAlone.arguments += off / frames;
        }
        printTrace("track", whole);
        printTrace("track, its pose with the true expression", poseAlone);
        printTrace("track, its expression at the true pose", expressionAlone);

        // The face model's own mesh against the host's face, both neutral, under the first frame's pose.
        wn::geo::Geo const& modelMesh = tracker->faceModel().geo();
        const std::vector<glm::vec3> solveMesh = modelMesh.geoVertices();
        std::vector<glm::vec3> const& hostMesh = faceClip().hostGeo().geoVertices();
        double meshOffset = 0.0;
        for (std::size_t v = 0; v < hostMesh.size(); ++v) {
            meshOffset +=
                glm::length(faceClip().scene().project(solveMesh[v], 0) - faceClip().scene().project(hostMesh[v], 0)) /
                double(hostMesh.size());
        }
        std::printf("  the face model's mesh lies %.3f px off the host's face (neutral, first frame)\n", meshOffset);

        face_testing::SyntheticFace const& face = data().data.face(mw::DEFAULT_FACE_VERSION.meshNumber);
        const std::vector<wn::geo::SurfacePoint> points = face.surfacePoints(150, 5);
        clip::Camera const& camera = faceClip().scene().camera();
        tracking::solving::SolverSettings settings;
        settings.maxReprojectionError = cn::computeMaxPnPErr(std::size_t(kWidth), std::size_t(kHeight));
        wn::math::AABBoxI box;
        box.x0 = 0;
        box.y0 = 0;
        box.x1 = kWidth;
        box.y1 = kHeight;
        const std::uint64_t patchCount = solverModel.patchModel().argsCount();
        const auto replay = [&](char const* what, mw::solver::SolverFaceModelI const& model, bool atTruePose,
                                bool atTrueExpression) {
            const auto shared = std::shared_ptr<mw::solver::SolverFaceModelI const>(&model, [](auto const*) {});
            TraceLine line;
            for (int frame = 1; frame < kFrames; ++frame) {
                std::vector<glm::vec2> pixels;
                for (wn::geo::SurfacePoint const& point : points) {
                    pixels.push_back(faceClip().scene().project(faceClip().truePoint(point, frame), frame));
                }
                const mw::model::FaceModelArgs previous(faceClip().trueExpression(frame - 1), patchCount);
                const mw::model::FaceModelArgs keyframe(faceClip().trueExpression(frame), patchCount);
                const tracking::solving::FaceSolution solution = tracking::solving::computeFaceSolution(
                    atTrueExpression ? frame - 1 : 0, frame - 1, frame, camera.view, camera.projection,
                    {faceClip().truePose(atTruePose ? frame : frame - 1)}, {previous}, keyframe,
                    std::const_pointer_cast<mw::solver::SolverFaceModelI>(shared), points, pixels, {}, {},
                    std::vector<bool>(6, atTruePose), settings, box, false, false,
                    mw::model::DEFAULT_PATCH_MODEL_PARAMETERS);
                line.pixels +=
                    vertexPixels(frame, solution.model, hostFaceWith(expressions, solution.args.global())) / frames;
                line.degrees += rotationDegrees(solution.model, faceClip().truePose(frame)) / frames;
                line.arguments += argumentsRms(solution.args.global(), faceClip().trueExpression(frame)) / frames;
            }
            printTrace(what, line);
        };
        std::printf("per-frame face solve on %zu ideal matches, from the previous frame's truth:\n", points.size());
        replay("as tracking runs it", TraceFaceModel(solverModel, nullptr, std::nullopt, false), false, false);
        replay("expression at the true pose", TraceFaceModel(solverModel, nullptr, std::nullopt, false), true, false);
        replay("pose at the true expression", TraceFaceModel(solverModel, nullptr, 1000.0f, true), false, true);
        replay("with the least rigidity", TraceFaceModel(solverModel, nullptr, 0.001f, false), false, false);
        replay("on the face model's mesh, not the host's face",
               TraceFaceModel(solverModel, &modelMesh, std::nullopt, false), false, false);
    }
}

// One keyframe solved for ten pins at their true positions, from 5 degrees off and a neutral face.
void BM_SolveForTenPins(benchmark::State& state)
{
    data();
    Inputs inputs;
    face_testing::FaceClip const& clip = faceClip();
    wn::detail::MienWatchImpl tracker(inputs, inputs, inputs, inputs, data().folder, nullptr);
    tracker.setRigidity(0.01f);
    const glm::mat4 off =
        clip.truePose(0) * glm::rotate(glm::mat4(1.0f), glm::radians(5.0f), glm::vec3(0.6f, 0.8f, 0.0f));
    tracker.setKeyframe(0, off);
    const glm::mat4 camera = clip.scene().camera().projection * clip.scene().camera().view;
    for (int i = 0; tracker.pinsCount() < 10 && i < 40; ++i) {
        const float angle = 2.4f * float(i);
        const float radius = 1.5f + 0.5f * float(i);
        const glm::vec3 target(radius * std::cos(angle), radius * std::sin(angle), 0.0f);
        glm::vec3 centre(0.0f);
        for (glm::vec3 const& p : clip.hostGeo().geoVertices()) {
            centre += p / float(clip.hostGeo().pointsCount());
        }
        const glm::vec4 p = camera * off * glm::vec4(centre + target, 1.0f);
        const auto point = tracker.getSurfacePoint(0, glm::vec2(p) / p.w);
        if (!point || !tracker.addPin(0, glm::vec2(p) / p.w)) {
            continue;
        }
        const wn::geo::SurfacePoint held = tracker.pin(0, tracker.pinsCount() - 1)->surfacePoint();
        tracker.movePin(0, tracker.pinsCount() - 1, clip.scene().project(clip.truePoint(held, 0), 0));
    }
    const mw::model::FaceModelArgs neutral = tracker.expression(0);
    double milliseconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        tracker.updateModelMat(0, off);
        tracker.setExpression(0, neutral);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        tracker.solveForCurrentPins(0, false);
        milliseconds = 1000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["pins"] = double(tracker.pinsCount());
    std::printf("solve for %zu pins: %.2f ms, rotation error %.3f deg\n", tracker.pinsCount(), milliseconds,
                rotationDegrees(tracker.modelMat(0), clip.truePose(0)));
}

BENCHMARK_CAPTURE(BM_MienWatchTrack, one_way, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SolidWatchTrack)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MienWatchTrack, refined, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvPipeline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MienWatchTrace)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveForTenPins)->Unit(benchmark::kMillisecond);

} // namespace
