// The example host: every core call goes through corvane/wn.h, and the last error is read after each.
#include "BoxTracking.h"

#include "AnalysisProgress.h"
#include "BoxScene.h"
#include "ClipLimits.h"
#include "ContactSheet.h"
#include "OutputFiles.h"

#include "corvane/wn.h"

#include "clip/Scene.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <set>
#include <sstream>

namespace box_tracking {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// After every core call: a failure becomes a CoreError naming the call.
void check(char const* call)
{
    const wn_ErrorType kind = wn_getLastError();
    if (kind != wn_ErrorType_None)
        throw CoreError(call, kind, wn_getLastErrorMessage());
}

template <class T>
T checked(char const* call, T result)
{
    check(call);
    return result;
}

wn_mat4x4 toC(glm::mat4 const& m)
{
    wn_mat4x4 result;
    static_assert(sizeof(result) == sizeof(m), "both are 16 floats, column by column");
    std::memcpy(&result, &m, sizeof(m));
    return result;
}

glm::mat4 fromC(wn_mat4x4 const& m)
{
    return glm::make_mat4(&m.cols[0].x);
}

glm::vec2 projectPoint(glm::mat4 const& toPixels, glm::vec3 const& point)
{
    const glm::vec4 p = toPixels * glm::vec4(point, 1.0f);
    return glm::vec2(p) / p.w;
}

// The host's data behind its callback structs. Rendering time is summed so that it can be taken out of
// the core's timings.
struct Host {
    Host(clip::Scene const& scene, Options const& options)
        : scene(scene),
          geo(checked("wn_geo_createCubeGeo", wn_geo_createCubeGeo(1, 1, 1, BOX_SIZE.x, BOX_SIZE.y, BOX_SIZE.z)))
    {
        projection = checked("wn_math_projMat",
                             wn_math_projMat(focalPixels(options) / float(options.width), float(options.width),
                                             float(options.height), 1.0f, 1.0f, 10000.0f));
    }
    Host(Host const&) = delete;
    ~Host() { wn_Geo_delete(geo); }

    // A callback must return normally: a frame that cannot be handed over is no image.
    wn_img3f* render(wn_frame_t frame)
    {
        if (frame < 0 || frame >= scene.frameCount())
            return nullptr;
        const Clock::time_point start = Clock::now();
        cv::Mat_<cv::Vec3f> image;
        try {
            image = scene.render(frame);
        } catch (...) {
            return nullptr;
        }
        // The renderer's row r is the projection's pixel row r, counted from the picture's bottom as the
        // core counts image rows: the rows go over as they are, bottom row first.
        wn_img3f* result = wn_img3f_from_data(std::size_t(image.cols), std::size_t(image.rows),
                                              reinterpret_cast<wn_vec3 const*>(image.ptr<float>()));
        if (wn_getLastError() != wn_ErrorType_None)
            result = nullptr;
        renderMilliseconds += millisecondsSince(start);
        return result;
    }

    static Host& of(void* data) { return *static_cast<Host*>(data); }

    wn_GeoInput geoInput()
    {
        return {this, [](void*) { return wn_optional_wn_hash_t{1, 1}; }, [](void* d) { return of(d).geo; }};
    }
    // The identity view: the camera sits at the origin.
    wn_TrackerCameraInput cameraInput()
    {
        return {
            this, [](void* d, wn_frame_t) { return of(d).projection; },
            [](void*, wn_frame_t) { return toC(glm::mat4(1.0f)); },
            [](void* d) {
                return wn_ImageSize{std::size_t(of(d).scene.camera().width), std::size_t(of(d).scene.camera().height)};
            }};
    }
    wn_ImageInput imageInput()
    {
        return {this,
                [](void*, wn_frame_t frame) {
                    return wn_optional_wn_hash_t{1, wn_hash_t(frame) + 1};
                },
                [](void*) { return wn_frame_t(0); }, [](void* d) { return wn_frame_t(of(d).scene.frameCount() - 1); },
                [](void* d, wn_frame_t frame) { return of(d).render(frame); }};
    }
    wn_precalc_CalculationClient analysisClient()
    {
        return {this, [](void* d, wn_frame_t frame) { return of(d).render(frame); },
                [](void* d, double fraction) {
                    // A callback must return normally: a line that cannot be printed is left out.
                    try {
                        if (of(d).progress != nullptr)
                            of(d).progress->report(fraction);
                    } catch (...) {
                    }
                    return wn_precalc_ProgressStatus_CONTINUE;
                }};
    }

