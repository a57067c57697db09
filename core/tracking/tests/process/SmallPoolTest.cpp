// Analysis builds and reading ahead on the pools of a two-CPU machine (as on CI): four default
// workers shared by several builds at once, none of which may wait for a job queued behind it.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <vector>

#include "../precalc/ArchiveContents.h"
#include "../precalc/ClipClient.h"
#include "face_testing/TempFolder.h"
#include "threading/ThreadPool.h"
#include "tracking/corner_trackers/PrecalcBasedTracker.h"
#include "wn/precalc/Calculation.h"
#include "wn/precalc/Loader.h"
#include "wn/precalc/PrecalcComputation.h"

// The processor count the C++ library asks for: two, so that the pools are sized as on CI.
extern "C" int get_nprocs()
{
    return 2;
}

namespace wn::precalc {
namespace {

constexpr int WIDTH = 160;
constexpr int HEIGHT = 120;
constexpr int FRAMES = 6;

TEST(SmallPool, PoolsHaveFourWorkers)
{
    EXPECT_EQ(threading::CONCURRENCY_LEVEL, 2u);
    EXPECT_EQ(threading::defaultThreadPool().workerCount(), 4u);
}

TEST(SmallPool, BuildsAtOnceCompleteAndTheirFilesCanBeTracked)
{
    const clip::Scene scene = clip::movingPlaneClip(WIDTH, HEIGHT, FRAMES, 3u);
    face_testing::TempFolder folder;
    auto pathOf = [&](int build) { return folder.path() / ("build" + std::to_string(build) + ".analysis"); };

    std::vector<std::future<void>> blocking;
    for (int build = 0; build < 4; ++build)
        blocking.push_back(std::async(std::launch::async, [&, build] {
            precalctest::ClipClient client(scene);
            calculateRgbInput(precalctest::asBoost(pathOf(build)), WIDTH, HEIGHT, 0, FRAMES - 1, client, false);
        }));
    precalctest::ClipClient jobClient(scene);
    PrecalcComputation job(
        precalctest::asBoost(pathOf(4)), WIDTH, HEIGHT, 0, FRAMES - 1,
        [&](int frame) { return jobClient.loadImageAt(frame); }, false);
    while (!job.isFinished())
        job.resume();
    for (std::future<void>& build : blocking)
        build.get();

    for (int build = 0; build <= 4; ++build) {
        SCOPED_TRACE(build);
        Loader loader(precalctest::asBoost(pathOf(build)));
        EXPECT_EQ(loader.loadInfo(), (PrecalcInfo{WIDTH, HEIGHT, 0, FRAMES - 1}));
        tracking::corners::PrecalcBasedTracker tracker(loader, {0, FRAMES - 1}, false, false);
        const tracking::corners::Corners atStart = tracker.detect(0, std::nullopt, std::nullopt, std::nullopt);
        EXPECT_GT(tracker.track(0, 1, atStart, std::nullopt).size(), 0u);
        for (int frame = 2; frame < FRAMES - 1; ++frame) {
            const tracking::corners::Corners found =
                tracker.detect(frame - 1, std::nullopt, std::nullopt, std::nullopt);
            EXPECT_GT(tracker.track(frame - 1, frame, found, std::nullopt).size(), 0u) << frame;
        }
    }
}

} // namespace
} // namespace wn::precalc
