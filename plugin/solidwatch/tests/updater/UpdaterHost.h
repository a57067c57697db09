// A test effect holding the update row, on the simulated host, with the core's real update checker.
// The core reads its settings once per process and answers a plug-in name once per check period, so
// every test runs in a process of its own, whose settings folder and service address it sets first.
#pragma once

#include <plugintest/EffectHost.h>
#include <plugintest/ScriptedEffect.h>

#include "solidwatch/components/updater/Updater.h"

#include "appkit/AppKit.h"
#include "hostsim/NewRun.h"
#include "params/SolidWatchParams.h"
#include "updates_testing/TestSupport.h"
#include "utils/ObjectHandles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace updater_test {

using solidwatch::components::updater::Updater;
using Response = corvane::wn::UpdatesChecker::Response;

class RowEffect final : public plugintest::ScriptedEffect {
public:
    RowEffect() : ScriptedEffect("UpdaterTest")
    {
        layout = [](framework::EcwContainer& root) {
            framework::button(root, params::SolidWatchParams::get().updater,
                              [](framework::EcwButton& button) { Updater::get().layout(button); });
        };
    }
};

// The service's answer offering SolidWatch 2023.4.0.
inline std::string offer(const std::string& message = "<h3>New</h3>")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
           R"({"plugin_name":"SolidWatch","plugin_version":{"major":2023,"minor":4,"patch":0},)"
           R"("description_url":"https://d/notes","url":"https://d/get","message":")" +
        message + R"("})";
}

inline Response offered(const std::string& message = "<h3>New</h3>")
{
    return {"SolidWatch", corvane::wn::Version{2023, 4, 0}, "https://d/notes", "https://d/get", message};
}

class UpdaterHost : public plugintest::EffectHost<RowEffect> {
protected:
    // True in the process of its own that runs the current test, after its settings are in place;
    // elsewhere it starts that process and checks its outcome.
    static bool inOwnProcess()
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(info->test_suite_name()) + "." + info->name();
        if (!hostsim::inOwnProcess(name)) {
            return false;
        }
        updates_test::usePrivateHome();
        updates_test::trustTestCaByDefaultFile();
        // A closed port unless a test starts a server: nothing reaches beyond this machine.
        updates_test::useServiceAddress("127.0.0.1:1");
        return true;
    }

    static updates_test::TlsIdentity localIdentity()
    {
        return {updates_test::certificates().localCert, updates_test::certificates().localKey};
    }

    void TearDown() override
    {
        appkit::reset();
        EffectHost::TearDown();
        EXPECT_EQ(utils::liveObjectHandles(), handlesBefore_) << "an effect handle outlived its command";
    }

    hostsim::EffectInstance& addInstance() { return host.applyEffect(*layer, *type); }
    // An instance (the first one applies the effect) with the offer stored.
    hostsim::EffectInstance& addEffectWithAnswer(const Response& answer = offered())
    {
        hostsim::EffectInstance& fx = type ? addInstance() : applyEffect();
        store(fx, answer);
        return fx;
    }

    PF_Err updateUI(hostsim::EffectInstance& fx) { return host.run(PF_Cmd_UPDATE_PARAMS_UI, &fx); }
    bool rowHidden(hostsim::EffectInstance& fx) { return stream(fx, params::SolidWatchParams::get().updater).hidden; }
    PF_Err click(hostsim::EffectInstance& fx) { return changeParam(fx, params::SolidWatchParams::get().updater, 0); }

    // Update Params UI until the row shows; the core's worker answers when it will.
    void pollUntilShown(hostsim::EffectInstance& fx)
    {
        ASSERT_EQ(updateUI(fx), PF_Err_NONE) << host.lastReturnMessage();
        for (int attempt = 0; attempt < 6000 && rowHidden(fx); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(updateUI(fx), PF_Err_NONE) << host.lastReturnMessage();
        }
        ASSERT_FALSE(rowHidden(fx)) << "the core never answered";
    }

    utils::Dynamic::Map resetable(hostsim::EffectInstance& fx)
    {
        utils::Dynamic::Map map;
        inCommand(fx, [&map](framework::effect::PFEffect& effect) { map = effect.resetableExtra(); });
        return map;
    }

    void store(hostsim::EffectInstance& fx, const std::optional<Response>& answer)
    {
        inCommand(
            fx, [&answer](framework::effect::PFEffect& effect) { Updater::get().properties(effect).response(answer); });
    }

private:
    std::size_t handlesBefore_ = utils::liveObjectHandles();
};

} // namespace updater_test
