// libCorvanePlugin.so in the simulated host: start-up, the MienWatch effect through every command a
// host sends it, saving and reopening, and a clean shutdown. A plug-in is loaded once per process.
#include "appkit/AppKit.h"
#include "framework/EcwPluginData.h"
#include "hostsim/Host.h"
#include "hostsim/NewRun.h"
#include "hostsim/Plugin.h"
#include "panelclient/PanelClient.h"
#include "testsupport/BuildTree.h"
#include "testsupport/DynamicSymbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

// The function-local static loads the plug-in on the first call and keeps it for the rest of the
// process, so every test in one process shares the same load.
hostsim::Plugin& plugin()
{
    static hostsim::Plugin loaded = hostsim::Plugin::load(testsupport::buildTreePath(CORVANE_PLUGIN_PATH));
    return loaded;
}

// Cuts at the first NUL; when there is none, find gives npos and substr keeps the whole text, so
// "{\"sessionKey\":5}\0" becomes "{\"sessionKey\":5}".
std::string flatText(const std::string& bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

// Returns empty unless the text starts with the prefix (rfind at position 0 only checks the
// start); otherwise it takes everything up to the first ',' or '}', so {"sessionKey":42,"a":1}
// gives "42", and with neither present it takes the rest of the text.
std::string sessionKeyText(const std::string& flat)
{
    const std::string prefix = "{\"sessionKey\":";
    if (flat.rfind(prefix, 0) != 0) {
        return {};
    }
    const auto end = flat.find_first_of(",}", prefix.size());
    return flat.substr(prefix.size(), end - prefix.size());
}

// start() must run before comp, layer or type are used; until then they stay null.
class EndToEnd : public ::testing::Test {
protected:
    void start()
    {
        host.scripts().answer("app.version", "23.6.2x5");
        ASSERT_EQ(host.startGeneral(plugin().generalEntry()), A_Err_NONE);
        // An 8 by 6 comp keeps the pixel-by-pixel render check to 48 pixels.
        comp = &host.project().addComp("Comp", 8, 6, {1, 30});
        layer = &host.project().addLayer(*comp, "Clip");
        type = &host.registerEffect("MienWatch", plugin().effectEntry("MienWatchEffectMainWn"));
    }

    // EXPECT rather than ASSERT, so a failing command still returns whatever flattened data the
    // host last recorded.
    std::string flattened(hostsim::EffectInstance& fx)
    {
        EXPECT_EQ(host.run(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, &fx), PF_Err_NONE);
        return host.lastFlattenedSequenceData();
    }

    // Closing comes before shutdown; the checks then require no outstanding ledger entries, no
    // ledger faults, no calls the host left unimplemented and no host failures.
    void closeAndExpectEverythingReturned()
    {
        host.closeProject();
        host.shutdown();
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
        EXPECT_TRUE(host.ledger().faults().empty());
        EXPECT_TRUE(host.log().unimplemented().empty());
        EXPECT_TRUE(host.log().hostFailures().empty());
    }

    hostsim::Host host;
    // These three point into objects the host owns and are set only by start().
    hostsim::Comp* comp = nullptr;
    hostsim::Layer* layer = nullptr;
    hostsim::EffectType* type = nullptr;
};

TEST_F(EndToEnd, MienWatchIsDeclaredSetUpRenderedAndClosed)
{
    if (!hostsim::inOwnProcess("EndToEnd.MienWatchIsDeclaredSetUpRenderedAndClosed")) {
        return;
    }
    start();
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);

    // The out flags, out flags 2 and version are compared with fixed values as they stand.
    EXPECT_EQ(type->outFlags, 0x06008442);
    EXPECT_EQ(type->outFlags2, 0x08821408);
    EXPECT_EQ(type->version, 0x30398000u);
    // params[0] is not checked; expected[i] is compared with params[i + 1], so the two rows are
    // the second and third parameters.
    ASSERT_EQ(type->params.size(), 3u);
    EXPECT_EQ(type->numParams, 3);
    const struct {
        const char* name;
        PF_ParamType type;
        A_long uiFlags;
        A_long diskId;
    } expected[] = {{"AE Anchor", 11, 0x208, 1553755978}, {"AE Events Receiver", 9, 0x202, -968137938}};
    for (int i = 0; i < 2; ++i) {
        const PF_ParamDef& def = type->params[i + 1].def;
        EXPECT_EQ(type->params[i + 1].name, expected[i].name);
        EXPECT_EQ(def.param_type, expected[i].type) << expected[i].name;
        EXPECT_EQ(def.ui_flags, expected[i].uiFlags) << expected[i].name;
        EXPECT_EQ(def.uu.id, expected[i].diskId) << expected[i].name;
    }
    // Exactly one register_ui call is allowed; its first argument is skipped and the rest must
    // equal the fixed list.
    const auto registrations = host.log().calls("register_ui");
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(registrations[0].args.begin() + 1, registrations[0].args.end()),
              (std::vector<std::string>{"13", "1000", "1000", "2", "0", "0", "0", "0", "0", "0", "0"}));

    const std::string flat = flatText(flattened(fx));
    const std::string key = sessionKeyText(flat);
    ASSERT_FALSE(key.empty()) << flat;
    // The whole flattened text must be the key alone, so a key "123" requires exactly
    // {"sessionKey":123} with no other field.
    EXPECT_EQ(flat, "{\"sessionKey\":" + key + "}");

    // The extra names parameter index 1, the "AE Anchor" row; the plug-in answers with a message
    // that it cannot handle that element's event, yet returns no error.
    PF_UserChangedParamExtra changed{1};
    EXPECT_EQ(host.run(PF_Cmd_USER_CHANGED_PARAM, &fx, nullptr, nullptr, &changed), PF_Err_NONE);
    EXPECT_EQ(host.lastReturnMessage(),
              "Can't handle event for element ParamId(id=ecw-ae-anchor) because of it's type.");
    // Bit 0x100 of the returned out flags must be set after the change.
    EXPECT_NE(host.lastOutData().out_flags & 0x100, 0);

    // The debug log length is taken before the tick, so any line the tick logs makes the sizes
    // differ.
    const std::size_t logged = host.debugLog.size();
    host.tick();
    EXPECT_EQ(host.debugLog.size(), logged) << "a tick runs quietly";

    // Each pixel's green and blue come from its coordinates, so (3, 2) is {255, 30, 40, 7}; in an
    // 8 by 6 frame the largest values are 70 and 100, which fit in a byte.
    const auto pixelOf = [](A_long x, A_long y) { return PF_Pixel8{255, A_u_char(10 * x), A_u_char(20 * y), 7}; };
    // The frame time is ignored; every world the host asks for is filled with the same pattern.
    layer->frames = [&](A_long, hostsim::World& world) {
        for (A_long y = 0; y < world.height(); ++y) {
            for (A_long x = 0; x < world.width(); ++x) {
                world.pixel8(x, y) = pixelOf(x, y);
            }
        }
    };
    const auto render = host.smartRender(fx);
    EXPECT_EQ(render.preRenderErr, PF_Err_NONE);
    EXPECT_EQ(render.renderErr, PF_Err_NONE);
    ASSERT_NE(render.output, nullptr);
    for (A_long y = 0; y < render.output->height(); ++y) {
        for (A_long x = 0; x < render.output->width(); ++x) {
            const PF_Pixel8 got = render.output->pixel8(x, y), want = pixelOf(x, y);
            // memcmp compares all four channels, so the output must equal the input byte for byte.
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << x << "," << y;
        }
    }
    EXPECT_TRUE(host.log().calls("composite_rect").empty()) << "no overlay: a plain copy";

    closeAndExpectEverythingReturned();
}

