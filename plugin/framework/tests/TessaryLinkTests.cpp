// The panel link over the real WebSocket library on the simulated host: start-up with refused ports,
// the port's publication, one panel message per idle tick, and the end of the server.
#include "framework/tessary/Tessary.h"

#include "FrameworkFixture.h"
#include "framework/cep/PanelJson.h"
#include "log/ExceptionText.h"
#include "log/Facade.h"
#include "panelclient/PanelClient.h"
#include "plugintest/TessaryReplacement.h"
#include "utils/StableReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using panelclient::PanelClient;
using plugintest::TessaryReplacement;

// A click on the panel's button `paramId`, as the panel sends it.
std::string clickText(const std::string& paramId)
{
    // The JSON carries the same effectId, paramId and event type that click(paramId) builds, so a
    // message decoded from this text compares equal to click(paramId).
    return R"json({"effectId":"ID(index=0, layerID=ID(id=1, compItemID=/item-5))","paramId":{"id":")json" +
        paramId + R"json("},"event":{"type":"io.corvane.framework.CepButtonEvent"}})json";
}

// The expected decoded form of clickText(paramId), used as the value handlers should receive.
framework::EventMessage click(const std::string& paramId)
{
    return framework::EventMessage{"ID(index=0, layerID=ID(id=1, compItemID=/item-5))", params::ParamId(paramId),
                                   framework::CepButtonEvent{}};
}

// Polls `done` about once a millisecond until it returns true, or returns false once
// panelclient::defaultWait has passed. Callers wrap it in ASSERT_TRUE so a lost message fails the
// test instead of hanging it. `done` is checked again after each sleep, so a condition that turns
// true just before the deadline still counts.
template <class Done>
bool waitUntil(Done&& done)
{
    // The deadline is fixed once on the steady clock, so clock adjustments cannot stretch or
    // shorten the wait.
    const auto end = std::chrono::steady_clock::now() + panelclient::defaultWait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The plug-in's log lines of every tag as "tag|Level|message", and the text of attached failures.
class PluginLines : public logging::Writer {
public:
    void write(logging::Severity severity, std::string_view message, std::string_view tag,
               const std::exception_ptr& failure) override
    {
        // Indexed by the severity's integer value, so the order of this table has to follow the
        // order of logging::Severity.
        static constexpr const char* levels[] = {"Verbose", "Debug", "Info", "Warning", "Error", "Assert"};
        // The lock serialises writes with take and takeFailures, which tests call while log lines
        // may still be arriving.
        const std::lock_guard lock(mutex_);
        // For example, tag "io.corvane.tessary", Debug and "Tessary ready" give
        // "io.corvane.tessary|Debug|Tessary ready".
        lines_.push_back(std::string(tag) + "|" + levels[static_cast<int>(severity)] + "|" + std::string(message));
        if (failure) {
            failures_.push_back(logging::exceptionText(failure));
        }
    }
    // Empties lines_ completely, lines of other tags included, and returns only the lines of `tag`
    // as "Level|message". Tests therefore also call it just to clear earlier output.
    std::vector<std::string> take(std::string_view tag)
    {
        const std::lock_guard lock(mutex_);
        std::vector<std::string> ofTag;
        for (const std::string& line : std::exchange(lines_, {})) {
            // rfind at position 0 is a prefix test. The appended "|" stops a tag from matching a
            // longer tag that begins with it.
            if (line.rfind(std::string(tag) + "|", 0) == 0) {
                // Drops the tag and its separator, leaving "Level|message".
                ofTag.push_back(line.substr(tag.size() + 1));
            }
        }
        return ofTag;
    }
    // Failure texts are kept apart from lines_, so taking lines leaves them in place, and the
    // reverse.
    std::vector<std::string> takeFailures()
    {
        const std::lock_guard lock(mutex_);
        return std::exchange(failures_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> failures_;
};

// The lines the library hands to the link's log sink, with the threads they came on.
struct LibraryLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::thread::id> threads;

    // Looks for `part` anywhere in each line. It is called from waitUntil while the library's
    // thread may still be appending, hence the lock.
    std::size_t countContaining(const std::string& part)
    {
        const std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        }));
    }
};

class TessaryLink : public frameworktest::FrameworkFixture {
protected:
    void SetUp() override
    {
        // Only pluginLines receives plug-in output during a test. Debug is let through because the
        // expected lines include "starting Tessary on port …" at Debug.
        logging::setWriters({pluginLines});
        logging::setMinimumSeverity(logging::Severity::Debug);
        // The idle manager runs on its own lifetime, separate from linkLifetime, so idle.idle()
        // can still be called after the link's lifetime has ended.
        idle.start(idleLifetime.lifetime());
    }

