// A SolidWatch track on the simulated host along the user's road: the effect applied to the box clip
// analyses the clip by itself into the host's disk cache; the user sets up the camera and the box,
// pins the box at frame 0 with the mouse, tracks forward from the panel, sees the wireframe burnt into
// a render and in the composition window, exports the object track and undoes it; the project is
// saved, a broken analysis file fails a track, and a new run reopens the project and tracks one frame
// back. Poses are measured against the clip's truth; the rendered frame and the panel page are kept as
// PNG in the build folder. libCorvanePlugin.so and libCorvaneC.so are loaded as the host loads them,
// one plug-in per process, so every case runs in a process of its own.
#include "AnalysisFiles.h"
#include "BoxEdges.h"
#include "BoxClip.h"
#include "PanelSession.h"
#include "Pictures.h"
#include "PinGestures.h"
#include "StoredPose.h"
#include "TrackHost.h"

#include "hostsim/NewRun.h"

#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <numeric>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

using e2e::TrackHost;
using AnalysisIds = params::SolidWatchParams::Analysis;
using CameraIds = params::SolidWatchParams::CameraManager;
using GeoIds = params::GeoManagerParameters;
using ToolbarIds = params::SolidWatchParams::Toolbar;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The host's state of the effect's input layer, asked directly, as the analysis record writes it.
std::string layerStateWords(TrackHost& run, hostsim::EffectInstance& fx)
{
    PF_State state{};
    EXPECT_EQ(run.host.suites().paramUtils.PF_GetCurrentState(fx.ref(), 0, nullptr, nullptr, &state), PF_Err_NONE);
    return std::to_string(state[0]) + " " + std::to_string(state[1]) + " " + std::to_string(state[2]) + " " +
        std::to_string(state[3]);
}

void showFrame(TrackHost& run, A_long frame)
{
    run.comp->item->currentTime = {frame, 24};
}

const e2e::BoxClip& boxClip()
{
    static const e2e::BoxClip clip;
    return clip;
}

// Applies the effect and waits for the automatic first analysis to end.
hostsim::EffectInstance& applyAndAnalyse(TrackHost& run)
{
    hostsim::EffectInstance& fx = run.host.applyEffect(*run.layer, *run.type);
    EXPECT_EQ(run.host.run(PF_Cmd_UPDATE_PARAMS_UI, &fx), PF_Err_NONE);
    hostsim::Stream& cancel = run.stream(fx, AnalysisIds::get().cancel);
    EXPECT_TRUE(run.host.tickUntil([&] { return !cancel.hidden; })) << "no analysis started";
    run.noteTheAnalysisWorker();
    EXPECT_TRUE(run.host.tickUntil([&] { return cancel.hidden; })) << "the analysis never ended";
    return fx;
}

// The user's set-up: the effect's own camera (Custom, seeded from the composition's default camera,
// which looks along its axis), its lens made the clip's (a fixed lens on the default 36 mm film), then
// the box chosen as an OBJ file with "Select Geo", declining the scale the effect proposes for it.
void setUpTheBoxAndTheLens(TrackHost& run, hostsim::EffectInstance& fx, const std::filesystem::path& objFile)
{
    // The Source popup's items: Custom, a separator, Active Camera.
    run.stream(fx, CameraIds::get().source).value.one_d = 1;
    ASSERT_EQ(run.changeParam(fx, CameraIds::get().source), PF_Err_NONE) << run.host.lastReturnMessage();
    EXPECT_EQ(run.stream(fx, CameraIds::get().horizontalFilmSize.enabled).value.one_d, 36.0);
    run.stream(fx, CameraIds::FocalLength::get().fixed).value.one_d = boxClip().focalPixels() * 36.0 / e2e::clipWidth;
    ASSERT_EQ(run.changeParam(fx, CameraIds::FocalLength::get().fixed), PF_Err_NONE) << run.host.lastReturnMessage();
    ASSERT_EQ(run.host.run(PF_Cmd_UPDATE_PARAMS_UI, &fx), PF_Err_NONE);

    std::ofstream(objFile) << e2e::BoxClip::objText();
    run.host.scripts().answer("wnOpenGeoDialog();", objFile.string());
    run.host.scripts().answer("askWindow(uiStrings);", "2 false");
    ASSERT_EQ(run.changeParam(fx, GeoIds::get().selectGeo), PF_Err_NONE) << run.host.lastReturnMessage();
    ASSERT_EQ(run.host.run(PF_Cmd_UPDATE_PARAMS_UI, &fx), PF_Err_NONE);
    EXPECT_NE(run.flatValue(fx, GeoIds::get().geoPath).find(objFile.string()), std::string::npos);
}

