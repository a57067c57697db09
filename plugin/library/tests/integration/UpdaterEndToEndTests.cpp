// The update notice end to end: libCorvanePlugin.so with the SolidWatch effect on the simulated host,
// libCorvaneC's real update checker asking a local TLS update service, and the dialog's buttons pressed
// by the script engine through SolidWatchUpdater.bundle beside the plug-in. The core reads its settings
// once per process and answers a plug-in name once per check period, so each run is a process of its
// own, with the settings folder its parent gives it as HOME.
#include "appkit/AppKit.h"
#include "framework/EcwPluginData.h"
#include "hostsim/Host.h"
#include "hostsim/NewRun.h"
#include "hostsim/Plugin.h"
#include "hostsim/UpdateDialog.h"
#include "updates_testing/TestSupport.h"
#include "wn/detail/SkipPause.h"
#include "testsupport/BuildTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

const char* const caseVariable = "CORVANE_UPDATER_E2E_CASE";
const char* const homeVariable = "CORVANE_UPDATER_E2E_HOME";

hostsim::Plugin& plugin()
{
    static hostsim::Plugin loaded = hostsim::Plugin::load(testsupport::buildTreePath(CORVANE_PLUGIN_PATH));
    return loaded;
}

std::string offer()
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
           R"({"plugin_name":"SolidWatch","plugin_version":{"major":2023,"minor":4,"patch":0},)"
           R"("description_url":"https://d/notes","url":"https://d/get","message":"<h3>New</h3>"})";
}

// A settings folder of one scenario, shared by its runs.
class SettingsFolder {
public:
    SettingsFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("corvane-updater-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++)))
    {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~SettingsFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    inline static int counter_ = 0;
    std::filesystem::path path_;
};

// True in the run `run` of the current test; elsewhere false.
bool isRun(const std::string& run)
{
    const char* running = std::getenv(caseVariable);
    return running && run == running;
}

// Starts the run `run` of the current test in a new process with HOME in `folder`.
void startRun(const std::string& run, const SettingsFolder& folder)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    EXPECT_EQ(hostsim::runSelfInNewProcess({"--gtest_filter=" + name},
                                           {{caseVariable, run},
                                            {homeVariable, folder.path().string()}}),
              0)
        << run;
}

// One run of the host with the plug-in, the service offering 2023.4.0, and one SolidWatch instance.
class UpdaterRun {
public:
    UpdaterRun() : server_(identity(), offer())
    {
        // The scenario's settings folder, in place of the test program's own home.
        ::setenv("HOME", std::getenv(homeVariable), 1);
        updates_test::trustTestCaByDefaultFile();
        updates_test::useServiceAddress("127.0.0.1:" + std::to_string(server_.port()));
        host.scripts().answer("app.version", "23.6.2x5");
        EXPECT_EQ(host.startGeneral(plugin().generalEntry()), A_Err_NONE);
        type_ = &host.registerEffect("SolidWatch", plugin().effectEntry("SolidWatchEffectMainWn"));
        hostsim::Comp& comp = host.project().addComp("Comp", 1920, 1080, {1, 30});
        fx = &host.applyEffect(host.project().addLayer(comp, "Clip"), *type_);
        row_ = rowIndex();
    }
    ~UpdaterRun()
    {
        host.closeProject();
        host.shutdown();
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
        EXPECT_TRUE(host.ledger().faults().empty());
    }

    bool rowHidden() { return fx->params.at(row_).hidden; }
    void updateUI() { ASSERT_EQ(host.run(PF_Cmd_UPDATE_PARAMS_UI, fx), PF_Err_NONE) << host.lastReturnMessage(); }

    // Update Params UI until the row shows, under a generous bound. The first poll starts the core's
    // request, which cannot have answered yet.
    void pollUntilShown()
    {
        updateUI();
        ASSERT_TRUE(rowHidden());
        for (int attempt = 0; attempt < 2000 && rowHidden(); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            updateUI();
        }
        ASSERT_FALSE(rowHidden()) << "the core never answered";
    }