    void TearDown() override
    {
        // Some tests end the link themselves, so it is terminated here only if it is still
        // running.
        if (!linkLifetime.lifetime().isTerminated()) {
            linkLifetime.terminate();
        }
        // The sink refers to this test; the library must not call it any more.
        Tessary_init_logging(nullptr, nullptr, false);
        // The idle manager stops only after the link and the library sink are gone.
        idleLifetime.terminate();
        logging::setMinimumSeverity(logging::Severity::Info);
        // The default writer and Info level are restored so later tests do not log into this
        // fixture's pluginLines.
        logging::setWriters({logging::defaultWriter()});
        FrameworkFixture::TearDown();
    }

    // Starts the link over `table`; the library's debug output is on.
    void init()
    {
        // Uses whatever `table` holds at this moment, so tests that swap in TessaryReplacement
        // must do so before calling init.
        link = std::make_unique<tessary::Tessary::Companion>(table, idle);
        link->init(
            linkLifetime.lifetime(),
            [this](std::string_view line) {
                // Line and thread id are appended under one lock, so index i of both vectors
                // always describes the same line.
                const std::lock_guard lock(libraryLines.mutex);
                libraryLines.lines.emplace_back(line);
                libraryLines.threads.push_back(std::this_thread::get_id());
            },
            true);
    }

    // Publishes the port (the tick after init) and reads it as the panel does.
    std::uint16_t publishedPort()
    {
        // The broadcast runs on the first tick after init, not during init itself. Ticking here
        // runs the script that sets the wnPort global.
        host.tick();
        const std::optional<std::string> port = host.scripts().global("wnPort");
        // 0 stands for "nothing published"; callers assert the port is not 0.
        return port ? static_cast<std::uint16_t>(std::stoi(*port)) : 0;
    }

    PanelClient::Options panelOf(std::uint16_t port)
    {
        PanelClient::Options options;
        options.port = port;
        options.origin = "http://127.0.0.1:" + std::to_string(port);
        return options;
    }

    // Waits until the library has queued `count` texts in all (its debug line follows the queueing).
    void waitForReceived(std::size_t count)
    {
        // On timeout the fatal assertion returns only from this helper, and the calling test
        // carries on.
        ASSERT_TRUE(waitUntil([&] { return libraryLines.countContaining("received a text of") >= count; }));
    }

    // Held as a shared_ptr because logging::setWriters takes shared writers.
    std::shared_ptr<PluginLines> pluginLines = std::make_shared<PluginLines>();
    LibraryLines libraryLines;
    framework::IdleManager idle;
    utils::LifetimeDefinition idleLifetime;
    utils::LifetimeDefinition linkLifetime;
    // The real library by default. Tests replace it before init to make ports refuse.
    tessary::Library table = tessary::Library::real();
    // Stays null until init runs.
    std::unique_ptr<tessary::Tessary::Companion> link;
};

// There are 2000 possible ports. If draws are uniform, a given end value is missed in 100,000
// draws with probability (1 − 1/2000)^100000, about e^−50, so both ends are reliably reached.
TEST(TessaryPorts, AreDrawnUniformlyFrom10000To11999)
{
    // The extremes start inverted, so the first draw sets both.
    std::uint16_t lowest = 65535, highest = 0;
    for (int draw = 0; draw < 100'000; ++draw) {
        const std::uint16_t port = tessary::drawPort();
        lowest = std::min(lowest, port);
        highest = std::max(highest, port);
    }
    EXPECT_EQ(lowest, 10000);
    EXPECT_EQ(highest, 11999);
}

TEST(TessaryPorts, TheBroadcastScriptSetsWnPortOnlyWhileUndefined)
{
    // The guard on typeof leaves a wnPort that is already set untouched; the script calls its own
    // function at the end.
    EXPECT_EQ(tessary::broadcastScript(10234), "function broadcastPort() {\n"
                                               "   if (typeof(wnPort) === \"undefined\") {\n"
                                               "       wnPort = 10234;\n"
                                               "   }\n"
                                               "}\n"
                                               "broadcastPort();\n");
}

