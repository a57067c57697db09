// The analysis controls: how Update Params UI sets them and the tasks it posts, the automatic first
// analysis of a new instance, and the refresh of both buttons inside a command.
#include "AnalysisFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace solidwatchtest;
using framework::effect::PFEffect;
using namespace solidwatch::components::analysis;
namespace fs = std::filesystem;

// Each test works on one applied instance. The core's analysis is replaced by a counter, so runs
// counts the analyses that were started.
class AnalysisControls : public AnalysisFixture {
protected:
    void SetUp() override
    {
        AnalysisFixture::SetUp();
        fx = &applyEffect();
        // The core's analysis is not what these tests look at.
        AnalysisManager::setPrecalcRunner([this](auto&&...) { ++runs; });
    }

    // Sends UPDATE_PARAMS_UI to the instance and returns the plugin's error code.
    PF_Err updateParamsUI() { return host.run(PF_Cmd_UPDATE_PARAMS_UI, fx); }

    // A running analysis of the instance that no worker serves, at that progress.
    std::shared_ptr<std::atomic<bool>> pretendAnalysing(std::int32_t key, float percent)
    {
        // The flag starts false; a cancel is seen as this flag turning true.
        auto flag = std::make_shared<std::atomic<bool>>(false);
        inCommand(*fx, [&](PFEffect& effect) {
            setAnalysisUIData(properties(effect), key,
                              AnalysisUIData{flag, {framework::effect::sublimate(effect)}, utils::Percent{percent}});
        });
        return flag;
    }
    // Every test that pretends must call this before it ends, because TearDown expects
    // analysisUIData to be empty.
    void stopPretending()
    {
        inCommand(*fx, [](PFEffect& effect) { removeAnalysisUIData(properties(effect)); });
    }

    // Reads the instance's fresh property inside a command. The tests show it turns false once a
    // first analysis starts.
    bool fresh()
    {
        bool answer = false;
        inCommand(*fx, [&](PFEffect& effect) { answer = properties(effect).fresh(); });
        return answer;
    }

    // The PF_UpdateParamUI calls since `mark` as (parameter index, UI flags, name).
    std::vector<std::vector<std::string>> paramUIUpdates(std::size_t mark)
    {
        std::vector<std::vector<std::string>> updates;
        const auto calls = host.log().calls();
        for (std::size_t i = mark; i < calls.size(); ++i) {
            if (calls[i].name == "PF_UpdateParamUI") {
                // args[1] is the parameter index and args[2] is the UI flags. args[3] is the name
                // with its quotes, which substr strips, so "\"Analysis progress: 0%\"" becomes
                // Analysis progress: 0%.
                const std::string& quoted = calls[i].args[3];
                updates.push_back({calls[i].args[1], calls[i].args[2], quoted.substr(1, quoted.size() - 2)});
            }
        }
        return updates;
    }

    hostsim::EffectInstance* fx = nullptr;
    std::size_t runs = 0;
};

// With the disk cache off, an update greys out Analyse and sets the running analysis's cancel
// flag. It also shows Cancel with the progress: 10.0f appears as "10%".
TEST_F(AnalysisControls, WithTheDiskCacheOffAnalyseIsGreyedOutAndARunIsCancelled)
{
    host.preferences().setDiskCache(false, cacheFolder.string());
    const auto flag = pretendAnalysing(3, 10.0f);
    ASSERT_EQ(updateParamsUI(), PF_Err_NONE);
    EXPECT_TRUE(analyseDisabled(*fx));
    EXPECT_TRUE(flag->load()) << "cancelled";
    EXPECT_EQ(cancelName(*fx), "Analysis progress: 10%");
    EXPECT_TRUE(stream(*fx, AnalysisIds::get().analyse).hidden);
    EXPECT_FALSE(stream(*fx, AnalysisIds::get().cancel).hidden);

    stopPretending();
    host.tick();
    // A sum of zero means no analysis ran and no worker is left.
    EXPECT_EQ(runs + AnalysisManager::workerCount(), 0u) << "no task was posted";
    // Because nothing was started, the instance is still fresh.
    EXPECT_TRUE(fresh());
}