    // Update Params UI until the service has been asked, then a good while longer: the row stays hidden.
    void pollExpectingNoRow()
    {
        for (int attempt = 0; attempt < 2000 && server_.requests().empty(); ++attempt) {
            updateUI();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(server_.requests().size(), 1u);
        for (int attempt = 0; attempt < 400; ++attempt) {
            updateUI();
            ASSERT_TRUE(rowHidden());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    PF_Err click(const hostsim::UpdateDialogPresses& presses)
    {
        host.scripts().answer("showUpdater(uiStrings, effectPtr);", hostsim::playUpdateDialog(host.scripts(), presses));
        PF_UserChangedParamExtra extra{row_};
        return host.run(PF_Cmd_USER_CHANGED_PARAM, fx, nullptr, nullptr, &extra);
    }

    // The instance's "Updater" map, as its sequence data holds it.
    utils::Dynamic::Map updaterMap()
    {
        EXPECT_EQ(host.run(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, fx), PF_Err_NONE);
        const std::string bytes = host.lastFlattenedSequenceData();
        const framework::EcwPluginData data =
            framework::ecwPluginDataJson().decodeFromString(bytes.substr(0, bytes.find('\0')));
        return data.resetableExtra.get(utils::Dynamic::Primitive::ofString("Updater"))->toMap();
    }

    hostsim::Host host;
    hostsim::EffectInstance* fx = nullptr;

private:
    static updates_test::TlsIdentity identity()
    {
        return {updates_test::certificates().localCert, updates_test::certificates().localKey};
    }

    int rowIndex() const
    {
        for (std::size_t i = 0; i < type_->params.size(); ++i) {
            if (std::string(reinterpret_cast<const char*>(type_->params[i].def.name)) == "New version available") {
                return static_cast<int>(i);
            }
        }
        ADD_FAILURE() << "no update row";
        return 0;
    }

    updates_test::TestServer server_;
    hostsim::EffectType* type_ = nullptr;
    int row_ = 0;
};

const utils::Dynamic::Primitive responseKey = utils::Dynamic::Primitive::ofString("response");

const wn::Version hostVersion{23, 6, 2};
const wn::Version offeredVersion{2023, 4, 0};

TEST(UpdaterEndToEnd, DownloadOpensTheOfferTwiceAndKeepsTheRow)
{
    if (!isRun("download")) {
        const SettingsFolder folder;
        startRun("download", folder);
        return;
    }
    UpdaterRun run;
    run.pollUntilShown();
    ASSERT_EQ(run.click({{"Download", "Download"}, hostsim::UpdateDialogPresses::Number::Integer}), PF_Err_NONE)
        << run.host.lastReturnMessage();
    EXPECT_EQ(appkit::openedURLs(), (std::vector<std::string>{"https://d/get", "https://d/get"}));
    EXPECT_FALSE(run.rowHidden());
    EXPECT_TRUE(run.updaterMap().get(responseKey).has_value()) << "the answer stays";
}

TEST(UpdaterEndToEnd, RemindTomorrowPausesTheOfferInTheCoreAndHidesTheRow)
{
    if (!isRun("pause")) {
        const SettingsFolder folder;
        startRun("pause", folder);
        return;
    }
    UpdaterRun run;
    run.pollUntilShown();
    ASSERT_EQ(run.click({{"Remind tomorrow", "Cancel"}, hostsim::UpdateDialogPresses::Number::Double, 0.9}),
              PF_Err_NONE)
        << run.host.lastReturnMessage();
    const auto paused = wn::detail::loadPausedVersions(wn::UpdatesChecker::Platform::AfterEffects, hostVersion,
                                                       wn::utils::loadSettings("SolidWatch"));
    ASSERT_EQ(paused.size(), 1u);
    EXPECT_EQ(paused[0].first, offeredVersion);
    EXPECT_TRUE(run.rowHidden());
    const utils::Dynamic::Map updater = run.updaterMap();
    EXPECT_TRUE(updater.containsKey(responseKey));
    EXPECT_FALSE(updater.get(responseKey).has_value()) << "null under \"response\"";
    EXPECT_TRUE(appkit::openedURLs().empty());
}

TEST(UpdaterEndToEnd, ASkippedOfferIsNotShownAgainInALaterRun)
{
    if (isRun("skip")) {
        UpdaterRun run;
        run.pollUntilShown();
        ASSERT_EQ(run.click({{"Skip this version"}}), PF_Err_NONE) << run.host.lastReturnMessage();
        EXPECT_EQ(wn::detail::loadSkippedVersions(wn::UpdatesChecker::Platform::AfterEffects, hostVersion,
                                                  wn::utils::loadSettings("SolidWatch")),
                  std::vector<wn::Version>{offeredVersion});
        EXPECT_TRUE(run.rowHidden());
        EXPECT_FALSE(run.updaterMap().get(responseKey).has_value());
        return;
    }
    if (isRun("later")) {
        UpdaterRun run;
        run.pollExpectingNoRow();
        return;
    }
    const SettingsFolder folder;
    startRun("skip", folder);
    startRun("later", folder);
}

} // namespace
