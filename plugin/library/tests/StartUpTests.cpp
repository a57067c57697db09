// The general plug-in's start-up, its log lines and the effect registry. Start-up state is
// process-wide, so every case that starts the plug-in runs in a process of its own.
#include "library/AEGPMain.h"
#include "library/Registry.h"

#include "ae/HostErrors.h"
#include "ae/SuitesProvider.h"
#include "ae/aegp/Hooks.h"
#include "appkit/AppKit.h"
#include "components/geo/GeoManager.h"
#include "components/surfaceMaskPaint/SurfaceMaskPaintManager.h"
#include "framework/ComplexUIPluginDriver.h"
#include "framework/EffectScheduler.h"
#include "framework/IdleManager.h"
#include "framework/Main.h"
#include "corvane/wn/GeoCreation.h"
#include "framework/cep/Messages.h"
#include "framework/tessary/Tessary.h"
#include "hostsim/Host.h"
#include "hostsim/NewRun.h"
#include "log/ExceptionText.h"
#include "panelclient/PanelClient.h"
#include "plugintest/PanelEffect.h"
#include "plugintest/TessaryReplacement.h"
#include "utils/Exceptions.h"
#include "utils/StableReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

// Declared here under their unmangled names so the tests call the entry points as the host would.
extern "C" A_Err AEGPMainWN(SPBasicSuite*, A_long, A_long, AEGP_PluginID, AEGP_GlobalRefcon*);
extern "C" PF_Err MienWatchEffectMainWn(PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*);