TEST_F(TessaryLink, FiveRefusedPortsFailTheStartWithOneErrorLineEach)
{
    // All five tries are refused, which is the whole budget of tries init has.
    table = TessaryReplacement::failingNew(5);
    try {
        init();
        FAIL() << "init did not fail";
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Can't start Tessary server after 5 tries.");
    }
    // Each refused try yields a Debug start line and then an Error line, in the order the ports
    // were drawn.
    std::vector<std::string> expected;
    for (const std::uint16_t port : TessaryReplacement::refusedPorts()) {
        expected.push_back("Debug|starting Tessary on port " + std::to_string(port));
        expected.push_back("Error|Can't start Tessary on port " + std::to_string(port) + ".");
    }
    EXPECT_EQ(TessaryReplacement::refusedPorts().size(), 5u);
    EXPECT_EQ(pluginLines->take("io.corvane.tessary"), expected);

    // After a failed start there is no server. Sending, ticking and registering a handler then do
    // nothing and throw nothing.
    EXPECT_EQ(link->tessaryServer(), nullptr);
    bool called = false;
    link->onReceive([&](framework::IdleRequired, const framework::EventMessage&, const utils::Lifetime&) { called = true; });
    link->send(framework::NoEffectStateMessage());
    host.tick();
    host.tick();
    EXPECT_TRUE(host.scripts().scripts().empty()) << "no port to publish";
    EXPECT_FALSE(called);
}

TEST_F(TessaryLink, AStartAtTheThirdTryPublishesThePortAtTheNextTick)
{
    // Two refusals, then the third try starts the server.
    table = TessaryReplacement::failingNew(2);
    init();
    ASSERT_NE(link->tessaryServer(), nullptr);
    // Nothing has been published by the end of init itself.
    EXPECT_TRUE(host.scripts().scripts().empty());
    const std::uint16_t port = publishedPort();
    ASSERT_NE(port, 0);
    EXPECT_EQ(host.scripts().scripts(), std::vector<std::string>{tessary::broadcastScript(port)});

    const std::vector<std::uint16_t>& refused = TessaryReplacement::refusedPorts();
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(pluginLines->take("io.corvane.tessary"),
              (std::vector<std::string>{"Debug|starting Tessary on port " + std::to_string(refused[0]),
                                        "Error|Can't start Tessary on port " + std::to_string(refused[0]) + ".",
                                        "Debug|starting Tessary on port " + std::to_string(refused[1]),
                                        "Error|Can't start Tessary on port " + std::to_string(refused[1]) + ".",
                                        "Debug|starting Tessary on port " + std::to_string(port),
                                        "Debug|started Tessary on port " + std::to_string(port),
                                        "Debug|Tessary ready"}));
    // Constructing a PanelClient connects to the port, so no exception means the published port
    // accepts panels.
    EXPECT_NO_THROW(PanelClient(panelOf(port))) << "a panel reaches the published port";
}

TEST_F(TessaryLink, AFailingBroadcastIsTriedAgainEverySecondTickUntilItSucceeds)
{
    int broadcasts = 0;
    host.scripts().answer("broadcastPort();", [&](const std::string&, hostsim::ScriptEngine::Globals&) {
        ++broadcasts;
        // A non-empty second field makes the script fail, as it does for the first two broadcasts.
        return hostsim::ScriptEngine::Answer{"", broadcasts < 3 ? "Error: the engine is busy" : ""};
    });
    init();
    // Discards the start-up lines so only the broadcast lines are checked below.
    pluginLines->take("io.corvane.tessary");
    std::vector<int> broadcastsAfterTick;
    for (int tick = 0; tick < 7; ++tick) {
        host.tick();
        broadcastsAfterTick.push_back(broadcasts);
    }
    // Tick 1 broadcasts and fails, tick 2 skips, tick 3 fails again, tick 4 skips, tick 5
    // succeeds, and ticks 6 and 7 no longer broadcast.
    EXPECT_EQ(broadcastsAfterTick, (std::vector<int>{1, 1, 2, 2, 3, 3, 3}));
    EXPECT_EQ(pluginLines->take("io.corvane.tessary"),
              (std::vector<std::string>{"Warning|broadcast Tessary port failed", "Debug|",
                                        "Warning|broadcast Tessary port failed", "Debug|"}));
    // Each failed broadcast attaches the script exception to its Debug line.
    const std::vector<std::string> failures = pluginLines->takeFailures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], "ae::aegp::JSScriptException: Error: the engine is busy");
}