    clip::Scene const& scene;
    wn_Geo* geo;
    wn_mat4x4 projection;
    double renderMilliseconds = 0;
    AnalysisProgress* progress = nullptr; // while an analysis runs
};

wn_LoadedMask noMask(void*, wn_frame_t)
{
    return {nullptr, 0};
}

// Owners of the handles the library hands out, each freed with its family's _delete.
template <class T, void (*Delete)(T*)>
struct HandleDeleter {
    void operator()(T* handle) const { Delete(handle); }
};
template <class T, void (*Delete)(T*)>
using Owned = std::unique_ptr<T, HandleDeleter<T, Delete>>;
using Tracker = Owned<wn_SolidWatch, wn_SolidWatch_delete>;
using Job = Owned<wn_TrackerComputation, wn_TrackerComputation_delete>;
using FrameVector = Owned<wn_vector_wn_frame_t, wn_vector_wn_frame_t_delete>;
using MatrixVector = Owned<wn_vector_wn_mat4x4, wn_vector_wn_mat4x4_delete>;

// Pins on the faces the first frame shows: each placed where a rough starting pose shows a point of
// the surface, then moved to where the frame shows that point; the keyframe's pose is fitted to them.
void pinFirstFrame(wn_SolidWatch* tracker, clip::Scene const& scene, wn_mat4x4 const& projection, std::ostream& log)
{
    const glm::mat4 rough = glm::translate(glm::mat4(1.0f), glm::vec3(3.0f, -2.0f, 8.0f)) * scene.model(0) *
        glm::rotate(glm::mat4(1.0f), glm::radians(4.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    wn_SolidWatch_setDefaultModelMat(tracker, toC(rough));
    check("wn_SolidWatch_setDefaultModelMat");
    const glm::mat4 roughToPixels = fromC(projection) * rough;
    std::size_t pins = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-0.5f, 0.5f})
            for (float s : {-0.3f, 0.0f, 0.3f})
                for (float t : {-0.3f, 0.3f}) {
                    glm::vec3 point{s, t, s};
                    point[(axis + 2) % 3] = t;
                    point[axis] = side;
                    point *= BOX_SIZE;
                    if (!scene.isVisible(point, 0))
                        continue;
                    const glm::vec2 shown = projectPoint(roughToPixels, point);
                    wn_Pin pin;
                    if (checked("wn_SolidWatch_addPin", wn_SolidWatch_addPin(tracker, 0, {shown.x, shown.y}, &pin)) !=
                        1)
                        continue;
                    // The surface point the rough pose shows there, back in the box's own space.
                    wn_vec3 placed;
                    checked("wn_SolidWatch_getPointFromSurface",
                            wn_SolidWatch_getPointFromSurface(tracker, 0, &pin.surfacePoint, &placed));
                    const glm::vec3 onBox = glm::vec3(glm::inverse(rough) * glm::vec4(placed.x, placed.y, placed.z, 1));
                    if (!scene.isVisible(onBox, 0)) {
                        wn_SolidWatch_removePin(tracker, pins);
                        check("wn_SolidWatch_removePin");
                        continue;
                    }
                    const glm::vec2 seen = scene.project(onBox, 0);
                    wn_SolidWatch_movePin(tracker, 0, pins++, {seen.x, seen.y});
                    check("wn_SolidWatch_movePin");
                }
    if (pins < 4)
        throw std::runtime_error("fewer than four pins fit on the box's visible faces");
    wn_SolidWatch_solveForCurrentPins(tracker, 0, 0);
    check("wn_SolidWatch_solveForCurrentPins");
    const glm::mat4 fitted = fromC(checked("wn_SolidWatch_modelMat", wn_SolidWatch_modelMat(tracker, 0)));
    log << "frame 0: " << pins << " pins, rotation error " << clip::rotationErrorDegrees(fitted, scene.model(0))
        << " deg after fitting" << std::endl;
}

FrameError measure(clip::Scene const& scene, int frame, glm::mat4 const& estimate)
{
    FrameError error;
    error.frame = frame;
    error.rotationDegrees = clip::rotationErrorDegrees(estimate, scene.model(frame));
    const clip::PointsError corners = clip::pointsError(scene, frame, estimate, boxCorners());
    error.meanCornerPixels = corners.mean;
    error.maxCornerPixels = corners.largest;
    return error;
}

// The core writes FBX files through a path. It writes this one into memory, so that the example writes
// the bytes itself into the output set and can tell why a write fails.
void writeFbx(Report const& report, wn_Geo const* geo, std::string const& path, OutputSet& outputs)
{
    const FrameVector keys(checked("wn_vector_wn_frame_t_new", wn_vector_wn_frame_t_new()));
    const MatrixVector matrices(checked("wn_vector_wn_mat4x4_new", wn_vector_wn_mat4x4_new()));
    for (std::size_t i = 0; i < report.trackedFrames.size(); ++i) {
        wn_mat4x4 model;
        std::memcpy(&model, report.trackedModels[i].data(), sizeof(model));
        wn_vector_wn_frame_t_pushBack(keys.get(), report.trackedFrames[i]);
        check("wn_vector_wn_frame_t_pushBack");
        wn_vector_wn_mat4x4_pushBack(matrices.get(), model);
        check("wn_vector_wn_mat4x4_pushBack");
    }
    const InMemoryFile fbx("box-track.fbx");
    const int written = checked("wn_utils_writeGeoAsFbxWithAnimations",
                                wn_utils_writeGeoAsFbxWithAnimations(geo, keys.get(), matrices.get(), fbx.path().c_str()));
    if (written != 1)
        throw std::runtime_error("the FBX file for " + path + " could not be made");
    outputs.write(path, fbx.bytes());
}


void logFrame(std::ostream& log, FrameError const& error)
{
    log << "frame " << error.frame << ": rotation " << error.rotationDegrees << " deg, corners mean "
        << error.meanCornerPixels << " px, max " << error.maxCornerPixels << " px, " << error.milliseconds
        << " ms without rendering" << std::endl;
}

void keepModel(Report& report, int frame, wn_mat4x4 const& model)
{
    report.trackedFrames.push_back(frame);
    std::memcpy(report.trackedModels.emplace_back().data(), &model, sizeof(model));
}

// Resumes the job until it leaves RUNNING. After each resume the frames that have gained a result are
// measured and printed at once, each with the time of that resume, less rendering, shared among them.
// The track runs forward from the keyframe 0 and fills frames in order, so the frames past the last one
// measured up to the last of the tracker's range are the new ones: no resume reads the whole list.
void runTrackJob(wn_TrackerComputation* job, wn_SolidWatch* tracker, Host& host, Report& report, std::ostream& log)
{
    // The pinned keyframe is kept but not measured as tracked.
    keepModel(report, 0, checked("wn_SolidWatch_modelMat", wn_SolidWatch_modelMat(tracker, 0)));
    int lastMeasured = 0;
    bool first = true;
    while (checked("wn_TrackerComputation_state", wn_TrackerComputation_state(job)) == wn_ComputationState_RUNNING) {
        host.renderMilliseconds = 0;
        const Clock::time_point start = Clock::now();
        wn_TrackerComputation_resume(job);
        check("wn_TrackerComputation_resume");
        const double spent = millisecondsSince(start) - host.renderMilliseconds;
        if (first)
            report.firstResumeMilliseconds = spent;
        first = false;
        const wn_frameRange range =
            checked("wn_SolidWatch_trackframesRange", wn_SolidWatch_trackframesRange(tracker));
        if (range.first > range.last || range.last <= lastMeasured)
            continue;
        const int fresh = range.last - lastMeasured;
        for (int frame = lastMeasured + 1; frame <= range.last; ++frame) {
            const wn_mat4x4 model = checked("wn_SolidWatch_modelMat", wn_SolidWatch_modelMat(tracker, frame));
            keepModel(report, frame, model);
            FrameError error = measure(host.scene, frame, fromC(model));
            error.milliseconds = spent / double(fresh);
            logFrame(log, error);
            report.frames.push_back(error);
        }
        lastMeasured = range.last;
    }
    if (checked("wn_TrackerComputation_state", wn_TrackerComputation_state(job)) != wn_ComputationState_SUCCESS)
        throw std::runtime_error("the track ended before the clip's end");
}

// Writes the analysis file, printing the core's progress as it goes. The core writes it through a path:
// the file's partial name, which the track reads it from; it is renamed with the other outputs.
void analyse(Options const& options, Host& host, Report& report, std::ostream& log, OutputSet const& outputs)
{
    const Clock::time_point start = Clock::now();
    AnalysisProgress progress(options.frames, log, [start] { return millisecondsSince(start) / 1000.0; });
    host.progress = &progress;
    const wn_precalc_CalculationClient client = host.analysisClient();
    host.renderMilliseconds = 0;
    wn_precalc_calculate(outputs.partialPath(options.analysisPath()).c_str(), std::size_t(options.width),
                         std::size_t(options.height), 0, options.frames - 1, &client, 1);
    host.progress = nullptr;
    check("wn_precalc_calculate");
    report.analysisMilliseconds = millisecondsSince(start) - host.renderMilliseconds;
    log << "analysis for " << options.analysisPath() << " made in " << report.analysisMilliseconds << " ms ("
        << report.analysisMilliseconds / options.frames << " ms per frame, rendering left out)" << std::endl;
}

std::vector<glm::vec2> projectedCorners(clip::Scene const& scene, glm::mat4 const& model)
{
    const glm::mat4 toPixels = scene.camera().projection * scene.camera().view * model;
    std::vector<glm::vec2> corners;
    for (glm::vec3 const& corner : boxCorners())
        corners.push_back(projectPoint(toPixels, corner));
    return corners;
}

// The first, middle and last frame with both boxes drawn.
void writeSheet(Options const& options, clip::Scene const& scene, Report const& report, OutputSet& outputs)
{
    std::vector<SheetPanel> panels;
    for (int frame : std::set<int>{0, (options.frames - 1) / 2, options.frames - 1}) {
        const auto tracked = std::find(report.trackedFrames.begin(), report.trackedFrames.end(), frame);
        if (tracked == report.trackedFrames.end())
            continue;
        const glm::mat4 model = glm::make_mat4(report.trackedModels[std::size_t(tracked - report.trackedFrames.begin())].data());
        SheetPanel panel;
        panel.frame = frame;
        panel.image = scene.render(frame);
        panel.trackedCorners = projectedCorners(scene, model);
        panel.trueCorners = projectedCorners(scene, scene.model(frame));
        // Tracked frames were measured as they came; only the pinned one is not among them.
        const auto measured = std::find_if(report.frames.begin(), report.frames.end(),
                                           [frame](FrameError const& e) { return e.frame == frame; });
        const FrameError error = measured != report.frames.end() ? *measured : measure(scene, frame, model);
        std::ostringstream note;
        note << std::fixed << std::setprecision(1) << (frame == 0 ? "pinned, " : "") << "corners " << error.meanCornerPixels
             << " px off, rotation " << error.rotationDegrees << " deg";
        panel.note = note.str();
        panels.push_back(std::move(panel));
    }
    outputs.write(options.sheetPath, encodeContactSheet(options.sheetPath, panels));
}

// What the run cannot work with is refused before any work.
void checkOptions(Options const& options)
{
    if (options.width < MIN_WIDTH || options.height < MIN_HEIGHT || options.frames < 2)
        throw std::invalid_argument("the clip needs at least " + std::to_string(MIN_WIDTH) + " x " +
                                    std::to_string(MIN_HEIGHT) +
                                    " pixels (a smaller one shows the box too small to track) and two frames");
    checkClipFits(options, physicalMemoryBytes());
    std::string extension = std::filesystem::path(options.fbxPath).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension != ".fbx")
        throw std::invalid_argument("--output needs a file name ending in .fbx (the track is written as FBX), not \"" +
                                    options.fbxPath + "\"");
    checkSheetName(options.sheetPath);
}