// Flat data set up again flattens back to the same bytes; in a new run the saved part survives and
// the per-run part and the session key do not.
TEST_F(EndToEnd, SequenceDataSurvivesResetupAndReopening)
{
    if (!hostsim::inOwnProcess("EndToEnd.SequenceDataSurvivesResetupAndReopening")) {
        return;
    }
    start();
    hostsim::EffectInstance& fx = host.applyEffect(*layer, *type);
    const std::string key = sessionKeyText(flatText(flattened(fx)));
    ASSERT_FALSE(key.empty());

    // stoll throws if the key is not a number; "extra" gets a saved entry and "resetableExtra" a
    // per-run entry, so the child run can tell the two apart.
    framework::EcwPluginData data(std::stoll(key), false, {}, {});
    data.extra.put(utils::Dynamic::Primitive::ofString("saved"), utils::Dynamic::Primitive::ofInt(7));
    data.resetableExtra.put(utils::Dynamic::Primitive::ofString("run"), utils::Dynamic::Primitive::ofInt(1));
    const std::string text = framework::ecwPluginDataJson().encodeToString(data);
    // The old sequence data is set down before the handle is replaced; the new handle is one byte
    // longer than the text so the copy carries the NUL, and the data flattened after resetup must
    // equal the text plus that NUL.
    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_SETDOWN, &fx), PF_Err_NONE);
    fx.sequenceData = host.newHandle(text.size() + 1);
    std::memcpy(*fx.sequenceData, text.c_str(), text.size() + 1);
    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_RESETUP, &fx), PF_Err_NONE);
    EXPECT_EQ(flattened(fx), text + '\0');

    // The process id in the name keeps test processes running at the same time from sharing a
    // file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("corvane-e2e-" + std::to_string(::getpid()) + ".json")).string();
    host.saveProject(path);
    closeAndExpectEverythingReturned();
    // The child runs only ReopenedChild, with the project path and the parent's session key in its
    // environment, and must exit with 0; the file is removed afterwards even when the child fails.
    EXPECT_EQ(hostsim::runSelfInNewProcess({"--gtest_filter=EndToEndChild.ReopenedChild"},
                                           {{"CORVANE_E2E_PROJECT", path}, {"CORVANE_E2E_KEY", key}}),
              0);
    std::filesystem::remove(path);
}