TEST_F(TessaryLink, OneReceivedMessageIsHandledPerTickWithTheLifetimeOfTheRun)
{
    init();
    const std::uint16_t port = publishedPort();
    std::vector<framework::EventMessage> handled;
    std::vector<utils::Lifetime> runs;
    // The run lifetime is still live while the handler runs.
    link->onReceive([&](framework::IdleRequired, const framework::EventMessage& message, const utils::Lifetime& run) {
        EXPECT_FALSE(run.isTerminated());
        handled.push_back(message);
        runs.push_back(run);
    });
    PanelClient panel(panelOf(port));
    ASSERT_TRUE(panel.sendText(clickText("Track Forward")));
    ASSERT_TRUE(panel.sendText(clickText("Track Backward")));
    // Both texts are queued before any tick, so what each tick handles depends on the one-per-tick
    // rule and not on network timing.
    waitForReceived(2);

    // One tick handles only the first queued message.
    host.tick();
    EXPECT_EQ(handled, std::vector<framework::EventMessage>{click("Track Forward")});
    host.tick();
    host.tick();
    EXPECT_EQ(handled, (std::vector<framework::EventMessage>{click("Track Forward"), click("Track Backward")}));
    ASSERT_EQ(runs.size(), 2u);
    // Each handler call gets its own lifetime, and that lifetime has ended by the time the tick
    // returns.
    EXPECT_TRUE(runs[0].isTerminated() && runs[1].isTerminated()) << "each run's lifetime ended after it";
    EXPECT_FALSE(runs[0] == runs[1]);
}

TEST_F(TessaryLink, TextsThatAreNoEventMessagesAreDroppedWithOneErrorLine)
{
    init();
    const std::uint16_t port = publishedPort();
    int handled = 0;
    link->onReceive([&](framework::IdleRequired, const framework::EventMessage&, const utils::Lifetime&) { ++handled; });
    PanelClient panel(panelOf(port));
    // Each bad text is paired with a fragment that must appear in the attached failure text.
    const struct {
        const char* text;
        const char* failure;
    } cases[] = {
        {"{}", "utils::MissingFieldException: Fields [effectId, paramId, event] are required for type with serial "
               "name 'io.corvane.framework.EventMessage', but they were missing"},
        {R"({"effectId":"x","paramId":{"id":"a"},"event":{"type":"io.corvane.framework.CepButtonEvent"},"more":1})",
         "utils::UnknownFieldException: Encountered an unknown key 'more'"},
        {"not json", "utils::JsonException"},
        {R"({"effectId":"x","paramId":{"id":"a"},"event":{"type":"io.corvane.framework.CepSliderEvent"}})",
         "CepSliderEvent"},
    };
    std::size_t received = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(panel.sendText(c.text));
        // The count is cumulative because the library's debug line is counted over all texts
        // received so far.
        waitForReceived(++received);
        // Output left from earlier steps is cleared, so only this tick's output is checked.
        pluginLines->take("io.corvane.framework.protocol");
        pluginLines->takeFailures();
        host.tick();
        // Each dropped text gives exactly one Error line with an empty message, with the cause
        // attached as a failure.
        EXPECT_EQ(pluginLines->take("io.corvane.framework.protocol"), std::vector<std::string>{"Error|"});
        const std::vector<std::string> failures = pluginLines->takeFailures();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find(c.failure), std::string::npos) << failures[0];
    }
    EXPECT_EQ(handled, 0);
    // After four dropped texts a valid one is still handled.
    ASSERT_TRUE(panel.sendText(clickText("Pins")));
    waitForReceived(++received);
    host.tick();
    EXPECT_EQ(handled, 1) << "polling goes on";
}

TEST_F(TessaryLink, AMessageBeforeAnyHandlerIsDroppedAndASecondHandlerReplacesTheFirst)
{
    init();
    const std::uint16_t port = publishedPort();
    PanelClient panel(panelOf(port));
    ASSERT_TRUE(panel.sendText(clickText("early")));
    waitForReceived(1);
    // This tick consumes the early message while no handler is registered.
    host.tick();

    std::vector<std::string> first, second;
    link->onReceive([&](framework::IdleRequired, const framework::EventMessage& m, const utils::Lifetime&) {
        first.push_back(m.paramId.id());
    });
    // Registering again replaces the first handler rather than adding a second one.
    link->onReceive([&](framework::IdleRequired, const framework::EventMessage& m, const utils::Lifetime&) {
        second.push_back(m.paramId.id());
    });
    ASSERT_TRUE(panel.sendText(clickText("late")));
    waitForReceived(2);
    host.tick();
    EXPECT_EQ(first, std::vector<std::string>{});
    EXPECT_EQ(second, std::vector<std::string>{"late"}) << "the early message was dropped, not kept";
}

