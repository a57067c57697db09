// A test effect whose controls are the three analysis elements, on a 640 x 480 layer of the simulated
// host with the disk cache on in a folder of the test's own, a computer named "Test Mac", and the
// framework's idle manager started on the test's idle calls (the analysis workers joined when they
// end, as at the host's death). Every test ends with no worker, no running analysis and the host's
// ledger at zero.
#pragma once

#include "solidwatch/components/analysis/AnalysisManager.h"
#include "solidwatch/components/analysis/AnalysisUIData.h"
#include "solidwatch/components/analysis/RandomSource.h"

#include "appkit/AppKit.h"
#include "framework/IdleManager.h"
#include "params/SolidWatchParams.h"
#include "utils/Lifetime.h"

#include <plugintest/EffectHost.h>
#include <plugintest/ScriptedEffect.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace solidwatchtest {

using solidwatch::components::analysis::AnalysisManager;
using AnalysisIds = params::SolidWatchParams::Analysis;

class AnalysisEffectPlugin final : public plugintest::ScriptedEffect {
public:
    AnalysisEffectPlugin() : ScriptedEffect("AnalysisTest") {}
    void ecwLayout(framework::EcwContainer& root) override { AnalysisManager::declareControls(root); }
};

class AnalysisFixture : public plugintest::EffectHost<AnalysisEffectPlugin> {
protected:
    explicit AnalysisFixture(plugintest::ClipSize size = {640, 480}) : EffectHost(size) {}

    void SetUp() override
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        cacheFolder =
            std::filesystem::path(std::getenv("HOME")) / "disk-cache" / test->test_suite_name() / test->name();
        std::filesystem::remove_all(cacheFolder);
        std::filesystem::create_directories(cacheFolder);
        host.preferences().setDiskCache(true, cacheFolder.string());
        appkit::setLocalizedHostName("Test Mac");
        // Failures shown to the user as a command's error, in order.
        plugin->transform = [this](std::exception_ptr failure) {
            shownFailures.push_back(failure);
            return failure;
        };
        AnalysisManager::joinRunsWhenEnded(idleCalls.lifetime());
        framework::idleManager().start(idleCalls.lifetime());
    }

    void TearDown() override
    {
        if (!idleCalls.lifetime().isTerminated()) {
            EXPECT_TRUE(host.tickUntil([] { return AnalysisManager::workerCount() == 0; })) << "a run never ended";
            // The control tasks posted by the last ticks.
            host.tick();
            host.tick();
            idleCalls.terminate();
        }
        EXPECT_EQ(AnalysisManager::workerCount(), 0u);
        EXPECT_TRUE(solidwatch::components::analysis::analysisUIData().empty());
        solidwatch::components::analysis::analysisUIData().clear();
        solidwatch::components::analysis::setRandomSource({});
        AnalysisManager::setPrecalcRunner({});
        appkit::reset();
        EffectHost::TearDown();
    }

    // Draws these numbers, in order, wherever the analysis draws one.
    void drawInOrder(std::vector<std::int32_t> numbers)
    {
        auto queue = std::make_shared<std::deque<std::int32_t>>(numbers.begin(), numbers.end());
        solidwatch::components::analysis::setRandomSource([queue] {
            if (queue->empty()) {
                throw std::logic_error("the test drew more numbers than it planned");
            }
            const std::int32_t next = queue->front();
            queue->pop_front();
            return next;
        });
    }

    // The static value of the analysis record as the host stores it, without the flat form's final NUL
    // (the empty text for none).
    std::string storedRecord(hostsim::EffectInstance& fx)
    {
        const A_long index = indexOf(AnalysisIds::get().analysis);
        std::string flat = host.arbFlatten(fx, index, stream(fx, AnalysisIds::get().analysis).value.arbH);
        EXPECT_TRUE(!flat.empty() && flat.back() == '\0') << "the flat form ends with a NUL";
        if (!flat.empty()) {
            flat.pop_back();
        }
        return flat;
    }
    void storeRecord(hostsim::EffectInstance& fx, const std::string& text)
    {
        const A_long index = indexOf(AnalysisIds::get().analysis);
        host.setArbitraryValue(fx, index, host.arbUnflatten(fx, index, text));
    }

    // The look of a button as PF_UpdateParamUI last left it.
    const PF_ParamDef& buttonUI(hostsim::EffectInstance& fx, const params::ParamId& id)
    {
        return fx.paramUi.at(indexOf(id));
    }
    bool analyseDisabled(hostsim::EffectInstance& fx)
    {
        return (buttonUI(fx, AnalysisIds::get().analyse).ui_flags & PF_PUI_DISABLED) != 0;
    }
    std::string cancelName(hostsim::EffectInstance& fx)
    {
        return reinterpret_cast<const char*>(buttonUI(fx, AnalysisIds::get().cancel).name);
    }

    // The host's state of the input layer, asked directly, as the record writes it: "w0 w1 w2 w3".
    std::string layerStateWords(hostsim::EffectInstance& fx)
    {
        PF_State state{};
        EXPECT_EQ(host.suites().paramUtils.PF_GetCurrentState(fx.ref(), 0, nullptr, nullptr, &state), PF_Err_NONE);
        return std::to_string(state[0]) + " " + std::to_string(state[1]) + " " + std::to_string(state[2]) + " " +
            std::to_string(state[3]);
    }

    // Where the files of the fixture's host version (23.6) and computer go.
    std::filesystem::path analysisFolder() const
    {
        return cacheFolder / "Adobe" / "After Effects" / "23.6" / "Disk Cache - Test Mac.noindex";
    }

    std::filesystem::path cacheFolder;
    utils::LifetimeDefinition idleCalls;
    std::vector<std::exception_ptr> shownFailures;
};

// The text of a failure.
inline std::string messageOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "(not a standard exception)";
    }
}

} // namespace solidwatchtest