namespace {

// True when any line holds part as a substring, so an entry can be matched by its prefix.
bool contains(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(LogSettings, ConsoleFlagAndLevelFollowTheEnvironmentText)
{
    // Any letter case of "true" turns the flag on.
    for (const char* on : {"true", "TRUE", "True"}) {
        EXPECT_TRUE(framework::consoleFlagOf(on)) << on;
    }
    // Only "true" counts: near misses and the empty text stay off.
    for (const char* off : {"1", "yes", "", "truth"}) {
        EXPECT_FALSE(framework::consoleFlagOf(off)) << off;
    }
    EXPECT_FALSE(framework::consoleFlagOf(nullptr));
    const struct {
        const char* text;
        logging::LogLevel level;
    } levels[] = {{"debug", logging::LogLevel::Debug},     {"Info", logging::LogLevel::Info},
                  {"ERROR", logging::LogLevel::Error},     {"warning", logging::LogLevel::Warning},
                  {"VERBOSE", logging::LogLevel::Warning}, {"warn", logging::LogLevel::Warning},
                  {"", logging::LogLevel::Warning},        {nullptr, logging::LogLevel::Warning}};
    // Unknown names, including "warn" and "VERBOSE", the empty text and an unset variable all fall
    // back to Warning.
    for (const auto& c : levels) {
        EXPECT_EQ(framework::logLevelOf(c.text), c.level) << (c.text ? c.text : "unset");
    }
}

TEST(HostVersion, IsParsedFromTheWholeTextAndBetaFromTheExecutable)
{
    const struct {
        const char* text;
        framework::AEVersion version;
    } parsed[] = {{"17.0x24", {17, 0, 0, false}}, {"23.6.2x5", {23, 6, 2, false}}};
    // The build number after x is dropped, and a missing third part gives patch 0.
    for (const auto& c : parsed) {
        EXPECT_EQ(framework::parseHostVersion(c.text, "After Effects"), c.version) << c.text;
    }
    EXPECT_TRUE(framework::parseHostVersion("23.6x1", "After Effects (Beta)").beta);
    EXPECT_TRUE(framework::parseHostVersion("23.6x1", "AFTER EFFECTS BETA").beta);
    // Rejected in turn: no build part, text before the digits, and a major number past the 32-bit
    // range; each failure names the whole text.
    for (const char* bad : {"23.6", "Version 23.6.0x5", "99999999999.0x1"}) {
        try {
            framework::parseHostVersion(bad, "");
            ADD_FAILURE() << bad;
        } catch (const utils::IllegalStateException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Can't parse version: ") + bad);
        }
    }
}

// What the host log functions received.
std::vector<std::string> console, debugLog;
// The value both fake host functions answer with; a non-zero value makes the writers raise.
A_Err answer = A_Err_NONE;
A_Err toConsole(const A_char* text)
{
    console.emplace_back(reinterpret_cast<const char*>(text));
    return answer;
}
A_Err toDebugLog(const A_char* subsystem, const A_char* event, const A_char* info)
{
    const auto str = [](const A_char* t) { return std::string(reinterpret_cast<const char*>(t)); };
    // The parts are joined with "|" so one text can match subsystem, event type and message
    // together.
    debugLog.push_back(str(subsystem) + "|" + str(event) + "|" + str(info));
    return answer;
}

TEST(LogLines, WriterAndSinkWriteTheHostsLinesExactly)
{
    console.clear();
    debugLog.clear();
    answer = A_Err_NONE;
    const framework::HostLogFunctions host{&toConsole, &toDebugLog};
    // Console on: one console line, then one debug entry.
    framework::writeLogLine(true, host)("core line", "CorvaneC");
    framework::pluginLogSink(true, host)(logging::LogLevel::Warning, "io.corvane.x", "message", nullptr);
    const auto failure = std::make_exception_ptr(utils::IllegalStateException("broken"));
    // Console off: no console line, but the debug log gets the message and then the failure's text
    // as a second entry.
    framework::pluginLogSink(false, host)(logging::LogLevel::Error, "io.corvane.y", "failed", failure);
    EXPECT_EQ(console, (std::vector<std::string>{"[CorvaneC] core line", "[io.corvane.x] [Warning] message"}));
    EXPECT_EQ(debugLog,
              (std::vector<std::string>{"[CorvaneC]||core line", "io.corvane.x|[Warning]|message",
                                        "io.corvane.y|[Error]|failed",
                                        "io.corvane.y|[Error]|" + logging::exceptionText(failure)}));
    answer = A_Err_GENERIC;
    // The writer raises on the host's non-zero answer even with the console off, because the
    // debug-log write is checked too.
    EXPECT_THROW(framework::writeLogLine(false, host)("line", "Tessary"), ae::AfterEffectsAEGPException);
}

TEST(StartUp, AtDebugTheCoreVersionReachesTheHostAndTheRegistrationLineDoesNot)
{
    // Goes on only in the case's own process, started with these two variables so AEGPMain reads
    // level Debug and the console flag on.
    if (!hostsim::inOwnProcess("StartUp.AtDebugTheCoreVersionReachesTheHostAndTheRegistrationLineDoesNot",
                               {{"CORVANE_AE_LOG_LEVEL", "debug"}, {"CORVANE_AE_CONSOLE_LOG", "True"}})) {
        return;
    }
    hostsim::Host host;
    // The fake host answers the version script with a text parseHostVersion accepts.
    host.scripts().answer("app.version", "23.6.2x5");
    EXPECT_EQ(host.startGeneral(&AEGPMainWN), A_Err_NONE);
    EXPECT_TRUE(contains(host.debugLog, "io.corvane.framework.AEGP|[Debug]|Initialized logging. Core version: "));
    // The registration line is logged before the host sink is installed, so it never reaches the
    // host's log.
    EXPECT_FALSE(contains(host.debugLog, "Register Corvane AEGP"));
    EXPECT_TRUE(contains(host.osConsole, "[io.corvane.framework.AEGP] [Debug] Initialized logging."));
    // At Debug, both Tessary's own lines and the library's debug output, written through the
    // "[Tessary]" writer, reach the host.
    EXPECT_TRUE(contains(host.debugLog, "io.corvane.tessary|[Debug]|Tessary ready"));
    EXPECT_TRUE(contains(host.debugLog, "[Tessary]||serving the panel on 127.0.0.1:")) << "the library's debug output";
    EXPECT_EQ(framework::aeVersion(), (framework::AEVersion{23, 6, 2, false}));
    // AEGPMainWN calls registry() before start-up, so the registry was built once.
    EXPECT_EQ(framework::registryBuilds(), 1);
    // Equal counts show that the start-up lifetime released the command suite it probed.
    EXPECT_EQ(host.broker().acquireCount("AEGP Command Suite"), host.broker().releaseCount("AEGP Command Suite"));
    host.shutdown();
    // shutdown calls the death hook, which terminates the global lifetime.
    EXPECT_TRUE(utils::globalMainThreadLifetime().isTerminated());
}

TEST(StartUp, AtWarningNeitherDebugLineIsWritten)
{
    if (!hostsim::inOwnProcess("StartUp.AtWarningNeitherDebugLineIsWritten")) {
        return;
    }
    hostsim::Host host;
    // The leading word breaks the whole-text match, so the version stays unset while start-up
    // still answers no error.
    host.scripts().answer("app.version", "Version 23.6.0x5");
    EXPECT_EQ(host.startGeneral(&AEGPMainWN), A_Err_NONE);
    // At the default level Warning no debug line reaches the host, neither the plug-in's nor the
    // library's.
    EXPECT_FALSE(contains(host.debugLog, "[Debug]"));
    EXPECT_FALSE(contains(host.debugLog, "[Tessary]")) << "the library's debug output is off";
    EXPECT_TRUE(contains(host.debugLog, "io.corvane.framework.AEGP|[Error]|Can't parse version: Version 23.6.0x5"));
    // The console flag is unset, so nothing goes to the console.
    EXPECT_TRUE(host.osConsole.empty());
    EXPECT_THROW(framework::aeVersion(), utils::IllegalStateException) << "the version stays unset";
    host.shutdown();
}

TEST(StartUp, APanelThatCannotStartIsLoggedAndStartUpGoesOn)
{
    if (!hostsim::inOwnProcess("StartUp.APanelThatCannotStartIsLoggedAndStartUpGoesOn")) {
        return;
    }
    // A replacement Tessary library made with failingNew(5) is installed before start-up, so the
    // panel cannot start.
    tessary::library() = plugintest::TessaryReplacement::failingNew(5);
    // The executable name holds "Beta", so the parsed version is marked beta.
    appkit::setExecutableName("After Effects (Beta)");
    hostsim::Host host;
    host.scripts().answer("app.version", "23.6x5");
    EXPECT_EQ(host.startGeneral(&AEGPMainWN), A_Err_NONE);
    for (const std::uint16_t port : plugintest::TessaryReplacement::refusedPorts()) {
        EXPECT_TRUE(contains(host.debugLog,
                             "io.corvane.tessary|[Error]|Can't start Tessary on port " + std::to_string(port) + "."));
    }
    EXPECT_TRUE(contains(host.debugLog, "io.corvane.framework.AEGP|[Error]|Can't start Tessary."));
    EXPECT_TRUE(contains(host.debugLog, "Can't start Tessary server after 5 tries."));
    // 23.6x5 has no third part, so patch is 0.
    EXPECT_EQ(framework::aeVersion(), (framework::AEVersion{23, 6, 0, true}));
    // One death-hook registration shows that start-up ran to its end despite the panel.
    EXPECT_EQ(host.log().count("AEGP_RegisterDeathHook"), 1) << "start-up went on";

    tessary::Tessary::Companion& link = tessary::Tessary::companion();
    // With no server, the companion still accepts a handler and a message without raising.
    EXPECT_EQ(link.tessaryServer(), nullptr);
    link.onReceive([](framework::IdleRequired, const framework::EventMessage&, const utils::Lifetime&) {});
    EXPECT_NO_THROW(link.send(framework::NoEffectStateMessage()));
    host.tick();
    // Without a server no port is published, so the version query is the only script the host ran.
    EXPECT_EQ(host.scripts().scripts(), std::vector<std::string>{"app.version"}) << "no port to publish";
    host.shutdown();
}

TEST(StartUp, TheDeathHookEndsThePanelThenThePaintsThenTheGeometry)
{
    if (!hostsim::inOwnProcess("StartUp.TheDeathHookEndsThePanelThenThePaintsThenTheGeometry")) {
        return;
    }
    // Collects the order in which the panel, a cached paint and a cached geometry end.
    std::vector<std::string> ended;
    tessary::library() = plugintest::TessaryReplacement::failingNew(0);
    plugintest::TessaryReplacement::onDelete([&] { ended.push_back("panel"); });
    hostsim::Host host;
    host.scripts().answer("app.version", "23.6x5");
    ASSERT_EQ(host.startGeneral(&AEGPMainWN), A_Err_NONE);
    // The geometry entry's lifetime records its end; the paint below is made from this geometry.
    const corvane::wn::Geo geometry =
        geo::geoManager().modelFileCache().getOrLoad(path::toPath("/a.fbx"), [&](const utils::Lifetime& entry) {
            entry.defer([&] { ended.push_back("geometry"); });
            return corvane::wn::createPlane(1, 1, 1.0f, 1.0f, utils::Hash{1}, utils::Hash{1}, entry);
        });
    surfaceMaskPaint::surfaceMaskPaintManager().cache.getOrLoad(utils::Hash{1}, [&](const utils::Lifetime& entry) {
        entry.defer([&] { ended.push_back("paint"); });
        return corvane::wn::SurfaceMaskPaint(geometry, entry);
    });
    // Nothing ends before the death hook.
    EXPECT_TRUE(ended.empty());
    host.shutdown();
    // Reverse of start-up: the Tessary link was registered last, and the paint manager after the
    // geometry manager.
    EXPECT_EQ(ended, (std::vector<std::string>{"panel", "paint", "geometry"}));
}

// A job scheduled and never started (a track asked for just before the host quits) ends at the death
// hook, while the host is still there; after the hook nothing is left that could reach the host, whose
// basic suite is forgotten.
TEST(StartUp, TheDeathHookEndsTheScheduledJobsAndForgetsTheHost)
{
    if (!hostsim::inOwnProcess("StartUp.TheDeathHookEndsTheScheduledJobsAndForgetsTheHost")) {
        return;
    }
    hostsim::Host host;
    host.scripts().answer("app.version", "23.6x5");
    ASSERT_EQ(host.startGeneral(&AEGPMainWN), A_Err_NONE);
    // Each job's end takes a suite through the stored basic suite, as a track's write-back does, and
    // notes the host's calls by then.
    const auto hostCall = [&](std::optional<std::size_t>& calls) {
        // Takes the utility suite through the stored basic suite inside a throwaway lifetime, then
        // notes how many host calls were logged by then.
        utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
            ae::SuitesProvider(framework::aegpPicaBasicP(), lifetime).aegpUtilitySuite6();
        });
        // Set only when an ending ran, which the ASSERTs below rely on.
        calls = host.log().calls().size();
    };
    // A job that has started: its handler of the cancellation.
    std::optional<std::size_t> startedEnding;
    // A job that suspends at its first yield; after host.tick() it has started and is waiting.
    framework::EffectScheduler(utils::Dynamic::Map(), framework::idleManager())
        .schedule([&](const utils::Lifetime&) -> framework::Task<> {
            try {
                co_await framework::yieldToIdle();
            } catch (const framework::CancellationException&) {
                hostCall(startedEnding);
            }
        });
    // The tick starts the first job, which then waits at its yield.
    host.tick();
    // A job that never started: the end of what its block holds.
    std::optional<std::size_t> endingCalls;
    // A shared_ptr made from nullptr with a deleter still calls the deleter when its last owner
    // goes, so dropping the unstarted job makes a host call.
    std::shared_ptr<void> endsWithAHostCall(nullptr, [&](void*) { hostCall(endingCalls); });
    // Scheduled after the only tick, so this job never starts.
    framework::EffectScheduler(utils::Dynamic::Map(), framework::idleManager())
        .schedule([kept = std::move(endsWithAHostCall)](const utils::Lifetime&) -> framework::Task<> { co_return; });
    // Host calls logged before the death hook; both endings must come after this count.
    const std::size_t deathCalls = host.log().calls().size();