// The frames that hold a keyframe of the stream.
std::vector<int> keyedFrames(const hostsim::Stream& stream)
{
    std::vector<int> frames;
    for (const hostsim::Keyframe& key : stream.keys) {
        frames.push_back(static_cast<int>(std::floor(hostsim::seconds(key.time) * 24.0 + 1e-6)));
    }
    return frames;
}

// Six pins at frame 0 through the mouse, each click where the box shows the point now: the stored pose
// then puts the box's corners within a pixel of the truth, and frame 0 is the one keyframe.
void pinTheBox(TrackHost& run, hostsim::EffectInstance& fx)
{
    showFrame(run, 0);
    const std::vector<glm::vec3> points = e2e::pinnablePoints(boxClip(), e2e::storedClipPose(run, fx, 0), 0, 25.0f);
    ASSERT_GE(points.size(), 6u) << "too few points seen both where the box is and where the clip shows it";
    for (std::size_t i = 0; i < 6; ++i) {
        e2e::pinToTruth(run, fx, boxClip(), e2e::storedClipPose(run, fx, 0), points[i], 0);
    }
    EXPECT_EQ(keyedFrames(run.stream(fx, params::KeyframeParameters::get().keyframe)), std::vector<int>{0});
    const clip::PointsError pinned = clip::boxCornerError(boxClip().scene(), 0, e2e::storedClipPose(run, fx, 0));
    EXPECT_LT(pinned.largest, 1.0f) << "mean " << pinned.mean;
}

// How far the box's corners, posed by the effect's stored poses, land from where the clip shows them:
// the mean over the frames of each frame's mean, and the largest.
clip::PointsError cornerErrors(TrackHost& run, hostsim::EffectInstance& fx, const std::vector<int>& frames)
{
    clip::PointsError all;
    for (const int frame : frames) {
        const clip::PointsError error = clip::boxCornerError(boxClip().scene(), frame, e2e::storedClipPose(run, fx, frame));
        all.mean += error.mean / static_cast<float>(frames.size());
        all.largest = std::max(all.largest, error.largest);
    }
    return all;
}

std::vector<int> wholeClip()
{
    std::vector<int> frames(e2e::clipFrames);
    std::iota(frames.begin(), frames.end(), 0);
    return frames;
}

const std::vector<params::ParamId>& resultIds()
{
    const params::ResultsParameters& ids = params::ResultsParameters::get();
    static const std::vector<params::ParamId> six{ids.positionX, ids.positionY, ids.positionZ,
                                                  ids.rotationX, ids.rotationY, ids.rotationZ};
    return six;
}

// "Track Forward" from the panel at frame 0, until the job has ended: a key at every frame of every
// result stream, the user's keyframe still only frame 0, and the clip's truth met.
void trackForward(TrackHost& run, hostsim::EffectInstance& fx, e2e::PanelSession& panel)
{
    showFrame(run, 0);
    panel.click(panel.nextState(fx), ToolbarIds::get().trackForward.id());
    const hostsim::Stream& lastWritten = run.stream(fx, resultIds().back());
    ASSERT_TRUE(run.host.tickUntil([&] {
        return lastWritten.keys.size() == e2e::clipFrames &&
            !e2e::PanelSession::enabled(panel.nextState(fx), ToolbarIds::get().trackStop.id());
    }, 20000)) << "the track never ended";
    EXPECT_TRUE(run.host.shownMessages().empty()) << run.host.shownMessages().front();
    for (const params::ParamId& id : resultIds()) {
        EXPECT_EQ(keyedFrames(run.stream(fx, id)), wholeClip()) << id.toString();
    }
    EXPECT_EQ(keyedFrames(run.stream(fx, params::KeyframeParameters::get().keyframe)), std::vector<int>{0});
    const clip::PointsError tracked = cornerErrors(run, fx, wholeClip());
    std::cout << "Track Forward over frames 0.." << e2e::clipFrames - 1 << ": the box's corners lie " << tracked.mean
              << " px from the truth on average, " << tracked.largest << " px at worst\n";
    EXPECT_LT(tracked.mean, 1.0f);
    EXPECT_LT(tracked.largest, 3.0f);
}