double mean(std::vector<FrameError> const& frames, double FrameError::*field)
{
    if (frames.empty())
        return 0;
    double sum = 0;
    for (FrameError const& f : frames)
        sum += f.*field;
    return sum / double(frames.size());
}


} // namespace

std::string Options::analysisPath() const
{
    return std::filesystem::path(fbxPath).replace_extension(".analysis").string();
}

CoreError::CoreError(std::string const& call, int kind, std::string const& text)
    : std::runtime_error(call + " failed (error kind " + std::to_string(kind) + "): " + text)
{}

double Report::meanRotationDegrees() const
{
    return mean(frames, &FrameError::rotationDegrees);
}

double Report::meanCornerPixels() const
{
    return mean(frames, &FrameError::meanCornerPixels);
}

double Report::maxCornerPixels() const
{
    double largest = 0;
    for (FrameError const& f : frames)
        largest = std::max(largest, f.maxCornerPixels);
    return largest;
}

double Report::meanMilliseconds() const
{
    return mean(frames, &FrameError::milliseconds);
}


std::optional<int> firstFrameOutOfView(Options const& options)
{
    const clip::Scene scene = boxScene(options);
    for (int frame = 0; frame < scene.frameCount(); ++frame)
        for (glm::vec2 const& corner : projectedCorners(scene, scene.model(frame)))
            if (corner.x < 0.0f || corner.y < 0.0f || corner.x > float(options.width - 1) ||
                corner.y > float(options.height - 1))
                return frame;
    return std::nullopt;
}