    host.shutdown();
    ASSERT_TRUE(endingCalls) << "the job was left for the end of the process";
    EXPECT_GT(*endingCalls, deathCalls) << "the block reached the host";
    ASSERT_TRUE(startedEnding) << "the started job was left unended";
    EXPECT_GT(*startedEnding, deathCalls) << "its ending reached the host";
    // The hook left no job stored.
    EXPECT_TRUE(framework::jobsStorage().empty());
    // The first action start-up deferred cleared the basic suite, so reading it now raises.
    EXPECT_THROW(framework::aegpPicaBasicP(), utils::NullReferenceException);
}

// The host may call the death hook until the process ends, so its reference lives as long as the
// plug-in's code; a later start-up in the same process replaces it and frees the earlier one.
TEST(StartUp, ALaterStartUpFreesTheEarlierDeathHooksReference)
{
    if (!hostsim::inOwnProcess("StartUp.ALaterStartUpFreesTheEarlierDeathHooksReference")) {
        return;
    }
    // A reference is live while the stable-reference table still maps it to a hook function.
    const auto live = [](void* refcon) {
        return utils::findStableReference<ae::aegp::HookFunction>(refcon) != nullptr;
    };
    void* first = nullptr;
    {
        // This first host is left without an explicit shutdown, so its death-hook reference is
        // still live when the second start-up runs.
        hostsim::Host host;
        host.scripts().answer("app.version", "23.6x5");
        ASSERT_EQ(host.startGeneral(&AEGPMainWN), A_Err_NONE);
        ASSERT_EQ(host.deathHookRefcons().size(), 1u);
        first = host.deathHookRefcons()[0];
        EXPECT_TRUE(live(first));
    }
    hostsim::Host host;
    host.scripts().answer("app.version", "23.6x5");
    // The second start-up's DeathHookRefcon::replace freed the first reference.
    ASSERT_EQ(host.startGeneral(&AEGPMainWN), A_Err_NONE);
    ASSERT_EQ(host.deathHookRefcons().size(), 1u);
    EXPECT_FALSE(live(first)) << "the earlier start-up's reference is still live";
    EXPECT_TRUE(live(host.deathHookRefcons()[0]));
    host.shutdown();
}