e2e::Rgb rgb(const PF_Pixel8& pixel)
{
    return {pixel.red, pixel.green, pixel.blue};
}

// The least number of edge points the overlay checks look at. The box is about 115 px across at its
// distance, so its outline, made of seen edges, is longer than 350 px in any turn: a check of fewer
// points than this saw too few edges to tell a drawn wireframe from none.
constexpr std::size_t leastCheckedEdgePoints = 150;

// The kept picture of a render reads at its size: the wireframe's pixels span half of it or more either
// way, and every one of them shows 3 or more picture pixels wide.
void expectReadableAtItsSize(const std::filesystem::path& picture, const e2e::Rgb& wireframe)
{
    const cv::Mat kept = cv::imread(picture.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(kept.empty()) << picture;
    const cv::Scalar colour(wireframe.blue, wireframe.green, wireframe.red);
    cv::Mat drawn;
    cv::inRange(kept, colour, colour, drawn);
    const cv::Rect shown = cv::boundingRect(drawn);
    EXPECT_GE(2 * shown.width, kept.cols) << picture;
    EXPECT_GE(2 * shown.height, kept.rows) << picture;
    int narrowest = kept.cols;
    for (int y = 0; y < drawn.rows; ++y) {
        for (int x = 0, run = 0; x <= drawn.cols; ++x) {
            if (x < drawn.cols && drawn.at<uchar>(y, x) != 0) {
                ++run;
            } else if (run > 0) {
                narrowest = std::min(narrowest, run);
                run = 0;
            }
        }
    }
    EXPECT_GE(narrowest, 3) << picture;
}

// With "Render wireframe as effect" on (opaque, flat lines), Smart Render of the frame draws the box's
// wireframe where the stored pose puts it and leaves the clip as it is 3 pixels or more away from every
// edge; the composition window's drawing shows the wireframe at the same place, without a warning. The
// rendered frame around the box is kept as "solidwatch-render.png" in the build folder.
void overlayAt(TrackHost& run, hostsim::EffectInstance& fx, int frame)
{
    const params::AppearanceParameters& look = params::AppearanceParameters::get();
    run.stream(fx, look.wireframeOpacity).value.one_d = 1.0;
    run.stream(fx, look.adaptiveOpacity).value.one_d = 0;
    run.stream(fx, look.litWireframe).value.one_d = 0;
    run.stream(fx, look.renderWireframeAsEffect).value.one_d = 1;
    ASSERT_EQ(run.changeParam(fx, look.renderWireframeAsEffect), PF_Err_NONE) << run.host.lastReturnMessage();
    const AEGP_ColorVal colour = run.stream(fx, look.wireframeColor).value.color;
    const e2e::Rgb wireframe{static_cast<int>(std::lround(colour.redF * 255)),
                             static_cast<int>(std::lround(colour.greenF * 255)),
                             static_cast<int>(std::lround(colour.blueF * 255))};
    const std::vector<e2e::Edge> edges = e2e::boxEdges(boxClip(), e2e::storedClipPose(run, fx, frame));

    hostsim::Host::RenderResult render = run.host.smartRender(fx, A_Time{frame, 24});
    ASSERT_EQ(render.preRenderErr, PF_Err_NONE);
    ASSERT_EQ(render.renderErr, PF_Err_NONE) << run.host.lastReturnMessage();
    ASSERT_TRUE(render.output);
    hostsim::World& output = *render.output;
    ASSERT_EQ(output.width(), e2e::clipWidth);
    ASSERT_EQ(output.height(), e2e::clipHeight);
    std::vector<glm::vec2> corners;
    for (const e2e::Edge& edge : edges) {
        corners.insert(corners.end(), {edge.from, edge.to});
    }
    const std::filesystem::path kept = e2e::keepFrame(output, corners, "solidwatch-render");
    std::cout << "The rendered frame " << frame << " is kept around the box at " << kept.string() << '\n';
    expectReadableAtItsSize(kept, wireframe);
    const e2e::CoverageAt rendered = [&](int x, int y) -> std::optional<float> {
        if (x < 0 || y < 0 || x >= e2e::clipWidth || y >= e2e::clipHeight) {
            return std::nullopt;
        }
        return e2e::blendedShare(rgb(boxClip().pixel(frame, x, y)), rgb(output.pixel8(x, y)), wireframe);
    };
    const e2e::EdgePoints drawn = e2e::drawnEdgePoints(edges, rendered);
    EXPECT_GE(drawn.checked, leastCheckedEdgePoints);
    EXPECT_EQ(drawn.undrawn.size(), 0u) << "points of edges not drawn";
    int changed = 0;
    for (int y = 0; y < e2e::clipHeight; ++y) {
        for (int x = 0; x < e2e::clipWidth; ++x) {
            const PF_Pixel8& in = boxClip().pixel(frame, x, y);
            const PF_Pixel8& out = output.pixel8(x, y);
            const bool same = in.alpha == out.alpha && in.red == out.red && in.green == out.green && in.blue == out.blue;
            changed += !same && e2e::distanceToEdges(edges, glm::vec2(x, y)) >= 3.0f;
        }
    }
    EXPECT_EQ(changed, 0) << "pixels changed away from the wireframe";

    // The composition window at 100 %.
    showFrame(run, frame);
    run.host.log().clear();
    const std::size_t drawnBefore = run.host.drawnImages().size();
    ASSERT_EQ(run.host.event(fx, e2e::windowEvent(PF_Event_DRAW, 1.0)), PF_Err_NONE) << run.host.lastReturnMessage();
    const std::vector<hostsim::Host::DrawnImage> images = run.host.drawnImages();
    ASSERT_EQ(images.size(), drawnBefore + 1);
    const hostsim::Host::DrawnImage& image = images.back();
    ASSERT_EQ(image.image->layout, kDRAWBOT_PixelLayout_32BGRA_Premul);
    const e2e::CoverageAt shown = [&](int x, int y) -> std::optional<float> {
        const int column = x - static_cast<int>(std::lround(image.originX));
        const int row = y - static_cast<int>(std::lround(image.originY));
        if (column < 0 || row < 0 || column >= image.image->width || row >= image.image->height) {
            return std::nullopt;
        }
        const std::uint8_t* bgra = &image.image->pixels[static_cast<std::size_t>(row * image.image->rowBytes + column * 4)];
        return e2e::premultipliedShare({bgra[2], bgra[1], bgra[0]}, bgra[3], wireframe);
    };
    const e2e::EdgePoints shownPoints = e2e::drawnEdgePoints(edges, shown);
    EXPECT_GE(shownPoints.checked, leastCheckedEdgePoints);
    EXPECT_EQ(shownPoints.undrawn.size(), 0u) << "points of edges not shown";
    const std::vector<std::string> calls = run.host.log().names();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrawString"), 0) << "a warning was drawn";
}

// The times and values of a one-dimensional stream's keys.
std::vector<std::pair<double, double>> keyValues(const hostsim::Stream& stream)
{
    std::vector<std::pair<double, double>> keys;
    for (const hostsim::Keyframe& key : stream.keys) {
        keys.emplace_back(hostsim::seconds(key.time), key.value.one_d);
    }
    return keys;
}

std::vector<std::vector<std::pair<double, double>>> resultKeys(TrackHost& run, hostsim::EffectInstance& fx)
{
    std::vector<std::vector<std::pair<double, double>>> keys;
    for (const params::ParamId& id : resultIds()) {
        keys.push_back(keyValues(run.stream(fx, id)));
    }
    return keys;
}

// The keys of the six result streams, one "seconds value" line each, exactly, and the frames of the
// user's keyframes.
std::string trackKeysText(TrackHost& run, hostsim::EffectInstance& fx)
{
    std::ostringstream text;
    text << std::setprecision(17);
    for (const params::ParamId& id : resultIds()) {
        text << id.toString() << '\n';
        for (const auto& [seconds, value] : keyValues(run.stream(fx, id))) {
            text << seconds << ' ' << value << '\n';
        }
    }
    text << "Keyframe";
    for (const int frame : keyedFrames(run.stream(fx, params::KeyframeParameters::get().keyframe))) {
        text << ' ' << frame;
    }
    return text.str();
}

// The object track exported as copied 3-D keys: the effect first offers to export its own camera,
// which differs from the composition's default one, and is told OK. A null "Object Track SW 1" carries
// the results in the host's form; one undo takes it and the exported camera away again.
void exportTheObjectTrack(TrackHost& run, hostsim::EffectInstance& fx)
{
    const params::ExportParameters::Track& ids = params::ExportParameters::Track::get();
    run.stream(fx, ids.linked).value.one_d = 0;
    run.stream(fx, ids.mode).value.one_d = 1; // 3D
    run.host.scripts().answer("askWindow(uiStrings);", "1 false");
    const std::size_t layers = run.comp->layers.size();
    const auto results = resultKeys(run, fx);
    run.host.userChangesAreUndoSteps = true;
    ASSERT_EQ(run.changeParam(fx, ids.exportTrack), PF_Err_NONE) << run.host.lastReturnMessage();
    run.host.userChangesAreUndoSteps = false;

    EXPECT_EQ(run.comp->layers.size(), layers + 2) << "the null and the exported camera";
    const hostsim::Layer* null = run.host.project().findLayer("Comp", "Object Track SW 1");
    ASSERT_NE(null, nullptr);
    EXPECT_TRUE(null->isNull);
    const hostsim::Stream& position = null->streams.at(AEGP_LayerStream_POSITION);
    const hostsim::Stream* rotations[] = {&null->streams.at(AEGP_LayerStream_ROTATE_X),
                                          &null->streams.at(AEGP_LayerStream_ROTATE_Y),
                                          &null->streams.at(AEGP_LayerStream_ROTATION)};
    EXPECT_EQ(keyedFrames(position), wholeClip());
    for (const hostsim::Stream* rotation : rotations) {
        EXPECT_EQ(keyedFrames(*rotation), wholeClip());
    }
    for (const int frame : wholeClip()) {
        const e2e::HostPose pose = e2e::hostPoseAt(run, fx, frame);
        const A_Time time{frame, 24};
        const AEGP_StreamVal2 at = position.valueAt(time);
        EXPECT_NEAR(at.three_d.x, pose[3], 1e-3) << frame;
        EXPECT_NEAR(at.three_d.y, pose[4], 1e-3) << frame;
        EXPECT_NEAR(at.three_d.z, pose[5], 1e-3) << frame;
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(rotations[axis]->valueAt(time).one_d, pose[axis], 1e-3) << frame << " axis " << axis;
        }
    }

    ASSERT_TRUE(run.host.revertLastUndoGroup());
    EXPECT_EQ(run.comp->layers.size(), layers);
    EXPECT_EQ(run.host.project().findLayer("Comp", "Object Track SW 1"), nullptr);
    EXPECT_EQ(resultKeys(run, fx), results);
}

