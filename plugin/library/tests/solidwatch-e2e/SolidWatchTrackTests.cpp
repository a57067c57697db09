// A SolidWatch track on the simulated host from the user's first steps: the effect applied to the box
// clip analyses the clip by itself, and the analysis file lies in the host's disk cache where the
// record names it. libCorvanePlugin.so and libCorvaneC.so are loaded as the host loads them, one
// plug-in per process, so every case runs in a process of its own.
#include "BoxClip.h"
#include "TrackHost.h"

#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

using e2e::TrackHost;
using AnalysisIds = params::SolidWatchParams::Analysis;
using CameraIds = params::SolidWatchParams::CameraManager;
using GeoIds = params::GeoManagerParameters;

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

TEST(SolidWatchTrack, TheFirstAnalysisWritesItsFileIntoTheDiskCacheAndTheRecordNamesIt)
{
    if (!e2e::inOwnProcess("SolidWatchTrack.TheFirstAnalysisWritesItsFileIntoTheDiskCacheAndTheRecordNamesIt")) {
        return;
    }
    TrackHost run(boxClip());
    hostsim::EffectInstance& fx = applyAndAnalyse(run);

    const std::string record = run.flatValue(fx, AnalysisIds::get().analysis);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(record, parts, std::regex(R"((-?\d+ -?\d+ -?\d+ -?\d+) (.*))"))) << record;
    const std::filesystem::path file = parts[2].str();
    EXPECT_EQ(file.parent_path(), TrackHost::analysisFolder());
    EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(wn-\d{1,10}\.precalc)"))) << file;
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_GT(std::filesystem::file_size(file), 0u);

    const std::filesystem::path objFile = TrackHost::cacheFolder().parent_path() / "box.obj";
    setUpTheBoxAndTheLens(run, fx, objFile);

    run.closeAndExpectEverythingReturned();
}

} // namespace