Report trackBox(Options const& options, std::ostream& log)
{
    checkOptions(options);
    std::vector<std::string> outputs{options.fbxPath, options.sheetPath};
    if (options.analysis)
        outputs.push_back(options.analysisPath());
    checkWritable(outputs);
    OutputSet outputSet(outputs);

    const clip::Scene scene = boxScene(options);
    Host host(scene, options);
    Report report;
    log << std::fixed << std::setprecision(3) << "Box " << BOX_SIZE.x << " x " << BOX_SIZE.y << " x " << BOX_SIZE.z
        << ", " << options.width << " x " << options.height << " pixels, " << options.frames << " frames, focal length "
        << focalPixels(options) << " px" << std::endl;
    if (options.analysis)
        analyse(options, host, report, log, outputSet);

    const wn_GeoInput geoInput = host.geoInput();
    const wn_TrackerCameraInput cameraInput = host.cameraInput();
    const wn_ImageInput imageInput = host.imageInput();
    const wn_Mask2DInput maskInput{&host, noMask};
    const Tracker tracker(
        checked("wn_SolidWatch_new",
                wn_SolidWatch_new(&geoInput, &cameraInput, &imageInput, &maskInput, nullptr, nullptr, nullptr)));
    pinFirstFrame(tracker.get(), scene, host.projection, log);

    const std::string analysisPath = options.analysis ? outputSet.partialPath(options.analysisPath()) : "";
    const Job job(checked("wn_SolidWatch_trackAsync",
                          wn_SolidWatch_trackAsync(tracker.get(), 0, 1, options.analysis ? analysisPath.c_str() : nullptr)));
    runTrackJob(job.get(), tracker.get(), host, report, log);
    writeFbx(report, host.geo, options.fbxPath, outputSet);
    writeSheet(options, scene, report, outputSet);
    outputSet.commit();

    log << "first resume (opening the run): " << report.firstResumeMilliseconds << " ms\n"
        << "mean over " << report.frames.size() << " tracked frames: rotation " << report.meanRotationDegrees()
        << " deg, corners " << report.meanCornerPixels() << " px (largest " << report.maxCornerPixels() << " px), "
        << report.meanMilliseconds() << " ms per frame without rendering"
        << (options.analysis ? " from the analysis file" : "") << "\n"
        << "track written to " << options.fbxPath << "\n"
        << "contact sheet (frames " << 0 << ", " << (options.frames - 1) / 2 << " and " << options.frames - 1
        << "; orange: true box, cyan: tracked) written to " << options.sheetPath << std::endl;
    return report;
}

} // namespace box_tracking