TEST_F(TessaryLink, AFailingHandlerEndsTheIdleCallAndTheNextTickPollsAgain)
{
    init();
    const std::uint16_t port = publishedPort();
    std::vector<std::string> handled;
    // Starts as a lifetime that stays live through the test, so the later check only passes if the
    // handler stored the run's lifetime.
    utils::Lifetime failedRun = linkLifetime.lifetime();
    link->onReceive([&](framework::IdleRequired, const framework::EventMessage& m, const utils::Lifetime& run) {
        handled.push_back(m.paramId.id());
        if (handled.size() == 1) {
            failedRun = run;
            throw std::runtime_error("handler failed");
        }
    });
    PanelClient panel(panelOf(port));
    ASSERT_TRUE(panel.sendText(clickText("first")));
    ASSERT_TRUE(panel.sendText(clickText("second")));
    waitForReceived(2);
    // Calls idle directly; the handler's exception comes out of idle.idle() itself.
    EXPECT_THROW(idle.idle(), std::runtime_error) << "not caught by the link";
    // The failed run's lifetime ends even though the handler threw.
    EXPECT_TRUE(failedRun.isTerminated());
    // The next idle call polls again and handles the second message.
    idle.idle();
    EXPECT_EQ(handled, (std::vector<std::string>{"first", "second"}));
}

TEST_F(TessaryLink, LibraryLinesReachTheSinkFromTheLibrarysThread)
{
    init();
    const std::uint16_t port = publishedPort();
    // Connects and closes at once, producing one connection and one close by the panel.
    PanelClient(panelOf(port)).close();
    ASSERT_TRUE(waitUntil([&] { return libraryLines.countContaining("ended: closed by the panel with 1000") == 1; }));
    EXPECT_EQ(libraryLines.countContaining("connection from 127.0.0.1:"), 1u);
    // The lock is held while iterating because the library's thread may still append.
    const std::lock_guard lock(libraryLines.mutex);
    for (std::size_t i = 0; i < libraryLines.lines.size(); ++i) {
        if (libraryLines.lines[i].find("connection") != std::string::npos) {
            // Connection lines are expected to come from a thread other than the test's.
            EXPECT_NE(libraryLines.threads[i], std::this_thread::get_id()) << libraryLines.lines[i];
        }
    }
}

TEST(TessaryLogBridge, PassesLinesAndIgnoresNullsAndForeignHandles)
{
    std::vector<std::string> lines;
    // Wraps the sink in an opaque handle of the kind the library passes back to logBridge.
    void* const sink = utils::newStableReference(std::make_shared<tessary::Tessary::Companion::LogSink>(
        [&](std::string_view line) { lines.emplace_back(line); }));
    void* const failing = utils::newStableReference(std::make_shared<tessary::Tessary::Companion::LogSink>(
        [](std::string_view) { throw std::runtime_error("sink failed"); }));
    // A handle to a different type, which logBridge has to ignore.
    void* const foreign = utils::newStableReference(std::make_shared<int>(1));
    tessary::logBridge(sink, "line");
    // A null line, a null handle, a foreign handle and a throwing sink each return without effect,
    // leaving only "line" recorded.
    tessary::logBridge(sink, nullptr);
    tessary::logBridge(nullptr, "lost");
    tessary::logBridge(foreign, "lost");
    tessary::logBridge(failing, "lost");
    EXPECT_EQ(lines, std::vector<std::string>{"line"});
    // Each handle is disposed once the bridge calls are done.
    for (void* handle : {sink, failing, foreign}) {
        utils::disposeStableReference(handle);
    }
}

// The end of the lifetime given to init: the panel sees 1001, the port is free, the server stays
// named, and sending through it fails.
TEST_F(TessaryLink, EndingTheLifetimeDeletesTheServer)
{
    init();
    const std::uint16_t port = publishedPort();
    PanelClient panel(panelOf(port));
    link->send(framework::NoEffectStateMessage());
    // The message goes out as JSON whose "type" field names the message class.
    EXPECT_EQ(panel.readText(), R"({"type":"io.corvane.framework.NoEffectStateMessage"})");

    // The read starts on another thread before the lifetime ends, so the close sent during
    // shutdown is caught; ended.get() waits for it.
    auto ended = std::async(std::launch::async, [&] { return panel.read(); });
    linkLifetime.terminate();
    // The panel is closed with code 1001.
    EXPECT_EQ(std::get<panelclient::Closed>(ended.get()), panelclient::Closed{1001});
    // The port no longer accepts connections once the lifetime has ended.
    EXPECT_TRUE(panelclient::isRefused(port));
    ASSERT_NE(link->tessaryServer(), nullptr);
    try {
        link->send(framework::NoEffectStateMessage());
        FAIL() << "sent through a released server";
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Resource has been already released.");
    }
    // The poll task ended with linkLifetime, so idling no longer touches the released server.
    EXPECT_NO_THROW(idle.idle()) << "the poll task has gone with the lifetime";
}

} // namespace