TEST(SolidWatchTrack, TheBoxIsAnalysedPinnedTrackedShownExportedAndReopened)
{
    if (!hostsim::inOwnProcess("SolidWatchTrack.TheBoxIsAnalysedPinnedTrackedShownExportedAndReopened")) {
        return;
    }
    TrackHost run(boxClip());
    hostsim::EffectInstance& fx = applyAndAnalyse(run);

    // The analysis file lies in the host's disk cache, in this version's folder for this computer.
    const std::string record = run.flatValue(fx, AnalysisIds::get().analysis);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(record, parts, std::regex(R"((-?\d+ -?\d+ -?\d+ -?\d+) (.*))"))) << record;
    EXPECT_EQ(parts[1].str(), layerStateWords(run, fx));
    const std::filesystem::path analysisFile = parts[2].str();
    EXPECT_EQ(analysisFile.parent_path(), TrackHost::analysisFolder());
    EXPECT_TRUE(std::regex_match(analysisFile.filename().string(), std::regex(R"(wn-\d{1,10}\.precalc)")))
        << analysisFile;
    ASSERT_TRUE(std::filesystem::is_regular_file(analysisFile));

    // Set up through the controls; the panel then offers tracking.
    const std::filesystem::path folder = TrackHost::cacheFolder().parent_path();
    setUpTheBoxAndTheLens(run, fx, folder / "box.obj");
    e2e::PanelSession panel(run.host);
    nlohmann::json state = panel.nextState(fx);
    for (const params::ParamId& id : {ToolbarIds::get().trackForward, ToolbarIds::get().trackFrameForward,
                                      ToolbarIds::get().trackBackward, ToolbarIds::get().centerGeo}) {
        EXPECT_TRUE(e2e::PanelSession::enabled(state, id.id())) << id.id();
    }
    EXPECT_FALSE(e2e::PanelSession::enabled(state, ToolbarIds::get().trackStop.id()));

    // "Center Geo" from the panel runs as one step of the user's.
    const std::size_t steps = run.host.undoGroups.size();
    panel.click(state, ToolbarIds::get().centerGeo.id());
    EXPECT_TRUE(run.host.tickUntil([&] { return run.host.undoGroups.size() > steps; }, 20000));
    EXPECT_TRUE(run.host.shownMessages().empty()) << run.host.shownMessages().front();

    // Six pins at frame 0, each dragged from where the box shows its point to where the clip does,
    // pose the box as the clip shows it there.
    pinTheBox(run, fx);

    // Tracked forward from the panel over the whole clip.
    trackForward(run, fx, panel);

    // The wireframe over frame 20, rendered and in the composition window.
    overlayAt(run, fx, 20);

    // The object track exported, and undone.
    exportTheObjectTrack(run, fx);

    // The project is saved with the analysis; then the file turns into one of another format version,
    // and tracking one frame fails on it and forgets the record.
    const std::filesystem::path project = folder / ("track-" + std::to_string(::getpid()) + ".json");
    const std::string savedState = run.flatValue(fx, params::SolidWatchParams::get().state);
    const std::string savedKeys = trackKeysText(run, fx);
    run.host.saveProject(project.string());
    const std::filesystem::path kept = analysisFile.string() + ".kept";
    std::filesystem::rename(analysisFile, kept);
    e2e::writeAnalysisHeaderOnly(analysisFile, 8, e2e::clipWidth, e2e::clipHeight, 0, e2e::clipFrames - 1);
    showFrame(run, 10);
    panel.click(panel.nextState(fx), ToolbarIds::get().trackFrameForward.id());
    const std::size_t shown = run.host.shownMessages().size();
    EXPECT_TRUE(run.host.tickUntil([&] { return run.host.shownMessages().size() > shown; }, 20000));
    const std::vector<std::string> messages = run.host.shownMessages();
    ASSERT_EQ(messages.size(), shown + 1);
    EXPECT_EQ(messages.back().rfind("Analysis Loading Exception: ", 0), 0u) << messages.back();
    EXPECT_EQ(run.flatValue(fx, AnalysisIds::get().analysis), "");
    // The forgotten record shows on the controls' refresh at the next ticks.
    const auto analyseEnabled = [&] {
        return (fx.paramUi.at(run.indexOf(AnalysisIds::get().analyse)).ui_flags & PF_PUI_DISABLED) == 0;
    };
    EXPECT_TRUE(run.host.tickUntil(analyseEnabled, 100));
    EXPECT_TRUE(run.stream(fx, AnalysisIds::get().cancel).hidden) << "no analysis started by itself";
    std::filesystem::rename(kept, analysisFile);
    run.closeAndExpectEverythingReturned();

    // A new run of the host opens the saved project with the same clip.
    std::ofstream(project.string() + ".state", std::ios::binary) << savedState;
    std::ofstream(project.string() + ".record", std::ios::binary) << record;
    std::ofstream(project.string() + ".keys", std::ios::binary) << savedKeys;
    EXPECT_EQ(hostsim::runSelfInNewProcess({"--gtest_filter=SolidWatchTrackChild.Reopened"},
                                           {{"CORVANE_E2E_PROJECT", project.string()}}),
              0);
    for (const char* suffix : {"", ".state", ".record", ".keys"}) {
        std::filesystem::remove(project.string() + suffix);
    }
}