TEST_F(AnalysisControls, ANewInstanceStartsOneAnalysisOnTheTickAfterItsFirstUpdate)
{
    // Queues the numbers for any draws this test's analysis makes.
    drawInOrder({21, 1});
    ASSERT_EQ(updateParamsUI(), PF_Err_NONE);
    // The update only posts tasks, so no worker exists before the tick.
    EXPECT_EQ(AnalysisManager::workerCount(), 0u) << "the tasks wait for the tick";
    EXPECT_FALSE(analyseDisabled(*fx));
    EXPECT_TRUE(stream(*fx, AnalysisIds::get().cancel).hidden);

    const std::size_t mark = host.log().calls().size();
    host.tick();
    const std::string analyse = std::to_string(indexOf(AnalysisIds::get().analyse));
    const std::string cancel = std::to_string(indexOf(AnalysisIds::get().cancel));
    // Each button's update posted a refresh and a first analysis: the first refresh, the analysis, then
    // the second refresh, which shows it; the second first analysis finds the instance no longer fresh.
    const std::string disabled = std::to_string(PF_PUI_DISABLED);
    // The expected updates are, in order: Analyse and Cancel reset, then the first analysis greys
    // out Analyse, then Cancel shows it at 0%. The second posted first analysis adds nothing,
    // because the instance is no longer fresh.
    EXPECT_EQ(
        paramUIUpdates(mark),
        (std::vector<std::vector<std::string>>{
            {analyse, "0", ""}, {cancel, "0", ""}, {analyse, disabled, ""}, {cancel, "0", "Analysis progress: 0%"}}));
    EXPECT_EQ(AnalysisManager::workerCount(), 1u);
    EXPECT_FALSE(fresh());
    // Waits for the single worker to finish; runs then shows that exactly one analysis ran.
    ASSERT_TRUE(host.tickUntil([] { return AnalysisManager::workerCount() == 0; }));
    EXPECT_EQ(runs, 1u);

    ASSERT_EQ(updateParamsUI(), PF_Err_NONE);
    host.tick();
    host.tick();
    // A later update plus two ticks must start neither a run nor a worker.
    EXPECT_EQ(runs + AnalysisManager::workerCount(), 1u) << "later updates start none";
}

// A refresh always updates Analyse before Cancel. The hidden flags show Cancel only while an
// analysis runs.
TEST_F(AnalysisControls, ARefreshUpdatesAnalyseThenCancelAndShowsTheButtonThatApplies)
{
    const auto refresh = [&] { inCommand(*fx, [](PFEffect& effect) { AnalysisManager::manualUpdateUI(effect); }); };
    const std::string analyse = std::to_string(indexOf(AnalysisIds::get().analyse));
    const std::string cancel = std::to_string(indexOf(AnalysisIds::get().cancel));
    const std::string disabled = std::to_string(PF_PUI_DISABLED);

    // 41.6f appears as "42%", so the progress is rounded to the nearest whole percent.
    pretendAnalysing(8, 41.6f);
    std::size_t mark = host.log().calls().size();
    refresh();
    EXPECT_EQ(
        paramUIUpdates(mark),
        (std::vector<std::vector<std::string>>{{analyse, disabled, ""}, {cancel, "0", "Analysis progress: 42%"}}));
    EXPECT_TRUE(stream(*fx, AnalysisIds::get().analyse).hidden);
    EXPECT_FALSE(stream(*fx, AnalysisIds::get().cancel).hidden);

    stopPretending();
    mark = host.log().calls().size();
    refresh();
    // Once the run is gone, the disabled flag is cleared from Analyse and Cancel loses its
    // progress name.
    EXPECT_EQ(paramUIUpdates(mark), (std::vector<std::vector<std::string>>{{analyse, "0", ""}, {cancel, "0", ""}}))
        << "the flag is cleared again";
    EXPECT_FALSE(stream(*fx, AnalysisIds::get().analyse).hidden);
    EXPECT_TRUE(stream(*fx, AnalysisIds::get().cancel).hidden);

    // A record made of the layer's current state words plus an existing file counts as a current
    // analysis. Analyse stays greyed out even with no run.
    const fs::path file = cacheFolder / "wn-5.precalc";
    std::ofstream(file) << "analysis";
    storeRecord(*fx, layerStateWords(*fx) + " " + file.string());
    mark = host.log().calls().size();
    refresh();
    EXPECT_EQ(paramUIUpdates(mark), (std::vector<std::vector<std::string>>{{analyse, disabled, ""}, {cancel, "0", ""}}))
        << "the stored analysis is current";
}

// Resetting clears the record at once, but the buttons change only on the next tick. The analysis
// file itself stays on disk.
TEST_F(AnalysisControls, ResettingForgetsTheRecordAndRefreshesOnTheNextTick)
{
    const fs::path file = cacheFolder / "wn-5.precalc";
    std::ofstream(file) << "analysis";
    storeRecord(*fx, layerStateWords(*fx) + " " + file.string());
    inCommand(*fx, [](PFEffect& effect) { AnalysisManager::manualUpdateUI(effect); });
    ASSERT_TRUE(analyseDisabled(*fx));

    // Analyse stays disabled here because the refresh is posted, not run immediately.
    inCommand(*fx, [](PFEffect& effect) { AnalysisManager::resetAnalysis(effect); });
    EXPECT_EQ(storedRecord(*fx), "");
    EXPECT_TRUE(analyseDisabled(*fx)) << "until the tick";
    host.tick();
    EXPECT_FALSE(analyseDisabled(*fx));
    EXPECT_TRUE(fs::exists(file)) << "files are never deleted";
}

} // namespace