// Start-up over the real library: the port is published, a panel's click reaches the handler at the
// next ticks, a state arrives byte for byte, and the death hook closes the panel and frees the port.
TEST(StartUp, ThePanelLinkServesAPanelFromStartUpToTheDeathHook)
{
    if (!hostsim::inOwnProcess("StartUp.ThePanelLinkServesAPanelFromStartUpToTheDeathHook")) {
        return;
    }
    hostsim::Host host;
    host.scripts().answer("app.version", "23.6x5");
    ASSERT_EQ(host.startGeneral(&AEGPMainWN), A_Err_NONE);
    // The port is published to the host's script globals only at a tick after start-up.
    host.tick();
    const std::optional<std::string> published = host.scripts().global("wnPort");
    ASSERT_TRUE(published);
    // The published text is the port in decimal.
    const auto port = static_cast<std::uint16_t>(std::stoi(*published));

    std::vector<framework::EventMessage> handled;
    tessary::Tessary::companion().onReceive(
        [&](framework::IdleRequired, const framework::EventMessage& message, const utils::Lifetime&) {
            handled.push_back(message);
        });
    panelclient::PanelClient::Options options;
    options.port = port;
    // The client's origin matches the published address.
    options.origin = "http://127.0.0.1:" + *published;
    panelclient::PanelClient panel(options);
    ASSERT_TRUE(panel.sendText(R"json({"effectId":"ID(index=0, layerID=ID(id=1, compItemID=/item-5))",)json"
                               R"json("paramId":{"id":"Track Forward"},"event":{"type":"io.corvane.framework.CepButtonEvent"}})json"));
    const auto deadline = std::chrono::steady_clock::now() + panelclient::defaultWait;
    // The click reaches the handler only during ticks, so the loop ticks until it arrives or the
    // client's wait is up.
    while (handled.empty() && std::chrono::steady_clock::now() < deadline) {
        host.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(handled, (std::vector<framework::EventMessage>{
                           {"ID(index=0, layerID=ID(id=1, compItemID=/item-5))", params::ParamId("Track Forward"),
                            framework::CepButtonEvent{}}}));

    // Colour channels are floats, so each one is written with ".0", as the expected JSON shows.
    const auto grey = [](float level) { return framework::RGB{level, level, level}; };
    tessary::Tessary::companion().send(framework::CurrentEffectStateMessage(
        "ID(index=0, layerID=ID(id=1, compItemID=/item-5))",
        framework::Colorscheme{grey(141), grey(90), {46, 136, 255}, grey(255), grey(35), grey(42)},
        std::make_unique<framework::CepRoot>()));
    // The state arrives byte for byte: type first, then effect id, colour scheme and a root layout
    // with id "cep-root".
    EXPECT_EQ(panel.readText(),
              R"json({"type":"io.corvane.framework.CurrentEffectStateMessage","effectId":"ID(index=0, layerID=ID(id=1, compItemID=/item-5))",)json"
              R"json("colorscheme":{"main":{"r":141.0,"g":141.0,"b":141.0},"disabled":{"r":90.0,"g":90.0,"b":90.0},)json"
              R"json("highlighted":{"r":46.0,"g":136.0,"b":255.0},"hot":{"r":255.0,"g":255.0,"b":255.0},)json"
              R"json("background":{"r":35.0,"g":35.0,"b":35.0},"disabledBackground":{"r":42.0,"g":42.0,"b":42.0}},)json"
              R"json("layout":{"id":{"id":"cep-root"}}})json");

    // At the default level Warning the library's own lines still reach the host.
    EXPECT_EQ(Tessary_new(port), nullptr) << "the port is the link's";
    // The failed attempt's line names the published port, followed by its reason.
    EXPECT_TRUE(contains(host.debugLog, "[Tessary]||can't serve the panel on 127.0.0.1:" + *published + ": "));

    // read waits until the server closes the connection, so it runs on its own thread while
    // shutdown runs the death hook.
    auto ended = std::async(std::launch::async, [&] { return panel.read(); });
    host.shutdown();
    EXPECT_EQ(std::get<panelclient::Closed>(ended.get()), panelclient::Closed{1001});
    // After the death hook nothing listens on the port.
    EXPECT_TRUE(panelclient::isRefused(port));
    EXPECT_THROW(tessary::Tessary::companion().send(framework::NoEffectStateMessage()), utils::IllegalStateException)
        << "the server was released";
}

TEST(StartUp, AMissingCommandSuiteAnswers13AndOtherFailures1)
{
    if (!hostsim::inOwnProcess("StartUp.AMissingCommandSuiteAnswers13AndOtherFailures1")) {
        return;
    }
    {
        hostsim::Host host;
        // The host refuses the command suite, so start-up answers A_Err_MISSING_SUITE instead of
        // raising.
        host.broker().failAcquire("AEGP Command Suite", kSPBadParameterError);
        EXPECT_EQ(host.startGeneral(&AEGPMainWN), A_Err_MISSING_SUITE);
    }
    hostsim::Host host;
    host.scripts().answer("app.version", "23.6x5");
    // A failing death-hook registration is raised, and the export answers A_Err_GENERIC.
    host.log().failOn("AEGP_RegisterDeathHook", A_Err_PARAMETER);
    EXPECT_EQ(host.startGeneral(&AEGPMainWN), A_Err_GENERIC);
}

TEST(Registry, IsBuiltOnceByTheFirstExportEvenFromTwoThreads)
{
    if (!hostsim::inOwnProcess("Registry.IsBuiltOnceByTheFirstExportEvenFromTwoThreads")) {
        return;
    }
    // Nothing in this process has reached an export yet.
    EXPECT_EQ(framework::registryBuilds(), 0);
    PF_InData in{};
    PF_OutData out{};
    // Both threads race to the first build: one through an effect export, one directly.
    std::thread first([&] { MienWatchEffectMainWn(PF_Cmd_ABOUT, &in, &out, nullptr, nullptr, nullptr); });
    std::thread second([] { framework::registry(); });
    first.join();
    second.join();
    // The function-local static built the registry once despite the race.
    EXPECT_EQ(framework::registryBuilds(), 1);
    // The same command again, now with an application id in the input.
    in.appl_id = HOSTSDK_FOURCC('F', 'X', 'T', 'C');
    EXPECT_EQ(MienWatchEffectMainWn(PF_Cmd_ABOUT, &in, &out, nullptr, nullptr, nullptr), 512)
        << "before start-up the host version is unknown: the failure leaves the dispatch";
    const framework::Registry& registry = framework::registry();
    EXPECT_EQ(registry.solidWatch->pluginName(), "SolidWatch");
    EXPECT_EQ(registry.mienWatch->pluginName(), "MienWatch");
    // The solid tracker carries a release version, the mien tracker the same number marked
    // development.
    EXPECT_EQ(registry.solidWatch->plugin().version(), (ae::Version{2023, 3, 0, ae::Stage::RELEASE, 0}));
    EXPECT_EQ(registry.mienWatch->plugin().version(), (ae::Version{2023, 3, 0, ae::Stage::DEVELOPMENT, 0}));
    hostsim::Host host;
    host.scripts().answer("app.version", "23.6x5");
    EXPECT_EQ(host.startGeneral(&AEGPMainWN), A_Err_NONE);
    // AEGPMainWN's own registry() call found the registry already built.
    EXPECT_EQ(framework::registryBuilds(), 1);
    host.shutdown();
}

// The host calls a plain function, so the test's driver is reached through this global; it is set
// before the effect is applied and cleared at the end.
framework::EcwPluginDriver* panelDriver = nullptr;

PF_Err panelEffectEntry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output,
                        void* extra)
{
    return framework::main(*panelDriver, cmd, in, out, params, output, extra);
}