// Runs only as the child of the test above.
TEST(SolidWatchTrackChild, Reopened)
{
    const char* project = std::getenv("CORVANE_E2E_PROJECT");
    if (!project) {
        GTEST_SKIP() << "runs in the child process of the saving test";
    }
    TrackHost run(boxClip(), false);
    run.host.loadProject(project);
    run.layer = run.host.project().findLayer("Comp", "Clip");
    ASSERT_NE(run.layer, nullptr);
    run.comp = run.layer->comp;
    run.layer->frames = boxClip().frames();
    run.host.project().activeItem = run.comp->item;
    ASSERT_EQ(run.layer->effects.size(), 1u);
    hostsim::EffectInstance& fx = *run.layer->effects[0];

    EXPECT_EQ(run.flatValue(fx, params::SolidWatchParams::get().state), readFile(std::string(project) + ".state"));
    const std::string record = run.flatValue(fx, AnalysisIds::get().analysis);
    EXPECT_EQ(record, readFile(std::string(project) + ".record"));
    EXPECT_EQ(record.rfind(layerStateWords(run, fx) + " ", 0), 0u) << "the analysis is current";
    EXPECT_EQ(trackKeysText(run, fx), readFile(std::string(project) + ".keys"));

    // Tracked one frame back from the last frame, from the panel: frame 38 meets the truth as before.
    showFrame(run, e2e::clipFrames - 1);
    e2e::PanelSession panel(run.host);
    const nlohmann::json state = panel.nextState(fx);
    ASSERT_TRUE(e2e::PanelSession::enabled(state, ToolbarIds::get().trackFrameBackward.id()));
    const std::size_t steps = run.host.undoGroups.size();
    const e2e::HostPose forward = e2e::hostPoseAt(run, fx, e2e::clipFrames - 2);
    panel.click(state, ToolbarIds::get().trackFrameBackward.id());
    EXPECT_TRUE(run.host.tickUntil([&] {
        return run.host.undoGroups.size() > steps &&
            !e2e::PanelSession::enabled(panel.nextState(fx), ToolbarIds::get().trackStop.id());
    }, 20000));
    EXPECT_TRUE(run.host.shownMessages().empty()) << run.host.shownMessages().front();
    for (const params::ParamId& id : resultIds()) {
        EXPECT_EQ(keyedFrames(run.stream(fx, id)), wholeClip()) << id.toString();
    }
    EXPECT_NE(e2e::hostPoseAt(run, fx, e2e::clipFrames - 2), forward) << "frame 38 was not tracked again";
    const clip::PointsError retracked = cornerErrors(run, fx, {e2e::clipFrames - 2});
    const clip::PointsError clip = cornerErrors(run, fx, wholeClip());
    std::cout << "Track Frame Backward from frame " << e2e::clipFrames - 1 << ": frame " << e2e::clipFrames - 2
              << "'s corners lie " << retracked.mean << " px from the truth on average, " << retracked.largest
              << " px at worst; over the clip " << clip.mean << " px on average, " << clip.largest << " px at worst\n";
    // Frame 38 on its own, not in the clip's mean, where its 39 fellows would hide it. The forward track
    // drifts to about 1.4 px on average (2.1 at worst) by the clip's end, and the frame tracked back from
    // there stays as close; frame 39's pose left at frame 38 lies 1.6 px off on average, 2.5 at worst.
    EXPECT_LT(retracked.mean, 1.5f);
    EXPECT_LT(retracked.largest, 2.5f);
    EXPECT_LT(clip.mean, 1.0f);
    EXPECT_LT(clip.largest, 3.0f);

    std::cout << "The panel's screenshot is kept at "
              << e2e::keepPanelScreenshot(run, fx, ToolbarIds::get().trackFrameBackward.id(), "solidwatch-panel").string()
              << '\n';
    run.closeAndExpectEverythingReturned();
}

} // namespace