// The panel server lives from start-up to the host's death hook: the port is published, a panel
// connects, a text that is no panel event is logged, and shutting down closes the panel and the port.
TEST_F(EndToEnd, ThePanelServerStartsWithThePluginAndEndsWithTheHost)
{
    if (!hostsim::inOwnProcess("EndToEnd.ThePanelServerStartsWithThePluginAndEndsWithTheHost")) {
        return;
    }
    start();
    // The port is read from the script global "wnPort" after one tick of the host.
    host.tick();
    const std::optional<std::string> published = host.scripts().global("wnPort");
    ASSERT_TRUE(published) << "no port published";
    const auto port = static_cast<std::uint16_t>(std::stoi(*published));
    panelclient::PanelClient::Options options;
    options.port = port;
    options.origin = "http://127.0.0.1:" + *published;
    panelclient::PanelClient panel(options);

    // "{}" has none of the fields a panel event needs, so the plug-in should log the protocol
    // error below.
    ASSERT_TRUE(panel.sendText("{}"));
    const auto logged = [&] {
        return std::any_of(host.debugLog.begin(), host.debugLog.end(), [](const std::string& line) {
            // A matching line must start with the protocol's error prefix and also name the
            // missing fields.
            return line.find("io.corvane.framework.protocol|[Error]|") == 0 &&
                line.find("Fields [effectId, paramId, event] are required") != std::string::npos;
        });
    };
    const auto deadline = std::chrono::steady_clock::now() + panelclient::defaultWait;
    // Each pass ticks the host and sleeps 1 ms; the loop ends at the first matching line or at the
    // deadline of defaultWait.
    while (!logged() && std::chrono::steady_clock::now() < deadline) {
        host.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(logged());

    // The read is started on another thread before shutdown so it is already waiting when the host
    // closes the panel; std::get throws if read returned anything other than Closed.
    auto ended = std::async(std::launch::async, [&] { return panel.read(); });
    closeAndExpectEverythingReturned();
    EXPECT_EQ(std::get<panelclient::Closed>(ended.get()), panelclient::Closed{1001});
    EXPECT_TRUE(panelclient::isRefused(port)) << "the port is free after shutdown";
}

TEST(EndToEndExports, TheWebSocketLibraryIsLoadedFromBesideThePlugin)
{
    // Called only so that the plug-in is loaded; RTLD_NOLOAD returns a handle only when
    // libtessary.so is already in the process and never loads it.
    plugin();
    void* library = dlopen("libtessary.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "the plug-in did not load libtessary.so";
    Dl_info info{};
    // dladdr on Tessary_new gives the file the symbol came from, whose folder must be the
    // plug-in's folder.
    ASSERT_NE(dladdr(dlsym(library, "Tessary_new"), &info), 0);
    EXPECT_EQ(std::filesystem::path(info.dli_fname).parent_path(),
              testsupport::buildTreePath(CORVANE_PLUGIN_PATH).parent_path());
    // Drops the reference the NOLOAD dlopen took.
    dlclose(library);
}

TEST(EndToEndExports, OnlyTheEntryPointsAndTheUpdateDialogsFunctionsAreVisible)
{
    const std::set<std::string> exported = {
        "AEGPMainWN",
        "SolidWatchEffectMainWn",
        "MienWatchEffectMainWn",
        "wn_SolidWatchUpdater_ESInitialize",
        "wn_SolidWatchUpdater_ESGetVersion",
        "wn_SolidWatchUpdater_ESFreeMem",
        "wn_SolidWatchUpdater_ESTerminate",
        "wn_SolidWatchUpdater_download",
        "wn_SolidWatchUpdater_pause",
        "wn_SolidWatchUpdater_skip",
    };
    // The defined dynamic symbols must equal the ten names exactly, so one extra or one missing
    // export fails.
    EXPECT_EQ(testsupport::dynamicSymbols(testsupport::buildTreePath(CORVANE_PLUGIN_PATH), "--defined-only"), exported);
    for (const std::string& entry : exported) {
        EXPECT_NO_THROW(plugin().symbol(entry)) << entry;
    }
    // The plug-in's own code stays inside it.
    EXPECT_THROW(plugin().symbol("_ZN9framework9aeVersionEv"), std::runtime_error);
}

// The desktop facilities are one library for the whole process, as on the real platform: the plug-in
// takes them from the copy beside it, which is the one the host (and this test) already uses, so what
// the host sets there (the current event, the computer's name) is what the plug-in reads.
TEST(EndToEndExports, ThePluginSharesTheProcesssDesktopFacilities)
{
    // Every export defined by the libappkit.so beside the plug-in must demangle to a name
    // containing "appkit::"; __cxa_demangle gives null for a name that is not a mangled C++ name,
    // so a plain C export fails too.
    const std::filesystem::path beside = testsupport::buildTreePath(CORVANE_PLUGIN_PATH).parent_path() / "libappkit.so";
    const std::set<std::string> appkitExports = testsupport::dynamicSymbols(beside.string(), "--defined-only");
    for (const std::string& name : appkitExports) {
        int status = 0;
        const std::unique_ptr<char, void (*)(void*)> readable(
            abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
        EXPECT_TRUE(readable && std::string_view(readable.get()).find("appkit::") != std::string_view::npos)
            << name << " leaves the desktop facilities' library";
    }
    // The mangled name of appkit::localizedHostName; it must be defined in libappkit.so and only
    // undefined, that is imported, in the plug-in.
    const std::string localizedHostName = "_ZN6appkit17localizedHostNameB5cxx11Ev";
    ASSERT_TRUE(appkitExports.count(localizedHostName));
    EXPECT_TRUE(testsupport::dynamicSymbols(testsupport::buildTreePath(CORVANE_PLUGIN_PATH), "--undefined-only").count(localizedHostName))
        << "the plug-in keeps a copy of its own";

    Dl_info ours{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&appkit::localizedHostName), &ours), 0);
    Dl_info plugins{};
    // Looking the name up through the plug-in's handle finds the definition the plug-in resolved
    // to; both that address and the test's own must lie in the same libappkit.so file.
    ASSERT_NE(dladdr(plugin().symbol(localizedHostName), &plugins), 0);
    EXPECT_TRUE(std::filesystem::equivalent(plugins.dli_fname, beside)) << plugins.dli_fname;
    EXPECT_TRUE(std::filesystem::equivalent(ours.dli_fname, beside)) << ours.dli_fname;
}

// Runs only as the child of the test above.
TEST(EndToEndChild, ReopenedChild)
{
    const char* path = std::getenv("CORVANE_E2E_PROJECT");
    // The variable is set only by the reopening test's runSelfInNewProcess call, so a normal run
    // skips.
    if (!path) {
        GTEST_SKIP() << "runs in the child process of the reopening test";
    }
    hostsim::Host host;
    host.scripts().answer("app.version", "23.6.2x5");
    ASSERT_EQ(host.startGeneral(plugin().generalEntry()), A_Err_NONE);
    // The effect type is registered before the project is loaded, so its saved instance has a type
    // to attach to.
    host.registerEffect("MienWatch", plugin().effectEntry("MienWatchEffectMainWn"));
    host.loadProject(path);
    // The parent saved one comp with one layer carrying one effect, so the first of each is that
    // instance.
    hostsim::EffectInstance& fx = *host.project().items()[0]->comp->layers[0]->effects[0];
    ASSERT_EQ(host.run(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, &fx), PF_Err_NONE);
    const std::string flat = flatText(host.lastFlattenedSequenceData());
    // A new run must get a new session key; "extra" and its "saved" entry survive the reload,
    // while "resetableExtra" is gone.
    EXPECT_NE(sessionKeyText(flat), std::getenv("CORVANE_E2E_KEY"));
    EXPECT_NE(flat.find("\"extra\""), std::string::npos) << flat;
    EXPECT_NE(flat.find("saved"), std::string::npos) << flat;
    EXPECT_EQ(flat.find("resetableExtra"), std::string::npos) << flat;
    host.closeProject();
    host.shutdown();
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

} // namespace