// The whole panel chain without a browser: a panel client on the published port, the start-up's
// handler, a panel-driven effect in the active composition, and texts of every kind from the panel.
TEST(StartUp, PanelEventsReachTheirEffectAndMalformedTextsAreDroppedWithOneErrorLineEach)
{
    if (!hostsim::inOwnProcess("StartUp.PanelEventsReachTheirEffectAndMalformedTextsAreDroppedWithOneErrorLineEach")) {
        return;
    }
    hostsim::Host host;
    host.scripts().answer("app.version", "23.6x5");
    ASSERT_EQ(host.startGeneral(&AEGPMainWN), A_Err_NONE);
    host.tick();
    const std::optional<std::string> published = host.scripts().global("wnPort");
    ASSERT_TRUE(published);

    const auto plugin = std::make_shared<plugintest::PanelEffect>();
    const auto driver = std::make_shared<framework::ComplexUIPluginDriver>(plugin);
    // Raw pointer: driver keeps the object alive until the test ends, after the host has shut
    // down.
    panelDriver = driver.get();
    hostsim::Comp& comp = host.project().addComp("Comp", 320, 180, {1, 30});
    hostsim::Layer& layer = host.project().addLayer(comp, "Clip");
    // The effect sits on a layer of the composition made active below, so panel texts addressed to
    // it can find it.
    hostsim::EffectInstance& fx = host.applyEffect(layer, host.registerEffect("Panel Test", &panelEffectEntry));
    host.project().activeItem = comp.item;
    // The id the panel uses for this effect: its index on the layer, the layer id and the
    // composition's item id.
    const std::string effectId =
        "ID(index=0, layerID=ID(id=" + std::to_string(layer.id) + ", compItemID=/item-" + std::to_string(comp.item->id) + "))";

    panelclient::PanelClient::Options options;
    options.port = static_cast<std::uint16_t>(std::stoi(*published));
    options.origin = "http://127.0.0.1:" + *published;
    panelclient::PanelClient panel(options);
    // After an idle event the panel receives a text naming this effect.
    ASSERT_EQ(host.event(fx, hostsim::Host::EventSetup::ofType(PF_Event_IDLE)), PF_Err_NONE);
    EXPECT_NE(panel.readText().find(R"("effectId":")" + effectId + "\""), std::string::npos);

    // Logged reading failures: each is one Error line, then the failure's text as the host's next entry.
    const auto protocolErrors = [&] {
        // Counts exact entries with an empty message: the protocol's error line, whose failure
        // text follows as the next entry.
        return std::count(host.debugLog.begin(), host.debugLog.end(), "io.corvane.framework.protocol|[Error]|");
    };
    // Ticks until `done`, within the client's wait.
    const auto tickUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + panelclient::defaultWait;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            host.tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Checked once more after the deadline, so the answer reflects the last tick.
        return done();
    };
    const std::string prefix = R"({"effectId":")" + effectId + R"(","paramId":{"id":")";
    // Only the Track button and the Lit checkbox reach the handler; the Idle button still gets a
    // state back, while the Track row with a checkbox event and the unknown Nope get none.
    const struct {
        std::string text;
        std::size_t handled; // the effect's handler runs so far
        bool stateSent;
    } cases[] = {
        {prefix + R"(Track"},"event":{"type":"io.corvane.framework.CepButtonEvent"}})", 1, true},
        {prefix + R"(Lit"},"event":{"checked":true,"type":"io.corvane.framework.CepCheckboxEvent"}})", 2, true},
        {prefix + R"(Idle"},"event":{"type":"io.corvane.framework.CepButtonEvent"}})", 2, true},
        {prefix + R"(Track"},"event":{"type":"io.corvane.framework.CepCheckboxEvent","checked":true}})", 2, false},
        {prefix + R"(Nope"},"event":{"type":"io.corvane.framework.CepButtonEvent"}})", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::size_t undoSteps = host.undoGroups.size();
        ASSERT_TRUE(panel.sendText(c.text));
        // Every well-formed text, handled or not, ends in one new undo group named "Command",
        // which is how the loop knows it was processed.
        ASSERT_TRUE(tickUntil([&] { return host.undoGroups.size() > undoSteps; }));
        EXPECT_EQ(host.undoGroups.back(), "Command");
        EXPECT_EQ(plugin->handled.size(), c.handled);
        if (c.stateSent) {
            EXPECT_NE(panel.readText().find("CurrentEffectStateMessage"), std::string::npos);
        }
    }
    EXPECT_EQ(plugin->handled.back(), (plugintest::PanelEffect::Handled{"Lit", true, "Command", effectId}));

    // Each fails differently: not JSON, no fields, an unknown event type, an extra field, a
    // paramId that is no object, the wrong message type, and 1000 open brackets.
    const std::string malformed[] = {
        "not json",
        "{}",
        prefix + R"(Track"},"event":{"type":"io.corvane.framework.CepSliderEvent"}})",
        prefix + R"(Track"},"event":{"type":"io.corvane.framework.CepButtonEvent"},"more":1})",
        R"({"effectId":"x","paramId":"Track","event":{"type":"io.corvane.framework.CepButtonEvent"}})",
        R"({"type":"io.corvane.framework.EventMessage"})",
        std::string(1000, '['),
    };
    const std::size_t undoSteps = host.undoGroups.size();
    for (const std::string& text : malformed) {
        SCOPED_TRACE(text.substr(0, 80));
        const auto errorsBefore = protocolErrors();
        ASSERT_TRUE(panel.sendText(text));
        ASSERT_TRUE(tickUntil([&] { return protocolErrors() > errorsBefore; }));
        // One more tick checks that the same text did not produce a second error line.
        host.tick();
        EXPECT_EQ(protocolErrors(), errorsBefore + 1);
    }
    EXPECT_EQ(host.undoGroups.size(), undoSteps) << "no malformed text reached an effect";
    EXPECT_EQ(plugin->handled.size(), 2u);

    // The project is closed before shutdown; the ledger then shows no host object left
    // outstanding.
    host.closeProject();
    host.shutdown();
    // Cleared after shutdown, since the driver it points to is freed when the test returns.
    panelDriver = nullptr;
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

} // namespace
