// A SolidWatch track on the simulated host from the user's first steps: the effect applied to the box
// clip analyses the clip by itself, and the analysis file lies in the host's disk cache where the
// record names it. libCorvanePlugin.so and libCorvaneC.so are loaded as the host loads them, one
// plug-in per process, so every case runs in a process of its own.
#include "AnalysisFiles.h"
#include "BoxClip.h"
#include "PanelSession.h"
#include "TrackHost.h"

#include "hostsim/NewRun.h"

#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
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
    EXPECT_TRUE(run.tickUntil([&] { return !cancel.hidden; })) << "no analysis started";
    EXPECT_TRUE(run.tickUntil([&] { return cancel.hidden; })) << "the analysis never ended";
    return fx;
}

// The user's set-up: the camera's lens made the clip's (a fixed lens on the default 36 mm film), then
// the box chosen as an OBJ file with "Select Geo", declining the scale the effect proposes for it.
void setUpTheBoxAndTheLens(TrackHost& run, hostsim::EffectInstance& fx, const std::filesystem::path& objFile)
{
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

TEST(SolidWatchTrack, TheBoxIsAnalysedSetUpAndItsAnalysisUsedAndReopened)
{
    if (!e2e::inOwnProcess("SolidWatchTrack.TheBoxIsAnalysedSetUpAndItsAnalysisUsedAndReopened")) {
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
    EXPECT_TRUE(run.tickUntil([&] { return run.host.undoGroups.size() > steps; }, 20000));
    EXPECT_TRUE(run.host.shownMessages().empty()) << run.host.shownMessages().front();

    // The project is saved with the analysis; then the file turns into one of another format version,
    // and tracking one frame fails on it and forgets the record.
    const std::filesystem::path project = folder / ("track-" + std::to_string(::getpid()) + ".json");
    const std::string savedState = run.flatValue(fx, params::SolidWatchParams::get().state);
    run.host.saveProject(project.string());
    const std::filesystem::path kept = analysisFile.string() + ".kept";
    std::filesystem::rename(analysisFile, kept);
    e2e::writeAnalysisHeaderOnly(analysisFile, 8, e2e::clipWidth, e2e::clipHeight, 0, e2e::clipFrames - 1);
    showFrame(run, 10);
    panel.click(panel.nextState(fx), ToolbarIds::get().trackFrameForward.id());
    const std::size_t shown = run.host.shownMessages().size();
    EXPECT_TRUE(run.tickUntil([&] { return run.host.shownMessages().size() > shown; }, 20000));
    const std::vector<std::string> messages = run.host.shownMessages();
    ASSERT_EQ(messages.size(), shown + 1);
    EXPECT_EQ(messages.back().rfind("Analysis Loading Exception: ", 0), 0u) << messages.back();
    EXPECT_EQ(run.flatValue(fx, AnalysisIds::get().analysis), "");
    // The forgotten record shows on the controls' refresh at the next ticks.
    const auto analyseEnabled = [&] {
        return (fx.paramUi.at(run.indexOf(AnalysisIds::get().analyse)).ui_flags & PF_PUI_DISABLED) == 0;
    };
    EXPECT_TRUE(run.tickUntil(analyseEnabled, 100));
    EXPECT_TRUE(run.stream(fx, AnalysisIds::get().cancel).hidden) << "no analysis started by itself";
    std::filesystem::rename(kept, analysisFile);
    run.closeAndExpectEverythingReturned();

    // A new run of the host opens the saved project with the same clip.
    std::ofstream(project.string() + ".state", std::ios::binary) << savedState;
    std::ofstream(project.string() + ".record", std::ios::binary) << record;
    EXPECT_EQ(hostsim::runSelfInNewProcess({"--gtest_filter=SolidWatchTrackChild.Reopened"},
                                           {{"CORVANE_E2E_PROJECT", project.string()}}),
              0);
    for (const char* suffix : {"", ".state", ".record"}) {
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
    e2e::PanelSession panel(run.host);
    EXPECT_TRUE(e2e::PanelSession::enabled(panel.nextState(fx), ToolbarIds::get().trackFrameBackward.id()));
    run.closeAndExpectEverythingReturned();
}

} // namespace
